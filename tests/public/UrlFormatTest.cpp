// URL splitting and encoding, report texts, file names, settings: the client's pure parts.

#include "public/client/HttpClientImpl.h"
#include "public/client/TempDir.h"
#include "public/face/ProgressText.h"
#include "public/request/DateTime.h"
#include "public/request/UrlText.h"
#include "tests/support/Files.h"
#include "tests/support/TempDir.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace corvina {

using testing::TTempDir;
using testing::WriteFile;

namespace {

// One URL and the parts expected from it. Where Ok is false the remaining fields are not read,
// because the test then demands empty parts by itself.
struct TUrlCase {
    const char* Url;
    bool Ok;
    int Scheme;
    const char* SchemeName;
    const char* Host;
    int Port;
    const char* User;
    const char* Password;
    const char* Path;
    const char* Extra;
};

// The path ends at the first '?' or '#', and everything from there on, the mark included, is the
// extra part. A missing port comes from the scheme, 80 for http and 443 for https; an unknown
// scheme such as "foo" is still split, with scheme -1 and port 0. Letter case, escapes and dot
// segments stay as written, and mailto puts all that follows the colon in the path.
const TUrlCase UrlCases[] = {
    {"http://example.com/a/b.exe", true, 3, "http", "example.com", 80, "", "", "/a/b.exe", ""},
    {"https://example.com/x", true, 4, "https", "example.com", 443, "", "", "/x", ""},
    {"HTTP://Example.COM/A%20B", true, 3, "HTTP", "Example.COM", 80, "", "", "/A%20B", ""},
    {"http://h:8080/p?q=1&r=2#frag", true, 3, "http", "h", 8080, "", "", "/p", "?q=1&r=2#frag"},
    {"http://h/p#only", true, 3, "http", "h", 80, "", "", "/p", "#only"},
    {"http://user:pw@h:81/p", true, 3, "http", "h", 81, "user", "pw", "/p", ""},
    {"http://user@h/p", true, 3, "http", "h", 80, "user", "", "/p", ""},
    {"http://example.com", true, 3, "http", "example.com", 80, "", "", "", ""},
    {"http://example.com?x=1", true, 3, "http", "example.com", 80, "", "", "", "?x=1"},
    {"http://[::1]:8080/v6", true, 3, "http", "[::1]", 8080, "", "", "/v6", ""},
    {"http://h/a/../b/./c", true, 3, "http", "h", 80, "", "", "/a/../b/./c", ""},
    {"ftp://files.example.com/pub/f.zip", true, 1, "ftp", "files.example.com", 21, "", "",
     "/pub/f.zip", ""},
    {"gopher://g/x", true, 2, "gopher", "g", 70, "", "", "/x", ""},
    {"file:///etc/hosts", true, 5, "file", "", 0, "", "", "/etc/hosts", ""},
    {"mailto:someone@example.com", true, 7, "mailto", "", 0, "", "", "someone@example.com", ""},
    {"foo://h/x", true, -1, "foo", "h", 0, "", "", "/x", ""},
    {"", false, 0, "", "", 0, "", "", "", ""},
    {"example.com/a", false, 0, "", "", 0, "", "", "", ""},
    {"://h/x", false, 0, "", "", 0, "", "", "", ""},
    {"http:example.com", false, 0, "", "", 0, "", "", "", ""},
    {"http:///nohost", false, 0, "", "", 0, "", "", "", ""},
    {"http://h:99999/x", false, 0, "", "", 0, "", "", "", ""},
    {"http://h:8a/x", false, 0, "", "", 0, "", "", "", ""},
};

} // namespace

