// The main window's download flow in this process, against a real HTTP server on loopback. Only
// the dialogs and the calls that would leave the process (desktop opener, self-termination,
// connectivity) are stood in for.
#include "decoration/f_BrelImageButton.h"
#include "forms/Picture.h"
#include "forms/WindowTexts.h"
#include "forms/f_Main.h"
#include "platform/gui/TopLevelPlacement.h"
#include "public/face/FailureTexts.h"
#include "public/face/HttpClientIntf.h"
#include "shell/f_Logger.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Files.h"
#include "tests/support/Loopback.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/SignInPortal.h"
#include "tests/support/SignedRelease.h"
#include "tests/support/TempDir.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <cstddef>
#include <deque>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <utility>

namespace corvina {

namespace fs = std::filesystem;

namespace {

const std::string PackageName = "Corvina（Vestamar）（完整安装包）.exe";

// Answers the window's questions from a script and records what it was asked; the log and the
// client are the test's own.
class ScriptedServices : public TMainServices {
public:
    struct State {
        std::vector<std::pair<TMsgKind, std::string>> messages;
        std::deque<TMsgAnswer> msgAnswers;
        std::deque<TInfoChoice> infoAnswers;
        int infoShown = 0;
        std::string infoText; // of the last failure dialog
        bool connected = true;
        bool openSucceeds = true;
        std::deque<bool> openAnswers; // before openSucceeds, one per opening
        int msgHoldMs = 0;            // a question stays open this long, its event loop running
        std::vector<std::string> opened;
        int terminations = 0;
    };
    ScriptedServices(State& state, TLogger& logger, IHttpClientPtr client, std::string releaseFile)
        : S(state), FLogger(logger), FClient(std::move(client)),
          FReleaseFile(std::move(releaseFile)) {}

    void WriteLog(const std::string& text, int level) override { FLogger.WriteLog(text, level); }
    IHttpClientPtr HttpClient() override { return FClient; }
    TMsgAnswer ShowMsgDlg(TMsgKind kind, const std::string& msg) override {
        S.messages.emplace_back(kind, msg);
        if (S.msgHoldMs > 0) {
            QEventLoop question; // as a modal dialog's
            QTimer::singleShot(S.msgHoldMs, &question, &QEventLoop::quit);
            question.exec();
        }
        return Next(S.msgAnswers, maOk);
    }
    TInfoChoice ShowInfoDlg(const char* text) override {
        ++S.infoShown;
        S.infoText = text;
        return Next(S.infoAnswers, icBack);
    }
    bool IsNetworkConnected() override { return S.connected; }
    bool ShellOpen(const std::string& fileOrUrl) override {
        S.opened.push_back(fileOrUrl);
        return Next(S.openAnswers, S.openSucceeds);
    }
    void TerminateSelf() override { ++S.terminations; }
    std::string BrowseForFolder(QWidget*, const std::string&) override { return {}; }
    std::string ReleaseFile() override { return FReleaseFile; }

private:
    template <typename T> static T Next(std::deque<T>& answers, T fallback) {
        if (answers.empty()) {
            return fallback;
        }
        T answer = answers.front();
        answers.pop_front();
        return answer;
    }
    State& S;
    TLogger& FLogger;
    IHttpClientPtr FClient;
    std::string FReleaseFile;
};

using testing::TLoopbackServer;

// The package's path on the loopback server: GET and HEAD with Last-Modified and ranges. Nothing
// else is served there, no manifest either.
const std::string PackagePattern = "/uploads/.*\\.exe";

// A line that serves the package and, beside it, a release's manifest and signature (an empty
// text: that file is not there).
std::unique_ptr<TLoopbackServer> ReleaseLine(const std::string& package,
                                             const testing::TRelease& release) {
    auto server = std::make_unique<TLoopbackServer>();
    server->Options()->Data = package;
    for (const auto& [pattern, text] : {std::pair{".*\\.meta4", release.Manifest},
                                        std::pair{".*\\.meta4\\.minisig", release.Signature}}) {
        if (!text.empty()) {
            server->Routes().Get(pattern,
                                 [served = text](const httplib::Request&, httplib::Response& res) {
                                     res.set_content(served, "application/octet-stream");
                                 });
        }
    }
    server->ServeFile(PackagePattern);
    server->Start();
    return server;
}

std::string Payload(std::size_t size) {
    std::string data(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        data[i] = static_cast<char>((i * 131 + i / 7) & 0xFF);
    }
    return data;
}

class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(dir / "save");
        fs::create_directories(dir / "log");
        logger = std::make_unique<TLogger>(nullptr, (dir / "log").string() + "/");
    }
    void TearDown() override {
        window.reset();
        logger.reset();
    }

    std::unique_ptr<TMainServices> Services() {
        return std::make_unique<ScriptedServices>(state, *logger, client,
                                                  (dir / "releases.ini").string());
    }

