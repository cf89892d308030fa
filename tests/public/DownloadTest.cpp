// Resumable downloads against an in-process file server with switchable faults.

#include "platform/IniFile.h"
#include "public/client/HttpClientImpl.h"
#include "public/face/FailureTexts.h"
#include "tests/public/ManifestOf.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Files.h"
#include "tests/support/Loopback.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/TempDir.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace corvina {

using namespace testing;

namespace {

// Held in 64 bits so that products and offsets built from it do not overflow int.
constexpr std::int64_t MiB = std::int64_t{1024} * 1024;
constexpr std::int64_t ServerTime = 1445412480; // Wed, 21 Oct 2015 07:28:00 GMT

// A copy of one report's fields, so a test can examine the whole sequence after Download has
// returned instead of holding on to the callback's reference.
struct TReport {
    TDownloadStatus Status;
    std::int64_t Position;
    std::int64_t Total;
    std::string Message;
    std::int32_t Result;
    std::int32_t Tag;
    std::int64_t RemainingTime;
    std::int64_t Speed;
};

// Filled by position, so the order here must follow the order of the fields in TReport.
TReport ReportOf(const THttpDownloadInfo& i) {
    return {i.Status, i.Position, i.Total, i.Message, i.Result, i.Tag, i.RemainingTime, i.Speed};
}

// A missing file gives -1 and an empty one 0; the cancel test relies on the difference to see that
// an empty temporary file was created.
std::int64_t FileSizeOf(const std::string& name) {
    struct stat st {};
    return ::stat(name.c_str(), &st) == 0 ? static_cast<std::int64_t>(st.st_size) : -1;
}

std::int64_t MTimeOf(const std::string& name) {
    struct stat st {};
    return ::stat(name.c_str(), &st) == 0 ? static_cast<std::int64_t>(st.st_mtim.tv_sec) : -1;
}

// Runs a real client against a loopback server in a fresh folder for each test. Members are built
// in the order declared, so Content must stay ahead of Size, which is computed from it. On the way
// out the client goes before the folder and the server it used.
class DownloadTest : public ::testing::Test {
protected:
    // The server gets its content before it starts. The pkg folder in Target is deliberately not
    // created, so a plain download also has to make the folder, and the name has characters
    // outside ASCII.
    void SetUp() override {
        Server.Options()->Data = Content;
        Server.ServeFile();
        Server.Start();
        Client.SetAccessType(atDirect);
        Client.SetResume(true);
        Target = (Dir / "pkg/Corvina（完整安装包）.exe").string();
    }

    // One Download call; CancelWhen decides from each report whether to set Cancel.
    std::int32_t Run(const std::function<bool(const THttpDownloadInfo&)>& cancelWhen = nullptr,
                     const std::string& fileName = "") {
        // Without this, First and Shape would still see the previous call's reports.
        Reports.clear();
        return Client.Download(
            Server.Url(), fileName.empty() ? Target : fileName,
            [&](const THttpDownloadInfo& info, bool& cancel) {
                // Recorded before the cancel decision, so the report that triggers a stop is in
                // the list as well.
                Reports.push_back(ReportOf(info));
                if (cancelWhen && cancelWhen(info)) {
                    cancel = true;
                }
            },
            5, nullptr);
    }

    // A first call stopped at exactly 1 MiB: the server stalls after the first MiB, and the
    // reports that go on while the client waits let the caller stop there.
    void StopAtOneMiB() {
        // The stall keeps the server from sending more while the caller is stopping, which makes
        // the size on disk exact instead of a matter of timing.
        Server.Options()->StallAfter = MiB;
        Server.Options()->StallMs = 5000;
        ASSERT_EQ(Run([](const THttpDownloadInfo& I) {
                      return I.Status == dsProgress && I.Position >= MiB;
                  }),
                  DOWNLOAD_STOPPED);
        ASSERT_EQ(FileSizeOf(Target + ".tmp"), MiB);
        // The faults are lifted so that the next Run can receive the rest.
        Server.Options()->StallAfter = -1;
        Server.Options()->StallMs = 0;
    }

    // The statuses in order, each run of dsProgress written once: "BPE" etc.
    std::string Shape() const {
        // The letters are picked by the numeric value of the status, so the enumerators must keep
        // the order begin, progress, end, fail, error. For example begin, three progress reports
        // and end give "BPE", while a progress report after another status starts a new P.
        std::string shape;
        for (const TReport& r : Reports) {
            const char c = "BPEFX"[r.Status];
            if (!(c == 'P' && !shape.empty() && shape.back() == 'P')) {
                shape += c;
            }
        }
        return shape;
    }
    // Points into Reports, so the result is good only until the next report is added or the list
    // is cleared.
    const TReport* First(TDownloadStatus status) const {
        for (const TReport& r : Reports) {
            if (r.Status == status) {
                return &r;
            }
        }
        return nullptr;
    }
    // Always gives printable text, so it can be streamed into a failure message even when the call
    // reported no dsFail.
    std::string FailText() const {
        const TReport* r = First(dsFail);
        return r != nullptr ? r->Message : "<no dsFail>";
    }

