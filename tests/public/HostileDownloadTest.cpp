// Download against a hostile raw-socket server: broken status lines, lying lengths and ranges,
// early ends, a file that changes between requests, size limits; then timeouts, stop latency
// and hostile local files (links, FIFOs, a second download of the same target, huge side files).

#include "platform/IniFile.h"
#include "platform/inet/InetRequest.h"
#include "public/client/HttpClientImpl.h"
#include "public/face/FailureTexts.h"
#include "tests/support/Files.h"
#include "tests/support/Loopback.h"
#include "tests/support/RawHttpServer.h"
#include "tests/support/TempDir.h"

#include <algorithm>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>

namespace corvina {

using namespace testing;

namespace {

// Runs THttpClient::Download against servers on this machine that misbehave on purpose, and
// against prepared local files, then checks the result code, the reports and what is left on disk.
// The fixture owns the client, the target path and the recorded reports; Run clears the reports,
// makes one call and collects new ones, which FailText and FailKind then search. Handlers answer
// through Head, Length and Answer, or send broken bytes by hand. Client settings and files outlive
// a single Run, so loops and blocks that share a test must set or remove what the previous run
// left.
constexpr std::int64_t KiB = 1024;
const char* const Time1 = "Wed, 21 Oct 2015 07:28:00 GMT";
const char* const Time2 = "Thu, 22 Oct 2015 07:28:00 GMT";
// The moment of Time1 in the form the side file uses; a record with it matches a server that
// answers with Time1.
const char* const Record1 = "2015-10-21 07:28:00";

// Header lines are passed without their line ends; the last CRLF is the empty line that ends the
// header block.
std::string Head(const std::string& statusLine, const std::vector<std::string>& headers) {
    std::string text = statusLine + "\r\n";
    for (const auto& h : headers) {
        text += h + "\r\n";
    }
    return text + "\r\n";
}

std::string Length(std::size_t n) {
    return "Content-Length: " + std::to_string(n);
}

using TConn = TRawHttpServer::TConnection;
using TReq = TRawHttpServer::TRequest;

// A well-formed answer of Body (200, or 206 for a "bytes=N-" range), except where Status,
// extra headers or the body say otherwise.
void Answer(TConn& c, const TReq& r, const std::string& body, const std::string& time,
            const std::vector<std::string>& extra = {}) {
    // Stays 0 without a Range header, and then the whole body goes out as a 200.
    std::int64_t start = 0;
    const std::string range = r.Header("range");
    if (range.rfind("bytes=", 0) == 0) {
        // stoll stops at the dash: "bytes=1000-" gives 1000. An end after the dash would be
        // ignored.
        start = std::stoll(range.substr(6));
    }
    std::vector<std::string> headers = extra;
    headers.push_back("Last-Modified: " + time);
    std::string status = "HTTP/1.1 200 OK";
    if (start > 0) {
        status = "HTTP/1.1 206 Partial Content";
        // The last position is inclusive: for 307200 bytes from 1000 the line reads "bytes
        // 1000-307199/307200", and the length below is 306200.
        headers.push_back("Content-Range: bytes " + std::to_string(start) + "-" +
                          std::to_string(body.size() - 1) + "/" + std::to_string(body.size()));
    }
    headers.push_back(Length(body.size() - static_cast<std::size_t>(start)));
    c.Send(Head(status, headers));
    // A HEAD gets the same headers as the GET, length included, but no body.
    if (r.Method != "HEAD") {
        c.Send(body.substr(static_cast<std::size_t>(start)));
    }
}

// A copy of the report fields the tests look at, so they can be checked after the call has ended.
struct TReport {
    TDownloadStatus Status;
    std::int64_t Position;
    std::string Message;
    TFailureKind Failure;
};

// Each test gets a new client and directory, but loops inside a test reuse both. The target lies
// in a subdirectory so that a loop can wipe it whole without touching files beside it.
class HostileDownloadTest : public ::testing::Test {
protected:
    void SetUp() override {
        Client.SetAccessType(atDirect);
        Client.SetResume(true);
        Target = (Dir / "pkg/T.exe").string();
        std::filesystem::create_directories(Dir / "pkg");
    }