    // A shown window whose save folder is the test's own, set through the folder page.
    Tfrm_Main& Open(TDownloadLines lines) {
        window = std::make_unique<Tfrm_Main>(Services(), std::move(lines));
        window->show();
        window->labCustomClick();
        window->edtDir->setText(QString::fromStdString(SaveDir()));
        window->edtDirExit();
        window->labBackClick();
        return *window;
    }
    Tfrm_Main& Open(const TLoopbackServer& server) {
        return Open(MakeDownloadLines(server.Host(), "127.0.0.1:1"));
    }

    // A window on an empty save folder whose first question gets `answer`.
    Tfrm_Main& OpenAnswering(const TLoopbackServer& server, TMsgAnswer answer) {
        fs::remove_all(dir / "save");
        fs::create_directories(dir / "save");
        state = {};
        state.msgAnswers = {answer};
        return Open(server);
    }

    std::string SaveDir() const { return (dir / "save").string() + "/"; }
    fs::path Target() const { return dir / "save" / PackageName; }
    std::string Log() const {
        std::string all;
        for (const auto& entry : fs::directory_iterator(dir / "log")) {
            all += testing::ReadFile(entry.path());
        }
        return all;
    }

    testing::TTempDir scratch;
    fs::path dir = scratch.Path();
    std::unique_ptr<TLogger> logger;
    IHttpClientPtr client = GetHttpClient()->Clone(); // the test's own, with the defaults
    ScriptedServices::State state;
    std::unique_ptr<Tfrm_Main> window;
};

} // namespace

TEST_F(MainWindowTest, StartsOnTheFirstPageWithTheFirstLineAndTheDefaultFolder) {
    Tfrm_Main w(Services(), MakeDownloadLines("a", "b"));
    w.show();
    EXPECT_EQ(w.PC->currentWidget(), w.TS1);
    EXPECT_TRUE(w.rdbDX->isChecked());
    EXPECT_EQ(w.rdbDX->text(), QString::fromUtf8("电信"));
    EXPECT_EQ(w.RdbLT->text(), QString::fromUtf8("联通"));
    EXPECT_EQ(w.size(), QSize(620, 416));
    EXPECT_EQ(w.pos(), platform::gui::FitOnScreen(QRect(428, 161, 620, 416)));
    EXPECT_FALSE(w.btnClose->isVisibleTo(&w));
    EXPECT_FALSE(w.labCustom->isVisibleTo(&w));
    EXPECT_TRUE(fs::is_directory(w.SaveDir()));
    EXPECT_TRUE(w.SaveDir().ends_with("/Corvina/"));
    EXPECT_EQ(w.Total(), 100);
}

TEST_F(MainWindowTest, BannerDragsTheWindowWithAnyMouseButton) {
    Tfrm_Main& w = Open(MakeDownloadLines("a", "b"));
    QCoreApplication::processEvents();
    for (Qt::MouseButton button : {Qt::LeftButton, Qt::RightButton}) {
        const QPoint start = w.pos();
        const QPoint pressGlobal = w.imgTop->mapToGlobal(QPoint(100, 100));
        QTest::mousePress(w.imgTop, button, {}, QPoint(100, 100));
        QTest::mouseMove(w.imgTop, w.imgTop->mapFromGlobal(pressGlobal + QPoint(50, 40)));
        QTest::mouseRelease(w.imgTop, button, {},
                            w.imgTop->mapFromGlobal(pressGlobal + QPoint(50, 40)));
        EXPECT_EQ(w.pos(), start + QPoint(50, 40)) << button;
    }
}

