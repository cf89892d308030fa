// corvina-fetch's command-line conventions: --help and --version, proxy credentials that are
// used and never printed, failure texts that name the HTTP status, one progress line a second
// when standard output is not a terminal.

#include "public/FailureTexts.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Files.h"
#include "tests/support/RawHttpServer.h"
#include "tests/support/TempDir.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <sstream>

namespace corvina {

using namespace testing;
namespace fs = std::filesystem;

namespace {

// The outcome of one finished run: how it exited and all it wrote to each stream.
struct TRun {
    TExit Exit;
    std::string Out;
    std::string Err;
};

class FetchConventionsTest : public ::testing::Test {
protected:
    // Runs the tool to its end with both streams sent to files in Dir, then reads them into
    // strings. The result therefore stays valid when a later run in the same test uses the same
    // file names.
    TRun Run(const std::vector<std::string>& args, std::vector<std::string> env = {}) {
        std::vector<std::string> argv{CORVINA_FETCH};
        argv.insert(argv.end(), args.begin(), args.end());
        TSpawnOptions o;
        o.StdoutFile = Dir / "out.txt";
        o.StderrFile = Dir / "err.txt";
        o.Environment = std::move(env);
        TChildProcess child(argv, o);
        auto exit = child.Wait(std::chrono::seconds(30));
        // EXPECT and not ASSERT, which can't be used in a function that returns a value. After a
        // timeout the test is marked failed and a default TExit is returned.
        EXPECT_TRUE(exit);
        return {exit.value_or(TExit{}), ReadFile(Dir / "out.txt"), ReadFile(Dir / "err.txt")};
    }
    // Must stay above Target, whose initializer uses it: members are initialized in the order of
    // their declaration.
    TTempDir Dir;
    std::string Target = (Dir / "T.exe").string();
};

// Builds the head alone, so that a HEAD can be answered with the length of a body that isn't sent.
std::string Answer(const std::string& body) {
    return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n";
}

TEST_F(FetchConventionsTest, HelpAndVersionGoToStandardOutput) {
    auto help = Run({"--help"});
    EXPECT_EQ(help.Exit.Code, 0);
    // rfind with position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(help.Out.rfind("usage: corvina-fetch", 0), 0u) << help.Out;
    EXPECT_NE(help.Out.find("--proxy-user USER:PASSWORD"), std::string::npos);
    EXPECT_EQ(help.Err, "");
    auto version = Run({"--version"});
    EXPECT_EQ(version.Exit.Code, 0);
    EXPECT_EQ(version.Out.rfind("corvina-fetch ", 0), 0u) << version.Out;
    EXPECT_EQ(version.Err, "");
}

// A proxy that wants a login: Basic dTpzM2NyZXQ= is "u:s3cret".
TEST_F(FetchConventionsTest, ProxyCredentialsAreUsedAndNeverPrinted) {
    // Declared before the proxy because the handler refers to it; the proxy's destructor joins its
    // workers while body still exists.
    const std::string body(5000, 'x');
    TRawHttpServer proxy([&](TRawHttpServer::TConnection& c, const TRawHttpServer::TRequest& r) {
        // Each request is checked on its own, so the tool has to send the login with its HEAD as
        // well as its GET, or repeat the request after a 407.
        if (r.Header("proxy-authorization") != "Basic dTpzM2NyZXQ=") {
            c.Send("HTTP/1.1 407 Proxy Authentication Required\r\n"
                   "Proxy-Authenticate: Basic realm=\"p\"\r\nContent-Length: 0\r\n\r\n");
            return;
        }
        c.Send(Answer(body));
        if (r.Method == "GET") {
            c.Send(body);
        }
    });
    const std::string proxyAddress = "127.0.0.1:" + std::to_string(proxy.Port());
    const std::string url = "http://127.0.0.1:9/file"; // reached through the proxy only
    {
        SCOPED_TRACE("no credentials");
        auto run = Run({"--proxy", proxyAddress, url, Target});
        EXPECT_EQ(run.Exit.Code, 1);
        // Compares the whole of standard error, so any extra line fails the test too.
        EXPECT_EQ(run.Err,
                  PackageInfoFailedPrefix + std::string("[407]Proxy Authentication Required\n"));
    }
    // The same login as a separate option, inside a proxy URL, and in an address without a scheme
    // but with a trailing slash.
    const std::vector<std::vector<std::string>> ways = {
        {"--proxy-user", "u:s3cret", "--proxy", proxyAddress, url, Target},
        {"--proxy", "http://u:s3cret@" + proxyAddress, url, Target},
        {"--proxy", "u:s3cret@" + proxyAddress + "/", url, Target},
    };
    for (const auto& args : ways) {
        SCOPED_TRACE(args[1]);
        // Removes the previous round's download, so that the size check can't pass on an old file.
        fs::remove(Target);
        auto run = Run(args);
        EXPECT_EQ(run.Exit.Code, 0) << run.Err;
        EXPECT_EQ(fs::file_size(Target), body.size());
        // Both streams are searched for the password alone, which catches it in whatever form the
        // address or login is printed.
        EXPECT_EQ(run.Out.find("s3cret"), std::string::npos);
        EXPECT_EQ(run.Err.find("s3cret"), std::string::npos);
    }
    {
        SCOPED_TRACE("the environment's proxy URL");
        // Here too the target has to go first, since the loop above left a complete file behind.
        fs::remove(Target);
        auto run = Run({url, Target}, {"http_proxy=http://u:s3cret@" + proxyAddress, "no_proxy"});
        EXPECT_EQ(run.Exit.Code, 0) << run.Err;
    }
    {
        SCOPED_TRACE("a bad --proxy value is not echoed");
        auto run = Run({"--proxy", "u:s3cret@nohost", url, Target});
        // The value is refused with its own exit code, 64, unlike the 1 of the request that the
        // proxy turned down above.
        EXPECT_EQ(run.Exit.Code, 64);
        EXPECT_EQ(run.Err.find("s3cret"), std::string::npos) << run.Err;
    }
}

TEST_F(FetchConventionsTest, FailureTextsNameTheStatus) {
    for (const auto& [status, text] : std::vector<std::pair<std::string, std::string>>{
             {"404 Not Found", PackageInfoFailedPrefix + std::string("[404]Not Found\n")},
             {"500 Internal Server Error",
              PackageInfoFailedPrefix + std::string("[500]Internal Server Error\n")}}) {
        SCOPED_TRACE(status);
        const std::string answer = "HTTP/1.1 " + status + "\r\nContent-Length: 0\r\n\r\n";
        // A new server for each status. It is declared after answer, which its handler uses by
        // reference, so its workers are joined before the string goes.
        TRawHttpServer server([&](TRawHttpServer::TConnection& c, const TRawHttpServer::TRequest&) {
            c.Send(answer);
        });
        auto run = Run({server.Url(), Target});
        EXPECT_EQ(run.Exit.Code, 1);
        EXPECT_EQ(run.Err, text);
    }
}

TEST_F(FetchConventionsTest, OneProgressLineASecondOffATerminal) {
    const std::string body(60000, 'y');
    TRawHttpServer slow([&](TRawHttpServer::TConnection& c, const TRawHttpServer::TRequest& r) {
        c.Send(Answer(body));
        if (r.Method == "GET") {
            // 60000 bytes in pieces of 2000 make 30 pieces with 100 ms after each.
            c.Trickle(body, 2000, 100); // 3 seconds
        }
    });
    // Measured around the whole run, process start included, so it is never shorter than the
    // transfer itself.
    const auto start = std::chrono::steady_clock::now();
    auto run = Run({slow.Url(), Target});
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(run.Exit.Code, 0) << run.Err;
    std::istringstream lines(run.Out);
    int progress = 0;
    for (std::string line; std::getline(lines, line);) {
        // Counts only lines that begin with "progress ", so the closing "end" line isn't included.
        progress += line.rfind("progress ", 0) == 0 ? 1 : 0;
    }
    // A transfer of 3 seconds leaves room for a late first line, hence at least 2.
    EXPECT_GE(progress, 2);
    // The upper limit follows the measured time, so a slow machine doesn't fail the test: a run of
    // 3.4 seconds may print at most 4 lines.
    EXPECT_LE(progress, static_cast<int>(seconds) + 1) << run.Out;
    // The last line must report the full size, and nothing may follow it.
    EXPECT_TRUE(run.Out.ends_with("end 60000/60000\n")) << run.Out;
}

} // namespace

} // namespace corvina
