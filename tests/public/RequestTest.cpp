// Requests against real servers on loopback: an in-process cpp-httplib server, a TLS server with
// a certificate made by the test, and a real tinyproxy with BasicAuth.

#include "platform/inet/InetRequest.h"
#include "public/client/HttpClientImpl.h"
#include "public/face/FailureTexts.h"
#include "tests/public/ResponseInfoRecorder.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Files.h"
#include "tests/support/Loopback.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/TempDir.h"
#include "tests/support/TinyProxy.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <memory>

namespace corvina {

using namespace testing;

namespace {

// The whole User-Agent value expected from a client that was given none, compared exactly.
const char* const FixedAgent =
    "Mozilla/5.0 (compatible; MSIE 9.0; Windows NT 6.1; WOW64; Trident/5.0) AppleWebKit/537.36 "
    "(KHTML, like Gecko) Chrome/30.0.1599.101 Safari/537.36";

// One request as the server saw it.
struct TSeen {
    std::string Method;
    std::string Path;
    std::string Body;
    httplib::Headers Headers;
};

// googletest builds a new fixture for each test, so client settings and recorded requests don't
// carry over. The routes note each request before they answer it; a test calls the client, then
// TakeSeen, and compares what arrived with what was meant to be sent.
class RequestTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto& s = Http.Routes();
        // Runs on the server's threads while the test's thread may call TakeSeen, hence the lock.
        auto record = [this](const httplib::Request& req) {
            std::lock_guard<std::mutex> lock(Mutex);
            Seen.push_back({req.method, req.path, req.body, req.headers});
        };
        // The handlers run after SetUp has returned, so they take `record` by copy; a reference to
        // the local would dangle.
        s.Get("/", [=, this](const httplib::Request& req, httplib::Response& res) {
            record(req);
            res.set_content("root", "text/plain");
        });
        s.Get("/hello", [=, this](const httplib::Request& req, httplib::Response& res) {
            record(req);
            res.set_content("你好", "text/plain; charset=utf-8");
        });
        s.Get("/dated", [=, this](const httplib::Request& req, httplib::Response& res) {
            record(req);
            res.set_header("Last-Modified", "Wed, 21 Oct 2015 07:28:00 GMT");
            res.set_content("dated", "text/plain");
        });
        s.Get("/missing", [=, this](const httplib::Request& req, httplib::Response& res) {
            record(req);
            res.status = 404;
            // A body unlike the status text, so that a test comparing the whole failure text would
            // notice any of it.
            res.set_content("the body of the 404 page", "text/plain");
        });
        s.Post("/fail", [=, this](const httplib::Request& req, httplib::Response& res) {
            record(req);
            res.status = 500;
            res.set_content("server error body", "text/plain");
        });
        s.Get("/redirect", [=, this](const httplib::Request& req, httplib::Response& res) {
            record(req);
            res.set_redirect("/hello");
        });
        s.Get("/redirect-missing", [=, this](const httplib::Request& req, httplib::Response& res) {
            record(req);
            res.set_redirect("/missing");
        });
        s.Get("/redirect-ftp", [=, this](const httplib::Request& req, httplib::Response& res) {
            record(req);
            // The target needs no server: the test expects the client to refuse the protocol
            // before it connects.
            res.set_redirect("ftp://127.0.0.1:1/file");
        });
        s.Get("/下载/a.txt", [=, this](const httplib::Request& req, httplib::Response& res) {
            record(req);
            res.set_content("chinese path", "text/plain");
        });
        s.Post("/echo", [=, this](const httplib::Request& req, httplib::Response& res) {
            record(req);
            res.set_content("got:" + req.body, "text/plain");
        });
        s.Put("/echo", [=, this](const httplib::Request& req, httplib::Response& res) {
            record(req);
            res.set_content("put:" + req.body, "text/plain");
        });
        s.Get("/big", [=, this](const httplib::Request& req, httplib::Response& res) {
            record(req);
            res.set_content(Big, "application/octet-stream");
        });
        // Started last, so that no request can meet a route table that is still being filled.
        Http.Start();
    }

    // Leaves Seen empty, so each call returns just the requests since the one before. A test can
    // call it to drop what earlier steps recorded.
    std::vector<TSeen> TakeSeen() {
        std::lock_guard<std::mutex> lock(Mutex);
        return std::exchange(Seen, {});
    }