TEST_F(MainWindowTest, ChecksRunInOrderEachWithItsNoticeAndNothingLogged) {
    struct Case {
        const char* name;
        std::string saveDir;
        bool lineChecked;
        TDownloadLines lines;
        bool connected;
        const char* notice;
    };
    const TDownloadLines good = MakeDownloadLines("127.0.0.1:1", "127.0.0.1:2");
    auto oneLine = [](const char* url) {
        TDownloadLines lines;
        lines.Lines = {{"电信", url}};
        return lines;
    };
    const Case cases[] = {
        // Every later condition fails too, so only the order decides which notice shows.
        {"no folder", "", false, oneLine("ftp:bad"), false, "请选择保存路径。"},
        {"no line", SaveDir(), false, oneLine("ftp:bad"), false, "找不到下载文件。"},
        {"bad url", SaveDir(), true, oneLine("no url at all"), false, "解析URL失败！"},
        {"no file name", SaveDir(), true, oneLine("http://127.0.0.1:1/uploads/"), false,
         "不存在下载文件！"},
        {"no network", SaveDir(), true, good, false, "网络异常，请检查网络后重试！"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        state = {};
        state.connected = c.connected;
        Tfrm_Main& w = Open(c.lines);
        w.labCustomClick();
        w.edtDir->setText(QString::fromStdString(c.saveDir));
        if (!c.lineChecked) {
            w.rdbDX->setAutoExclusive(false);
            w.rdbDX->setChecked(false);
        }
        w.btnDownloadClick();
        ASSERT_EQ(state.messages.size(), 1u);
        EXPECT_EQ(state.messages[0], std::make_pair(mkNotice, std::string(c.notice)));
        EXPECT_EQ(w.PC->currentWidget(), w.TS2);
        EXPECT_EQ(state.infoShown, 0);
    }
    EXPECT_EQ(Log(), "");
}

TEST_F(MainWindowTest, DownloadsThePackageAndInstallsIt) {
    TLoopbackServer server(Payload(std::size_t{300} * 1024), PackagePattern);
    Tfrm_Main& w = Open(server);
    w.btnDownloadNowClick();

    EXPECT_EQ(testing::ReadFile(Target()), Payload(std::size_t{300} * 1024));
    EXPECT_TRUE(w.Finished());
    EXPECT_EQ(w.PC->currentWidget(), w.TS3);
    EXPECT_TRUE(w.btnInstall->isVisible());
    EXPECT_EQ(w.labProcess->text(), QString::fromUtf8("正在下载(100%)"));
    EXPECT_EQ(w.imgProcessInner->width(), 551);
    EXPECT_TRUE(state.messages.empty());

    w.btnInstallClick();
    EXPECT_EQ(state.opened, std::vector<std::string>{Target().string()});
    EXPECT_EQ(state.terminations, 1);
}

TEST_F(MainWindowTest, SecondLineUsesTheSecondaryHost) {
    TLoopbackServer server(Payload(1000), PackagePattern);
    Tfrm_Main& w = Open(MakeDownloadLines("127.0.0.1:1", server.Host()));
    w.RdbLT->setChecked(true);
    w.btnDownloadNowClick();
    EXPECT_EQ(testing::ReadFile(Target()), Payload(1000));
}

// Every line serves the download: where the chosen one is down, the package comes from the
// others and the failure dialog never shows.
TEST_F(MainWindowTest, ChosenLineDownTheOthersServe) {
    TLoopbackServer server(Payload(std::size_t{300} * 1024), PackagePattern);
    Tfrm_Main& w = Open(MakeDownloadLines("127.0.0.1:1", server.Host()));
    ASSERT_TRUE(w.rdbDX->isChecked());
    w.btnDownloadNowClick();
    EXPECT_EQ(state.infoShown, 0);
    EXPECT_TRUE(w.btnInstall->isVisible());
    EXPECT_EQ(testing::ReadFile(Target()), Payload(std::size_t{300} * 1024));
}

// A chosen line whose host never answers and another that is slow to answer: while the lines are
// asked the window says so, and the package comes from the other line long before the dead one's
// timeout.
TEST_F(MainWindowTest, ChosenLineSilentTheWindowSaysItConnects) {
    TLoopbackServer server(Payload(std::size_t{300} * 1024), PackagePattern);
    server.Options()->HeadDelayMs = 1200;
    testing::TBlackHole dead;
    client->SetTimeout(40000);
    Tfrm_Main& w =
        Open(MakeDownloadLines("127.0.0.1:" + std::to_string(dead.Port()), server.Host()));
    std::set<std::string> shown;
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout,
                     [&w, &shown] { shown.insert(w.labProcess->text().toStdString()); });
    sampler.start(20);
    w.btnDownloadNowClick();
    EXPECT_TRUE(shown.count(ConnectingText)) << "the label never said it was connecting";
    EXPECT_EQ(state.infoShown, 0);
    EXPECT_EQ(testing::ReadFile(Target()), Payload(std::size_t{300} * 1024));
}

// A chosen line that trickles (2 KiB a second a connection) beside a good one: the good line
// races the trickle's connections for their last bytes, and the package is complete long before
// the trickle could have sent its share.
TEST_F(MainWindowTest, ChosenLineTricklesTheOtherGivesThePackage) {
    const std::string payload = Payload(std::size_t{4} * 1024 * 1024);
    TLoopbackServer trickle(payload, PackagePattern);
    trickle.Options()->ChunkSize = std::size_t{2} * 1024;
    trickle.Options()->DelayBetweenChunksMs = 1000;
    TLoopbackServer good(payload, PackagePattern);
    client->SetTimeout(60000);
    Tfrm_Main& w = Open(MakeDownloadLines(trickle.Host(), good.Host()));
    w.btnDownloadNowClick();
    EXPECT_EQ(state.infoShown, 0);
    EXPECT_TRUE(testing::ReadFile(Target()) == payload);
    EXPECT_LT(trickle.BodyBytes(), 64 * 1024);
}