    // 3158073 bytes: more than three times the usual stopping point, and no whole number of MiB,
    // so the last piece is a short one.
    const std::string Content = MakeContent(3 * MiB + 12345);
    const std::int64_t Size = static_cast<std::int64_t>(Content.size());
    TLoopbackServer Server;
    TTempDir Dir;
    THttpClient Client;
    std::string Target;
    std::vector<TReport> Reports;
};

} // namespace

TEST_F(DownloadTest, CompleteDownload) {
    ASSERT_EQ(Run(), DOWNLOAD_COMPLETE) << FailText();
    // Compared inside EXPECT_TRUE because EXPECT_EQ would put the contents of both files into the
    // message on a mismatch.
    EXPECT_TRUE(ReadFile(Target) == Content);
    EXPECT_FALSE(std::filesystem::exists(Target + ".tmp"));
    EXPECT_FALSE(std::filesystem::exists(Target + ".sdc"));
    EXPECT_EQ(MTimeOf(Target), ServerTime);
    EXPECT_EQ(Shape(), "BPE");
    // In resume mode one HEAD learns length and date before the GET. The empty Range entry below
    // means that the GET asked for the whole file.
    EXPECT_EQ(Server.Heads(), 1);
    EXPECT_EQ(Server.Gets(), 1);
    EXPECT_EQ(Server.RangeHeaders().back(), "");
    // dsBegin is sent before the server has been asked, so the total is still 0, and Result stays
    // at -1 until the outcome is known.
    const TReport& begin = Reports.front();
    EXPECT_EQ(begin.Position, 0);
    EXPECT_EQ(begin.Total, 0);
    EXPECT_EQ(begin.Result, -1);
    const TReport* firstProgress = First(dsProgress);
    EXPECT_EQ(firstProgress->Position, 0);
    EXPECT_EQ(firstProgress->Total, Size);
    // The entry before dsEnd is the final progress report, which must reach the full size even
    // though reports are throttled.
    const TReport& lastProgress = Reports[Reports.size() - 2];
    EXPECT_EQ(lastProgress.Position, Size);
    const TReport& end = Reports.back();
    EXPECT_EQ(end.Position, Size);
    EXPECT_EQ(end.Total, Size);
    EXPECT_EQ(end.Result, 0);
    for (const TReport& r : Reports) {
        EXPECT_EQ(r.Message, "");
    }
}

TEST_F(DownloadTest, OutsideResumeModeNoProbeAndNoSideFile) {
    Client.SetResume(false);
    std::filesystem::create_directories(Dir / "pkg");
    // A leftover record from an earlier call. It must be ignored and removed, since its length of
    // 1 does not describe this file.
    WriteFile(Target + ".sdc", "[server]\nContentLen=1\n");
    ASSERT_EQ(Run(), DOWNLOAD_COMPLETE) << FailText();
    EXPECT_TRUE(ReadFile(Target) == Content);
    EXPECT_FALSE(std::filesystem::exists(Target + ".sdc"));
    EXPECT_EQ(Server.Heads(), 0);
    // Missing page: the status is the failure text.
    Client.SetSendAttempts(2);
    Reports.clear();
    EXPECT_EQ(Client.Download(
                  Server.Url() + "-none", Target,
                  [&](const THttpDownloadInfo& I, bool&) { Reports.push_back(ReportOf(I)); }, 0,
                  nullptr),
              DOWNLOAD_FAILED);
    EXPECT_EQ(Shape(), "BFE");
    // The bare status text, without the prefix that a failed probe puts in front of it in
    // ProbeFailures, because here the GET itself failed.
    EXPECT_EQ(FailText(), "[404]Not Found");
}

// A stop is not a failure: Result is 1 and no dsFail appears. The next call must continue from the
// kept bytes and count its positions from the start of the file, not from the start of the
// session.
TEST_F(DownloadTest, ResumeAfterCancelAtOneMiB) {
    StopAtOneMiB();
    EXPECT_EQ(Reports.back().Status, dsEnd);
    EXPECT_EQ(Reports.back().Result, 1);
    EXPECT_EQ(Shape(), "BPE");
    // The record names the bytes flushed: all of them once the call has ended.
    EXPECT_EQ(platform::ReadProfileString(Target + ".sdc", "download", "Version", ""), "2");
    EXPECT_EQ(platform::ReadProfileString(Target + ".sdc", "download", "ContentLen", ""),
              std::to_string(Size));
    EXPECT_EQ(platform::ReadProfileString(Target + ".sdc", "download", "LastModified", ""),
              "2015-10-21 07:28:00");
    // Both ends of a range are inclusive, so 1048576 bytes are written as 0-1048575.
    EXPECT_EQ(platform::ReadProfileString(Target + ".sdc", "download", "Ranges", ""),
              "0-" + std::to_string(MiB - 1));
    // A reader of the older format finds no length in it, so never trusts the holes.
    EXPECT_EQ(platform::ReadProfileString(Target + ".sdc", "server", "ContentLen", "none"), "none");

    ASSERT_EQ(Run(), DOWNLOAD_COMPLETE) << FailText();
    EXPECT_EQ(Server.RangeHeaders().back(), "Range:bytes=1048576-");
    EXPECT_EQ(First(dsProgress)->Position, MiB);
    EXPECT_EQ(Reports.back().Position, Size);
    EXPECT_TRUE(ReadFile(Target) == Content);
    EXPECT_FALSE(std::filesystem::exists(Target + ".sdc"));
}