    static std::string Header(const TSeen& s, const std::string& name) {
        auto it = s.Headers.find(name);
        return it == s.Headers.end() ? std::string("<none>") : it->second;
    }

    const std::string Big = MakeContent(3 * 1024 * 1024 + 17);
    TLoopbackServer Http;
    std::mutex Mutex;
    std::vector<TSeen> Seen;
    THttpClient Client;
};

} // namespace

TEST_F(RequestTest, GetUtf8TextWithFixedHeaders) {
    Client.SetAccessType(atDirect);
    std::string text;
    ASSERT_TRUE(Client.Get(Http.Url("/hello"), nullptr, nullptr, text));
    EXPECT_EQ(text, "你好");
    auto seen = TakeSeen();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].Method, "GET");
    EXPECT_EQ(Header(seen[0], "User-Agent"), FixedAgent);
    // A default that goes out even with a GET that has no body; HeadersAreTrimmedAndReplace shows
    // a caller's value taking its place.
    EXPECT_EQ(Header(seen[0], "Content-type"), "application/octet-stream");
    // The client was not told to resume, so it must ask for the whole content.
    EXPECT_EQ(seen[0].Headers.count("Range"), 0u);
}

TEST_F(RequestTest, NotFoundFailsWithStatusTextAndReadsNoBody) {
    std::string text;
    EXPECT_FALSE(Client.Get(Http.Url("/missing"), nullptr, nullptr, text));
    EXPECT_EQ(text, SendRequestFailedPrefix + std::string("[404]Not Found"));
    EXPECT_EQ(Client.GetLastErrorText(), "[404]Not Found");
    EXPECT_EQ(Client.GetLastFailureKind(), TFailureKind::SendRequest);

    // Into a caller's stream: truncated first, then only the failure text.
    auto stream = std::make_shared<TMemoryStream>("old content that must go");
    EXPECT_FALSE(Client.Get(Http.Url("/missing"), nullptr, nullptr, IByteStreamPtr(stream)));
    EXPECT_EQ(stream->Data(), SendRequestFailedPrefix + std::string("[404]Not Found"));
}

// A 500 counts as a failed attempt, so all three are used up. Each must send the body from its
// start again: a source left at its end by the first attempt would give an empty second body.
TEST_F(RequestTest, EveryAttemptSendsTheWholeBody) {
    Client.SetSendAttempts(3);
    std::string text;
    EXPECT_FALSE(Client.Post(Http.Url("/fail"), nullptr, nullptr, std::string("0123456789"), text));
    EXPECT_EQ(text, SendRequestFailedPrefix + std::string("[500]Internal Server Error"));
    auto seen = TakeSeen();
    ASSERT_EQ(seen.size(), 3u);
    for (const TSeen& s : seen) {
        EXPECT_EQ(s.Body, "0123456789");
        // The length must be that of the whole body on each attempt, not of what remained after
        // the one before.
        EXPECT_EQ(Header(s, "Content-Length"), "10");
    }
    // No attempt at all: nothing is sent.
    Client.SetSendAttempts(0);
    // With zero attempts the call must report failure, not a success for having met no error.
    EXPECT_FALSE(Client.Post(Http.Url("/fail"), nullptr, nullptr, std::string("x"), text));
    EXPECT_TRUE(TakeSeen().empty());
}

TEST_F(RequestTest, RedirectsAreFollowedToHttpOnly) {
    std::string text;
    EXPECT_TRUE(Client.Get(Http.Url("/redirect"), nullptr, nullptr, text));
    EXPECT_EQ(text, "你好");
    // The status after the redirect decides: the 302 itself was followed, yet the call fails with
    // the target's 404.
    EXPECT_FALSE(Client.Get(Http.Url("/redirect-missing"), nullptr, nullptr, text));
    EXPECT_EQ(text, SendRequestFailedPrefix + std::string("[404]Not Found"));
    // A redirect to another protocol is not followed: the request fails.
    EXPECT_FALSE(Client.Get(Http.Url("/redirect-ftp"), nullptr, nullptr, text));
    // 1 is libcurl's code for an unsupported protocol. Just the start is compared, since the words
    // after it are libcurl's own.
    EXPECT_EQ(text.rfind(SendRequestFailedPrefix + std::string("[1]"), 0), 0u) << text;
}