// A third line is one more entry in the lines' setting: its button follows the others, and
// choosing it downloads from its host.
TEST_F(MainWindowTest, ThirdLineFromTheSettingIsOneMoreButton) {
    TLoopbackServer server(Payload(1000), PackagePattern);
    Tfrm_Main& w =
        Open(LinesFromSetting("电信=127.0.0.1:1; 联通=127.0.0.1:2; 移动=" + server.Host()));
    ASSERT_EQ(w.LineButtons.size(), 3u);
    EXPECT_EQ(w.LineButtons[0], w.rdbDX);
    EXPECT_EQ(w.LineButtons[1], w.RdbLT);
    EXPECT_EQ(w.LineButtons[2]->text(), QString::fromUtf8("移动"));
    EXPECT_EQ(w.LineButtons[2]->geometry(), QRect(102, 24, 49, 17));
    w.LineButtons[2]->setChecked(true);
    EXPECT_FALSE(w.rdbDX->isChecked());
    w.btnDownloadNowClick();
    EXPECT_EQ(testing::ReadFile(Target()), Payload(1000));
}

// An installer the desktop cannot open: the notice, then the package's folder (or, where that
// cannot be opened either, its full path); the window stays, and the button tries again.
TEST_F(MainWindowTest, InstallerThatCannotBeOpenedShowsWhereThePackageIs) {
    TLoopbackServer server(Payload(1000), PackagePattern);
    Tfrm_Main& w = Open(server);
    w.btnDownloadNowClick();
    state.openAnswers = {false, true, false, false};
    w.btnInstallClick();
    w.btnInstallClick();
    const std::string target = Target().string();
    EXPECT_EQ(state.opened,
              (std::vector<std::string>{target, SaveDir().substr(0, SaveDir().size() - 1), target,
                                        SaveDir().substr(0, SaveDir().size() - 1)}));
    EXPECT_EQ(state.terminations, 0);
    const std::pair<TMsgKind, std::string> cannotOpen{mkNotice, "无法自动打开下载的文件。"};
    EXPECT_EQ(state.messages,
              (std::vector<std::pair<TMsgKind, std::string>>{
                  cannotOpen, cannotOpen, {mkNotice, "安装包已保存在：" + target}}));
    EXPECT_TRUE(w.btnInstall->isVisible());
}

// A package that is not the published one never takes the package's name; one that changed on
// disk after its download is refused at install and removed.
TEST_F(MainWindowTest, PublishedDigestIsCheckedBeforeThePackageOpens) {
    const std::string body = "the published package";
    const std::string digest = // sha256 of `body`
        QCryptographicHash::hash(QByteArray::fromStdString(body), QCryptographicHash::Sha256)
            .toHex()
            .toStdString();
    TLoopbackServer server(body, PackagePattern);

    Tfrm_Main& good = Open(MakeDownloadLines(server.Host(), "127.0.0.1:1", digest));
    good.btnDownloadNowClick();
    good.btnInstallClick();
    EXPECT_EQ(state.opened, std::vector<std::string>{Target().string()});
    EXPECT_EQ(state.terminations, 1);

    state = {};
    fs::remove(Target());
    Tfrm_Main& wrong = Open(MakeDownloadLines(server.Host(), "127.0.0.1:1", std::string(64, '0')));
    wrong.btnDownloadNowClick();
    EXPECT_EQ(state.infoShown, 1);
    EXPECT_FALSE(fs::exists(Target()));
    EXPECT_NE(Log().find(DigestMismatch), std::string::npos);

    state = {};
    Tfrm_Main& changed = Open(MakeDownloadLines(server.Host(), "127.0.0.1:1", digest));
    changed.btnDownloadNowClick();
    ASSERT_TRUE(changed.btnInstall->isVisible());
    testing::WriteFile(Target().string(), "changed on disk");
    changed.btnInstallClick();
    EXPECT_TRUE(state.opened.empty());
    EXPECT_EQ(state.terminations, 0);
    ASSERT_EQ(state.messages.size(), 1u);
    EXPECT_EQ(state.messages[0],
              std::make_pair(mkNotice, std::string("安装包校验失败，请重新下载。")));
    EXPECT_FALSE(fs::exists(Target()));
    EXPECT_EQ(changed.PC->currentWidget(), changed.TS1);
    EXPECT_FALSE(changed.btnInstall->isVisibleTo(&changed));
    EXPECT_NE(Log().find("[Information] 安装包校验失败: " + Target().string()), std::string::npos);
}

