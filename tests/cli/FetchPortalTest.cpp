// corvina-fetch on a network with a sign-in portal, and beside a line that serves another file:
// the package comes from the line that serves it, a web page is never saved as the package,
// and where every line answers with a page the fetcher says so and fails.

#include "public/trust/Manifest.h"
#include "tests/public/ManifestOf.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Files.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/MinisignKeys.h"
#include "tests/support/SignInPortal.h"
#include "tests/support/TempDir.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

namespace corvina {

using namespace testing;
namespace fs = std::filesystem;

namespace {

constexpr std::size_t MiB = std::size_t{1} << 20;
const std::string SignInSays = "the network answered with a sign-in page instead of the package: ";

TEST(FetchPortalTest, ASignInPageIsNeverThePackage) {
    struct TCase {
        const char* Name;
        std::vector<std::string>
            Args; // GOOD, OTHER (16 MiB of other bytes), PORTAL, REDIRECT, META
        int Exit;
        std::string Err; // a part of standard error; empty: no sign-in message
    };
    const std::vector<TCase> cases = {
        {"portal first", {"PORTAL", "GOOD"}, 0, ""},
        {"portal second", {"GOOD", "PORTAL"}, 0, ""},
        {"redirecting portal first, manifest", {"--metalink", "META", "REDIRECT", "GOOD"}, 0, ""},
        {"another size first, manifest", {"--metalink", "META", "OTHER", "GOOD"}, 0, ""},
        {"a page, one line", {"PORTAL"}, 1, SignInSays + "PORTAL\n"},
        {"a redirect to a page, one line", {"REDIRECT"}, 1, SignInSays + "PAGE\n"},
        {"portal everywhere", {"PORTAL", "PORTAL"}, 1, SignInSays + "PORTAL\n"},
        {"portal everywhere, manifest",
         {"--metalink", "META", "REDIRECT", "PORTAL"},
         1,
         SignInSays},
        {"another size everywhere, manifest", {"--metalink", "META", "OTHER", "OTHER"}, 3, ""},
        // To standard output: not a byte of the page goes out.
        {"a page, to standard output", {"PORTAL", "-"}, 1, SignInSays + "PORTAL\n"},
        {"a redirect to a page, to standard output", {"REDIRECT", "-"}, 1, SignInSays + "PAGE\n"},
        {"the package, to standard output", {"GOOD", "-"}, 0, ""},
        // The manifest and its signature are looked for first: pages there say it already.
        {"portal everywhere, signing key",
         {"--signing-key", "KEY", "PORTAL", "REDIRECT"},
         1,
         SignInSays + "PORTAL"},
    };
    TTempDir dir;
    const std::string package = MakeContent(3 * MiB + 17, 5);
    // The manifest names the file: every line serves it under that name.
    const std::string path = "/Corvina.exe";
    TLoopbackServer good(package, path);
    TLoopbackServer other(MakeContent(16 * MiB, 6), path);
    TSignInPortal portal;
    TSignInPortal redirecting(true);
    const TMinisignKeys vendor(dir.Path(), "vendor");
    const fs::path meta = dir / "given.meta4";
    WriteFile(meta, ManifestText(*ManifestOf(package, std::int64_t{256} * 1024)));
    const std::map<std::string, std::string> values = {
        {"GOOD", good.Url(path)},        {"OTHER", other.Url(path)},
        {"PORTAL", portal.Url(path)},    {"REDIRECT", redirecting.Url(path)},
        {"PAGE", redirecting.PageUrl()}, {"META", meta.string()},
        {"KEY", vendor.PublicKeyLine()},
    };
    const auto expand = [&values](std::string text) {
        for (const auto& [name, value] : values) {
            for (std::size_t at = text.find(name); at != std::string::npos; at = text.find(name)) {
                text.replace(at, name.size(), value);
            }
        }
        return text;
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        if (c.Args.front() == "--signing-key" && !vendor.Valid()) {
            continue; // minisign is not installed (tools/install-deps.sh installs it)
        }
        const fs::path target = dir / c.Name / "Corvina.exe";
        std::vector<std::string> argv{CORVINA_FETCH};
        for (const std::string& word : c.Args) {
            argv.push_back(expand(word));
        }
        const bool toStdout = c.Args.back() == "-";
        if (!toStdout) {
            argv.push_back(target.string());
        }
        TSpawnOptions options;
        options.StdoutFile = dir / "out.txt";
        options.StderrFile = dir / "err.txt";
        options.Environment = {"XDG_STATE_HOME=" + (dir / "state").string()};
        TChildProcess child(argv, options);
        const auto exit = child.Wait(std::chrono::seconds(60));
        ASSERT_TRUE(exit && exit->Exited);
        const std::string err = ReadFile(dir / "err.txt");
        EXPECT_EQ(exit->Code, c.Exit) << err;
        if (c.Err.empty()) {
            EXPECT_EQ(err.find(SignInSays), std::string::npos) << err;
        } else {
            EXPECT_NE(err.find(expand(c.Err)), std::string::npos) << err;
        }
        EXPECT_EQ(ReadFile(toStdout ? dir / "out.txt" : target), c.Exit == 0 ? package : "");
    }
}

} // namespace

} // namespace corvina