// Names and values lose the blanks around them: " X-A " with " v" arrives as X-A: v. A name that
// is blank after trimming is dropped with its value. A name that the client also sets by default
// replaces that default.
TEST_F(RequestTest, HeadersAreTrimmedAndReplace) {
    auto headers =
        std::make_shared<THttpHeaders>(std::initializer_list<std::pair<std::string, std::string>>{
            {"   ", "skipped"},
            {" X-A ", " v"},
            {"\tContent-Type", "text/plain"},
            {"X-Empty", ""},
        });
    std::string text;
    ASSERT_TRUE(Client.Post(Http.Url("/echo"), headers, nullptr, std::string("body"), text));
    EXPECT_EQ(text, "got:body");
    auto seen = TakeSeen();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(Header(seen[0], "X-A"), "v");
    // The server's headers are a multimap, so a default sent beside the caller's value would make
    // this 2.
    EXPECT_EQ(seen[0].Headers.count("Content-Type"), 1u);
    EXPECT_EQ(Header(seen[0], "Content-Type"), "text/plain");
    for (const auto& h : seen[0].Headers) {
        EXPECT_FALSE(h.first.empty());
        EXPECT_NE(h.second, "skipped");
    }

    // A value with a line break would add a header of its own: the request is not sent.
    headers->Add("X-B", "v\r\nX-Injected: 1");
    EXPECT_FALSE(Client.Post(Http.Url("/echo"), headers, nullptr, std::string("body"), text));
    // The text is the bare constant, with no code after it, because the request was turned down
    // before any transfer began.
    EXPECT_EQ(text, RequestHeadersFailed);
    EXPECT_TRUE(TakeSeen().empty());
}

// HEAD is tried through its own method and through Request with a lower-case verb; both must reach
// the server as HEAD. A HEAD answer still announces a Content-Length, here over 3 MB for /big, and
// a client that waited for those bytes would hang.
TEST_F(RequestTest, HeadReadsNoBody) {
    EXPECT_TRUE(Client.Head(Http.Url("/hello"), nullptr));
    std::string text = "stale";
    EXPECT_TRUE(Client.Request("head", Http.Url("/big"), nullptr, nullptr, "", text));
    // The old "stale" must be gone: a success without a body empties the caller's text.
    EXPECT_EQ(text, "");
    auto seen = TakeSeen();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].Method, "HEAD");
    EXPECT_EQ(seen[1].Method, "HEAD");
    // An error status fails a HEAD as it does a GET. Head has no text to fill, so the reason is
    // read from the client.
    EXPECT_FALSE(Client.Head(Http.Url("/missing"), nullptr));
    EXPECT_EQ(Client.GetLastErrorText(), "[404]Not Found");
}

TEST_F(RequestTest, PostBodiesFromTextsAndStreams) {
    std::string text;
    // A stream positioned in its middle sends only the rest.
    auto request = std::make_shared<TMemoryStream>("0123456789ABCDEFGHIJ");
    // Position 10 of 20, so ten bytes are left: "ABCDEFGHIJ", with a Content-Length of 10 and not
    // 20.
    request->Seek(10, soBeginning, nullptr);
    ASSERT_TRUE(Client.Post(Http.Url("/echo"), nullptr, nullptr, IByteStreamPtr(request), text));
    EXPECT_EQ(text, "got:ABCDEFGHIJ");
    // An empty text is an empty body of length 0.
    ASSERT_TRUE(Client.Post(Http.Url("/echo"), nullptr, nullptr, std::string(), text));
    EXPECT_EQ(text, "got:");
    auto seen = TakeSeen();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].Body, "ABCDEFGHIJ");
    EXPECT_EQ(Header(seen[0], "Content-Length"), "10");
    // For a POST the length is sent even when it is 0, which tells the server that the body is
    // empty and not missing.
    EXPECT_EQ(Header(seen[1], "Content-Length"), "0");
    // Text in, stream out; stream in, stream out; any verb with a text.
    auto response = std::make_shared<TMemoryStream>();
    ASSERT_TRUE(Client.Post(Http.Url("/echo"), nullptr, nullptr, std::string("文本"),
                            IByteStreamPtr(response)));
    EXPECT_EQ(response->Data(), "got:文本");
    auto file = std::make_shared<TMemoryStream>(MakeContent(300000));
    ASSERT_TRUE(Client.Post(Http.Url("/echo"), nullptr, nullptr, IByteStreamPtr(file),
                            IByteStreamPtr(response)));
    // `response` still held the answer to the post before. The exact comparison shows that the
    // stream is emptied first and not appended to.
    EXPECT_EQ(response->Data(), "got:" + file->Data());
    ASSERT_TRUE(Client.Request("PUT", Http.Url("/echo"), nullptr, nullptr, "put body", text));
    EXPECT_EQ(text, "put:put body");
    // Another verb with an empty text sends no body at all.
    TakeSeen();
    // The verb is given in lower case, and the server must see GET.
    ASSERT_TRUE(Client.Request("get", Http.Url("/hello"), nullptr, nullptr, "", text));
    EXPECT_EQ(text, "你好");
    seen = TakeSeen();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].Method, "GET");
    // Unlike the empty POST above, this must carry no length at all, not a length of 0.
    EXPECT_EQ(seen[0].Headers.count("Content-Length"), 0u);
}