// With a signing key the window downloads only what a manifest signed with it describes. Where
// no line serves one, the failure dialog says the package cannot be verified, and nothing is
// downloaded or opened; where one line does, the package comes with it, and the install button
// holds the file against that manifest.
TEST_F(MainWindowTest, SigningKeyDecidesWhatIsDownloadedAndOpened) {
    const testing::TMinisignKeys vendor(dir, "vendor");
    if (!vendor.Valid()) {
        GTEST_SKIP() << "minisign is not installed (tools/install-deps.sh installs it)";
    }
    const std::string body = Payload(std::size_t{300} * 1024);
    const testing::TRelease good = testing::MakeRelease(vendor, dir, body, PackageName);
    ASSERT_FALSE(good.Signature.empty());
    testing::TRelease tampered = good; // another package's digest, the signature kept
    const std::size_t digest = tampered.Manifest.find("type=\"sha-256\">") + 15;
    tampered.Manifest[digest] = tampered.Manifest[digest] == '0' ? '1' : '0';
    const std::string portal = "<html><body>请登录</body></html>";

    auto chosen = ReleaseLine(body, tampered);
    auto other = ReleaseLine(body, {portal, portal});
    TDownloadLines lines = MakeDownloadLines(chosen->Host(), other->Host());
    lines.SigningKey = vendor.PublicKeyLine();
    Tfrm_Main& refused = Open(lines);
    refused.btnDownloadNowClick();
    EXPECT_EQ(state.infoShown, 1);
    EXPECT_EQ(state.infoText, UnverifiedPackageText);
    EXPECT_EQ(chosen->Gets() + other->Gets(), 0) << "the package was asked for";
    EXPECT_FALSE(fs::exists(Target()));
    EXPECT_FALSE(fs::exists(Target().string() + ".tmp"));
    EXPECT_TRUE(state.opened.empty());
    for (const auto& line : lines.Lines) {
        EXPECT_NE(Log().find(std::string(ManifestRefusedEntry) + "线路=" + line.Name +
                             " URL=" + line.Url + ".meta4 原因="),
                  std::string::npos)
            << Log();
    }
    EXPECT_EQ(refused.PC->currentWidget(), refused.TS1);

    state = {};
    other = ReleaseLine(body, good);
    lines = MakeDownloadLines(chosen->Host(), other->Host());
    lines.SigningKey = vendor.PublicKeyLine();
    Tfrm_Main& verified = Open(lines);
    verified.btnDownloadNowClick();
    ASSERT_TRUE(verified.Finished()) << Log();
    EXPECT_EQ(testing::ReadFile(Target()), body);
    verified.btnInstallClick();
    EXPECT_EQ(state.opened, std::vector<std::string>{Target().string()});
    testing::WriteFile(Target(), Payload(body.size() - 1) + "x"); // changed on disk, same size
    verified.btnInstallClick();
    EXPECT_EQ(state.opened.size(), 1u);
    EXPECT_EQ(state.messages.back(),
              std::make_pair(mkNotice, std::string("安装包校验失败，请重新下载。")));
    EXPECT_FALSE(fs::exists(Target()));
}

// The chosen line is a network's sign-in portal (every path its page), the other serves the
// package: without a signing key the page is never taken for the package; with one, the other
// line's signed manifest is the reference and the package comes from it, and opens.
TEST_F(MainWindowTest, PortalOnTheChosenLineNeverBecomesThePackage) {
    const std::string body = Payload(std::size_t{300} * 1024);
    testing::TSignInPortal portal;
    {
        SCOPED_TRACE("no signing key");
        TLoopbackServer good(body, PackagePattern);
        Tfrm_Main& w = Open(MakeDownloadLines(portal.Host(), good.Host()));
        w.btnDownloadNowClick();
        ASSERT_TRUE(w.Finished()) << Log();
        EXPECT_TRUE(testing::ReadFile(Target()) == body);
        w.btnInstallClick();
        EXPECT_EQ(state.opened, std::vector<std::string>{Target().string()});
    }
    const testing::TMinisignKeys vendor(dir, "vendor");
    if (!vendor.Valid()) {
        GTEST_SKIP() << "minisign is not installed (tools/install-deps.sh installs it)";
    }
    SCOPED_TRACE("a signing key");
    state = {};
    fs::remove(Target());
    auto other = ReleaseLine(body, testing::MakeRelease(vendor, dir, body, PackageName));
    TDownloadLines lines = MakeDownloadLines(portal.Host(), other->Host());
    lines.SigningKey = vendor.PublicKeyLine();
    Tfrm_Main& w = Open(lines);
    w.btnDownloadNowClick();
    ASSERT_TRUE(w.Finished()) << Log();
    EXPECT_EQ(state.infoShown, 0);
    EXPECT_TRUE(testing::ReadFile(Target()) == body);
    w.btnInstallClick();
    EXPECT_EQ(state.opened, std::vector<std::string>{Target().string()});
}