TEST(CrackUrl, SplitsWithoutDecodingOrNormalising) {
    THttpClient client;
    for (const TUrlCase& c : UrlCases) {
        SCOPED_TRACE(c.Url);
        TURLParts parts;
        // Leftovers from an earlier use: CrackUrl has to overwrite or clear them, also when it
        // refuses the URL.
        parts.HostName = "stale";
        parts.Port = 1;
        // An ASSERT, since the checks below depend on which way the call went; a wrong answer ends
        // the test here.
        ASSERT_EQ(client.CrackUrl(c.Url, parts), c.Ok);
        if (!c.Ok) {
            EXPECT_EQ(parts.Scheme, 0);
            EXPECT_EQ(parts.Port, 0);
            EXPECT_TRUE(parts.SchemeName.empty() && parts.HostName.empty() &&
                        parts.UserName.empty() && parts.Password.empty() && parts.UrlPath.empty() &&
                        parts.ExtraInfo.empty());
            continue;
        }
        EXPECT_EQ(parts.Scheme, c.Scheme);
        EXPECT_EQ(parts.SchemeName, c.SchemeName);
        EXPECT_EQ(parts.HostName, c.Host);
        EXPECT_EQ(parts.Port, c.Port);
        EXPECT_EQ(parts.UserName, c.User);
        EXPECT_EQ(parts.Password, c.Password);
        EXPECT_EQ(parts.UrlPath, c.Path);
        EXPECT_EQ(parts.ExtraInfo, c.Extra);
    }
}

// Long signed URLs: path and query may fill the whole URL, which holds at most 64 KiB.
TEST(CrackUrl, LongPathsAndQueriesUpTo64KiB) {
    // The base is 9 bytes long, and the counts below build on that. In the third row 9 + 1000 + 1
    // + (65536 - 1010) gives exactly 65536; the path is 1001 bytes with its slash and the query
    // 65536 - 1009 with its '?'. The last two rows come to 65537 bytes and are refused.
    const std::string base = "http://h/";
    const std::size_t max = std::size_t{64} * 1024;
    const struct {
        const char* Name;
        std::string Url;
        bool Ok;
        std::size_t Path;
        std::size_t Extra;
    } cases[] = {
        {"path of 2055 bytes", base + std::string(2054, 'a'), true, 2055, 0},
        {"query of 2048 bytes", base + "?" + std::string(2047, 'q'), true, 1, 2048},
        {"URL of 64 KiB", base + std::string(1000, 'a') + "?" + std::string(max - 1010, 'q'), true,
         1001, max - 1009},
        {"URL of 64 KiB + 1", base + std::string(max - 8, 'a'), false, 0, 0},
        {"64 KiB + 1 of query", base + "?" + std::string(max - 9, 'q'), false, 0, 0},
    };
    THttpClient client;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TURLParts parts;
        parts.HostName = "stale";
        EXPECT_EQ(client.CrackUrl(c.Url, parts), c.Ok);
        EXPECT_EQ(parts.HostName, c.Ok ? "h" : "");
        EXPECT_EQ(parts.UrlPath.size(), c.Path);
        EXPECT_EQ(parts.ExtraInfo.size(), c.Extra);
    }
}

// Each limit is tried at its last accepted length and one byte beyond. User and password share one
// accepted URL but are refused in separate ones, so that each limit is shown to work by itself.
TEST(CrackUrl, PartSizeLimits) {
    THttpClient client;
    TURLParts parts;
    // Host 255, user and password 127, scheme 31.
    EXPECT_TRUE(client.CrackUrl("http://" + std::string(255, 'h') + "/", parts));
    EXPECT_FALSE(client.CrackUrl("http://" + std::string(256, 'h') + "/", parts));
    EXPECT_TRUE(client.CrackUrl(
        "http://" + std::string(127, 'u') + ":" + std::string(127, 'p') + "@h/", parts));
    EXPECT_FALSE(client.CrackUrl("http://" + std::string(128, 'u') + "@h/", parts));
    EXPECT_FALSE(client.CrackUrl("http://u:" + std::string(128, 'p') + "@h/", parts));
    EXPECT_TRUE(client.CrackUrl(std::string(31, 'a') + "://h/", parts));
    EXPECT_FALSE(client.CrackUrl(std::string(32, 'a') + "://h/", parts));
}