// The info object gets the raw header block and the modification time. The time is reported as 0
// first and again only if the answer has a Last-Modified, so an object used twice does not keep
// the date of an earlier answer.
TEST_F(RequestTest, ResponseInfoGetsHeadersAndLastModified) {
    auto info = std::make_shared<testing::THttpResponseInfo>();
    std::string text;
    ASSERT_TRUE(Client.Get(Http.Url("/hello"), nullptr, info, text));
    // /hello sends no Last-Modified, so the single call with 0 is the whole record.
    EXPECT_EQ(info->LastModifiedCalls, std::vector<double>{0});
    EXPECT_EQ(info->RawHeaders.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << info->RawHeaders;
    // 6 is the length in bytes: two Chinese characters of three UTF-8 bytes each.
    EXPECT_NE(info->RawHeaders.find("Content-Length: 6\r\n"), std::string::npos);
    // The block keeps the empty line that ends it, after the line break of the last header.
    EXPECT_EQ(info->RawHeaders.substr(info->RawHeaders.size() - 4), "\r\n\r\n");

    auto dated = std::make_shared<testing::THttpResponseInfo>();
    ASSERT_TRUE(Client.Get(Http.Url("/dated"), nullptr, dated, text));
    ASSERT_EQ(dated->LastModifiedCalls.size(), 2u);
    EXPECT_EQ(dated->LastModifiedCalls[0], 0);
    // The expected value is a count of days in which 1970-01-01 is 25569. 1445412480 seconds are
    // 16729 days and 26880 seconds, and 26880 seconds are 07:28:00, the time in the header. The
    // sum is about 42298.3111.
    EXPECT_DOUBLE_EQ(dated->LastModifiedCalls[1], 25569.0 + 1445412480.0 / 86400.0);
}

TEST_F(RequestTest, UrlsBecomeObjectPaths) {
    std::string text;
    // A URL that ends after the port has no path, and the request must ask for "/", since HTTP
    // needs a path in the request line.
    ASSERT_TRUE(
        Client.Get("http://127.0.0.1:" + std::to_string(Http.Port()), nullptr, nullptr, text));
    EXPECT_EQ(text, "root");
    ASSERT_TRUE(Client.Get(Http.Url("/下载/a.txt"), nullptr, nullptr, text));
    EXPECT_EQ(text, "chinese path");
    auto seen = TakeSeen();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].Path, "/");
    // The path must arrive as the same UTF-8 text that the caller put into the URL, or the route
    // would not match.
    EXPECT_EQ(seen[1].Path, "/下载/a.txt");
}

TEST_F(RequestTest, FailuresBeforeSending) {
    const struct {
        std::string Url;
        TAccessType Access;
        const char* Prefix;
        TFailureKind Kind;
    } cases[] = {
        {"", atPreconfig, UrlEmpty, TFailureKind::UrlEmpty},
        {"not a url", atPreconfig, UrlParseFailed, TFailureKind::UrlParse},
        {"ftp://127.0.0.1/f", atPreconfig, UrlNotHttp, TFailureKind::UrlNotHttp},
        {Http.Url("/hello"), static_cast<TAccessType>(3), InternetOpenFailedPrefix,
         TFailureKind::InternetOpen},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Url);
        Client.SetAccessType(c.Access);
        std::string text;
        EXPECT_FALSE(Client.Get(c.Url, nullptr, nullptr, text));
        EXPECT_EQ(text.rfind(c.Prefix, 0), 0u) << text;
        EXPECT_EQ(Client.GetLastFailureKind(), c.Kind);
        if (std::string(c.Prefix).back() == ':') {
            EXPECT_GT(text.size(), std::string(c.Prefix).size());
        } else {
            EXPECT_EQ(text, c.Prefix);
        }
    }
    EXPECT_TRUE(TakeSeen().empty());
}