// The resume point is the length the record names as flushed, never past the temporary file's
// end; bytes after it are not trusted. A record of the older kind trusts the file's size.
TEST_F(DownloadTest, ResumeStartsAtTheFlushedLength) {
    struct TCase {
        const char* Name;
        std::string Record;
        std::int64_t TempSize; // of the right content, then garbage up to TempSize + Garbage
        std::int64_t Garbage;
        std::string Range;
    };
    const std::string head =
        "ContentLen=" + std::to_string(Size) + "\nLastModified=2015-10-21 07:28:00\n";
    const std::string v2 = "[download]\nVersion=2\n" + head;
    // In the first case the file is 1.5 MiB long but only 1 MiB is recorded as flushed; going by
    // the file's size would keep half a MiB of x bytes. In the third the record claims 2 MiB and
    // the file has 1, so the smaller figure counts. A first range starting at 4096 leaves the
    // beginning unproven, so the file is fetched whole.
    const std::vector<TCase> cases = {
        {"flushed 1 MiB of 1.5", v2 + "Ranges=0-" + std::to_string(MiB - 1) + "\n", MiB, MiB / 2,
         "Range:bytes=1048576-"},
        {"nothing flushed", v2 + "Ranges=\n", MiB, 0, ""},
        {"record past the file", v2 + "Ranges=0-" + std::to_string(2 * MiB - 1) + "\n", MiB, 0,
         "Range:bytes=1048576-"},
        {"first range not at 0", v2 + "Ranges=4096-8191\n", MiB, 0, ""},
        {"older record", "[server]\n" + head, MiB, 0, "Range:bytes=1048576-"},
    };
    std::filesystem::create_directories(std::filesystem::path(Target).parent_path());
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        WriteFile(Target + ".tmp", Content.substr(0, static_cast<std::size_t>(c.TempSize)) +
                                       std::string(static_cast<std::size_t>(c.Garbage), 'x'));
        WriteFile(Target + ".sdc", c.Record);
        ASSERT_EQ(Run(), DOWNLOAD_COMPLETE) << FailText();
        EXPECT_EQ(Server.RangeHeaders().back(), c.Range);
        EXPECT_TRUE(ReadFile(Target) == Content);
        // A finished target with the server's length and date would end the next case without any
        // GET, and its Range check would look at the old header.
        std::filesystem::remove(Target);
    }
}

