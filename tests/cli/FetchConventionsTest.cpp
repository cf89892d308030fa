// corvina-fetch's command-line conventions: --help and --version, proxy credentials that are
// used and never printed (also not in the process list), failure texts that name the HTTP status,
// one progress line a second when standard output is not a terminal; and what users of other
// downloaders expect: a FILE that is a folder refused, long signed URLs, no size limit unless
// asked for, quiet and verbose runs, a CA bundle of one's own, the body on standard output.

#include "cli/FetchOptions.h"
#include "public/face/FailureTexts.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Files.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/RawHttpServer.h"
#include "tests/support/TempDir.h"

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <sstream>
#include <thread>

namespace corvina {

using namespace testing;
namespace fs = std::filesystem;

namespace {

// Runs the fetcher as a real child process against servers inside the test program, and judges it
// from outside by exit code, captured output and the files it leaves. Arguments go through Run,
// which hands back a TRun. The derived fixture adds a work folder and a plain HTTP server, and its
// Check takes one TOptionCase through Run and compares the results. Runs share two capture files
// in the temporary folder, so they must follow one another. The process-list test spawns its child
// itself, because Run returns after the wait for the child is over.
struct TRun {
    TExit Exit;
    std::string Out;
    std::string Err;
};

class FetchConventionsTest : public ::testing::Test {
protected:
    // Puts the program path in front of args, sends both output streams to files and reads those
    // files back once the wait is over, so a caller sees the complete text and not a stream in
    // progress.
    TRun Run(const std::vector<std::string>& args, std::vector<std::string> env = {}) {
        std::vector<std::string> argv{CORVINA_FETCH};
        argv.insert(argv.end(), args.begin(), args.end());
        TSpawnOptions o;
        o.StdoutFile = Dir / "out.txt";
        o.StderrFile = Dir / "err.txt";
        o.Environment = std::move(env);
        TChildProcess child(argv, o);
        auto exit = child.Wait(std::chrono::seconds(30));
        // A child that outlasts the 30 seconds leaves exit empty. The check is EXPECT, since a
        // gtest ASSERT cannot be used in a function that returns a value; value_or then keeps the
        // return below valid and the test goes on.
        EXPECT_TRUE(exit);
        return {exit.value_or(TExit{}), ReadFile(Dir / "out.txt"), ReadFile(Dir / "err.txt")};
    }
    // Must stay above Target, whose initializer reads it: members are initialized in declaration
    // order.
    TTempDir Dir;
    std::string Target = (Dir / "T.exe").string();
};

// Builds the status line and headers without the body, so the same text answers a HEAD, and a GET
// handler sends the body after it. A body of 5000 bytes gives "Content-Length: 5000".
std::string Answer(const std::string& body) {
    return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n";
}

TEST_F(FetchConventionsTest, HelpAndVersionGoToStandardOutput) {
    auto help = Run({"--help"});
    EXPECT_EQ(help.Exit.Code, 0);
    // rfind with position 0 can match at the very start and nowhere else, so this is a prefix
    // test; the help text after it is free to change.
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
    const std::string body(5000, 'x');
    TRawHttpServer proxy([&](TRawHttpServer::TConnection& c, const TRawHttpServer::TRequest& r) {
        if (r.Header("proxy-authorization") != "Basic dTpzM2NyZXQ=") {
            c.Send("HTTP/1.1 407 Proxy Authentication Required\r\n"
                   "Proxy-Authenticate: Basic realm=\"p\"\r\nContent-Length: 0\r\n\r\n");
            return;
        }
        c.Send(Answer(body));
        // A HEAD answer ends after its headers, though Content-Length still tells the size of the
        // body a GET would bring.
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
        // Compares the whole of standard error, so an extra line would fail here as well as a
        // wrong status or reason phrase.
        EXPECT_EQ(run.Err,
                  PackageInfoFailedPrefix + std::string("[407]Proxy Authentication Required\n"));
    }
    // Three spellings of the same login: a switch of its own, a proxy URL with a scheme, and a
    // bare address with a trailing slash. Element 1 differs in each row and so serves as the trace
    // label.
    const std::vector<std::vector<std::string>> ways = {
        {"--proxy-user", "u:s3cret", "--proxy", proxyAddress, url, Target},
        {"--proxy", "http://u:s3cret@" + proxyAddress, url, Target},
        {"--proxy", "u:s3cret@" + proxyAddress + "/", url, Target},
    };
    for (const auto& args : ways) {
        SCOPED_TRACE(args[1]);
        // Without this the file from the previous way would still satisfy the size check below,
        // even if the new run wrote nothing. When no file exists, file_size throws, which gtest
        // reports as a failure.
        fs::remove(Target);
        auto run = Run(args);
        EXPECT_EQ(run.Exit.Code, 0) << run.Err;
        EXPECT_EQ(fs::file_size(Target), body.size());
        EXPECT_EQ(run.Out.find("s3cret"), std::string::npos);
        EXPECT_EQ(run.Err.find("s3cret"), std::string::npos);
    }
    {
        SCOPED_TRACE("the environment's proxy URL");
        fs::remove(Target);
        auto run = Run({url, Target}, {"http_proxy=http://u:s3cret@" + proxyAddress, "no_proxy"});
        EXPECT_EQ(run.Exit.Code, 0) << run.Err;
    }
    {
        SCOPED_TRACE("a bad --proxy value is not echoed");
        auto run = Run({"--proxy", "u:s3cret@nohost", url, Target});
        // A command line that is refused ends with 64, apart from the 1 of a download that was
        // tried and failed.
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
        // The handler ignores the method, so a HEAD and a GET meet the same status and the
        // expected text does not depend on which one the fetcher sends first.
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
            // 60000 bytes in pieces of 2000 are 30 pieces, and 30 pauses of 100 ms make the 3
            // seconds.
            c.Trickle(body, 2000, 100); // 3 seconds
        }
    });
    // Taken before the child starts, so the measured time covers the whole transfer and the upper
    // bound below holds on a slow machine too.
    const auto start = std::chrono::steady_clock::now();
    auto run = Run({slow.Url(), Target});
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(run.Exit.Code, 0) << run.Err;
    std::istringstream lines(run.Out);
    int progress = 0;
    for (std::string line; std::getline(lines, line);) {
        progress += line.rfind("progress ", 0) == 0 ? 1 : 0;
    }
    EXPECT_GE(progress, 2);
    // The bound grows with the time measured: a run of 3.4 seconds may print at most 3 + 1 = 4
    // progress lines. The fixed lower bound of 2 catches a fetcher that stays silent until the
    // end.
    EXPECT_LE(progress, static_cast<int>(seconds) + 1) << run.Out;
    EXPECT_TRUE(run.Out.ends_with("end 60000/60000\n")) << run.Out;
}

// One row of the option table. The rows fill the fields by position, so their order here must
// match the table. For Out, {} means no expectation while "" demands an empty standard output. Env
// and Sends come last because they have defaults, which lets most rows stop at Files.
struct TOptionCase {
    std::string Name;
    std::vector<std::string> Args;
    int Exit = 0;
    std::optional<std::string> Out;  // the whole standard output; empty: not looked at
    std::vector<std::string> OutHas; // texts that standard output holds
    std::vector<std::string> Err;    // texts that standard error holds; none: it stays empty
    std::vector<std::string> Files;  // the work folder afterwards; {"*"}: not looked at
    std::vector<std::string> Env = {};
    bool Sends = true; // false: no request reaches the server
};

// A CA of the test's own and a certificate for 127.0.0.1 that it signs, made with openssl.
bool MakeCa(const fs::path& dir) {
    // First makes a self-signed CA, then a key and request for the server, then signs that request
    // with the CA. The address goes into subjectAltName because clients check an IP address
    // against that extension and not reliably against the common name. The && chain stops at the
    // first step that fails. The test later uses ca.pem, cert.pem and key.pem.
    const std::string script =
        "cd '" + dir.string() +
        "' && openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=FetchCA -keyout ca.key"
        " -out ca.pem && openssl req -newkey rsa:2048 -nodes -subj /CN=127.0.0.1 -keyout key.pem"
        " -out server.csr && echo subjectAltName=IP:127.0.0.1 > san.ext && openssl x509 -req"
        " -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 1 -extfile san.ext"
        " -out cert.pem";
    // The parentheses run the chain in a subshell, so the redirection covers every openssl call in
    // it and not just the last; the result is 0 when the whole chain succeeded.
    return std::system(("(" + script + ") >/dev/null 2>&1").c_str()) == 0;
}

// Options as users of other command-line downloaders expect them.
class FetchOptionsTest : public FetchConventionsTest {
protected:
    // Creating the nested folder creates Work as well. The entry "d" is what the listings in the
    // table expect even after a failed download.
    FetchOptionsTest() { fs::create_directories(Work / "d"); }