TEST_F(MainWindowTest, ExistingFileIsReplacedOnlyOnYes) {
    TLoopbackServer server(Payload(5000), PackagePattern);
    for (TMsgAnswer answer : {maCancel, maNo, maNone, maOk}) {
        SCOPED_TRACE(answer);
        std::ofstream(Target(), std::ios::binary) << "old";
        state = {};
        state.msgAnswers = {answer};
        Tfrm_Main& w = Open(server);
        int getsBefore = server.Gets();
        w.btnDownloadNowClick();
        ASSERT_EQ(state.messages.size(), 1u);
        EXPECT_EQ(state.messages[0],
                  std::make_pair(mkOkCancel, Target().string() + "已存在，需要重新下载吗？"));
        if (answer == maOk) {
            EXPECT_EQ(testing::ReadFile(Target()), Payload(5000));
            EXPECT_EQ(w.PC->currentWidget(), w.TS3);
            EXPECT_TRUE(w.Finished());
        } else {
            EXPECT_EQ(testing::ReadFile(Target()), "old");
            EXPECT_EQ(w.PC->currentWidget(), w.TS1);
            EXPECT_EQ(server.Gets(), getsBefore);
        }
    }
    // Confirmed, it is fetched again even though it matches the server; a download that fails
    // leaves it in place.
    const auto gets = server.Gets();
    state = {};
    Tfrm_Main& again = Open(server);
    again.btnDownloadNowClick();
    EXPECT_EQ(server.Gets(), gets + 1);
    EXPECT_TRUE(again.Finished());
    server.Options()->FailStatus = 500;
    state = {};
    Tfrm_Main& down = Open(server);
    down.btnDownloadNowClick();
    EXPECT_EQ(state.infoShown, 1);
    EXPECT_EQ(testing::ReadFile(Target()), Payload(5000));
}

TEST_F(MainWindowTest, FailedDownloadLogsAndEachAnswerOfTheFailureDialogActs) {
    TLoopbackServer server(Payload(2000), PackagePattern);
    server.Options()->FailStatus = 500;

    // Back: the start page returns, the state is reset.
    state.infoAnswers = {icBack};
    Tfrm_Main& w = Open(server);
    w.btnDownloadNowClick();
    EXPECT_EQ(state.infoShown, 1);
    EXPECT_EQ(w.PC->currentWidget(), w.TS1);
    EXPECT_FALSE(w.Failed());
    EXPECT_NE(Log().find("[Information] 下载失败dsFail： "), std::string::npos) << Log();
    EXPECT_NE(Log().find("[Information] 下载失败详情： 线路=电信 URL=http://" + server.Host() +
                         PackagePath + " 已下载=0字节 HTTP状态=500 版本="),
              std::string::npos)
        << Log();

    // Browser: the primary line's URL opens, whichever line was chosen, and the process ends.
    state = {};
    state.infoAnswers = {icBrowser};
    w.RdbLT->setChecked(true);
    w.btnDownloadNowClick();
    ASSERT_EQ(state.opened.size(), 1u);
    EXPECT_EQ(state.opened[0], "http://" + server.Host() + PackagePath);
    EXPECT_EQ(state.terminations, 1);

    // A browser that cannot be opened: the URL is shown, and the start page returns.
    state = {};
    state.infoAnswers = {icBrowser};
    state.openSucceeds = false;
    w.btnDownloadNowClick();
    EXPECT_EQ(state.terminations, 0);
    ASSERT_EQ(state.messages.size(), 1u);
    EXPECT_EQ(state.messages[0],
              std::make_pair(mkNotice, "无法打开浏览器，请在浏览器中打开：http://" + server.Host() +
                                           PackagePath));
    EXPECT_EQ(w.PC->currentWidget(), w.TS1);

    // Retry: the whole flow runs again, checks and requests included; then back.
    state = {};
    state.infoAnswers = {icRetry, icBack};
    w.rdbDX->setChecked(true);
    int requestsBefore = server.Requests();
    w.btnDownloadNowClick();
    EXPECT_EQ(state.infoShown, 2);
    EXPECT_EQ(server.Requests(), requestsBefore + 2); // one probe per attempt
    EXPECT_EQ(w.PC->currentWidget(), w.TS1);
}

TEST_F(MainWindowTest, StopQuestionEndsTheProcessOrResumesTheDownload) {
    TLoopbackServer server(Payload(std::size_t{4} * 1024 * 1024), PackagePattern);
    for (TMsgAnswer answer : {maOk, maCancel}) {
        SCOPED_TRACE(answer);
        Tfrm_Main& w = OpenAnswering(server, answer);
        // The close button is hidden in the program; its handler still asks to stop.
        QTimer::singleShot(0, &w, [&w] { w.btnCloseClick(); });
        w.btnDownloadNowClick();
        ASSERT_GE(state.messages.size(), 1u);
        EXPECT_EQ(state.messages[0],
                  std::make_pair(mkOkCancel,
                                 std::string("当前下载还没有完成，如果关闭软件，需要重新下载，"
                                             "确定关闭软件吗？")));
        if (answer == maOk) {
            EXPECT_EQ(state.terminations, 1);
        } else {
            EXPECT_EQ(state.terminations, 0);
            EXPECT_TRUE(w.Finished());
            EXPECT_EQ(testing::ReadFile(Target()), Payload(std::size_t{4} * 1024 * 1024));
        }
    }
}