TEST_F(RequestTest, UnreachableHost) {
    Client.SetAccessType(atDirect);
    // The port was free a moment ago, so nothing should be listening and the connection is refused
    // at once, without waiting for a timeout.
    EXPECT_FALSE(
        Client.Head("http://127.0.0.1:" + std::to_string(FreeLoopbackPort()) + "/", nullptr));
    // 7 is libcurl's code for a failed connection. More text may follow the fixed words, so the
    // start is compared and the full text printed on failure.
    EXPECT_EQ(Client.GetLastErrorText().rfind("[7]Couldn't connect to server", 0), 0u)
        << Client.GetLastErrorText();
}

TEST_F(RequestTest, DirectIgnoresTheProxyEnvironment) {
    const std::string dead = "http://127.0.0.1:" + std::to_string(FreeLoopbackPort());
    // The destructor removes the variable even when an assertion leaves the test early; otherwise
    // later tests in this process would go through the dead proxy. The name is in lower case
    // because libcurl reads http_proxy in that form only.
    struct TProxyVariable {
        explicit TProxyVariable(const std::string& value) {
            ::setenv("http_proxy", value.c_str(), 1);
        }
        ~TProxyVariable() { ::unsetenv("http_proxy"); }
    } variable(dead);
    std::string text;
    Client.SetAccessType(atDirect);
    // The proxy address has no listener, so success means that the variable was ignored.
    EXPECT_TRUE(Client.Get(Http.Url("/hello"), nullptr, nullptr, text)) << text;
    // The system's configuration does use it.
    Client.SetAccessType(atPreconfig);
    // Same URL, same variable: the failure to connect shows that the request now went to the dead
    // proxy.
    EXPECT_FALSE(Client.Get(Http.Url("/hello"), nullptr, nullptr, text));
    EXPECT_EQ(text.rfind(SendRequestFailedPrefix + std::string("[7]"), 0), 0u) << text;
}

// The pull reader hands out the body in pieces of at most the caller's size with bounded
// buffering, also when the caller reads slowly, byte-identical.
TEST_F(RequestTest, PullReaderPiecesAreExactAndComplete) {
    platform::inet::TLastError error;
    // The reader is used below THttpClient here, in its order of session, connection, request,
    // Send and Read, because the client's methods return a body whole and would hide the size of
    // the pieces.
    auto internet = platform::inet::TInternet::Open("agent", platform::inet::otDirect, "", error);
    ASSERT_TRUE(internet);
    auto connection = platform::inet::TConnection::Connect(
        internet, "127.0.0.1", static_cast<std::uint16_t>(Http.Port()), "", "", error);
    auto request = platform::inet::TRequest::Open(connection, "GET", "/big", false, error);
    ASSERT_TRUE(request->Send());
    int status = 0;
    ASSERT_TRUE(request->QueryStatusCode(status));
    EXPECT_EQ(status, 200);
    std::int64_t length = 0;
    ASSERT_TRUE(request->QueryContentLength(length));
    EXPECT_EQ(length, static_cast<std::int64_t>(Big.size()));
    std::this_thread::sleep_for(std::chrono::milliseconds(200)); // let the buffer fill and pause
    std::string body;
    std::vector<char> piece(100000);
    // 3145745 bytes in pieces of 100000 need at least 32 reads. The limit leaves room for short
    // pieces and still ends the test if the end of the body is never reported.
    for (int i = 0; i < 1000; ++i) {
        std::size_t got = 0;
        ASSERT_TRUE(request->Read(piece.data(), piece.size(), got));
        // A successful Read of 0 bytes is the end of the body; a failure is reported by the return
        // value instead.
        if (got == 0) {
            break;
        }
        body.append(piece.data(), got);
        EXPECT_LE(got, piece.size()); // a piece may be short: what came within a short wait
    }
    // Compared as a bool, so that a mismatch does not print two bodies of 3 MB.
    EXPECT_TRUE(body == Big);
}