// With a manifest each piece is hashed as it completes: a wrong one is asked for again from its
// first byte (at most twice), data on disk counts only as far as it hashes right, and a server
// that never sends the right bytes publishes nothing.
TEST_F(DownloadTest, ManifestPiecesOverOneConnection) {
    constexpr std::int64_t Piece = MiB / 4;
    std::string patched = Content;
    patched[static_cast<std::size_t>(MiB + 100)] ^= 1; // in the piece from 1 MiB on
    const std::string ranged = "Range:bytes=" + std::to_string(MiB) + "-";
    struct TCase {
        const char* Name;
        std::string Served;
        bool RightAfterMismatch; // the server serves the right bytes once one piece was wrong
        std::function<void()> Arrange;
        std::int32_t Result;
        int Mismatches; // reports of a wrong piece
        std::string LastRange;
        std::int64_t ManifestExtra = 0; // bytes the manifest's file has beyond the served one
        // The manifest's digest of the whole is another file's: its pieces alone decide, the
        // whole file is not hashed.
        bool OtherWholeDigest = false;
    };
    const std::vector<TCase> cases = {
        {"right bytes", Content, false, nullptr, DOWNLOAD_COMPLETE, 0, ""},
        {"a piece comes wrong once", patched, true, nullptr, DOWNLOAD_COMPLETE, 1, ranged},
        {"every answer wrong", patched, false, nullptr, DOWNLOAD_FAILED, 2, ranged},
        {"wrong bytes under the record of an earlier call", Content, false,
         [&] {
             std::filesystem::create_directories(std::filesystem::path(Target).parent_path());
             WriteFile(Target + ".tmp", patched.substr(0, static_cast<std::size_t>(2 * MiB)));
             WriteFile(Target + ".sdc",
                       "[download]\nVersion=2\nContentLen=" + std::to_string(Size) +
                           "\nLastModified=2015-10-21 07:28:00\nRanges=0-" +
                           std::to_string(2 * MiB - 1) + "\n");
         },
         DOWNLOAD_COMPLETE, 0, ranged},
        {"manifest of another size", Content, false, nullptr, DOWNLOAD_FAILED, 0, "", 1},
        {"every piece right, the whole's digest another's", Content, false, nullptr,
         DOWNLOAD_COMPLETE, 0, "", 0, true},
        {"a piece wrong once, the whole's digest another's", patched, true, nullptr,
         DOWNLOAD_COMPLETE, 1, ranged, 0, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        std::filesystem::remove_all(Dir / "pkg");
        Server.Options()->Data = c.Served;
        auto manifest = ManifestOf(Content + std::string(c.ManifestExtra, 'x'), Piece);
        if (c.OtherWholeDigest) {
            manifest->Sha256 = Sha256Hex("another file");
        }
        Client.SetManifest(manifest);
        if (c.Arrange) {
            c.Arrange();
        }
        int mismatches = 0;
        const std::int32_t result = Run([&](const THttpDownloadInfo& info) {
            if (info.Status == dsProgress && info.Message == PieceMismatch) {
                ++mismatches;
                if (c.RightAfterMismatch) {
                    Server.Options()->Data = Content;
                }
            }
            return false;
        });
        ASSERT_EQ(result, c.Result) << FailText();
        EXPECT_EQ(mismatches, c.Mismatches);
        EXPECT_EQ(Server.RangeHeaders().back(), c.LastRange);
        if (result == DOWNLOAD_COMPLETE) {
            EXPECT_TRUE(ReadFile(Target) == Content);
        } else {
            EXPECT_EQ(FailText().rfind(ChecksFailedEverywhere, 0), 0u) << FailText();
            EXPECT_FALSE(std::filesystem::exists(Target));
        }
    }
}

TEST_F(DownloadTest, ChangedLastModifiedStartsAfresh) {
    StopAtOneMiB();
    // One day later than the recorded date, with the same length: the date alone has to rule out
    // joining old bytes to new ones.
    Server.Options()->LastModified = "Thu, 22 Oct 2015 07:28:00 GMT";
    ASSERT_EQ(Run(), DOWNLOAD_COMPLETE) << FailText();
    EXPECT_EQ(Server.RangeHeaders().back(), "");
    EXPECT_EQ(First(dsProgress)->Position, 0);
    EXPECT_TRUE(ReadFile(Target) == Content);
    EXPECT_EQ(MTimeOf(Target), ServerTime + 86400);
}

// The server answers the Range request with the whole file. Appending that to the 1 MiB on disk
// would give 4206649 bytes, so the data must be written from 0 again. The last Range header is
// still the resuming one, which shows that the same answer was used and no second GET was sent.
TEST_F(DownloadTest, IgnoredRangeStartsOverInTheSameCall) {
    StopAtOneMiB();
    Server.Options()->IgnoreRange = true;
    ASSERT_EQ(Run(), DOWNLOAD_COMPLETE) << FailText();
    EXPECT_EQ(Server.RangeHeaders().back(), "Range:bytes=1048576-");
    EXPECT_EQ(First(dsProgress)->Position, 0);
    EXPECT_EQ(Reports.back().Position, Size);
    EXPECT_EQ(FileSizeOf(Target), Size);
    EXPECT_TRUE(ReadFile(Target) == Content);
}

// A part from the wrong offset does not continue the data on disk: it goes, and the same call
// fetches the file whole.
TEST_F(DownloadTest, RangeAnsweredFromTheWrongOffsetStartsOver) {
    StopAtOneMiB();
    Server.Options()->RangeStartError = 1;
    ASSERT_EQ(Run(), DOWNLOAD_COMPLETE) << FailText();
    // The rejected answer and the second GET stay inside the call; the caller sees no dsFail.
    EXPECT_EQ(Shape(), "BPE");
    EXPECT_EQ(Server.RangeHeaders().back(), "");
    EXPECT_TRUE(ReadFile(Target) == Content);
    EXPECT_FALSE(std::filesystem::exists(Target + ".tmp"));
    EXPECT_FALSE(std::filesystem::exists(Target + ".sdc"));
}

// With the length unknown, Total stays 0 in every report and the end of the body is taken as the
// end of the file.
TEST_F(DownloadTest, NoContentLength) {
    Server.Options()->SendLength = false;
    ASSERT_EQ(Run(), DOWNLOAD_COMPLETE) << FailText();
    EXPECT_TRUE(ReadFile(Target) == Content);
    for (const TReport& r : Reports) {
        EXPECT_EQ(r.Total, 0);
    }
    EXPECT_EQ(Reports.back().Position, Size);
}

TEST_F(DownloadTest, NoLastModified) {
    Server.Options()->LastModified.clear();
    StopAtOneMiB();
    // A missing date is recorded as this fixed one. The next call again gets no date from the
    // server, and the two still match, so the download resumes.
    EXPECT_EQ(platform::ReadProfileString(Target + ".sdc", "download", "LastModified", ""),
              "1899-12-30 00:00:00");
    ASSERT_EQ(Run(), DOWNLOAD_COMPLETE) << FailText();
    EXPECT_EQ(Server.RangeHeaders().back(), "Range:bytes=1048576-");
    EXPECT_TRUE(ReadFile(Target) == Content);
    EXPECT_GT(MTimeOf(Target),
              ServerTime + std::int64_t{86400} * 365); // the time of its last write
}

TEST_F(DownloadTest, TargetAlreadyComplete) {
    std::filesystem::create_directories(Dir / "pkg");
    WriteFile(Target, Content);
    // Gives the file the date the server reports, so that both length and date say it is complete.
    SetMTime(Target, ServerTime);
    ASSERT_EQ(Run(), DOWNLOAD_COMPLETE) << FailText();
    EXPECT_EQ(Server.Gets(), 0);
    EXPECT_EQ(Shape(), "BE");
    EXPECT_EQ(Reports.back().Result, 0);
    EXPECT_EQ(MTimeOf(Target), ServerTime);

    // Outside resume mode it is found after the GET's headers, before any body.
    Client.SetResume(false);
    ASSERT_EQ(Run(), DOWNLOAD_COMPLETE) << FailText();
    // Without a probe the length and date arrive only with the GET, so one GET is needed to find
    // out that nothing has to be fetched.
    EXPECT_EQ(Server.Gets(), 1);
    EXPECT_EQ(Shape(), "BE");
    EXPECT_FALSE(std::filesystem::exists(Target + ".tmp"));
}

// Asked to download again, the call fetches a target that is already complete; the old one
// stays whole until the new one replaces it, also when the new download fails.
TEST_F(DownloadTest, RedownloadKeepsTheOldTargetUntilTheNewOneIsComplete) {
    // The first call breaks off after 1 MiB and must leave the old target untouched, with the new
    // bytes held in the temporary file. The second call resumes from there, so two GETs cover both
    // calls.
    std::filesystem::create_directories(Dir / "pkg");
    WriteFile(Target, Content);
    SetMTime(Target, ServerTime);
    Client.SetRedownload(true);
    Server.Options()->DropAfter = MiB;
    EXPECT_EQ(Run(), DOWNLOAD_FAILED);
    EXPECT_TRUE(ReadFile(Target) == Content);
    EXPECT_EQ(FileSizeOf(Target + ".tmp"), MiB);

    Server.Options()->DropAfter = -1;
    std::filesystem::remove(Target);
    // Different content in the target's place, so the final comparison can succeed only if the
    // download really replaced it.
    WriteFile(Target, "an older package");
    ASSERT_EQ(Run(), DOWNLOAD_COMPLETE) << FailText();
    EXPECT_EQ(Server.RangeHeaders().back(), "Range:bytes=1048576-");
    EXPECT_TRUE(ReadFile(Target) == Content);
    EXPECT_EQ(Server.Gets(), 2);
}

// All bytes are on disk but the last step was not reached. The call only has to move the temporary
// file over the old target, so there is neither a GET nor a progress report.
TEST_F(DownloadTest, TemporaryFileAlreadyComplete) {
    std::filesystem::create_directories(Dir / "pkg");
    WriteFile(Target + ".tmp", Content);
    WriteFile(Target + ".sdc", "[server]\nContentLen=" + std::to_string(Size) +
                                   "\nLastModified=2015-10-21 07:28:00\n");
    WriteFile(Target, "an older, different file");
    ASSERT_EQ(Run(), DOWNLOAD_COMPLETE) << FailText();
    EXPECT_EQ(Server.Gets(), 0);
    EXPECT_EQ(Shape(), "BE");
    EXPECT_TRUE(ReadFile(Target) == Content);
    EXPECT_FALSE(std::filesystem::exists(Target + ".tmp"));
}

// The limit is inclusive: with 3158072 the file is refused on the length from the probe, and with
// 3158073 it goes through.
TEST_F(DownloadTest, SizeLimitIsCheckedBeforeAnyGet) {
    Client.SetMaxFileSize(Size - 1);
    EXPECT_EQ(Run(), DOWNLOAD_FAILED);
    EXPECT_EQ(Shape(), "BFE");
    EXPECT_EQ(FailText(), SizeLimit);
    EXPECT_EQ(Server.Gets(), 0);
    Client.SetMaxFileSize(Size);
    EXPECT_EQ(Run(), DOWNLOAD_COMPLETE) << FailText();
}

TEST_F(DownloadTest, CancelPoints) {
    // At the first progress report: stopped, nothing received, files kept for a later call.
    EXPECT_EQ(Run([](const THttpDownloadInfo& I) { return I.Status == dsProgress; }),
              DOWNLOAD_STOPPED);
    EXPECT_EQ(Shape(), "BPE");
    EXPECT_EQ(Reports.back().Result, 1);
    EXPECT_EQ(Reports.back().Position, 0);
    // 0 and not -1: the temporary file has been created, though nothing was written to it.
    EXPECT_EQ(FileSizeOf(Target + ".tmp"), 0);
    EXPECT_TRUE(std::filesystem::exists(Target + ".sdc"));

    // At dsBegin: failed, after the connection is opened, before any request.
    const int heads = Server.Heads();
    // Cancelling this early returns DOWNLOAD_FAILED, not DOWNLOAD_STOPPED, yet no dsFail is
    // reported.
    EXPECT_EQ(Run([](const THttpDownloadInfo& I) { return I.Status == dsBegin; }), DOWNLOAD_FAILED);
    EXPECT_EQ(Shape(), "BE");
    EXPECT_EQ(Server.Heads(), heads);

    // At dsEnd: changes nothing.
    EXPECT_EQ(Run([](const THttpDownloadInfo& I) { return I.Status == dsEnd; }), DOWNLOAD_COMPLETE);
    EXPECT_TRUE(ReadFile(Target) == Content);
}

TEST_F(DownloadTest, BadFileNames) {
    Reports.clear();
    bool called = false;
    // Called directly because Run replaces an empty name with Target. The name is rejected before
    // dsBegin, so the lone dsFail has no dsEnd after it.
    EXPECT_EQ(Client.Download(
                  Server.Url(), "",
                  [&](const THttpDownloadInfo& I, bool&) {
                      called = true;
                      Reports.push_back(ReportOf(I));
                  },
                  0, nullptr),
              DOWNLOAD_FAILED);
    EXPECT_TRUE(called);
    EXPECT_EQ(Shape(), "F");
    EXPECT_EQ(Reports[0].Message, SavePathEmpty);

    // A name without a folder part gives no folder to create. That ends in a single dsError, again
    // without dsBegin or dsEnd.
    EXPECT_EQ(Run(nullptr, "bare-name.exe"), DOWNLOAD_FAILED);
    EXPECT_EQ(Shape(), "X");
    EXPECT_EQ(Reports[0].Message, "Unable to create directory");
    EXPECT_EQ(Client.GetLastErrorText(), "Unable to create directory");
    EXPECT_FALSE(std::filesystem::exists("bare-name.exe.tmp"));

    // A folder in the path that is a file: the temporary file cannot be created.
    WriteFile(Dir / "file.txt", "keep me");
    EXPECT_EQ(Run(nullptr, Dir / "file.txt/T.exe"), DOWNLOAD_FAILED);
    EXPECT_EQ(Shape(), "BFE");
    // The second half is the system's text for the error, here for a path that runs through a
    // plain file.
    EXPECT_EQ(FailText(), CreateFileFailedPrefix + std::string("Not a directory"));
    EXPECT_EQ(ReadFile(Dir / "file.txt"), "keep me");
}

TEST_F(DownloadTest, DroppedConnectionThenResume) {
    Server.Options()->DropAfter = MiB + MiB / 2;
    EXPECT_EQ(Run(), DOWNLOAD_FAILED);
    EXPECT_EQ(Shape(), "BPFE");
    // Finding the prefix at position 0 means the text starts with it; the rest is the network
    // library's own wording and may vary.
    EXPECT_EQ(FailText().rfind(NetworkReadFailedPrefix, 0), 0u) << FailText();
    EXPECT_EQ(FileSizeOf(Target + ".tmp"), MiB + MiB / 2);

    Server.Options()->DropAfter = -1;
    ASSERT_EQ(Run(), DOWNLOAD_COMPLETE) << FailText();
    // 1.5 MiB is 1572864 bytes: everything received before the drop was kept and recorded.
    EXPECT_EQ(Server.RangeHeaders().back(), "Range:bytes=1572864-");
    EXPECT_TRUE(ReadFile(Target) == Content);
}

TEST_F(DownloadTest, StalledServerTimesOut) {
    // The server would stay silent for 10 seconds and the client gives up after 1, so the 4-second
    // bound below tells a timeout from a wait for the server, with room for a slow machine.
    Server.Options()->StallAfter = std::int64_t{256} * 1024;
    Server.Options()->StallMs = 10000;
    Client.SetTimeout(1000);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Run(), DOWNLOAD_FAILED);
    const auto seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(seconds, 4.0);
    EXPECT_EQ(FailText().rfind(NetworkReadFailedPrefix + std::string("Timeout was reached"), 0), 0u)
        << FailText();
    EXPECT_EQ(FileSizeOf(Target + ".tmp"), 256 * 1024);
}