// The input is taken as UTF-8 and each byte of an affected character becomes '%' and two lowercase
// hex digits. Existing escapes and reserved characters pass through, so an already encoded URL is
// not encoded twice.
TEST(EncodeNonAsciiUrl, EncodesRunsOfNonAsciiOnly) {
    const struct {
        const char* In;
        const char* Out;
    } cases[] = {
        {"http://h/下载/a.exe", "http://h/%e4%b8%8b%e8%bd%bd/a.exe"},
        {"（", "%ef%bc%88"},
        {"/Corvina（Vestamar）", "/Corvina%ef%bc%88Vestamar%ef%bc%89"},
        {"下 载", "%e4%b8%8b %e8%bd%bd"},         // the space stays a space
        {"a%20b?x=1&y=2 z", "a%20b?x=1&y=2 z"},   // nothing else is escaped
        {"\xC2\x80", "\xC2\x80"},                 // U+0080 is not above 128
        {"\xC2\x81", "%c2%81"},                   // U+0081 is
        {"x\xF0\x9F\x98\x80y", "x%f0%9f%98%80y"}, // outside the BMP: four bytes
        {"\xFF\x41", "%ffA"},                     // a stray byte counts as non-ASCII
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.In);
        EXPECT_EQ(EncodeNonAsciiUrl(c.In), c.Out);
    }
}

// UrlEncodeUtf8 is the stricter of the two encoders, meant for a single value: a space becomes
// '+', and '/', '&' and '~' are escaped, which would break a whole URL.
TEST(EncodeNonAsciiUrl, UrlEncodeUtf8AndIsNonAsciiChar) {
    EXPECT_EQ(UrlEncodeUtf8("Az09!$'()*-.@_"), "Az09!$'()*-.@_");
    EXPECT_EQ(UrlEncodeUtf8("a b/&~"), "a+b%2f%26%7e");
    EXPECT_EQ(UrlEncodeUtf8("你"), "%e4%bd%a0");
    const std::string text = "a\xC2\x80\xC2\x81你";
    // One entry per byte, not per character: 'a', two bytes of U+0080, two of U+0081 and three of
    // the last character make eight. All bytes of a character give the same answer, so the check
    // must look at its neighbours when the index points into the middle.
    const bool expected[] = {false, false, false, true, true, true, true, true};
    for (std::size_t i = 0; i < text.size(); ++i) {
        EXPECT_EQ(IsNonAsciiChar(text, i), expected[i]) << i;
    }
    // An index just past the end is allowed and answers false.
    EXPECT_FALSE(IsNonAsciiChar(text, text.size()));
}

// The unit moves up only when the value is above 1024, so 1024 stays in bytes and 1025 becomes
// 1.00KB. PB is the last unit, which is why 2048 of them are not reduced further. A negative speed
// means unknown.
TEST(Format, SpeedTable) {
    const struct {
        double In;
        const char* Out;
    } cases[] = {
        {0, "0.00B/s"},
        {1024, "1024.00B/s"},
        {1025, "1.00KB/s"},
        {1.5 * 1024 * 1024, "1.50MB/s"},
        {-1, "--"},
        {1024.0 * 1024 * 1024 * 3, "3.00GB/s"},
        {1024.0 * 1024 * 1024 * 1024 * 1024 * 2048, "2048.00PB/s"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FormatSpeed(c.In), c.Out) << c.In;
    }
}

// The input is in milliseconds and is cut, not rounded: 59999 shows 59 seconds. From 24 hours on
// only whole days are shown, so 25 hours read as one day, and from 1000 days on a fixed text takes
// over. A negative time means unknown.
TEST(Format, RemainingTimeTable) {
    const struct {
        std::int64_t In;
        const char* Out;
    } cases[] = {
        {-1, "--:--:--"},
        {0, "00:00:00"},
        {59999, "00:00:59"},
        {3600000, "01:00:00"},
        {86399999, "23:59:59"},
        {86400000, "1天 "},
        {25 * 3600000LL, "1天 "},
        {999LL * 86400000, "999天 "},
        {1000LL * 86400000, "大于999天..."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FormatRemainingTime(c.In), c.Out) << c.In;
    }
}