TEST_F(MainWindowTest, ProgressArithmetic) {
    Tfrm_Main& w = Open(MakeDownloadLines("a", "b"));
    struct Step {
        std::int64_t position;
        std::int64_t total;
        const char* label;
        int bar;
    } steps[] = {
        {1, 8, "正在下载(13%)", 71}, // 12.5 rounds away from zero
        {0, 8, "正在下载(0%)", 0},
        {8, 8, "正在下载(100%)", 551},
        {16, 8, "正在下载(200%)", 551}, // the bar stays on its track
        {std::int64_t{5} << 30, std::int64_t{10} << 30, "正在下载(50%)", 275}, // beyond 32 bits
    };
    for (const Step& s : steps) {
        THttpDownloadInfo info;
        info.Status = dsProgress;
        info.Position = s.position;
        info.Total = s.total;
        bool cancel = true;
        w.DownloadProgress(info, cancel);
        EXPECT_FALSE(cancel);
        EXPECT_EQ(w.labProcess->text(), QString::fromUtf8(s.label)) << s.position;
        EXPECT_EQ(w.imgProcessInner->width(), s.bar) << s.position;
    }
}

TEST_F(MainWindowTest, FailureReportsGoToTheLogAtLevelZero) {
    Tfrm_Main& w = Open(MakeDownloadLines("a", "b"));
    THttpDownloadInfo info;
    bool cancel = false;
    info.Status = dsFail;
    info.Message = "why";
    w.DownloadProgress(info, cancel);
    info.Status = dsError;
    info.Message = "oops";
    w.DownloadProgress(info, cancel);
    std::string log = Log();
    EXPECT_NE(log.find(" [Information] 下载失败dsFail： why\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find(" [Information] 下载失败dsError: oops\r\n"), std::string::npos) << log;
}

// A log that cannot be written costs its entry, not the window: nothing leaves the progress
// callback, which Qt calls.
TEST_F(MainWindowTest, LogThatCannotBeWrittenCostsOnlyTheEntry) {
    Tfrm_Main& w = Open(MakeDownloadLines("a", "b"));
    fs::remove_all(dir / "log");
    THttpDownloadInfo info;
    bool cancel = false;
    info.Status = dsFail;
    info.Message = "why";
    EXPECT_NO_THROW(w.DownloadProgress(info, cancel));
    info.Status = dsProgress;
    info.Position = 1;
    info.Total = 2;
    w.DownloadProgress(info, cancel);
    EXPECT_EQ(w.labProcess->text(), QString::fromUtf8("正在下载(50%)"));
}

// The window downloads with the client it was given, in resume mode.
TEST_F(MainWindowTest, UsesTheClientItIsGiven) {
    client->SetResume(false);
    Open(MakeDownloadLines("a", "b"));
    EXPECT_TRUE(client->GetResume());
}

// A close request from the window system during a download asks the stop question; the download
// keeps its data for a resume and the window closes normally on yes, and goes on on no.
TEST_F(MainWindowTest, CloseRequestDuringADownloadAsksTheStopQuestion) {
    TLoopbackServer server(Payload(std::size_t{4} * 1024 * 1024), PackagePattern);
    server.Options()->DelayBetweenChunksMs = 20; // the download is still running when it is closed
    for (TMsgAnswer answer : {maOk, maCancel}) {
        SCOPED_TRACE(answer);
        Tfrm_Main& w = OpenAnswering(server, answer);
        bool closed = true;
        QTimer closer; // once the download has begun, after the manifest step
        QObject::connect(&closer, &QTimer::timeout, &w, [&] {
            if (fs::exists(Target().string() + ".tmp")) {
                closer.stop();
                EXPECT_TRUE(w.Downloading());
                closed = w.close();
            }
        });
        closer.start(1);
        w.btnDownloadNowClick();
        EXPECT_FALSE(closed) << "the request itself is refused while the download runs";
        ASSERT_EQ(state.messages.size(), 1u);
        EXPECT_EQ(state.messages[0],
                  std::make_pair(mkOkCancel,
                                 std::string("当前下载还没有完成，如果关闭软件，需要重新下载，"
                                             "确定关闭软件吗？")));
        EXPECT_EQ(state.terminations, 0) << "the program ends normally, not through TerminateSelf";
        EXPECT_FALSE(w.Downloading());
        if (answer == maOk) {
            EXPECT_FALSE(w.isVisible());
            EXPECT_FALSE(w.Finished());
            EXPECT_FALSE(fs::exists(Target()));
            EXPECT_TRUE(fs::exists(Target().string() + ".tmp")) << "the data stays for a resume";
        } else {
            EXPECT_TRUE(w.isVisible());
            EXPECT_TRUE(w.Finished());
            EXPECT_EQ(testing::ReadFile(Target()), Payload(std::size_t{4} * 1024 * 1024));
        }
    }
    // With no download running the window closes at once, without a question.
    state = {};
    Tfrm_Main& idle = Open(MakeDownloadLines("a", "b"));
    EXPECT_TRUE(idle.close());
    EXPECT_TRUE(state.messages.empty());
}

TEST_F(MainWindowTest, SpeedLineFollowsTheReportsOnlyWithAKnownLength) {
    Tfrm_Main& w = Open(MakeDownloadLines("a", "b"));
    struct Step {
        std::int64_t total;
        std::int64_t speed;
        const char* speedText;
        const char* remaining;
        const char* line;
    } steps[] = {
        {1000, 1572864, "1.50MB/s", "00:02:05", "速度：1.50MB/s    剩余时间：00:02:05"},
        {0, 1572864, "1.50MB/s", "--:--:--", "速度：1.50MB/s"}, // no length: no estimate
        {1000, 512, "512.00B/s", "--:--:--", "速度：512.00B/s    剩余时间：--:--:--"},
        {1000, 0, "0.00B/s", "00:00:00", ""}, // not measured yet
    };
    for (const Step& s : steps) {
        THttpDownloadInfo info;
        info.Status = dsProgress;
        info.Position = 10;
        info.Total = s.total;
        info.Speed = s.speed;
        info.SpeedText = s.speedText;
        info.RemainingText = s.remaining;
        bool cancel = false;
        w.DownloadProgress(info, cancel);
        EXPECT_EQ(w.labSpeed->text(), QString::fromUtf8(s.line)) << s.total;
    }
}

// Without a length the label counts the bytes, never a percentage, and a piece of the bar runs
// along its track; a report with a length brings the percentage back.
TEST_F(MainWindowTest, NoLengthShowsTheBytesAndAMovingBar) {
    Tfrm_Main& w = Open(MakeDownloadLines("a", "b"));
    auto report = [&](std::int64_t position, std::int64_t total, const std::string& message = "") {
        THttpDownloadInfo info;
        info.Status = dsProgress;
        info.Position = position;
        info.Total = total;
        info.Message = message;
        bool cancel = false;
        w.DownloadProgress(info, cancel);
    };
    for (const auto& [position, label] : std::vector<std::pair<std::int64_t, const char*>>{
             {0, ConnectingText}, {512, "正在下载(512B)"}, {6291456, "正在下载(6.0MB)"}}) {
        report(position, 0);
        EXPECT_EQ(w.labProcess->text(), QString::fromUtf8(label));
    }
    std::set<int> lefts;
    for (int i = 0; i < 20; ++i) {
        QTest::qWait(45);
        EXPECT_LT(w.imgProcessInner->width(), w.imgProcessOuter->width());
        lefts.insert(w.imgProcessInner->x());
    }
    EXPECT_GT(lefts.size(), 3u) << "the piece moves";
    report(4, 8, std::string(ResumeRefusedPrefix) + "[416]");
    EXPECT_EQ(w.labProcess->text(), QString::fromUtf8("正在下载(50%)"));
    const QRect bar = w.imgProcessInner->geometry();
    QTest::qWait(100);
    EXPECT_EQ(w.imgProcessInner->geometry(), bar);
    EXPECT_EQ(bar, QRect(10, 6, 275, 19));
    EXPECT_NE(Log().find("[Information] 下载提示： " + std::string(ResumeRefusedPrefix) + "[416]"),
              std::string::npos)
        << Log();
}

// However long the stop question stays open, the transfer goes on; a server that drops a client
// that stops reading never sees one, and "go on" ends in a complete package.
TEST_F(MainWindowTest, StopQuestionHeldOpenDoesNotHaltTheTransfer) {
    TLoopbackServer server;
    server.Options()->Data = Payload(std::size_t{16} * 1024 * 1024);
    server.Options()->DelayBetweenChunksMs = 1;
    server.Routes().set_write_timeout(1, 0);
    server.ServeFile(PackagePattern);
    server.Start();
    Tfrm_Main& w = OpenAnswering(server, maCancel);
    state.msgHoldMs = 4000;
    QTimer::singleShot(0, &w, [&w] { w.close(); });
    w.btnDownloadNowClick();
    ASSERT_EQ(state.messages.size(), 1u);
    EXPECT_EQ(state.infoShown, 0) << Log();
    EXPECT_TRUE(w.Finished());
    EXPECT_TRUE(testing::ReadFile(Target()) == server.Options()->Data);
}

} // namespace corvina