// Small pieces: libcurl delivers faster than they are taken, so the transfer pauses at the
// high-water mark instead of buffering the rest of the body.
TEST_F(RequestTest, PullReaderMemoryStaysBounded) {
    platform::inet::TLastError error;
    auto internet = platform::inet::TInternet::Open("agent", platform::inet::otDirect, "", error);
    auto connection = platform::inet::TConnection::Connect(
        internet, "127.0.0.1", static_cast<std::uint16_t>(Http.Port()), "", "", error);
    auto request = platform::inet::TRequest::Open(connection, "GET", "/big", false, error);
    ASSERT_TRUE(request->Send());
    std::string body;
    // Small on purpose: with 1000 bytes taken at a time the body needs at least 3146 reads, so the
    // buffer fills much faster than it drains.
    std::vector<char> piece(1000);
    std::size_t most = 0;
    for (int i = 0; i < 10000; ++i) {
        std::size_t got = 0;
        ASSERT_TRUE(request->Read(piece.data(), piece.size(), got));
        // Measured after each Read and before the check for the end, so that the peak of the whole
        // transfer is kept, not its last state.
        most = std::max(most, request->BufferedBytes());
        if (got == 0) {
            break;
        }
        body.append(piece.data(), got);
    }
    EXPECT_TRUE(body == Big);
    // Without this lower limit the test would also pass if the buffer never filled and the pause
    // was never needed.
    EXPECT_GE(most, platform::inet::TRequest::HighWater); // the mark was reached ...
    // The fill is checked between deliveries, so a piece that arrives just below the mark may pass
    // it by up to one ReceiveChunk.
    EXPECT_LE(most, platform::inet::TRequest::HighWater +
                        platform::inet::TRequest::ReceiveChunk); // ... and held
}

// ---------------------------------------------------------------------------------------------
// HTTPS with a certificate that the client does not trust.

namespace {

// The command goes through the shell, so callers must quote their paths. A non-zero exit and a
// shell that could not be started both give false.
bool RunCommand(const std::string& command) {
    return std::system(command.c_str()) == 0;
}

} // namespace

TEST(Https, UntrustedCertificateFailsEveryAttempt) {
    TTempDir dir;
    const std::string cert = dir / "cert.pem";
    const std::string key = dir / "key.pem";
    // The certificate signs itself and is made for this run, so no trust store can contain it.
    ASSERT_TRUE(RunCommand("openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 "
                           "-keyout '" +
                           key + "' -out '" + cert + "' >/dev/null 2>&1"));
    TLoopbackServer https(TLoopbackServer::TTlsFiles{cert, key});
    ASSERT_TRUE(https.Valid());
    // Raised on a server thread and read on the test's, hence atomic.
    std::atomic<int> handled{0};
    https.Routes().Get("/", [&](const httplib::Request&, httplib::Response& res) {
        ++handled;
        res.set_content("secret", "text/plain");
    });
    https.Start();

    THttpClient client;
    client.SetAccessType(atDirect);
    // Two attempts, so that a second try is shown not to get past the check that the first one
    // failed.
    client.SetSendAttempts(2);
    std::string text;
    EXPECT_FALSE(client.Get(https.Url("/", "https"), nullptr, nullptr, text));
    // 60 is libcurl's code for a peer certificate that could not be verified.
    EXPECT_EQ(text.rfind(SendRequestFailedPrefix + std::string("[60]"), 0), 0u) << text;
    EXPECT_NE(text.find("certificate"), std::string::npos) << text;
    // The check belongs to the TLS handshake, which comes before any HTTP, so the handler must not
    // have run on either attempt.
    EXPECT_EQ(handled.load(), 0);
}

