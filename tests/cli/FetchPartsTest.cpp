// The pieces of corvina-fetch that need no server: switches, report lines, exit status.

#include "cli/FetchOptions.h"
#include "cli/FetchReporter.h"
#include "cli/FetchTrust.h"
#include "cli/ProgressLine.h"
#include "public/face/FailureTexts.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

namespace corvina {

namespace {

// Calls the fetcher's option parser, line formatters and reporter directly, with no child process
// and no network. The parser tests pass argument lists and look at either the filled options or
// the error text. The line tests build a report with Info and compare the finished text. The
// reporter tests write into a temporary file and ask ExitStatus what the program would return. A
// reporter remembers the failures given to it, so tests that report one use a fresh object.
TEST(FetchOptionsTest, SwitchesAndPositionalsInAnyOrder) {
    auto parsed =
        fetch::ParseFetchOptions({"--timeout", "1500", "http://h/p", "--no-resume", "--proxy",
                                  "127.0.0.1:3128", "out.bin", "--max-size", "6442450944"});
    // ASSERT, because the next line dereferences Options; a refused command line leaves it empty
    // and puts the reason in Error.
    ASSERT_TRUE(parsed.Options) << parsed.Error;
    const auto& o = *parsed.Options;
    EXPECT_FALSE(o.Resume);
    EXPECT_EQ(o.Proxy, "127.0.0.1:3128");
    EXPECT_EQ(o.TimeoutMs, 1500);
    // 6442450944 is 6 x 1024 x 1024 x 1024, beyond any 32-bit integer, so the limit must be parsed
    // and kept in 64 bits.
    EXPECT_EQ(o.MaxSize, 6442450944);
    EXPECT_EQ(o.Url, "http://h/p");
    EXPECT_EQ(o.File, "out.bin");

    auto plain = fetch::ParseFetchOptions({"http://h/p", "f"});
    ASSERT_TRUE(plain.Options);
    // Without switches resuming is on, and there is neither a timeout nor a size limit.
    EXPECT_TRUE(plain.Options->Resume);
    EXPECT_FALSE(plain.Options->TimeoutMs);
    EXPECT_FALSE(plain.Options->MaxSize);

    // "--" ends the switches: a file may start with a dash.
    auto dashed = fetch::ParseFetchOptions({"--", "http://h/p", "-f"});
    ASSERT_TRUE(dashed.Options);
    EXPECT_EQ(dashed.Options->File, "-f");
}

TEST(FetchOptionsTest, HelpVersionAndProxyCredentials) {
    auto help = fetch::ParseFetchOptions({"--help"});
    ASSERT_TRUE(help.Options);
    // Accepted with no URL and no FILE; --version below likewise passes with a URL but no FILE.
    EXPECT_TRUE(help.Options->Help);
    auto version = fetch::ParseFetchOptions({"http://h/p", "--version"});
    ASSERT_TRUE(version.Options);
    EXPECT_TRUE(version.Options->Version);

    auto user = fetch::ParseFetchOptions(
        {"--proxy-user", "me:pa:ss", "--proxy", "127.0.0.1:3128", "http://h/p", "f"});
    ASSERT_TRUE(user.Options) << user.Error;
    EXPECT_EQ(user.Options->Proxy, "127.0.0.1:3128");
    EXPECT_EQ(user.Options->ProxyUser, "me");
    // The split is at the first colon, so "me:pa:ss" gives the user "me" and a password that
    // itself holds a colon.
    EXPECT_EQ(user.Options->ProxyPassword, "pa:ss");

    auto inUrl =
        fetch::ParseFetchOptions({"--proxy", "http://me:pw@proxy.example:8080/", "u", "f"});
    ASSERT_TRUE(inUrl.Options) << inUrl.Error;
    // Scheme, login and trailing slash are stripped, which leaves host and port in the same form
    // as a plain --proxy value.
    EXPECT_EQ(inUrl.Options->Proxy, "proxy.example:8080");
    EXPECT_EQ(inUrl.Options->ProxyUser, "me");
    EXPECT_EQ(inUrl.Options->ProxyPassword, "pw");

    // Refused for a missing colon, an empty user name and a proxy address without a port. The last
    // row carries the word searched for below, so it is the one that shows the error text does not
    // repeat the password.
    for (const std::vector<std::string>& bad :
         {std::vector<std::string>{"--proxy-user", "nocolon", "u", "f"},
          std::vector<std::string>{"--proxy-user", ":pw", "u", "f"},
          std::vector<std::string>{"--proxy", "me:secret@nohost", "u", "f"}}) {
        auto parsed = fetch::ParseFetchOptions(bad);
        EXPECT_FALSE(parsed.Options);
        EXPECT_EQ(parsed.Error.find("secret"), std::string::npos) << parsed.Error;
    }
}

TEST(FetchOptionsTest, SourcesConnectionsAndRetries) {
    // A row with no Urls expects a refusal, and its remaining fields are not looked at.
    // Connections and Retries are optional so that "--retry 0", a real value, stays distinct from
    // a switch that was not given.
    struct TCase {
        std::vector<std::string> Args;
        std::vector<std::string> Urls; // empty: bad usage
        std::string File;
        std::optional<std::int32_t> Connections;
        std::optional<std::int32_t> Retries;
        bool Mirrors = false;
    };
    // The last positional is the file and those before it are URLs, also after "--", where "-x"
    // counts as a URL. Mirrors is expected with several URLs or with either switch. Values just
    // outside the ranges 1 to 16 and 0 to 100 are refused, as are a plus sign, an empty value, and
    // a number too large for 32 bits. Standard output as the file goes with one URL and neither
    // switch.
    const std::vector<TCase> cases = {
        {{"u1", "f"}, {"u1"}, "f", {}, {}, false},
        {{"u1", "u2", "u3", "f"}, {"u1", "u2", "u3"}, "f", {}, {}, true},
        {{"--connections", "8", "u1", "f"}, {"u1"}, "f", 8, {}, true},
        {{"u1", "--retry", "0", "u2", "f", "--connections", "16"}, {"u1", "u2"}, "f", 16, 0, true},
        {{"--retry", "100", "u1", "f"}, {"u1"}, "f", {}, 100, true},
        {{"u1", "-"}, {"u1"}, "-", {}, {}, false},
        {{"--", "u1", "-x", "-y"}, {"u1", "-x"}, "-y", {}, {}, true},
        {{"--connections", "0", "u1", "f"}, {}, {}, {}, {}, false},
        {{"--connections", "17", "u1", "f"}, {}, {}, {}, {}, false},
        {{"--connections", "eight", "u1", "f"}, {}, {}, {}, {}, false},
        {{"--connections", "+8", "u1", "f"}, {}, {}, {}, {}, false},
        {{"--connections", "99999999999", "u1", "f"}, {}, {}, {}, {}, false},
        {{"u1", "f", "--connections"}, {}, {}, {}, {}, false},
        {{"--retry", "-1", "u1", "f"}, {}, {}, {}, {}, false},
        {{"--retry", "101", "u1", "f"}, {}, {}, {}, {}, false},
        {{"--retry", "", "u1", "f"}, {}, {}, {}, {}, false},
        {{"u1", "u2", "-"}, {}, {}, {}, {}, false},
        {{"--connections", "2", "u1", "-"}, {}, {}, {}, {}, false},
        {{"--retry", "3", "u1", "-"}, {}, {}, {}, {}, false},
        {{"u1", "", "f"}, {}, {}, {}, {}, false},
    };
    for (const auto& c : cases) {
        std::string shown;
        for (const auto& a : c.Args) {
            shown += a + " ";
        }
        SCOPED_TRACE(shown);
        auto parsed = fetch::ParseFetchOptions(c.Args);
        if (c.Urls.empty()) {
            EXPECT_FALSE(parsed.Options);
            EXPECT_FALSE(parsed.Error.empty());
            // Leaves the row here, since there are no options to dereference below.
            continue;
        }
        ASSERT_TRUE(parsed.Options) << parsed.Error;
        const auto& o = *parsed.Options;
        EXPECT_EQ(fetch::SourceUrls(o), c.Urls);
        // The first source is also kept in Url, so code that reads one URL sees the same address
        // as SourceUrls gives first.
        EXPECT_EQ(o.Url, c.Urls.front());
        EXPECT_EQ(o.File, c.File);
        EXPECT_EQ(o.Connections, c.Connections);
        EXPECT_EQ(o.Retries, c.Retries);
        EXPECT_EQ(fetch::UsesMirrors(o), c.Mirrors);
    }
    // The messages name the option and its bounds.
    EXPECT_EQ(fetch::ParseFetchOptions({"--connections", "17", "u", "f"}).Error,
              "--connections needs a whole number from 1 to 16");
    // "x" is no number at all, yet the message has the same form as the one for 17, which is a
    // number out of range.
    EXPECT_EQ(fetch::ParseFetchOptions({"--retry", "x", "u", "f"}).Error,
              "--retry needs a whole number from 0 to 100");
}

// --checksum takes aria2's sha-256 form only; the manifest must name the first URL's file.
TEST(FetchOptionsTest, ChecksumAndPackageName) {
    const std::string upper(64, 'A');
    auto parsed = fetch::ParseFetchOptions({"--checksum", "SHA-256=" + upper, "u", "f"});
    ASSERT_TRUE(parsed.Options) << parsed.Error;
    // 64 hex digits are the 256 bits of the digest. Upper case is accepted in both the algorithm
    // name and the digits, and the digits are stored in lower case.
    EXPECT_EQ(parsed.Options->Checksum, std::string(64, 'a'));
    EXPECT_FALSE(fetch::UsesManifest(*parsed.Options));
    // Each value breaks one rule: another algorithm with its proper 40 digits (64 - 24), 63
    // digits, 64 characters of which the last is no hex digit, and a colon in place of the equals
    // sign.
    for (const std::string& bad : {"sha-1=" + upper.substr(24), "sha-256=" + upper.substr(1),
                                   "sha-256=" + upper.substr(1) + "g", "sha-256:" + upper}) {
        EXPECT_FALSE(fetch::ParseFetchOptions({"--checksum", bad, "u", "f"}).Options) << bad;
    }

    // The name is the part after the last slash, without query and fragment, with percent escapes
    // decoded. An escape that is cut short or not hex stays as written: "a%zz%41.exe" keeps "%zz"
    // and turns "%41" into "A". A path ending in a slash gives an empty name.
    const std::pair<const char*, const char*> names[] = {
        {"http://h/up/Corvina%EF%BC%88V%EF%BC%89.exe?x=1#f", "Corvina（V）.exe"},
        {"http://h/a%2", "a%2"},
        {"http://h/a%zz%41.exe", "a%zzA.exe"},
        {"http://h/dir/", ""},
    };
    for (const auto& [url, name] : names) {
        EXPECT_EQ(fetch::PackageNameOf(url), name) << url;
    }
}

// Speed and remaining time are fixed texts that do not follow from the numbers, so the line tests
// can expect them unchanged whatever position and total they pass.
THttpDownloadInfo Info(TDownloadStatus status, std::int64_t position, std::int64_t total) {
    THttpDownloadInfo info;
    info.Status = status;
    info.Position = position;
    info.Total = total;
    info.SpeedText = "1.50MB/s";
    info.RemainingText = "00:00:12";
    return info;
}

TEST(ProgressLineTest, OneLinePerReport) {
    THttpDownloadInfo fail = Info(dsFail, 0, 0);
    fail.Message = WriteFileFailedPrefix + std::string("File too large");
    // Percentages round down: 5368709119 of 5368709120 is still 99%, so 100% cannot show before
    // the last byte. A total of 0 means an unknown size and prints "?" where a division would
    // fail.
    const std::vector<std::pair<THttpDownloadInfo, std::string>> cases = {
        {Info(dsBegin, 0, 0), "begin"},
        {Info(dsProgress, 1048576, 4194304), "progress 1048576/4194304 25% 1.50MB/s 00:00:12"},
        {Info(dsProgress, 5368709119, 5368709120),
         "progress 5368709119/5368709120 99% 1.50MB/s 00:00:12"},
        {Info(dsProgress, 700, 0), "progress 700/0 ?% 1.50MB/s 00:00:12"},
        {Info(dsEnd, 4194304, 4194304), "end 4194304/4194304"},
        {fail, "fail " + fail.Message},
    };
    for (const auto& [info, line] : cases) {
        EXPECT_EQ(fetch::ReportLine(info), line);
    }
}

TEST(ProgressLineTest, TerminalLineHasPercentBarSpeedAndTime) {
    // Half of a bar of 10 is 5 marks. The percentage is padded to three places, so the bar keeps
    // its column from "  ?%" through " 50%" to "100%".
    EXPECT_EQ(fetch::TerminalLine(Info(dsProgress, 1, 2), 10),
              " 50% [#####.....] 1.50MB/s  00:00:12");
    EXPECT_EQ(fetch::TerminalLine(Info(dsProgress, 9, 9), 4), "100% [####] 1.50MB/s  00:00:12");
    EXPECT_EQ(fetch::TerminalLine(Info(dsProgress, 9, 0), 4), "  ?% [....] 1.50MB/s  00:00:12");
    // A position beyond the total (a server that sends more) stays at 100%.
    EXPECT_EQ(fetch::TerminalLine(Info(dsProgress, 12, 9), 4), "100% [####] 1.50MB/s  00:00:12");
}

TEST(FetchReporterTest, ExitStatusFollowsResultAndStop) {
    struct TFileCloser {
        void operator()(std::FILE* f) const { std::fclose(f); }
    };
    // The unique_ptr owns the file and closes it; the reporters get the bare pointer. Declared
    // first, it is destroyed after them.
    std::unique_ptr<std::FILE, TFileCloser> sink(std::tmpfile());
    fetch::TFetchReporter quiet(sink.get(), false);
    EXPECT_EQ(fetch::ExitStatus(DOWNLOAD_COMPLETE, quiet), 0);
    EXPECT_EQ(fetch::ExitStatus(DOWNLOAD_STOPPED, quiet), 2);
    // With no failure reported, a failed download falls back to the general status 1.
    EXPECT_EQ(fetch::ExitStatus(DOWNLOAD_FAILED, quiet), 1);

    fetch::TFetchReporter failed(sink.get(), false);
    bool cancel = false;
    THttpDownloadInfo fail = Info(dsFail, 0, 0);
    fail.Message = SizeLimit;
    fail.Failure = TFailureKind::SizeLimit;
    failed.Report(fail, cancel);
    // cancel is passed by reference, and reporting a failure must not set it.
    EXPECT_FALSE(cancel);
    EXPECT_EQ(failed.Failures(), std::vector<std::string>{SizeLimit});
    EXPECT_EQ(failed.FailureKinds(), std::vector<TFailureKind>{TFailureKind::SizeLimit});
    EXPECT_EQ(fetch::ExitStatus(DOWNLOAD_FAILED, failed), 1);
}

// A failed download's exit status comes from the kinds of its reported failures, never from
// their texts: the package's checks failed, or nothing could verify it, is ExitUnverified.
TEST(FetchReporterTest, ExitStatusFollowsTheFailureKind) {
    struct TFileCloser {
        void operator()(std::FILE* f) const { std::fclose(f); }
    };
    struct TCase {
        TFailureKind Kind;
        std::string Text;
        int Status;
    };
    const std::string checks = ChecksFailedEverywhere + (" " + std::string(PieceMismatch));
    // The first three kinds mean the content could not be confirmed and share ExitUnverified; the
    // others end with 1. The expected status sits beside the text, so the last row can pair a
    // digest text with a sending failure and still expect 1.
    const std::vector<TCase> cases = {
        {TFailureKind::DigestMismatch, DigestMismatch, fetch::ExitUnverified},
        {TFailureKind::ChecksFailedEverywhere, checks, fetch::ExitUnverified},
        {TFailureKind::NoVerifiedManifest, NoVerifiedManifest, fetch::ExitUnverified},
        {TFailureKind::SizeLimit, SizeLimit, 1},
        {TFailureKind::SourcesFailed, "[http://a/f]" + std::string(SizeMismatch), 1},
        {TFailureKind::NetworkRead, NetworkReadFailed, 1},
        {TFailureKind::Unexpected, "broken", 1},
        // A text that reads like a failed check does not decide; its kind does.
        {TFailureKind::SendFailed, DigestMismatch, 1},
    };
    std::unique_ptr<std::FILE, TFileCloser> sink(std::tmpfile());
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Text);
        // Checks the mapping of the bare kind first, then the same kind on its way through a
        // reporter.
        EXPECT_EQ(fetch::ExitStatusOf(c.Kind), c.Status);
        // A new reporter for each row, since failures kept from an earlier row could decide the
        // status of this one.
        fetch::TFetchReporter reporter(sink.get(), false);
        THttpDownloadInfo fail = Info(dsFail, 0, 0);
        fail.Message = c.Text;
        fail.Failure = c.Kind;
        bool cancel = false;
        reporter.Report(fail, cancel);
        EXPECT_EQ(fetch::ExitStatus(DOWNLOAD_FAILED, reporter), c.Status);
    }
}

