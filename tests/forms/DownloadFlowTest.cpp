// The download flow without a window: its checks, the step after each outcome, the sources.
#include "forms/DownloadFlow.h"

#include "forms/WindowTexts.h"
#include "public/client/HttpClientImpl.h"
#include "public/trust/Minisign.h"
#include "public/trust/PackageTrust.h"
#include "tests/support/Files.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/SignInPortal.h"
#include "tests/support/SignedRelease.h"
#include "tests/support/TempDir.h"
#include "tests/tools/support/NginxServer.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace corvina {

namespace {

// GoogleTest builds a new fixture for each test, so the flags a flow leaves on Client and the
// files in Dir do not reach the next test. Client is shared with the flow under test, which lets a
// test read the resume, redownload and manifest settings straight from it.
class DownloadFlowTest : public ::testing::Test {
protected:
    std::shared_ptr<THttpClient> Client = std::make_shared<THttpClient>();
    testing::TTempDir Dir;
    // Initialised from Dir, so it must stay declared after it. The closing slash lets a test
    // append the file name directly.
    std::string SaveDir = Dir.Path().string() + "/";
    // Tests pick a line by its index here: 0 is 电信, 1 is 联通, 2 is 移动, and 3 is the first index out
    // of range.
    TDownloadLines Lines = LinesFromSetting("电信=h1:80;联通=h2;移动=h3:8080");
};

TEST(DownloadLines, SettingGivesTheLinesInOrder) {
    struct TCase {
        std::string Setting;
        std::vector<std::string> Names; // empty: refused
        std::string ThirdUrl;
    };
    // One bad entry refuses the whole setting: "电信=a;联通" must give no lines at all, although its
    // first entry is good. The second row shows what is tolerated: blanks around names and hosts
    // are dropped, the closing semicolon adds no line, and c:8080 keeps its port in the URL.
    const std::vector<TCase> cases = {
        {"电信=a;联通=b:81", {"电信", "联通"}, ""},
        {" 电信 = a ; 联通=b; 移动=c:8080 ;",
         {"电信", "联通", "移动"},
         std::string("http://c:8080") + PackagePath},
        {"", {}, ""},
        {"电信=a;联通", {}, ""},
        {"=a", {}, ""},
        {"电信=", {}, ""},
        {"电信=a/b", {}, ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Setting);
        std::vector<TDownloadLine> lines;
        EXPECT_EQ(ParseDownloadLines(c.Setting, lines), !c.Names.empty());
        // Has to be fatal, because the loop indexes both lists with the same i and the ThirdUrl
        // check reads lines[2]. For a refused setting it also demands that nothing was left in the
        // output.
        ASSERT_EQ(lines.size(), c.Names.size());
        for (std::size_t i = 0; i < lines.size(); ++i) {
            EXPECT_EQ(lines[i].Name, c.Names[i]);
        }
        if (!c.ThirdUrl.empty()) {
            EXPECT_EQ(lines[2].Url, c.ThirdUrl);
        }
    }
    EXPECT_EQ(MakeDownloadLines("a", "b").Primary(), std::string("http://a") + PackagePath);
}

// The network callback answers no in all rows. The first five rows also break one input each, so
// seeing that input's notice with the callback unasked proves the earlier check ended the run. In
// the last row the inputs are good, and the network notice appears.
TEST_F(DownloadFlowTest, ChecksRunInOrderAndTheNetworkIsAskedLast) {
    struct TCase {
        const char* Name;
        std::string SaveDir;
        int Line;
        TDownloadLines Lines;
        TDownloadFlow::TCheck Step;
        std::string Text;
        bool NetworkAsked;
    };
    // Filled by hand, as these URLs do not come from a host in a setting. The first cannot be
    // parsed as a URL; the second parses, but its path ends in a slash and so names no file.
    TDownloadLines bad;
    bad.Lines = {{"电信", "no url at all"}};
    TDownloadLines noName;
    noName.Lines = {{"电信", "http://h/uploads/"}};
    const std::vector<TCase> cases = {
        {"no folder", "", 0, Lines, TDownloadFlow::fcNotice, "请选择保存路径。", false},
        {"no line", SaveDir, -1, Lines, TDownloadFlow::fcNotice, "找不到下载文件。", false},
        {"line beyond the list", SaveDir, 3, Lines, TDownloadFlow::fcNotice, "找不到下载文件。",
         false},
        {"bad url", SaveDir, 0, bad, TDownloadFlow::fcNotice, "解析URL失败！", false},
        {"no file name", SaveDir, 0, noName, TDownloadFlow::fcNotice, "不存在下载文件！", false},
        {"no network", SaveDir, 2, Lines, TDownloadFlow::fcNotice, "网络异常，请检查网络后重试！",
         true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TDownloadFlow flow(c.Lines, Client);
        bool asked = false;
        const auto result = flow.Check(c.SaveDir, c.Line, [&] {
            asked = true;
            return false;
        });
        EXPECT_EQ(result.Step, c.Step);
        EXPECT_EQ(result.Text, c.Text);
        EXPECT_EQ(asked, c.NetworkAsked);
    }
}

TEST_F(DownloadFlowTest, ExistingPackageIsReplacedOnlyWhenConfirmed) {
    TDownloadFlow flow(Lines, Client);
    auto up = [] { return true; };
    ASSERT_EQ(flow.Check(SaveDir, 1, up).Step, TDownloadFlow::fcReady);
    const std::string target = SaveDir + "Corvina（Vestamar）（完整安装包）.exe";
    EXPECT_EQ(flow.TargetFile(), target);
    EXPECT_EQ(flow.Url(), Lines.Lines[1].Url);

    // The second Check gets the same arguments as the first, so the file written here is the one
    // thing that can turn fcReady into fcAskReplace.
    testing::WriteFile(target, "old");
    const auto ask = flow.Check(SaveDir, 1, up);
    EXPECT_EQ(ask.Step, TDownloadFlow::fcAskReplace);
    EXPECT_EQ(ask.Text, target + "已存在，需要重新下载吗？");
    // Asking must not change the client yet. The redownload flag is set by ConfirmReplace, so a
    // user who declines leaves the client as it was.
    EXPECT_FALSE(Client->GetRedownload());
    flow.ConfirmReplace();
    EXPECT_TRUE(Client->GetRedownload());
    EXPECT_EQ(testing::ReadFile(target), "old") << "kept until the new one is complete";
    // Resume is switched off by hand so that the check after Reset proves Reset turned it on,
    // rather than finding a value that was already there.
    Client->SetResume(false);
    flow.Reset();
    EXPECT_FALSE(Client->GetRedownload());
    EXPECT_TRUE(Client->GetResume());
}

TEST_F(DownloadFlowTest, EachOutcomeLeadsToItsStep) {
    TDownloadFlow flow(Lines, Client);
    struct TCase {
        TDownloadFlow::TNext Got;
        TDownloadFlow::TNext Expected;
    };
    // The calls run while the table is built, all on one flow that has never downloaded, so the
    // step depends on the code passed in. The values 7 and 9 stand for answers without a step of
    // their own, and they must lead to fnNothing.
    const std::vector<TCase> cases = {
        {flow.AfterDownload(DOWNLOAD_FAILED), TDownloadFlow::fnFailureDialog},
        {flow.AfterDownload(DOWNLOAD_COMPLETE), TDownloadFlow::fnShowInstall},
        {flow.AfterDownload(DOWNLOAD_STOPPED), TDownloadFlow::fnAskStop},
        {flow.AfterDownload(7), TDownloadFlow::fnNothing},
        {TDownloadFlow::AfterFailureChoice(icBack), TDownloadFlow::fnBackToStart},
        {TDownloadFlow::AfterFailureChoice(icBrowser), TDownloadFlow::fnOpenBrowser},
        {TDownloadFlow::AfterFailureChoice(icRetry), TDownloadFlow::fnRunAgain},
        {TDownloadFlow::AfterFailureChoice(static_cast<TInfoChoice>(9)), TDownloadFlow::fnNothing},
        {TDownloadFlow::AfterStopAnswer(true), TDownloadFlow::fnEndProcess},
        {TDownloadFlow::AfterStopAnswer(false), TDownloadFlow::fnRunAgain},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(cases[i].Got, cases[i].Expected) << i;
    }
}

// The chosen line's source comes first, the others follow in the lines' order; the browser
// always gets the first line's URL.
TEST_F(DownloadFlowTest, SourcesStartWithTheChosenLine) {
    TDownloadFlow flow(Lines, Client);
    // With index 2 chosen the order becomes 2, 0, 1: the chosen line moves to the front and the
    // rest keep their places.
    ASSERT_EQ(flow.Check(SaveDir, 2, [] { return true; }).Step, TDownloadFlow::fcReady);
    EXPECT_EQ(flow.Sources(), (std::vector<std::string>{Lines.Lines[2].Url, Lines.Lines[0].Url,
                                                        Lines.Lines[1].Url}));
    EXPECT_EQ(flow.BrowserUrl(), Lines.Lines[0].Url);
    // Nothing has been requested yet, so the text reports 0 bytes and has no HTTP status part. The
    // version is whatever the caller passes in.
    EXPECT_EQ(flow.FailureDetails("9.9"),
              "线路=移动 URL=" + Lines.Lines[2].Url + " 已下载=0字节 版本=9.9");
}

// Every line at once, or the others only where the chosen one fails; the failure dialog comes
// only when no line is left.
TEST_F(DownloadFlowTest, LinesServeAsTheirUseSays) {
    // Down points the line at port 1 of loopback, where no test server runs. GoesAway serves
    // normally at first and then drops out in mid-transfer.
    enum TLine : std::uint8_t { Up, Down, GoesAway };
    struct TCase {
        const char* Name;
        TLineUse Use;
        TLine Chosen;
        TLine Other;
        TDownloadFlow::TNext Next;
        bool OtherServes;
    };
    const std::vector<TCase> cases = {
        {"every line, both up", luEveryLine, Up, Up, TDownloadFlow::fnShowInstall, true},
        {"every line, chosen down", luEveryLine, Down, Up, TDownloadFlow::fnShowInstall, true},
        {"every line, chosen goes away", luEveryLine, GoesAway, Up, TDownloadFlow::fnShowInstall,
         true},
        {"every line, all down", luEveryLine, Down, Down, TDownloadFlow::fnFailureDialog, false},
        {"failover, both up", luFailover, Up, Up, TDownloadFlow::fnShowInstall, false},
        {"failover, chosen down", luFailover, Down, Up, TDownloadFlow::fnShowInstall, true},
        {"failover, chosen goes away", luFailover, GoesAway, Up, TDownloadFlow::fnShowInstall,
         true},
        {"failover, all down", luFailover, Down, Down, TDownloadFlow::fnFailureDialog, false},
    };
    // Each byte is computed from its offset, so the final comparison can reveal pieces from two
    // servers joined in the wrong place, not merely a wrong length.
    std::string body(std::size_t{2} * 1024 * 1024, '\0');
    for (std::size_t i = 0; i < body.size(); ++i) {
        body[i] = testing::TLoopbackServer::VirtualByte(static_cast<std::int64_t>(i));
    }
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        testing::TTempDir dir;
        // Both servers are made anew for each row, even for a line that is Down, so Gets() counts
        // that row alone. A Down line's URL does not lead to its server, whose count therefore
        // stays at zero.
        testing::TLoopbackServer chosen(body, ".*");
        testing::TLoopbackServer other(body, ".*");
        const auto host = [](testing::TLoopbackServer& server, TLine line) {
            if (line == GoesAway) {
                // 300 KiB is well below the 2 MiB body, so the chosen line cannot finish alone and
                // the rest has to come from the other one.
                server.Options()->DownAfterTotal = std::int64_t{300} * 1024;
            }
            return line == Down ? std::string("127.0.0.1:1") : server.Host();
        };
        // The chosen line is put second, at index 1, so the failover rows show that the choice,
        // not the place in the list, decides who serves first.
        TDownloadLines lines = LinesFromSetting(
            "电信=" + host(other, c.Other) + ";联通=" + host(chosen, c.Chosen), "", c.Use);
        auto client = std::make_shared<THttpClient>();
        client->SetSourceRetries(2);
        TDownloadFlow flow(lines, client);
        flow.Reset();
        ASSERT_EQ(flow.Check(dir.Path().string(), 1, [] { return true; }).Step,
                  TDownloadFlow::fcReady);
        EXPECT_EQ(flow.AfterDownload(flow.Download(nullptr)), c.Next);
        EXPECT_EQ(other.Gets() > 0, c.OtherServes);
        if (c.Next == TDownloadFlow::fnShowInstall) {
            EXPECT_EQ(testing::ReadFile(flow.TargetFile()), body);
        }
    }
}

// What the lines serve beside the package decides whether the download runs, and with which
// manifest: the first that may be used, the chosen line's first. The log names every manifest not
// used, and one used unsigned.
// A signed build on a network whose sign-in portal answers for every line: the manifest step
// finds pages only, and names the first one as the sign-in page (the window then waits for the
// user to sign in instead of saying the package cannot be verified); one line that answers
// otherwise makes it a refusal like any other.
TEST_F(DownloadFlowTest, ManifestStepOnPortalsOnlyNamesTheSignInPage) {
    const testing::TMinisignKeys vendor(Dir.Path(), "vendor");
    if (!vendor.Valid()) {
        GTEST_SKIP() << "minisign is not installed (tools/install-deps.sh installs it)";
    }
    testing::TSignInPortal portal;
    testing::TSignInPortal redirecting(true);
    // Answers the manifest request with the plain text "package", which is neither a manifest nor
    // a sign-in page. That single answer is enough to leave SignInPage empty.
    testing::TLoopbackServer plain("package", "/uploads/.*");
    const std::string path = std::string(PackagePath);
    for (const bool everyLine : {true, false}) {
        SCOPED_TRACE(everyLine ? "every line a portal" : "one line answers otherwise");
        TDownloadLines lines;
        lines.Lines = {{"电信", portal.Url(path)},
                       {"联通", everyLine ? redirecting.Url(path) : plain.Url(path)}};
        lines.SigningKey = vendor.PublicKeyLine();
        testing::TTempDir dir;
        TDownloadFlow flow(lines, std::make_shared<THttpClient>(), (dir / "releases.ini").string());
        flow.Reset();
        // Works without a Check before it; the lines are then asked from the first one on. With a
        // signing key set and no signed manifest found, both rounds must refuse the download, and
        // just the sign-in page tells them apart. That page is the manifest's URL, not the
        // package's.
        const TDownloadFlow::TManifestStep step = flow.LookUpManifest();
        EXPECT_FALSE(step.MayDownload);
        EXPECT_EQ(flow.SignInPage(), everyLine ? ManifestUrlOf(portal.Url(path)) : "");
    }
}

TEST_F(DownloadFlowTest, ManifestStepTakesTheFirstManifestThatMayBeUsed) {
    const testing::TMinisignKeys vendor(Dir.Path(), "vendor");
    const testing::TMinisignKeys forger(Dir.Path(), "forger");
    if (!vendor.Valid() || !forger.Valid()) {
        GTEST_SKIP() << "minisign is not installed (tools/install-deps.sh installs it)";
    }
    const std::string fileName = "Corvina（Vestamar）（完整安装包）.exe";
    const std::string package = testing::MakeContent(std::size_t{300} * 1024);
    // None puts neither file on the server, Unsigned puts the manifest without its .minisig, and
    // Good and Forged put both, signed by the vendor or by the other key.
    enum TServes : std::uint8_t { None, Good, Forged, Unsigned };
    // Both releases describe the same package under the same name, so the signing key is what
    // separates an accepted manifest from a refused one.
    const testing::TRelease good = testing::MakeRelease(vendor, Dir.Path(), package, fileName);
    const testing::TRelease forged = testing::MakeRelease(forger, Dir.Path(), package, fileName);
    ASSERT_FALSE(good.Signature.empty());
    struct TCase {
        const char* Name;
        bool Key;
        TServes Lines[2]; // what 电信 (the chosen line) and 联通 serve
        int Used;         // the line whose manifest the download uses, -1 none
        std::vector<int> Refused;
        bool Unsigned;
        bool NextKey = false; // the build trusts the forger's key too ("vendor;next")
    };
    const std::vector<TCase> cases = {
        {"key, the chosen line's manifest forged", true, {Forged, Good}, 1, {0}, false},
        {"key, none may be used", true, {Forged, None}, -1, {0, 1}, false},
        {"two keys, the chosen line's signed by the next",
         true,
         {Forged, Good},
         0,
         {},
         false,
         true},
        {"no key, an unsigned manifest", false, {Unsigned, None}, 0, {}, true},
        {"no key, no manifest", false, {None, None}, -1, {}, false},
    };
    testing::TNginxServer servers[2] = {testing::TNginxServer(CORVINA_NGINX_SERVE),
                                        testing::TNginxServer(CORVINA_NGINX_SERVE)};
    const std::string path = std::string(PackagePath);
    TDownloadLines lines;
    for (int i = 0; i < 2; ++i) {
        std::filesystem::create_directories(servers[i].DocRoot() / "uploads");
        // substr(1) drops the leading slash. With it, the path operator would take the right side
        // as absolute and discard DocRoot.
        testing::WriteFile(servers[i].DocRoot() / path.substr(1), package);
        lines.Lines.push_back({i == 0 ? "电信" : "联通",
                               "http://127.0.0.1:" + std::to_string(servers[i].Port()) + path});
    }
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        for (int i = 0; i < 2; ++i) {
            const auto served = servers[i].DocRoot() / (path.substr(1) + ".meta4");
            const testing::TRelease& release = c.Lines[i] == Forged ? forged : good;
            // The servers live through all rows, so the previous row's files must go first.
            // Otherwise the None line of the second row would still serve the good manifest from
            // the first. Removing a file that is not there is no error.
            std::filesystem::remove(served);
            std::filesystem::remove(served.string() + ".minisig");
            if (c.Lines[i] != None) {
                testing::WriteFile(served, release.Manifest);
            }
            if (c.Lines[i] == Good || c.Lines[i] == Forged) {
                testing::WriteFile(served.string() + ".minisig", release.Signature);
            }
        }
        lines.SigningKey = c.Key ? vendor.PublicKeyLine() : "";
        if (c.NextKey) {
            lines.SigningKey += ";" + forger.PublicKeyLine();
        }
        testing::TTempDir dir;
        auto client = std::make_shared<THttpClient>();
        // A new folder per row gives the flow a releases.ini that no earlier row has written to.
        TDownloadFlow flow(lines, client, (dir / "releases.ini").string());
        flow.Reset();
        ASSERT_EQ(flow.Check(dir.Path().string(), 0, [] { return true; }).Step,
                  TDownloadFlow::fcReady);
        const TDownloadFlow::TManifestStep step = flow.LookUpManifest();

        // Without a key the download may go ahead even when no manifest was found; with one it
        // needs a usable manifest. So "none may be used" gives false and "no key, no manifest"
        // gives true.
        EXPECT_EQ(step.MayDownload, !c.Key || c.Used >= 0);
        EXPECT_EQ(flow.FailureText(),
                  std::string(step.MayDownload ? InfoDownloadFailedText : UnverifiedPackageText));
        // Fatal, since the manifest is dereferenced further down.
        ASSERT_EQ(client->GetManifest() != nullptr, c.Used >= 0);
        std::vector<std::string> expected;
        for (int line : c.Refused) {
            expected.push_back(std::string(ManifestRefusedEntry) +
                               "线路=" + lines.Lines[line].Name +
                               " URL=" + ManifestUrlOf(lines.Lines[line].Url) + " 原因=");
        }
        if (c.Unsigned) {
            expected.push_back(std::string(ManifestUnsignedEntry) + "线路=" + lines.Lines[0].Name +
                               " URL=" + ManifestUrlOf(lines.Lines[0].Url));
        }
        ASSERT_EQ(step.LogEntries.size(), expected.size());
        // An expected refusal ends at "原因=", so just that many characters are compared and the
        // wording of the reason stays free.
        for (std::size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(step.LogEntries[i].substr(0, expected[i].size()), expected[i]);
        }
        // With the vendor's key alone, a forged first line is refused first, so entry 0 is its
        // entry and must give the foreign key as the reason.
        if (c.Key && !c.NextKey && c.Lines[0] == Forged) {
            EXPECT_NE(step.LogEntries[0].find(MinisignOtherKey), std::string::npos);
        }
        if (c.Used < 0) {
            continue;
        }
        TManifest used;
        // An empty text from ParseManifest means success. The manifest expected is the one the
        // used line served: the forger's in the two-key row, the good one in the other rows that
        // get this far.
        ASSERT_EQ(ParseManifest(c.Lines[c.Used] == Forged ? forged.Manifest : good.Manifest, used),
                  "");
        EXPECT_EQ(*client->GetManifest(), used);
        // Its pieces are what 立即安装 checks (no digest is published here).
        EXPECT_TRUE(flow.PackageDigests().empty());
        ASSERT_NE(flow.PackagePieces(), nullptr);
        EXPECT_EQ(*flow.PackagePieces(), used);
        EXPECT_EQ(flow.Download(nullptr), DOWNLOAD_COMPLETE);
        EXPECT_EQ(testing::ReadFile(flow.TargetFile()), package);
        // Reset must drop the manifest from the client and the pieces from the flow, so that a
        // later run cannot check its package against this release.
        flow.Reset();
        EXPECT_EQ(client->GetManifest(), nullptr);
        EXPECT_TRUE(flow.PackageDigests().empty());
        EXPECT_EQ(flow.PackagePieces(), nullptr);
    }
}

} // namespace

} // namespace corvina