TEST(Format, ReportRecord) {
    THttpClient client;
    std::vector<THttpDownloadInfo> seen;
    // Keeps a copy of each report and asks to cancel, so the test can see both what was sent and
    // that the answer travels back.
    auto record = [&](const THttpDownloadInfo& info, bool& cancel) {
        seen.push_back(info);
        cancel = true;
    };
    bool cancel = true;
    client.NotifyProgress(record, -1, dsFail, cancel, 7, 0, 0, "坏了", 0, 0);
    ASSERT_EQ(seen.size(), 1u);
    // This reference points into the vector and may dangle once the next report is added, so it is
    // used only before the second NotifyProgress call.
    const THttpDownloadInfo& fail = seen[0];
    EXPECT_EQ(fail.Kind, 1);
    EXPECT_EQ(fail.Status, dsFail);
    EXPECT_EQ(fail.Tag, 7);
    EXPECT_EQ(fail.Message, "坏了");
    EXPECT_EQ(fail.RemainingText, "00:00:00");
    EXPECT_EQ(fail.SpeedText, "0.00B/s");
    EXPECT_EQ(fail.Result, -1);
    EXPECT_TRUE(cancel); // what the callback said
    EXPECT_EQ(client.GetLastErrorText(), "坏了");

    // Both figures are at the long end: exactly 1000 days left, and 5 * 1024^5 bytes per second.
    // The time text takes 15 bytes in UTF-8, within the 16 checked below.
    client.NotifyProgress(record, 0, dsProgress, cancel, 0, 50, 100, "", 1000LL * 86400000,
                          1024LL * 1024 * 1024 * 1024 * 1024 * 5);
    EXPECT_EQ(seen.back().RemainingText, "大于999天...");
    EXPECT_LE(seen.back().RemainingText.size(), 16u);
    EXPECT_EQ(seen.back().SpeedText, "5.00PB/s");
    EXPECT_EQ(client.GetLastErrorText(), "坏了"); // only failures are stored

    // Without a callback nothing is stored and Cancel comes back false.
    client.NotifyProgress(nullptr, -1, dsError, cancel, 0, 0, 0, "other", 0, 0);
    // The flag was still true from the callback before, so the false here was written by
    // NotifyProgress itself.
    EXPECT_FALSE(cancel);
    EXPECT_EQ(client.GetLastErrorText(), "坏了");
}

// The record's name replaces the last extension, looked for only after the last '/' or '\\', so
// the dot in "/d.x/file" does not count. Asked with the temporary name, it drops just ".tmp" and
// keeps ".exe".
TEST(FileNames, TempInfoAndDelete) {
    THttpClient client;
    EXPECT_EQ(client.GetTempDownloadName("/d/a.exe"), "/d/a.exe.tmp");
    EXPECT_EQ(client.GetInfoFileName("/d/a.exe"), "/d/a.sdc");
    EXPECT_EQ(client.GetInfoFileName(client.GetTempDownloadName("/d/a.exe")), "/d/a.exe.sdc");
    EXPECT_EQ(client.GetInfoFileName("/d.x/file"), "/d.x/file.sdc");
    EXPECT_EQ(client.GetInfoFileName("C:\\d\\a.exe"), "C:\\d\\a.sdc");
    EXPECT_EQ(client.GetInfoFileName("C:\\d.x\\file"), "C:\\d.x\\file.sdc");
    EXPECT_EQ(client.GetInfoFileName("noext"), "noext.sdc");

    TTempDir dir;
    const std::string target = dir / "a.exe";
    for (const char* suffix : {"", ".tmp", ".sdc", ".keep"}) {
        WriteFile(target + suffix, "x");
    }
    // This is the name GetInfoFileName gives for the target itself. Deletion goes by the temporary
    // file's record, a.exe.sdc, and must leave this one alone, as it could belong to another
    // download.
    WriteFile(dir / "a.sdc", "other");
    EXPECT_TRUE(client.DeleteDownloadFiles(target));
    EXPECT_FALSE(std::filesystem::exists(target));
    EXPECT_FALSE(std::filesystem::exists(target + ".tmp"));
    EXPECT_FALSE(std::filesystem::exists(target + ".sdc"));
    EXPECT_TRUE(std::filesystem::exists(target + ".keep"));
    EXPECT_TRUE(std::filesystem::exists(dir / "a.sdc"));
    EXPECT_TRUE(client.DeleteDownloadFiles(target)); // nothing there: still true
}