    // Makes one download and records every report in order. cancelWhen sees each report after it
    // is stored; the first true sets the cancel flag, and the flag is never set back to false
    // here.
    std::int32_t Run(const std::string& url,
                     const std::function<bool(const THttpDownloadInfo&)>& cancelWhen = nullptr) {
        Reports.clear();
        return Client.Download(
            url, Target,
            [&](const THttpDownloadInfo& i, bool& cancel) {
                Reports.push_back({i.Status, i.Position, i.Message, i.Failure});
                if (cancelWhen && cancelWhen(i)) {
                    cancel = true;
                }
            },
            0, nullptr);
    }
    // The message of the first failure report of the last Run. Empty when no failure was reported,
    // which the tests use as the sign of success or of a plain stop.
    std::string FailText() const {
        for (const auto& r : Reports) {
            if (r.Status == dsFail || r.Status == dsError) {
                return r.Message;
            }
        }
        return "";
    }
    // Picks the same report as FailText, so that kind and text belong together.
    TFailureKind FailKind() const {
        for (const auto& r : Reports) {
            if (r.Status == dsFail || r.Status == dsError) {
                return r.Failure;
            }
        }
        return TFailureKind::None;
    }
    // Puts a side file next to the target as if an earlier call had left it. With an empty tag the
    // ETag key is left out altogether, not written empty.
    void WriteRecord(const std::string& len, const std::string& time, const std::string& tag = "") {
        std::string text = "[server]\nContentLen=" + len + "\nLastModified=" + time + "\n";
        if (!tag.empty()) {
            text += "ETag=" + tag + "\n";
        }
        WriteFile(Target + ".sdc", text);
    }
    // The partial data and the side file sit beside the target and share its name; a resume needs
    // both.
    std::string Tmp() const { return Target + ".tmp"; }
    std::string Sdc() const { return Target + ".sdc"; }