    std::vector<std::string> WorkFiles() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(Work)) {
            names.push_back(entry.path().filename().string());
        }
        // directory_iterator gives its entries in no specified order, and the table compares whole
        // lists.
        std::sort(names.begin(), names.end());
        return names;
    }

    // Removes the previous row's download, runs the program, then compares exit code, output,
    // folder listing, file content and request count. The checks do not stop at the first
    // mismatch, so one bad row shows all its differences and the later rows still run.
    void Check(const TOptionCase& c) {
        SCOPED_TRACE(c.Name);
        fs::remove(Work / "t.bin");
        const std::size_t before = Plain.Requests().size();
        auto run = Run(c.Args, c.Env);
        EXPECT_EQ(run.Exit.Code, c.Exit) << run.Err;
        if (c.Out) {
            // Compared with == inside EXPECT_TRUE, and cut to 300 characters, so that a mismatch
            // in a 5000-byte body does not flood the log.
            EXPECT_TRUE(run.Out == *c.Out) << run.Out.substr(0, 300);
        }
        for (const auto& text : c.OutHas) {
            EXPECT_NE(run.Out.find(text), std::string::npos) << text << " in:\n" << run.Out;
        }
        for (const auto& text : c.Err) {
            EXPECT_NE(run.Err.find(text), std::string::npos) << text << " in:\n" << run.Err;
        }
        // A row without error texts is the strict case: standard error has to be empty, not merely
        // unchecked.
        if (c.Err.empty()) {
            EXPECT_EQ(run.Err, "");
        }
        if (c.Files != std::vector<std::string>{"*"}) {
            EXPECT_EQ(WorkFiles(), c.Files);
        }
        // Applies to failing rows too: if a file stands under the final name, it must hold the
        // complete body, not a part of it.
        if (fs::exists(Work / "t.bin")) {
            EXPECT_TRUE(ReadFile(Work / "t.bin") == Body);
        }
        if (!c.Sends) {
            // Counts requests to the plain server alone; the TLS server has no part in this check.
            EXPECT_EQ(Plain.Requests().size(), before);
        }
    }

    // Any path under /f is the body; /missing is 404; /huge says 3 GB at HEAD and 503 at GET.
    void Answer(TRawHttpServer::TConnection& c, const TRawHttpServer::TRequest& r) {
        const bool get = r.Method == "GET";
        if (r.Target.rfind("/missing", 0) == 0) {
            c.Send("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n");
        } else if (r.Target.rfind("/huge", 0) == 0) {
            // 3000000000 is above 2147483647, the largest signed 32-bit value, so the size has to
            // survive in a wider type. The GET is refused, so no such body is ever sent.
            c.Send(get ? "HTTP/1.1 503 Service Unavailable\r\nContent-Length: 0\r\n\r\n"
                       : "HTTP/1.1 200 OK\r\nContent-Length: 3000000000\r\n\r\n");
        } else {
            c.Send("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(Body.size()) +
                   "\r\nLast-Modified: Wed, 21 Oct 2015 07:28:00 GMT\r\n\r\n");
            if (get) {
                c.Send(Body);
            }
        }
    }

    // A folder below Dir, so that the capture files and certificates, which lie in Dir itself, do
    // not show up in WorkFiles.
    fs::path Work = Dir / "w";
    std::string Body = MakeContent(5000);
    // Body is declared before the server because the handler reads it: it exists before the first
    // request can arrive, and is destroyed after the server. Url follows, since it needs the port.
    TRawHttpServer Plain{[this](TRawHttpServer::TConnection& c, const TRawHttpServer::TRequest& r) {
        Answer(c, r);
    }};
    std::string Url = "http://127.0.0.1:" + std::to_string(Plain.Port());
    std::string WorkTarget = (Work / "t.bin").string();
};