// A notice on the way (the server refused to resume and the download starts over) is never
// lost in a redrawn progress line.
TEST(FetchReporterTest, NoticeOnTheWayHasALineOfItsOwn) {
    struct TFileCloser {
        void operator()(std::FILE* f) const { std::fclose(f); }
    };
    const std::string notice = std::string(ResumeRefusedPrefix) + "[416]Range Not Satisfiable";
    // The second round is the terminal mode, where progress is redrawn in place and a notice could
    // be overwritten.
    for (const bool terminal : {false, true}) {
        std::unique_ptr<std::FILE, TFileCloser> sink(std::tmpfile());
        fetch::TFetchReporter reporter(sink.get(), terminal);
        // The status is dsProgress, not dsFail: a message on a running download is what makes it a
        // notice.
        THttpDownloadInfo info = Info(dsProgress, 0, 9);
        info.Message = notice;
        bool cancel = false;
        reporter.Report(info, cancel);
        // Besides going back to the start, the repositioning is required by C between writing to a
        // stream and reading from it.
        std::rewind(sink.get());
        std::string written(4096, '\0');
        written.resize(std::fread(written.data(), 1, written.size(), sink.get()));
        // On a terminal the notice follows a carriage return and the sequence that erases to the
        // end of the line, so no rest of an older progress line stays beside it. The newline after
        // it keeps the next redraw off the notice.
        EXPECT_EQ(written.rfind((terminal ? "\r\x1b[K" : "") + notice + "\n", 0), 0u) << written;
        // The notice must not count as a failure, or a download that then succeeds would carry
        // one.
        EXPECT_TRUE(reporter.Failures().empty());
    }
}

} // namespace

} // namespace corvina