TEST(FileNames, DownloadedSizeIs64Bit) {
    THttpClient client;
    TTempDir dir;
    const std::string target = dir / "big.bin";
    EXPECT_EQ(client.GetDownloadedSize(target), 0);
    WriteFile(target, "12345");
    EXPECT_EQ(client.GetDownloadedSize(target), 5);
    // A sparse temporary file of 4 GiB + 100 bytes takes precedence over the target.
    const std::int64_t big = (std::int64_t(4) << 30) + 100;
    // Extending an empty file with ftruncate sets its size without writing the 4 GiB. A size cut
    // to 32 bits would come out as 100.
    const int fd = ::open((target + ".tmp").c_str(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, big), 0);
    ::close(fd);
    EXPECT_EQ(client.GetDownloadedSize(target), big);
    // With holes, the record of a download over several connections tells what is on disk.
    WriteFile(target + ".sdc", "[download]\nVersion=2\nContentLen=" + std::to_string(big) +
                                   "\nRanges=0-99,1000-1999\n");
    // Both ends of a range count: 0-99 is 100 bytes and 1000-1999 is 1000, together 1100, whatever
    // the size of the file.
    EXPECT_EQ(client.GetDownloadedSize(target), 1100);
    // A folder counts as existing, with size 0.
    std::filesystem::create_directory(dir / "folder.tmp");
    EXPECT_EQ(client.GetDownloadedSize(dir / "folder"), 0);
}

TEST(FileNames, MakeTempFileName) {
    THttpClient client;
    const std::string name = client.MakeTempFileName("x");
    const std::string& temp = TempDir();
    ASSERT_EQ(name.substr(0, temp.size()), temp);
    // The 38 characters are a GUID of 36 between two braces. The opening brace shifts the dashes
    // by one, to 9, 14, 19 and 24, and the digits must be uppercase hex.
    const std::string guid = name.substr(temp.size(), 38);
    EXPECT_EQ(name.substr(temp.size() + 38), "x");
    EXPECT_EQ(guid.front(), '{');
    EXPECT_EQ(guid.back(), '}');
    for (std::size_t i = 1; i < 37; ++i) {
        const char c = guid[i];
        if (i == 9 || i == 14 || i == 19 || i == 24) {
            EXPECT_EQ(c, '-');
        } else {
            EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')) << guid;
        }
    }
    EXPECT_NE(client.MakeTempFileName("x"), name);

    const char* saved = std::getenv("TEMP");
    // The copy is needed because the pointer from getenv may no longer be valid after the
    // environment changes; later on, saved is only compared with null.
    const std::string keep = saved != nullptr ? saved : "";
    ::unsetenv("TEMP");
    // With no variable set, the empty value still gets its closing slash, which leaves the root
    // folder.
    EXPECT_EQ(TempDirFromEnvironment(), "/");
    ::setenv("TEMP", "/var/tmp", 1);
    EXPECT_EQ(TempDirFromEnvironment(), "/var/tmp/");
    // Later tests in this process see the same environment, so a variable that was unset is
    // removed again instead of being left empty.
    if (saved != nullptr) {
        ::setenv("TEMP", keep.c_str(), 1);
    } else {
        ::unsetenv("TEMP");
    }
}