    TTempDir Dir;
    THttpClient Client;
    std::string Target;
    std::vector<TReport> Reports;
    // V1 is 307200 bytes and V2 307277, so a mix-up of the two shows in the length as well as in
    // the bytes.
    const std::string V1 = MakeContent(300 * KiB, 1);
    const std::string V2 = MakeContent(300 * KiB + 77, 2);
};

// ---------------------------------------------------------------------------------------------
// The table: what the server sends, what the call must end with.

struct TCase {
    std::string Name;
    // Called for the HEAD as well as the GET, so a handler that sends a body must look at the
    // method first.
    std::function<void(TConn&, const TReq&)> Handler;
    std::int32_t Result;
    TFailure Failure;       // the failure's kind and text (prefix); None: none expected
    std::string TargetData; // the target afterwards; empty: no target
    bool Resume = true;
    std::int64_t MaxSize = 0;
    std::int64_t TmpAtMost = -1; // the temporary file is at most this long (when not -1)
};

TEST_F(HostileDownloadTest, TableOfServerFaults) {
    const std::string& body = V1;
    // 153600 of the 307200 bytes, for answers that stop in the middle.
    const std::string half = body.substr(0, body.size() / 2);
    const std::vector<TCase> cases = {
        {"status line with two spaces, body over 256 KiB",
         [&](TConn& c, const TReq& r) {
             // The second space before the code must not keep the client from reading 200.
             c.Send(Head("HTTP/1.1  200 OK",
                         {Length(body.size()), std::string("Last-Modified: ") + Time1}));
             if (r.Method == "GET") {
                 c.Send(body);
             }
         },
         DOWNLOAD_COMPLETE, TFailure(), body},
        {"lower-case protocol in the status line",
         [&](TConn& c, const TReq& r) {
             // No Last-Modified here either: the download must complete without a time from the
             // server.
             c.Send(Head("http/1.1 200 OK", {Length(body.size())}));
             if (r.Method == "GET") {
                 c.Send(body);
             }
         },
         DOWNLOAD_COMPLETE, TFailure(), body},
        {"a header line that starts with HTTP/",
         [&](TConn& c, const TReq& r) { Answer(c, r, body, Time1, {"HTTP/1.1-Echo: 200 OK"}); },
         DOWNLOAD_COMPLETE, TFailure(), body},
        {"206 to a request without Range",
         [&](TConn& c, const TReq& r) {
             // The part is whole in itself, 153600 bytes announced and sent; only the total of
             // 307200 in Content-Range tells that half the file is missing.
             c.Send(Head("HTTP/1.1 206 Partial Content",
                         {Length(half.size()), "Content-Range: bytes 0-" +
                                                   std::to_string(half.size() - 1) + "/" +
                                                   std::to_string(body.size())}));
             if (r.Method == "GET") {
                 c.Send(half);
             }
         },
         DOWNLOAD_FAILED, TFailure(TFailureKind::SizeMismatch, SizeMismatch), "", false},
        {"GET without length ends early, the HEAD had one",
         [&](TConn& c, const TReq& r) {
             if (r.Method == "HEAD") {
                 Answer(c, r, body, Time1);
                 return;
             }
             // Without a length the closed connection is the normal end of the body, so the early
             // end shows only against the 307200 bytes the HEAD announced.
             c.Send(Head("HTTP/1.1 200 OK",
                         {"Connection: close", std::string("Last-Modified: ") + Time1}));
             c.Send(half);
         },
         DOWNLOAD_FAILED, TFailure(TFailureKind::SizeMismatch, SizeMismatch), ""},
        {"chunked body that ends early",
         [&](TConn& c, const TReq& r) {
             if (r.Method == "HEAD") {
                 c.Send(Head("HTTP/1.1 200 OK", {}));
                 return;
             }
             c.Send(Head("HTTP/1.1 200 OK", {"Transfer-Encoding: chunked"}));
             // 1000 is hexadecimal for 4096. The first chunk is whole, the second announces 4096
             // bytes and brings 100, and the closing zero chunk does not come, so the read itself
             // must fail.
             c.Send("1000\r\n" + body.substr(0, 4096) + "\r\n1000\r\n" + body.substr(0, 100));
         },
         DOWNLOAD_FAILED, TFailure(TFailureKind::NetworkRead, NetworkReadFailedPrefix), ""},
        {"unreadable Content-Length on the HEAD",
         [&](TConn& c, const TReq& r) {
             // The plus sign makes the value unreadable, though the number fits the bytes sent.
             // With resume on, the call must fail on the package information.
             c.Send(Head("HTTP/1.1 200 OK", {"Content-Length: +300000"}));
             if (r.Method == "GET") {
                 c.Send(body.substr(0, 300000));
             }
         },
         DOWNLOAD_FAILED, TFailure(TFailureKind::PackageInfo, PackageInfoFailed), ""},
        {"unreadable Content-Length on the GET",
         [&](TConn& c, const TReq& r) {
             // The same answers as in the case before, but with resume off: the expected failure
             // is now the size mismatch.
             c.Send(Head("HTTP/1.1 200 OK", {"Content-Length: +300000"}));
             if (r.Method == "GET") {
                 c.Send(body.substr(0, 300000));
             }
         },
         DOWNLOAD_FAILED, TFailure(TFailureKind::SizeMismatch, SizeMismatch), "", false},
        {"GET longer than the limit, the HEAD within it",
         [&](TConn& c, const TReq& r) {
             if (r.Method == "HEAD") {
                 // 1000 is exactly the limit and must pass. The GET then announces 307200, and the
                 // temporary file may hold no byte of it.
                 c.Send(Head("HTTP/1.1 200 OK", {Length(1000)}));
                 return;
             }
             Answer(c, r, body, Time1);
         },
         DOWNLOAD_FAILED, TFailure(TFailureKind::SizeLimit, SizeLimit), "", true, 1000, 0},
        {"GET without length passes the limit",
         [&](TConn& c, const TReq& r) {
             // Nothing announces the size, so the limit can only be noticed while data arrives; at
             // most 100000 bytes may be on disk afterwards.
             c.Send(Head("HTTP/1.1 200 OK", {"Connection: close"}));
             if (r.Method == "GET") {
                 c.Send(body);
             }
         },
         DOWNLOAD_FAILED, TFailure(TFailureKind::SizeLimit, SizeLimit), "", false, 100000, 100000},
        {"file changed between HEAD and GET: the GET's file is written whole",
         [&](TConn& c, const TReq& r) {
             // The HEAD describes V1 and the GET brings V2. The length to hold the data against is
             // that of the GET, 307277, or the download would fail as a size mismatch.
             if (r.Method == "HEAD") {
                 Answer(c, r, V1, Time1);
             } else {
                 Answer(c, r, V2, Time2);
             }
         },
         DOWNLOAD_COMPLETE, TFailure(), V2},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Data or side files left by a failed case would otherwise turn the next one into a
        // resume.
        std::filesystem::remove_all(Dir / "pkg");
        std::filesystem::create_directories(Dir / "pkg");
        TRawHttpServer server(c.Handler);
        Client.SetResume(c.Resume);
        // Set for every case because the client is shared: the limit of 100000 from the last but
        // one case would make the last one fail. 0 in the table stands for 2097152000.
        Client.SetMaxFileSize(c.MaxSize > 0 ? c.MaxSize : 2097152000);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(Run(server.Url()), c.Result) << FailText();
        // A faulty answer must end the call quickly, not leave it waiting for more bytes.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
        if (c.Failure.Text.empty()) {
            EXPECT_EQ(FailText(), "");
        } else {
            // A match at position 0 means "starts with". Some texts have a detail after the fixed
            // part, such as the cause of a network read failure.
            EXPECT_EQ(FailText().rfind(c.Failure.Text, 0), 0u) << FailText();
        }
        EXPECT_EQ(FailKind(), c.Failure.Kind);
        // The client's own record of the failure must agree with what the callback was told.
        EXPECT_EQ(Client.GetLastFailureKind(), c.Failure.Kind);
        if (c.TargetData.empty()) {
            EXPECT_FALSE(std::filesystem::exists(Target));
        } else {
            // Compared inside EXPECT_TRUE so that a mismatch does not print 300 KiB of data.
            EXPECT_TRUE(ReadFile(Target) == c.TargetData);
            EXPECT_FALSE(std::filesystem::exists(Tmp()));
            EXPECT_FALSE(std::filesystem::exists(Sdc()));
        }
        // The file may be gone after a failure, which also keeps the bound.
        if (c.TmpAtMost >= 0 && std::filesystem::exists(Tmp())) {
            EXPECT_LE(static_cast<std::int64_t>(std::filesystem::file_size(Tmp())), c.TmpAtMost);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Resume validators

TEST_F(HostileDownloadTest, RecordHoldsTheValidatorsOfTheResponseWritten) {
    // The HEAD describes v1 but the GET brings v2, so a side file filled from the HEAD would pair
    // v2's data with v1's validators, and a later resume would join two files.
    TRawHttpServer server([&](TConn& c, const TReq& r) {
        if (r.Method == "HEAD") {
            Answer(c, r, V1, Time1, {"ETag: \"v1\""});
        } else {
            c.Send(
                Head("HTTP/1.1 200 OK",
                     {Length(V2.size()), std::string("Last-Modified: ") + Time2, "ETag: \"v2\""}));
            // 102400 of 307277 bytes, then a pause, so the stop falls while the transfer is
            // unfinished.
            c.Send(V2.substr(0, 100 * KiB));
            c.Sleep(3000);
        }
    });
    // A position above 0 means data of the GET has arrived; stopping sooner could leave nothing to
    // record.
    EXPECT_EQ(
        Run(server.Url(),
            [](const THttpDownloadInfo& I) { return I.Status == dsProgress && I.Position > 0; }),
        DOWNLOAD_STOPPED);
    EXPECT_EQ(platform::ReadProfileString(Sdc(), "download", "ContentLen", ""),
              std::to_string(V2.size()));
    EXPECT_EQ(platform::ReadProfileString(Sdc(), "download", "LastModified", ""),
              "2015-10-22 07:28:00");
    // The quotes are part of the entity tag and must be kept, since the tag goes back to the
    // server as it is.
    EXPECT_EQ(platform::ReadProfileString(Sdc(), "download", "ETag", ""), "\"v2\"");
    // How much reached the disk before the stop varies, so the check is that it is a beginning of
    // V2, whatever its length.
    const std::string kept = ReadFile(Tmp());
    EXPECT_TRUE(V2.compare(0, kept.size(), kept) == 0);
}

struct TResumeCase {
    std::string Name;
    std::string RecordTag;                                 // ETag in the side file
    std::function<void(TConn&, const TReq&)> RangeHandler; // the HEAD and a plain GET get V1
    std::string TargetData;
    // The recorded tag when there is one, otherwise the recorded time in its HTTP form.
    std::string ExpectIfRange;
    bool StartsOver = false; // the range is refused: the data goes, V1 comes whole
};

// A range request carries If-Range; a part that does not continue the data on disk, or a
// refused range, makes the same call fetch the file whole, and says why in a report.
TEST_F(HostileDownloadTest, RangeRequestsCarryIfRangeAndRefusedPartsStartOver) {
    const std::string kept = V1.substr(0, 100 * KiB);
    const auto keptSize = static_cast<std::int64_t>(kept.size());
    const auto total = static_cast<std::int64_t>(V1.size());
    // Sends a 206 with the given range, total and validators. The end is inclusive, so 102400 to
    // 307199 is 204800 bytes. The data comes from V1 whatever the headers claim, and substr cuts
    // it at V1's end: a range that runs past it announces more than it sends, and the client has
    // to refuse it by its headers.
    auto part = [&](TConn& c, std::int64_t start, std::int64_t end, std::int64_t length,
                    const char* time, const std::string& tag) {
        std::vector<std::string> h = {"Content-Range: bytes " + std::to_string(start) + "-" +
                                          std::to_string(end) + "/" + std::to_string(length),
                                      Length(static_cast<std::size_t>(end - start + 1)),
                                      std::string("Last-Modified: ") + time};
        if (!tag.empty()) {
            h.push_back("ETag: " + tag);
        }
        c.Send(Head("HTTP/1.1 206 Partial Content", h));
        c.Send(
            V1.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start + 1)));
    };
    // The part that exactly continues the data on disk; the cases vary its time or tag to make it
    // unfit.
    auto fitting = [&](TConn& c, const char* time, const std::string& tag) {
        part(c, keptSize, total - 1, total, time, tag);
    };
    const std::vector<TResumeCase> cases = {
        {"unchanged file: the part completes it", "",
         [&](TConn& c, const TReq&) { fitting(c, Time1, ""); }, V1, Time1},
        {"changed file: If-Range makes it come back whole", "",
         [&](TConn& c, const TReq& r) {
             if (r.Header("if-range") == Time1) {
                 fitting(c, Time1, "");
             } else {
                 // An empty request has no Range and is no HEAD, so Answer sends V2 whole as a
                 // 200, although the client asked for a range.
                 Answer(c, TReq{}, V2, Time2);
             }
         },
         V1, Time1},
        {"server sends the new file whole", "",
         [&](TConn& c, const TReq&) { Answer(c, TReq{}, V2, Time2); }, V2, Time1},
        {"entity tag recorded: it is the If-Range", "\"v1\"",
         [&](TConn& c, const TReq&) { fitting(c, Time1, "\"v1\""); }, V1, "\"v1\""},
        {"416 to the range", "",
         [&](TConn& c, const TReq&) {
             // The star means that no range is given, only the total of 307200.
             c.Send(Head("HTTP/1.1 416 Range Not Satisfiable",
                         {"Content-Range: bytes */" + std::to_string(total), Length(0)}));
         },
         V1, Time1, true},
        {"part with another total", "",
         [&](TConn& c, const TReq&) { part(c, keptSize, total + 4, total + 5, Time1, ""); }, V1,
         Time1, true},
        {"part with another time", "", [&](TConn& c, const TReq&) { fitting(c, Time2, ""); }, V1,
         Time1, true},
        {"part with another entity tag", "\"v1\"",
         [&](TConn& c, const TReq&) { fitting(c, Time1, "\"v9\""); }, V1, "\"v1\"", true},
        {"part from another start", "",
         [&](TConn& c, const TReq&) { part(c, keptSize + 1, total - 1, total, Time1, ""); }, V1,
         Time1, true},
        {"part that ends short", "",
         [&](TConn& c, const TReq&) { part(c, keptSize, total - 2, total, Time1, ""); }, V1, Time1,
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        std::filesystem::remove_all(Dir / "pkg");
        std::filesystem::create_directories(Dir / "pkg");
        // 102400 bytes of V1 and a record that fits them: the state an interrupted download
        // leaves, so that the call tries to resume.
        WriteFile(Tmp(), kept);
        WriteRecord(std::to_string(V1.size()), Record1, c.RecordTag);
        TRawHttpServer server([&](TConn& conn, const TReq& req) {
            std::vector<std::string> extra;
            if (!c.RecordTag.empty()) {
                extra.push_back("ETag: " + c.RecordTag);
            }
            // Only the range request meets the case's handler. The HEAD and the plain GET after a
            // refusal are answered with V1 and the recorded tag, so the probe agrees with the
            // record and the part alone decides.
            if (req.Method == "GET" && !req.Header("range").empty()) {
                c.RangeHandler(conn, req);
            } else {
                Answer(conn, req, V1, Time1, extra);
            }
        });
        EXPECT_EQ(Run(server.Url()), DOWNLOAD_COMPLETE) << FailText();
        EXPECT_TRUE(ReadFile(Target) == c.TargetData);
        const auto requests = server.Requests();
        // Two requests are the HEAD and the accepted range; a refusal adds the plain GET. ASSERT,
        // because the lines below index into the list.
        ASSERT_EQ(requests.size(), c.StartsOver ? 3u : 2u);
        EXPECT_EQ(requests[1].Header("range"), "bytes=" + std::to_string(kept.size()) + "-");
        EXPECT_EQ(requests[1].Header("if-range"), c.ExpectIfRange);
        // A refused resume is told as progress, not as a failure, because the same call goes on
        // and completes.
        const bool told = std::any_of(Reports.begin(), Reports.end(), [](const TReport& r) {
            return r.Status == dsProgress && r.Message.rfind(ResumeRefusedPrefix, 0) == 0;
        });
        EXPECT_EQ(told, c.StartsOver);
        if (c.StartsOver) {
            // The new start must ask for the whole file; another range would be joined to data
            // already given up.
            EXPECT_EQ(requests[2].Header("range"), "");
        }
    }
}

// A HEAD that is refused, or that tells no length, does not cost the data on disk: a refused
// HEAD is asked again as GET, and the side file's length stands until the part confirms it.
TEST_F(HostileDownloadTest, ProbeThatSaysLittleStillResumes) {
    struct TProbeCase {
        std::string Name;
        std::string HeadStatus;
        std::vector<std::string> HeadHeaders;
        // Three are the refused HEAD, the GET that asks again and the range request; two are the
        // HEAD and the range request.
        std::size_t Requests;
    };
    const std::string length = Length(V1.size());
    const std::string time = std::string("Last-Modified: ") + Time1;
    const std::vector<TProbeCase> cases = {
        {"HEAD refused with 405", "HTTP/1.1 405 Method Not Allowed", {Length(0)}, 3},
        {"HEAD refused with 403", "HTTP/1.1 403 Forbidden", {Length(0)}, 3},
        {"HEAD refused with 501", "HTTP/1.1 501 Not Implemented", {Length(0)}, 3},
        {"HEAD with a length of 0", "HTTP/1.1 200 OK", {Length(0), time}, 2},
        {"HEAD without a length", "HTTP/1.1 200 OK", {time, "Connection: close"}, 2},
    };
    // A short part, so that the expected range "bytes=1000-" is easy to tell from a fresh start.
    const std::string kept = V1.substr(0, 1000);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        std::filesystem::remove_all(Dir / "pkg");
        std::filesystem::create_directories(Dir / "pkg");
        WriteFile(Tmp(), kept);
        WriteRecord(std::to_string(V1.size()), Record1);
        TRawHttpServer server([&](TConn& conn, const TReq& req) {
            if (req.Method == "HEAD") {
                conn.Send(Head(c.HeadStatus, c.HeadHeaders));
            } else {
                // A GET with a range gets the rest from there, one without gets V1 whole, so the
                // handler need not know which of the GETs it serves.
                Answer(conn, req, V1, Time1);
            }
        });
        ASSERT_EQ(Run(server.Url()), DOWNLOAD_COMPLETE) << FailText();
        EXPECT_TRUE(ReadFile(Target) == V1);
        const auto requests = server.Requests();
        ASSERT_EQ(requests.size(), c.Requests);
        EXPECT_EQ(requests.back().Method, "GET");
        // The last request is checked because its place differs: third after a refused HEAD,
        // second otherwise.
        EXPECT_EQ(requests.back().Header("range"), "bytes=1000-");
    }
}

// An older side file without the ETag key still resumes.
TEST_F(HostileDownloadTest, OlderSideFileWithoutTagResumes) {
    const std::string kept = V1.substr(0, 1000);
    WriteFile(Tmp(), kept);
    // No tag is recorded, while the server sends one with its answers. A tag that is missing on
    // one side must not count as a change.
    WriteRecord(std::to_string(V1.size()), Record1);
    TRawHttpServer server(
        [&](TConn& c, const TReq& r) { Answer(c, r, V1, Time1, {"ETag: \"v1\""}); });
    ASSERT_EQ(Run(server.Url()), DOWNLOAD_COMPLETE) << FailText();
    EXPECT_EQ(server.Requests()[1].Header("range"), "bytes=1000-");
    EXPECT_TRUE(ReadFile(Target) == V1);
}

// ---------------------------------------------------------------------------------------------
// Timeouts and stops

double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

TEST_F(HostileDownloadTest, EveryPhaseIsBoundedByTheTimeout) {
    // One second per phase; the bounds of 4 seconds below leave room for slow machines, yet lie
    // far under the servers' 20 seconds of silence.
    Client.SetTimeout(1000);
    {
        SCOPED_TRACE("connect that never completes");
        TBlackHole hole;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(Run(hole.Url()), DOWNLOAD_FAILED);
        EXPECT_LT(SecondsSince(start), 4.0);
        // Searched anywhere in the text, since the cause can follow a fixed beginning.
        EXPECT_NE(FailText().find("Timeout was reached"), std::string::npos) << FailText();
    }
    {
        SCOPED_TRACE("TLS handshake never answered");
        // A plain server behind an https URL: the connection is made, but the handshake gets no
        // answer. Just the result and the duration are checked here, not the text.
        TRawHttpServer silent([](TConn& c, const TReq&) { c.Sleep(20000); });
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(Run(silent.Url("/file", "https")), DOWNLOAD_FAILED);
        EXPECT_LT(SecondsSince(start), 4.0);
    }
    {
        SCOPED_TRACE("headers never come");
        // The connection works and the request can be sent, but no status line comes back.
        TRawHttpServer silent([](TConn& c, const TReq&) { c.Sleep(20000); });
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(Run(silent.Url()), DOWNLOAD_FAILED);
        EXPECT_LT(SecondsSince(start), 4.0);
        EXPECT_NE(FailText().find("Timeout was reached"), std::string::npos) << FailText();
    }
}

// A timeout of 0 is the default bound (60 s), not "for ever": the request layer says so.
TEST_F(HostileDownloadTest, ZeroTimeoutMeansTheDefault) {
    platform::inet::TLastError error;
    auto internet = platform::inet::TInternet::Open("agent", platform::inet::otDirect, "", error);
    internet->SetTimeout(0);
    EXPECT_EQ(internet->Timeout(), 60000);
    // Negative values fall back to the same 60000 ms as 0.
    internet->SetTimeout(-5);
    EXPECT_EQ(internet->Timeout(), 60000);
    // The client must take 0 as well and not time out at once; the server answers directly, so the
    // test does not wait for the default.
    Client.SetTimeout(0);
    TRawHttpServer server([&](TConn& c, const TReq& r) { Answer(c, r, V1, Time1); });
    EXPECT_EQ(Run(server.Url()), DOWNLOAD_COMPLETE) << FailText();
}

// The caller asks to stop half a second into each phase; the call must end within a second of
// it (asserted generously for loaded machines).
TEST_F(HostileDownloadTest, StopIsHonouredInEveryPhase) {
    struct TStopCase {
        std::string Name;
        std::function<std::string()> Url;
    };
    // The servers are made once, before the cases, and live until the loop ends, because the
    // lambdas that build the URLs hold references to them.
    TBlackHole hole;
    TRawHttpServer silent([](TConn& c, const TReq&) { c.Sleep(30000); });
    TRawHttpServer stall([&](TConn& c, const TReq& r) {
        if (r.Method == "HEAD") {
            Answer(c, r, V1, Time1);
            return;
        }
        c.Send(Head("HTTP/1.1 200 OK", {Length(V1.size())}));
        // 1000 of 307200 bytes and then silence: the client waits in the middle of a body with
        // nothing to read.
        c.Send(V1.substr(0, 1000));
        c.Sleep(30000);
    });
    TRawHttpServer trickle([&](TConn& c, const TReq& r) {
        if (r.Method == "HEAD") {
            Answer(c, r, V1, Time1);
            return;
        }
        c.Send(Head("HTTP/1.1 200 OK", {Length(V1.size())}));
        // 400 bytes every 100 ms; all of V1 would take about 77 seconds, so the transfer cannot
        // finish before the stop.
        c.Trickle(V1, 400, 100); // 4 KB/s
    });
    const std::vector<TStopCase> cases = {
        {"connecting", [&] { return hole.Url(); }},
        {"TLS handshake", [&] { return silent.Url("/file", "https"); }},
        {"waiting for headers", [&] { return silent.Url(); }},
        {"stalled body", [&] { return stall.Url(); }},
        {"4 KB/s body", [&] { return trickle.Url(); }},
    };
    // 0 means the default of 60 seconds, so no timeout can end the call within the time checked
    // below and the stop alone must do it.
    Client.SetTimeout(0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // The directory is not made again here, so the call starts without a place for its target.
        std::filesystem::remove_all(Dir / "pkg");
        const auto start = std::chrono::steady_clock::now();
        auto stopAt = start + std::chrono::milliseconds(500);
        // The stop can only be given from inside a report, so the client has to keep calling back
        // even while no data arrives.
        const std::int32_t result = Run(c.Url(), [&](const THttpDownloadInfo&) {
            return std::chrono::steady_clock::now() >= stopAt;
        });
        EXPECT_EQ(result, DOWNLOAD_STOPPED) << FailText();
        EXPECT_LT(SecondsSince(stopAt), 3.0);
        // A stop asked for by the caller is not a failure: no failure report may come, and the
        // last report is the end.
        EXPECT_EQ(FailText(), "");
        EXPECT_EQ(Reports.back().Status, dsEnd);
    }
}

// ---------------------------------------------------------------------------------------------
// Hostile local files

TEST_F(HostileDownloadTest, LinksAndSpecialFilesAreRefused) {
    // The blocks below run in order on one directory, and each removes what would disturb the
    // next.
    TRawHttpServer server([&](TConn& c, const TReq& r) { Answer(c, r, V1, Time1); });
    const std::string outside = (Dir / "outside.txt").string();
    {
        SCOPED_TRACE("temporary file is a link to a file outside, with a matching record");
        WriteFile(outside, "outside");
        ASSERT_EQ(::symlink(outside.c_str(), Tmp().c_str()), 0);
        // The matching record makes the call want to continue the existing temporary file, which
        // here would mean writing through the link.
        WriteRecord(std::to_string(V1.size()), Record1);
        EXPECT_EQ(Run(server.Url()), DOWNLOAD_FAILED);
        EXPECT_EQ(FailText(), NotRegularFileText(Tmp()));
        EXPECT_EQ(ReadFile(outside), "outside");
        // Removes the link itself, not the file it points to; the next blocks still need that
        // file.
        std::filesystem::remove(Tmp());
    }
    {
        SCOPED_TRACE("temporary file is a link, no record: it is replaced, never followed");
        ::unlink(Sdc().c_str());
        // Without a record there is nothing to continue, so the name may be cleared and made anew
        // instead of failing the call.
        ASSERT_EQ(::symlink(outside.c_str(), Tmp().c_str()), 0);
        EXPECT_EQ(Run(server.Url()), DOWNLOAD_COMPLETE) << FailText();
        EXPECT_EQ(ReadFile(outside), "outside");
        EXPECT_TRUE(ReadFile(Target) == V1);
    }
    {
        SCOPED_TRACE("the side file's temporary name is a link");
        // With the finished target still there the call could end after the HEAD, and no side file
        // would be written.
        std::filesystem::remove(Target);
        // The side file is written under this name first; following the link would overwrite the
        // outside file.
        ASSERT_EQ(::symlink(outside.c_str(), (Sdc() + ".new").c_str()), 0);
        EXPECT_EQ(Run(server.Url()), DOWNLOAD_COMPLETE) << FailText();
        EXPECT_EQ(ReadFile(outside), "outside");
        // Also holds when the name no longer exists.
        EXPECT_FALSE(std::filesystem::is_symlink(Sdc() + ".new"));
    }
    {
        SCOPED_TRACE("the target is a link: replaced by the file, the outside file untouched");
        std::filesystem::remove(Target);
        // The finished file must take the link's place; writing through it would change the
        // outside file and leave the link.
        ASSERT_EQ(::symlink(outside.c_str(), Target.c_str()), 0);
        EXPECT_EQ(Run(server.Url()), DOWNLOAD_COMPLETE) << FailText();
        EXPECT_EQ(ReadFile(outside), "outside");
        EXPECT_FALSE(std::filesystem::is_symlink(Target));
        EXPECT_TRUE(ReadFile(Target) == V1);
    }
    {
        SCOPED_TRACE("temporary file is a FIFO with a matching record");
        std::filesystem::remove(Target);
        // Opening a FIFO can block until someone opens its other end, so the call must refuse it
        // without waiting; hence the time bound below.
        ASSERT_EQ(::mkfifo(Tmp().c_str(), 0600), 0);
        WriteRecord(std::to_string(V1.size()), Record1);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(Run(server.Url()), DOWNLOAD_FAILED);
        EXPECT_LT(SecondsSince(start), 5.0);
        EXPECT_EQ(FailText(), NotRegularFileText(Tmp()));
        std::filesystem::remove(Tmp());
    }
    {
        SCOPED_TRACE("side file is a FIFO: not ours, the download starts afresh");
        ::unlink(Sdc().c_str());
        // Bytes of V2, so that a wrong resume would show: the target would begin with them and
        // differ from V1.
        WriteFile(Tmp(), V2.substr(0, 5000));
        ASSERT_EQ(::mkfifo(Sdc().c_str(), 0600), 0);
        EXPECT_EQ(Run(server.Url()), DOWNLOAD_COMPLETE) << FailText();
        EXPECT_TRUE(ReadFile(Target) == V1);
    }
}

TEST_F(HostileDownloadTest, SecondDownloadOfTheSameTargetFailsAtOnce) {
    TRawHttpServer server([&](TConn& c, const TReq& r) { Answer(c, r, V1, Time1); });
    // Another download holds the target's lock.
    const int fd = ::open((Target + ".lock").c_str(), O_RDWR | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    // flock belongs to the open file, not to the process, so this lock shuts out the client's own
    // open of the file although both run in the same process.
    ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Run(server.Url()), DOWNLOAD_FAILED);
    EXPECT_LT(SecondsSince(start), 2.0);
    EXPECT_EQ(FailText(), FileInUseText(Target));
    // The lock is tried before the network: a refused call sends not even a HEAD.
    EXPECT_TRUE(server.Requests().empty());
    ::close(fd);
    // Released: the next call runs, and leaves no lock file behind.
    EXPECT_EQ(Run(server.Url()), DOWNLOAD_COMPLETE) << FailText();
    EXPECT_FALSE(std::filesystem::exists(Target + ".lock"));
}

TEST_F(HostileDownloadTest, HugeSideFileIsNotRead) {
    TRawHttpServer server([&](TConn& c, const TReq& r) { Answer(c, r, V1, Time1); });
    // Again data of another file, so keeping it would spoil the target.
    WriteFile(Tmp(), V2.substr(0, 5000));
    const int fd = ::open(Sdc().c_str(), O_RDWR | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    // A record that would match the server's file: the size of the side file alone must make the
    // client disregard it.
    const std::string head =
        "[server]\nContentLen=" + std::to_string(V1.size()) + "\nLastModified=" + Record1 + "\n";
    ASSERT_EQ(::write(fd, head.data(), head.size()), static_cast<ssize_t>(head.size()));
    // Lengthens the file without writing data, so the test needs hardly any disk space, while
    // reading it whole would take 1 GiB.
    ASSERT_EQ(::ftruncate(fd, std::int64_t(1) << 30), 0); // 1 GiB, mostly a hole
    ::close(fd);
    EXPECT_EQ(Run(server.Url()), DOWNLOAD_COMPLETE) << FailText();
    EXPECT_EQ(server.Requests()[1].Header("range"), ""); // not ours: started afresh
    EXPECT_TRUE(ReadFile(Target) == V1);
}

// The temporary file complete from an earlier call ends like a transfer: the target gets the
// server's time, and no side file stays, so the next call finds it complete.
TEST_F(HostileDownloadTest, TemporaryFileAlreadyCompleteFinishesLikeATransfer) {
    TRawHttpServer server([&](TConn& c, const TReq& r) { Answer(c, r, V1, Time1); });
    // All 307200 bytes are there with a fitting record, as if the earlier call had ended just
    // before the rename to the target.
    WriteFile(Tmp(), V1);
    WriteRecord(std::to_string(V1.size()), Record1);
    ASSERT_EQ(Run(server.Url()), DOWNLOAD_COMPLETE) << FailText();
    EXPECT_TRUE(ReadFile(Target) == V1);
    EXPECT_FALSE(std::filesystem::exists(Sdc()));
    EXPECT_FALSE(std::filesystem::exists(Tmp()));
    struct stat st {};
    ASSERT_EQ(::stat(Target.c_str(), &st), 0);
    // Time1 in Unix seconds. The next call compares with the server's time, so a target with the
    // time of its writing would not be taken as complete.
    EXPECT_EQ(st.st_mtim.tv_sec, 1445412480);
    ASSERT_EQ(Run(server.Url()), DOWNLOAD_COMPLETE) << FailText();
    EXPECT_EQ(server.Requests().size(), 2u); // two HEADs, no GET
}

} // namespace

} // namespace corvina