// A CA made for the test signs the server's certificate: trusted once the client is given the
// CA's file. The header trace sees the request and the response, each ending in an empty line.
TEST(Https, GivenCaFileTrustsTheServerAndTheTraceSeesTheHeaders) {
    TTempDir dir;
    // The steps are joined with && so that the first failure stops the chain. The subjectAltName
    // must be the IP address, because the client connects by address and checks it against the
    // names in the certificate. The cd happens in the shell's own process and leaves the test's
    // working directory as it was.
    const std::string make =
        "cd '" + dir.Path().string() +
        "' && openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=TestCA -keyout ca.key "
        "-out ca.pem && openssl req -newkey rsa:2048 -nodes -subj /CN=127.0.0.1 -keyout key.pem "
        "-out req.csr && printf 'subjectAltName=IP:127.0.0.1\\n' > ext && openssl x509 -req -in "
        "req.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 1 -extfile ext -out cert.pem";
    // The parentheses make the redirection cover the whole chain, not just its last command.
    ASSERT_TRUE(RunCommand("(" + make + ") >/dev/null 2>&1"));
    TLoopbackServer https(TLoopbackServer::TTlsFiles{dir / "cert.pem", dir / "key.pem"});
    ASSERT_TRUE(https.Valid());
    https.Routes().Get("/", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("secret", "text/plain");
    });
    https.Start();

    THttpClient client;
    client.SetAccessType(atDirect);
    // The CA's certificate is given, not the server's: trust has to come through the signature.
    client.SetCaFile(dir / "ca.pem");
    std::vector<std::string> lines;
    client.SetOnHeaderTrace([&lines](bool outgoing, const std::string& line) {
        lines.push_back((outgoing ? "> " : "< ") + line);
    });
    std::string text;
    ASSERT_TRUE(client.Get(https.Url("/", "https"), nullptr, nullptr, text)) << text;
    EXPECT_EQ(text, "secret");
    // The least a traced exchange can have: request line, empty line, status line, empty line.
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines.front(), "> GET / HTTP/1.1");
    // A traced line has no line break, so the empty line that ends the request is just the mark ">
    // ". What follows it must be the status line, which shows that the request's headers were
    // complete before the response began.
    const auto blank = std::find(lines.begin(), lines.end(), "> ");
    ASSERT_NE(blank, lines.end());
    ASSERT_NE(blank + 1, lines.end());
    EXPECT_EQ(blank[1], "< HTTP/1.1 200 OK");
    EXPECT_EQ(lines.back(), "< ");

    // A clone keeps both; Reset forgets the CA file and keeps the hook, as it does the others.
    auto clone = client.Clone();
    EXPECT_EQ(clone->GetCaFile(), dir / "ca.pem");
    EXPECT_TRUE(clone->GetOnHeaderTrace());
    client.Reset();
    EXPECT_EQ(client.GetCaFile(), "");
    EXPECT_TRUE(client.GetOnHeaderTrace());
    client.SetAccessType(atDirect);
    // The server and its certificate are the same as in the successful request, so the failure
    // shows that the CA file is really out of use and not just missing from the getter.
    EXPECT_FALSE(client.Get(https.Url("/", "https"), nullptr, nullptr, text));
    EXPECT_NE(text.find("certificate"), std::string::npos) << text;
}

// ---------------------------------------------------------------------------------------------
// A real proxy: tinyproxy with BasicAuth on a loopback port of its own.

TEST_F(RequestTest, ProxyWithBasicAuth) {
    // Declared before the proxy and so destroyed after it: the folder with the configuration
    // outlives the process.
    TTempDir dir;
    TTinyProxy proxy;
    ASSERT_TRUE(proxy.Start(dir.Path().string(), "alice", "s3cret")) << "tinyproxy did not start";
    Client.SetAccessType(atProxy);
    Client.SetProxy("127.0.0.1:" + std::to_string(proxy.Port));
    Client.SetProxyUserName("alice");
    Client.SetProxyPassword("s3cret");
    std::string text;
    // /hello records the request, so the list below shows what the proxy passed on and not just
    // what the client sent.
    ASSERT_TRUE(Client.Get(Http.Url("/hello"), nullptr, nullptr, text)) << text;
    EXPECT_EQ(text, "你好");
    auto seen = TakeSeen();
    ASSERT_EQ(seen.size(), 1u);
    // The proxy's credentials never reach the origin server.
    EXPECT_EQ(seen[0].Headers.count("Authorization"), 0u);
    EXPECT_EQ(seen[0].Headers.count("Proxy-Authorization"), 0u);

    // Nothing else changes, so the failure below comes from the password, and the new value must
    // be used by the very next request.
    Client.SetProxyPassword("wrong");
    EXPECT_FALSE(Client.Get(Http.Url("/hello"), nullptr, nullptr, text));
    // tinyproxy refuses wrong credentials with 401 (a 407 from other proxies fails the same way).
    EXPECT_EQ(text, SendRequestFailedPrefix + std::string("[401]Unauthorized"));
    EXPECT_EQ(Client.GetLastErrorText(), "[401]Unauthorized");
    // The proxy answered the request itself, so the origin server must not have seen it.
    EXPECT_TRUE(TakeSeen().empty());
}

} // namespace corvina