TEST(Settings, DefaultsResetCloneAndSharedInstance) {
    THttpClient client;
    EXPECT_FALSE(client.GetAgent().empty());
    EXPECT_EQ(client.GetAccessType(), atPreconfig);
    EXPECT_EQ(client.GetTimeout(), 60000);
    EXPECT_EQ(client.GetMaxFileSize(), 2097152000);
    EXPECT_EQ(client.GetBufferSize(), 131072);
    EXPECT_EQ(client.GetSendAttempts(), 1);
    EXPECT_FALSE(client.GetResume());
    EXPECT_FALSE(client.GetOnBeforeDownload());
    EXPECT_EQ(client.GetLastErrorText(), "");

    int hookCalls = 0;
    // From here the settings move away from the defaults checked above, so neither the clone nor
    // Reset can pass by holding a default. The file size limit, 5 * 2^32, also needs more than 32
    // bits.
    client.SetAgent("agent");
    client.SetAccessType(atProxy);
    client.SetTimeout(5);
    client.SetProxy("p:1");
    client.SetProxyUserName("u");
    client.SetProxyPassword("pw");
    client.SetMaxFileSize(5LL << 32);
    client.SetBufferSize(10);
    client.SetSendAttempts(3);
    client.SetResume(true);
    client.SetOnBeforeDownload([&](IHttpClient&, std::string&, std::string&, std::int32_t&,
                                   const std::string&, IHttpHeadersPtr&, std::int64_t&,
                                   std::int64_t&, bool&, bool&) { ++hookCalls; });
    bool cancel = false;
    // A failure text is stored only when a callback is given, hence the empty lambda.
    client.NotifyProgress([](const THttpDownloadInfo&, bool&) {}, -1, dsFail, cancel, 0, 0, 0,
                          "last failure", 0, 0);

    auto clone = client.Clone();
    EXPECT_EQ(clone->GetAgent(), "agent");
    EXPECT_EQ(clone->GetAccessType(), atProxy);
    EXPECT_EQ(clone->GetTimeout(), 5);
    EXPECT_EQ(clone->GetProxy(), "p:1");
    EXPECT_EQ(clone->GetProxyUserName(), "u");
    EXPECT_EQ(clone->GetProxyPassword(), "pw");
    EXPECT_EQ(clone->GetMaxFileSize(), 5LL << 32);
    EXPECT_EQ(clone->GetBufferSize(), 10);
    EXPECT_EQ(clone->GetSendAttempts(), 3);
    EXPECT_TRUE(clone->GetResume());
    EXPECT_EQ(clone->GetLastErrorText(), "last failure");
    ASSERT_TRUE(clone->GetOnBeforeDownload());

    client.Reset();
    EXPECT_EQ(client.GetAccessType(), atPreconfig);
    EXPECT_EQ(client.GetProxy(), "");
    EXPECT_EQ(client.GetProxyUserName(), "");
    EXPECT_EQ(client.GetProxyPassword(), "");
    EXPECT_EQ(client.GetTimeout(), 60000);
    EXPECT_EQ(client.GetBufferSize(), 131072);
    EXPECT_EQ(client.GetSendAttempts(), 1);
    EXPECT_FALSE(client.GetResume());
    EXPECT_EQ(client.GetLastErrorText(), "last failure"); // kept
    ASSERT_TRUE(client.GetOnBeforeDownload());            // kept
    EXPECT_EQ(clone->GetProxy(), "p:1");                  // the clone is its own

    // Both calls hand out the same object, so a setting made through one is seen through the
    // other.
    auto a = GetHttpClient();
    auto b = GetHttpClient();
    EXPECT_EQ(a.get(), b.get());
    a->SetBufferSize(4096);
    EXPECT_EQ(b->GetBufferSize(), 4096);
    // The shared client outlives this test; without the reset, its buffer size of 4096 would carry
    // over to later users in the process.
    a->Reset();
}

// A time is a double that counts days from 1899-12-30, with the time of day as the fraction. Unix
// time 0 is day 25569, so 1445412480 is 16729 days and 26880 seconds later, about 42298.3111. That
// fraction has no exact binary form, yet converting back must give the same second.
TEST(DateTime, ConversionsAndFormat) {
    EXPECT_EQ(corvina::FormatDateTime(0), "1899-12-30 00:00:00");
    const double t = corvina::DateTimeFromUnix(1445412480); // 2015-10-21 07:28:00 UTC
    EXPECT_EQ(corvina::FormatDateTime(t), "2015-10-21 07:28:00");
    EXPECT_EQ(corvina::UnixFromDateTime(t), 1445412480);
    EXPECT_EQ(corvina::YearOf(t), 2015);
    // Days before the base date are negative; -109205 is 1601-01-01, so an error of one day
    // downwards would show as 1600.
    EXPECT_EQ(corvina::YearOf(-109205.0), 1601);
    // One second before the Unix epoch has to borrow from the day and land on the last second of
    // the previous year.
    EXPECT_EQ(corvina::FormatDateTime(corvina::DateTimeFromUnix(-1)), "1969-12-31 23:59:59");
}

} // namespace corvina