TEST_F(DownloadTest, OldTargetThatCannotBeDeleted) {
    // The obstacle shows up only when the finished file is to take its place, so the whole body
    // has arrived by then and must stay in the temporary file.
    std::filesystem::create_directories(Target + "/inside"); // a folder in the target's place
    EXPECT_EQ(Run(), DOWNLOAD_FAILED);
    EXPECT_EQ(Shape(), "BPFE");
    EXPECT_EQ(FailText(), DeleteFailedPrefix(Target) + "Is a directory");
    EXPECT_TRUE(ReadFile(Target + ".tmp") == Content);
}

TEST_F(DownloadTest, FailedRenameKeepsTheTemporaryFile) {
    std::int64_t hookLength = -1;
    std::string hookVerb;
    // The hook changes the final name after the length is known, while the temporary file keeps
    // the name built from Target. The rename then aims at a folder that does not exist and fails
    // after a full transfer.
    Client.SetOnBeforeDownload([&](IHttpClient&, std::string&, std::string& fileName, std::int32_t&,
                                   const std::string& verb, IHttpHeadersPtr&, std::int64_t&,
                                   std::int64_t& contentLength, bool&, bool&) {
        hookLength = contentLength;
        hookVerb = verb;
        fileName = Dir / "no-such-folder/T.exe";
    });
    EXPECT_EQ(Run(), DOWNLOAD_FAILED);
    EXPECT_EQ(hookLength, Size);
    EXPECT_EQ(hookVerb, "GET");
    EXPECT_EQ(Shape(), "BPFE");
    EXPECT_EQ(FailText(), RenameFailedPrefix(Target + ".tmp") + "No such file or directory");
    EXPECT_EQ(Reports.back().Result, -1);
    EXPECT_TRUE(ReadFile(Target + ".tmp") == Content);
}