TEST_F(FetchOptionsTest, BehavesAsUsersOfOtherDownloadersExpect) {
    ASSERT_TRUE(MakeCa(Dir.Path()));
    TLoopbackServer tls(TLoopbackServer::TTlsFiles{Dir / "cert.pem", Dir / "key.pem"});
    ASSERT_TRUE(tls.Valid());
    // The TLS server hands out the same bytes as the plain one, so Check can compare with Body
    // whichever server a row uses.
    tls.Options()->Data = Body;
    tls.ServeFile("/file");
    tls.Start();
    const std::string secure = tls.Url("/file", "https");
    const std::string ca = (Dir / "ca.pem").string();
    const std::string t = WorkTarget;
    const std::string f = Url + "/f";
    const std::string missing = Url + "/missing";
    // More than 6000 characters in path and query together. It begins with /f, so the server
    // answers with the body.
    const std::string signedUrl =
        f + "/" + std::string(3000, 'p') + "?sig=" + std::string(3000, 'q');
    // The last path segment alone is 65536 characters, so the whole URL is past 64 KiB.
    const std::string tooLong = f + "/" + std::string(65536, 'a');
    const std::vector<std::string> d = {"d"};
    const std::vector<std::string> dt = {"d", "t.bin"};
    const std::vector<std::string> noCa = {"SSL_CERT_FILE", "CURL_CA_BUNDLE"};
    // This list and the next each give the CA through one variable, so the two rows show that
    // either variable works without the other.
    const std::vector<std::string> sslCertFile = {"SSL_CERT_FILE=" + ca, "CURL_CA_BUNDLE"};
    const std::vector<std::string> curlCaBundle = {"CURL_CA_BUNDLE=" + ca, "SSL_CERT_FILE"};
    const std::vector<std::string> folder = {"is a folder", "FILE names the file to write"};
    // 4999 is one byte less than the body, the closest limit that must still refuse it.
    const std::vector<std::string> limit = {SizeLimit, "limit of 4999 bytes", "--max-size"};
    // The commas and the space after "--proxy" matter: without the space, "--proxy-user" would
    // satisfy the search for "--proxy" as well.
    const std::vector<std::string> options = {
        "--no-resume", "--proxy ", "--proxy-user", "--timeout", "--max-size",
        "--cacert",    "-q,",      "--quiet",      "-v,",       "--verbose",
        "-h,",         "--help",   "-V,",          "--version", "FILE -"};
    const std::vector<std::string> headers = {"> GET /f HTTP/1.1\n", "\n< HTTP/1.1 200 OK\n",
                                              "< Content-Length: 5000\n"};

    // Read a row as name, arguments, exit code, whole output, output parts, error parts, folder
    // listing. "body to stdout" thus expects exit 0, exactly Body on standard output with no
    // progress lines mixed in, a silent standard error, and no file beside "d".
    const std::vector<TOptionCase> cases = {
        {"FILE is a folder", {f, (Work / "d").string()}, 64, "", {}, folder, d, {}, false},
        {"FILE ends in /", {f, (Work / "new/").string()}, 64, "", {}, folder, d, {}, false},
        {"FILE is .", {f, (Work / "d" / ".").string()}, 64, "", {}, folder, d, {}, false},
        {"long signed URL", {"-q", signedUrl, t}, 0, "", {}, {}, dt},
        {"URL over 64 KiB", {tooLong, t}, 1, {}, {}, {UrlParseFailed}, d},
        // Past a probe of 3 GB: only the GET's answer stops it.
        {"no size limit", {"-q", Url + "/huge", t}, 1, "", {}, {"[503]Service Unavailable"}, {"*"}},
        {"--max-size", {"--max-size", "4999", f, t}, 1, {}, {}, limit, d},
        {"--max-size to stdout", {"--max-size", "4999", f, "-"}, 1, "", {}, limit, d},
        {"-q", {"-q", f, t}, 0, "", {}, {}, dt},
        {"-q keeps failures", {"--quiet", missing, t}, 1, "", {}, {"[404]"}, d},
        {"-v", {"-v", f, t}, 0, {}, {"end 5000/5000\n"}, headers, dt},
        {"-V", {"-V"}, 0, fetch::FetchVersion, {}, {}, d},
        {"--help names every option", {"--help"}, 0, {}, options, {}, d},
        {"HTTPS, CA not trusted", {secure, t}, 1, {}, {}, {"certificate"}, d, noCa},
        {"HTTPS, --cacert", {"-q", "--cacert", ca, secure, t}, 0, "", {}, {}, dt, noCa},
        {"HTTPS, SSL_CERT_FILE", {"-q", secure, t}, 0, "", {}, {}, dt, sslCertFile},
        {"HTTPS, CURL_CA_BUNDLE", {"-q", secure, t}, 0, "", {}, {}, dt, curlCaBundle},
        {"body to stdout", {f, "-"}, 0, Body, {}, {}, d},
        {"HTTPS body to stdout", {"--cacert", ca, secure, "-"}, 0, Body, {}, {}, d, noCa},
        {"stdout, failure", {missing, "-"}, 1, "", {}, {"[404]Not Found"}, d},
    };
    for (const auto& c : cases) {
        Check(c);
    }
}