TEST_F(DownloadTest, HookThatHandlesTheRequestSetsThePath) {
    // The hook answers through its reference parameters: the new path is what gets requested, and
    // the tag it sets shows up in the later reports.
    Client.SetOnBeforeDownload([&](IHttpClient&, std::string& objectPath, std::string&,
                                   std::int32_t& tag, const std::string&, IHttpHeadersPtr&,
                                   std::int64_t&, std::int64_t&, bool&, bool& handled) {
        objectPath = "/file?from=hook";
        tag = 42;
        handled = true;
    });
    ASSERT_EQ(Run(), DOWNLOAD_COMPLETE) << FailText();
    EXPECT_EQ(Reports.back().Tag, 42);
    EXPECT_TRUE(ReadFile(Target) == Content);
}

TEST_F(DownloadTest, ProbeFailures) {
    const std::string url = Server.Url() + "-none";
    Reports.clear();
    auto record = [&](const THttpDownloadInfo& i, bool&) { Reports.push_back(ReportOf(i)); };
    EXPECT_EQ(Client.Download(url, Target, record, 0, nullptr), DOWNLOAD_FAILED);
    EXPECT_EQ(FailText(), PackageInfoFailedPrefix + std::string("[404]Not Found"));
    // The callback only appends, and First finds the earliest dsFail, so an uncleared list would
    // show the previous call's message.
    Reports.clear();
    // A port picked because nothing listens on it, so the connection is refused at once instead of
    // timing out.
    const std::string dead =
        "http://127.0.0.1:" + std::to_string(testing::FreeLoopbackPort()) + "/file";
    EXPECT_EQ(Client.Download(dead, Target, record, 0, nullptr), DOWNLOAD_FAILED);
    EXPECT_EQ(
        FailText().rfind(PackageInfoFailedPrefix + std::string("Couldn't connect to server"), 0),
        0u)
        << FailText();
    Reports.clear();
    EXPECT_EQ(Client.Download("ftp://127.0.0.1/file", Target, record, 0, nullptr), DOWNLOAD_FAILED);
    EXPECT_EQ(Shape(), "BFE");
    EXPECT_EQ(FailText(), UrlNotHttp);
}

// Beyond 4 GiB: a sparse temporary file one MiB short of a 5 GiB package with a matching side
// file; only the last MiB is fetched and the target is 5 GiB long.
TEST_F(DownloadTest, ResumesBeyondFourGiB) {
    // Widened before the shift, since 5 << 30 does not fit in an int.
    const std::int64_t size = std::int64_t(5) << 30;
    Server.Options()->VirtualSize = size;
    Client.SetMaxFileSize(size);
    std::filesystem::create_directories(Dir / "pkg");
    const int fd = ::open((Target + ".tmp").c_str(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    // Extending the file this way leaves a hole that reads as zeros and takes almost no disk
    // space. The older record format below is what lets the file's size count as the downloaded
    // length.
    ASSERT_EQ(::ftruncate(fd, size - MiB), 0);
    ::close(fd);
    WriteFile(Target + ".sdc",
              "[server]\nContentLen=5368709120\nLastModified=2015-10-21 07:28:00\n");
    // While the download is unfinished this is the temporary file's size; after completion, at the
    // end of the test, the same call gives the target's size.
    EXPECT_EQ(Client.GetDownloadedSize(Target), size - MiB);

    ASSERT_EQ(Run(), DOWNLOAD_COMPLETE) << FailText();
    EXPECT_EQ(Server.RangeHeaders().back(), "Range:bytes=" + std::to_string(size - MiB) + "-");
    EXPECT_EQ(First(dsProgress)->Position, size - MiB);
    EXPECT_EQ(Reports.back().Position, size);
    EXPECT_EQ(Reports.back().Total, size);
    EXPECT_EQ(FileSizeOf(Target), size);
    std::ifstream in(Target, std::ios::binary);
    // Only the last MiB was sent by the server, so only that part is compared, byte by byte
    // against the server's formula at the same absolute offsets.
    in.seekg(size - MiB);
    std::string tail(static_cast<std::size_t>(MiB), '\0');
    in.read(tail.data(), MiB);
    bool same = true;
    for (std::int64_t i = 0; i < MiB && same; ++i) {
        same = tail[static_cast<std::size_t>(i)] == TLoopbackServer::VirtualByte(size - MiB + i);
    }
    EXPECT_TRUE(same);
    EXPECT_EQ(Client.GetDownloadedSize(Target), size);
}

// A write that fails (a file-size limit, with SIGXFSZ ignored so that write reports EFBIG): the
// call fails with the system's text and the data written before stays. Runs in a child program
// so that the limit binds nothing else.
TEST_F(DownloadTest, FailedWriteKeepsTheDataWritten) {
    TSpawnOptions options;
    options.PipeStdout = true;
    options.FileSizeLimit = static_cast<unsigned long long>(MiB);
    TChildProcess child({FETCH_CHILD, "--one", Target, Server.Url()}, options);
    const std::optional<std::string> answer = child.ReadLine(std::chrono::seconds(30));
    const std::optional<TExit> exit = child.Wait(std::chrono::seconds(30));
    ASSERT_TRUE(exit && exit->Exited);
    EXPECT_EQ(answer.value_or("<no answer>"),
              "-1|" + std::string(WriteFileFailedPrefix) + "File too large");
    EXPECT_EQ(FileSizeOf(Target + ".tmp"), MiB);
    EXPECT_TRUE(ReadFile(Target + ".tmp") == Content.substr(0, MiB));
    EXPECT_TRUE(std::filesystem::exists(Target + ".sdc"));
}

// A slow transfer: 16 pieces of 64 KiB, one every 250 ms. Reports come only in the second half
// of each one-second sample, and the figures are renewed once a sample has run a second; without
// a Content-Length there is no remaining-time estimate.
TEST_F(DownloadTest, ReportsAreThrottledAndCarryTheFigures) {
    // 16 pieces of 65536 bytes make 1 MiB and take about 4 seconds, long enough for several
    // one-second samples.
    const std::int64_t piece = std::int64_t{64} * 1024;
    Server.Options()->Data = Content.substr(0, 16 * piece);
    Server.Options()->ChunkSize = static_cast<std::size_t>(piece);
    Server.Options()->DelayBetweenChunksMs = 250;
    Client.SetBufferSize(static_cast<std::int32_t>(piece));
    // The pass with a length has to come first. It leaves a finished target behind, and a call
    // that learns a matching length and date would end as "BE", with too few reports for the
    // checks below.
    for (const bool withLength : {true, false}) {
        SCOPED_TRACE(withLength ? "with Content-Length" : "without Content-Length");
        Server.Options()->SendLength = withLength;
        ASSERT_EQ(Run(), DOWNLOAD_COMPLETE) << FailText();
        // Reports[0] is dsBegin, [1] the first dsProgress; the last two are the final
        // dsProgress and dsEnd. Between them, fewer reports than pieces.
        ASSERT_GE(Reports.size(), 4u);
        // Drops two reports at each end; the size check above keeps these iterators from crossing.
        const std::vector<TReport> middle(Reports.begin() + 2, Reports.end() - 2);
        EXPECT_GE(middle.size(), 2u);
        EXPECT_LT(middle.size(), 15u);
        // Records that some report carried a speed; otherwise the checks inside the loop could
        // pass without having run.
        bool figures = false;
        for (const TReport& r : middle) {
            EXPECT_EQ(r.Status, dsProgress);
            if (r.Speed > 0) {
                figures = true;
                // About 4 pieces a second; generous bounds for a loaded machine.
                EXPECT_GT(r.Speed, piece);
                // Four pieces a second are 262144 bytes, and the accepted band runs from 65536 to
                // 524288.
                EXPECT_LT(r.Speed, 8 * piece);
                if (withLength) {
                    EXPECT_GE(r.RemainingTime, 0);
                    EXPECT_LT(r.RemainingTime, 10000);
                } else {
                    // -1 means that no estimate is possible, which keeps it apart from 0.
                    EXPECT_EQ(r.RemainingTime, -1);
                }
            }
        }
        EXPECT_TRUE(figures);
        EXPECT_EQ(Reports.back().Status, dsEnd);
        EXPECT_EQ(Reports.back().Speed, 0); // dsEnd carries no figures
        EXPECT_EQ(Reports.back().RemainingTime, 0);
    }
}

// An unexpected error after dsBegin (here: the callback throws) ends with dsEnd, then dsError.
TEST_F(DownloadTest, UnexpectedErrorIsReportedAfterDsEnd) {
    // The exception does not leave Download: it becomes DOWNLOAD_FAILED, a dsError with the
    // exception's text, and the client's last error. No dsFail is sent, and dsEnd still comes
    // first.
    const std::int32_t result = Client.Download(
        Server.Url(), Target,
        [&](const THttpDownloadInfo& i, bool&) {
            Reports.push_back(ReportOf(i));
            if (i.Status == dsProgress) {
                throw std::runtime_error("callback failed");
            }
        },
        0, nullptr);
    EXPECT_EQ(result, DOWNLOAD_FAILED);
    EXPECT_EQ(Shape(), "BPEX");
    EXPECT_EQ(Reports.back().Message, "callback failed");
    EXPECT_EQ(Client.GetLastErrorText(), "callback failed");
    EXPECT_TRUE(std::filesystem::exists(Target + ".tmp")); // kept for a later call
}

} // namespace corvina