// The password is overwritten in the process's own arguments once they are read, as the
// process list shows them; the proxy still gets it.
TEST_F(FetchOptionsTest, ProxyPasswordsAreHiddenFromTheProcessList) {
    TRawHttpServer proxy([](TRawHttpServer::TConnection& c, const TRawHttpServer::TRequest&) {
        c.Sleep(30000); // holds the fetcher while the test looks at it
    });
    const std::string address = "127.0.0.1:" + std::to_string(proxy.Port());
    const std::string url = "http://127.0.0.1:9/file"; // reached through the proxy only
    // Shown has as many arguments as Args, and the six letters of the password become six
    // asterisks, so every other character stays where it was.
    const struct {
        std::vector<std::string> Args;
        std::vector<std::string> Shown;
    } cases[] = {
        {{"--proxy", address, "--proxy-user", "u:s3cret", url, Target},
         {"--proxy", address, "--proxy-user", "u:******", url, Target}},
        {{"--timeout", "30000", "--proxy", "http://u:s3cret@" + address, url, Target},
         {"--timeout", "30000", "--proxy", "http://u:******@" + address, url, Target}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Args[c.Args.size() - 3]);
        std::vector<std::string> argv{CORVINA_FETCH};
        argv.insert(argv.end(), c.Args.begin(), c.Args.end());
        // The proxy serves both rounds, so the second one must wait for a request beyond those
        // already counted.
        const std::size_t before = proxy.Requests().size();
        TSpawnOptions quiet;
        quiet.StdoutFile = Dir / "out.txt";
        quiet.StderrFile = Dir / "err.txt";
        TChildProcess child(argv, quiet);
        // Polls 500 times at 20 ms, about 10 seconds at most. Once a request with the login has
        // arrived, the child must have read its arguments, so the process list can be looked at.
        for (int i = 0; i < 500 && proxy.Requests().size() == before; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ASSERT_GT(proxy.Requests().size(), before) << "no request reached the proxy";
        EXPECT_EQ(proxy.Requests().back().Header("proxy-authorization"), "Basic dTpzM2NyZXQ=");

        std::string cmdline = ReadFile("/proc/" + std::to_string(child.Pid()) + "/cmdline");
        std::vector<std::string> shown;
        // The kernel ends each argument with a zero byte. For "a\0bc\0" the loop takes "a" at 0,
        // then "bc" at 2, and stops at 5, the size. Without a final zero byte the rest is taken as
        // the last argument.
        for (std::size_t at = 0; at < cmdline.size();) {
            const std::size_t end = cmdline.find('\0', at);
            shown.push_back(cmdline.substr(at, end - at));
            at = end == std::string::npos ? cmdline.size() : end + 1;
        }
        std::vector<std::string> expected{CORVINA_FETCH};
        expected.insert(expected.end(), c.Shown.begin(), c.Shown.end());
        EXPECT_EQ(shown, expected);
        // The child would otherwise sit on the held connection. Waiting for its end also frees the
        // capture files for the next round.
        child.Signal(SIGKILL);
        child.Wait(std::chrono::seconds(10));
    }
}

} // namespace

} // namespace corvina
