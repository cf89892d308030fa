// corvina-fetch as a process against corvina-mirror and nginx: resumption after SIGKILL, SIGINT
// and SIGTERM, dropped connections, failing writes, positions beyond 4 GiB; several sources of one
// file, some of them failing, and several connections to one.

#include "platform/IniFile.h"
#include "public/face/FailureTexts.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Files.h"
#include "tests/support/Loopback.h"
#include "tests/support/TempDir.h"
#include "tests/tools/support/MirrorProcess.h"
#include "tests/tools/support/NginxServer.h"
#include "tools/mirror/GeneratedPackage.h"

#include <algorithm>
#include <csignal>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <numeric>
#include <random>
#include <set>
#include <sstream>
#include <thread>

namespace corvina {

using namespace testing;
namespace fs = std::filesystem;

namespace {

constexpr std::uint64_t KMiB = 1 << 20;
// The mirror's fixed Last-Modified for the generated package, as the side file holds it.
constexpr const char* KPackageTime = "2023-11-14 22:13:20";

struct TRun {
    TExit Exit;
    std::string Out;
    std::string Err;
};

// The Range values of the GET requests in a mirror log, "" for a GET without one.
std::vector<std::string> GetRanges(const fs::path& log) {
    // A log line "GET /p Range:bytes=1048576-" gives "bytes=1048576-"; the 7 skipped characters
    // are " Range:". HEAD probes are left out, so tests can count downloads without them.
    std::vector<std::string> ranges;
    std::istringstream lines(ReadFile(log));
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("GET ", 0) != 0) {
            continue;
        }
        auto at = line.find(" Range:");
        ranges.push_back(at == std::string::npos ? "" : line.substr(at + 7));
    }
    return ranges;
}

// The body sizes of the partial answers (206) in an nginx access log.
std::vector<std::uint64_t> PartSizes(const fs::path& accessLog) {
    // Takes the number behind the last " 206 " of a line: "Range:bytes=0-99 206 100" gives 100.
    // Whole answers (200) and probes do not match and add nothing.
    std::vector<std::uint64_t> sizes;
    std::istringstream lines(ReadFile(accessLog));
    for (std::string line; std::getline(lines, line);) {
        const auto at = line.rfind(" 206 ");
        if (at != std::string::npos) {
            sizes.push_back(std::stoull(line.substr(at + 5)));
        }
    }
    return sizes;
}

// A missing or unreadable file counts as 0 bytes, so a test that needs the file to exist must
// check for more than 0.
std::uint64_t SizeOf(const fs::path& path) {
    std::error_code ec;
    auto size = fs::file_size(path, ec);
    return ec ? 0 : size;
}

// The helpers share one out.txt and one err.txt, so a test runs one fetcher at a time and reads
// its output before it starts the next. The mirrors write to FLog only where a test passes it to
// them.
class FetchProcessTest : public ::testing::Test {
protected:
    // Starts corvina-fetch with its output going to files in the test folder.
    std::unique_ptr<TChildProcess> Start(std::vector<std::string> args,
                                         TSpawnOptions options = {}) {
        // The program's own path becomes the first argument, so callers list only what a user
        // would type. The output files are set after it and replace any the caller chose.
        args.insert(args.begin(), CORVINA_FETCH);
        options.StdoutFile = FDir / "out.txt";
        options.StderrFile = FDir / "err.txt";
        return std::make_unique<TChildProcess>(args, options);
    }

    // A fetcher that hangs is recorded as a failure, and an empty TExit is returned in place of
    // its status, so the caller's remaining checks still run without dereferencing nothing.
    TRun Run(std::vector<std::string> args, TSpawnOptions options = {}) {
        auto child = Start(std::move(args), options);
        auto exit = child->Wait(std::chrono::seconds(60));
        EXPECT_TRUE(exit) << "corvina-fetch did not end within 60 s";
        return {exit.value_or(TExit{}), ReadFile(FDir / "out.txt"), ReadFile(FDir / "err.txt")};
    }

    // Waits until the running fetcher reports a position of at least min; returns it.
    std::optional<std::uint64_t> WaitForProgress(TChildProcess& child, std::uint64_t min) {
        // Reads the whole output again on each turn and returns the first position that is high
        // enough. Gives nullopt after 20 seconds or once the fetcher has ended, so a caller that
        // needs a running process must assert the result. Pass at least 1 to wait for real data,
        // since the first progress line reports 0.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < deadline && child.Running()) {
            std::istringstream lines(ReadFile(FDir / "out.txt"));
            for (std::string line; std::getline(lines, line);) {
                if (line.rfind("progress ", 0) == 0) {
                    // stoull stops at the slash: "1048576/4194304 25%" gives 1048576.
                    std::uint64_t position = std::stoull(line.substr(9));
                    if (position >= min) {
                        return position;
                    }
                }
            }
            // Pauses between two looks at the file by waiting on the child, so the pause need not
            // outlast it.
            child.Wait(std::chrono::milliseconds(20));
        }
        return std::nullopt;
    }

    // Runs the fetcher on a pseudo-terminal (script(1) provides it and copies what is shown,
    // standard error included, to a file); returns the exit and what the terminal showed.
    std::pair<TExit, std::string> RunOnTerminal(const std::string& url) {
        // script hands this text to a shell, so the parts are put in single quotes; a path that
        // itself contained a single quote would break the command.
        const std::string command =
            std::string("'") + CORVINA_FETCH + "' '" + url + "' '" + FTarget.string() + "'";
        TSpawnOptions options;
        options.StdoutFile = FDir / "terminal.txt";
        // -e passes on the fetcher's exit status, without which script would report its own; -q
        // leaves out script's start and end messages, which would spoil the line counts. The
        // recording goes to /dev/null because the copy on standard output is enough.
        TChildProcess child({"/usr/bin/script", "-q", "-e", "-c", command, "/dev/null"}, options);
        auto exit = child.Wait(std::chrono::seconds(30));
        EXPECT_TRUE(exit) << "corvina-fetch did not end within 30 s";
        return {exit.value_or(TExit{}), ReadFile(FDir / "terminal.txt")};
    }

    // The names the fetcher gives its unfinished data and the side file that describes it. Tests
    // plant files here to play an earlier run and look here for what a run left.
    fs::path Tmp() const { return FTarget.string() + ".tmp"; }
    fs::path Sdc() const { return FTarget.string() + ".sdc"; }

    // Must stay above the paths below, whose initialisers use it.
    TTempDir FDir;
    // A non-ASCII name in a folder that does not exist yet, as the program's target.
    fs::path FTarget = FDir / "Corvina" / "Corvina（Vestamar）（完整安装包）.exe";
    fs::path FLog = FDir / "requests.log";
};

TEST_F(FetchProcessTest, DownloadsAndReportsEachStepOnItsOwnLine) {
    TMirrorProcess mirror(CORVINA_MIRROR,
                          {"--package", "3M", "--path", MirrorPackagePath, "--log", FLog.string()});
    auto run = Run({mirror.Url(), FTarget.string()});
    ASSERT_TRUE(run.Exit.Exited);
    EXPECT_EQ(run.Exit.Code, 0) << run.Err;
    // VerifyPackage returns an empty text when the content is right and otherwise says what is
    // wrong, which is why it is compared with "" throughout these tests.
    EXPECT_EQ(mirror::VerifyPackage(FTarget, 3 * KMiB), "");
    EXPECT_FALSE(fs::exists(Tmp()));
    EXPECT_FALSE(fs::exists(Sdc()));
    EXPECT_EQ(run.Err, "");

    // The first progress line comes before any data has been counted, at position 0, and already
    // knows the total.
    EXPECT_EQ(run.Out.rfind("begin\nprogress 0/3145728 0% ", 0), 0u) << run.Out;
    // Further progress lines come at most once a second; the end line has the final figures.
    EXPECT_TRUE(run.Out.ends_with("\nend 3145728/3145728\n")) << run.Out;
    // Resume mode: a HEAD probe first, then the GET from the start.
    EXPECT_EQ(ReadFile(FLog), "HEAD " + MirrorPackagePath + "\nGET " + MirrorPackagePath + "\n");
}

TEST_F(FetchProcessTest, TerminalShowsOneUpdatingLine) {
    // The limited rate stretches the download, so that the line is redrawn several times; at full
    // speed it could be over after one state.
    TMirrorProcess mirror(CORVINA_MIRROR,
                          {"--package", "6M", "--path", MirrorPackagePath, "--rate", "4M"});
    auto [exit, shown] = RunOnTerminal(mirror.Url());
    EXPECT_EQ(exit.Code, 0);
    EXPECT_EQ(mirror::VerifyPackage(FTarget, 6 * KMiB), "");
    // These words belong to the line-per-report format, which must not appear once the output is a
    // terminal.
    EXPECT_EQ(shown.find("progress"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("begin"), std::string::npos) << shown;
    EXPECT_GE(std::count(shown.begin(), shown.end(), '\r'), 3) << "the line is redrawn";
    // One line: a single line break, after the final state.
    EXPECT_EQ(std::count(shown.begin(), shown.end(), '\n'), 1) << shown;
    EXPECT_NE(shown.find("100% [##############################] "), std::string::npos) << shown;
}

TEST_F(FetchProcessTest, TerminalShowsNoProgressLineWhenNoDataCame) {
    // The refusal comes before any byte of the file, so there is no state worth drawing.
    TMirrorProcess mirror(CORVINA_MIRROR, {"--package", "1M", "--status", "404"});
    auto [exit, shown] = RunOnTerminal(mirror.Url());
    EXPECT_EQ(exit.Code, 1);
    // Only the failure text.
    EXPECT_EQ(shown.rfind(PackageInfoFailedPrefix, 0), 0u) << shown;
    // Each form of the progress line has a percent sign, even with an unknown total, so its
    // absence proves that none was drawn.
    EXPECT_EQ(shown.find('%'), std::string::npos) << shown;
}

TEST_F(FetchProcessTest, NoResumeSkipsTheProbeAndStartsOver) {
    TMirrorProcess mirror(CORVINA_MIRROR,
                          {"--package", "1M", "--path", MirrorPackagePath, "--log", FLog.string()});
    fs::create_directories(FTarget.parent_path());
    // Without --no-resume such a leftover might be continued; here it must be thrown away. The
    // test would still pass its size check if these bytes were skipped, so the log below is
    // compared as well.
    ASSERT_EQ(mirror::WritePackage(Tmp(), 0, 1000), ""); // left over from an earlier run
    auto run = Run({"--no-resume", mirror.Url(), FTarget.string()});
    EXPECT_EQ(run.Exit.Code, 0) << run.Err;
    EXPECT_EQ(mirror::VerifyPackage(FTarget, KMiB), "");
    EXPECT_FALSE(fs::exists(Sdc()));
    // The log holds a single GET without a Range: neither a HEAD probe nor an attempt to use the
    // leftover.
    EXPECT_EQ(ReadFile(FLog), "GET " + MirrorPackagePath + "\n");
}

// Each case plants the same leftover and side file and changes only the server, so the Range of
// the GET shows what was decided: "bytes=1048576-" to continue, "" to start from zero.
TEST_F(FetchProcessTest, ResumeDecisionFollowsTheServer) {
    struct TCase {
        std::string Name;
        std::vector<std::string> MirrorArgs;
        std::uint64_t Size;
        std::string Range; // of the GET
    };
    const std::vector<TCase> cases = {
        {"unchanged server", {"--package", "3M"}, 3 * KMiB, "bytes=1048576-"},
        // Answered with the whole body (200): the same call starts over and finishes.
        {"range ignored", {"--package", "3M", "--ignore-range"}, 3 * KMiB, "bytes=1048576-"},
        {"time changed", {"--package", "3M", "--mtime", "1800000000"}, 3 * KMiB, ""},
        {"size changed", {"--package", "4M"}, 4 * KMiB, ""},
        // Without a server time only the size is compared.
        {"no Last-Modified", {"--package", "3M", "--no-last-modified"}, 3 * KMiB, "bytes=1048576-"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // Folder and log start empty in each case; otherwise GetRanges would also return the
        // requests of the cases before.
        fs::remove_all(FTarget.parent_path());
        fs::remove(FLog);
        fs::create_directories(FTarget.parent_path());
        // An earlier run left the first MiB of the 3 MiB package.
        ASSERT_EQ(mirror::WritePackage(Tmp(), 0, KMiB), "");
        // The side file describes the 3 MiB package with its usual date. A 4 MiB package or the
        // date 1800000000 contradicts it, and then the first MiB must not be reused.
        ASSERT_TRUE(platform::WriteProfileString(Sdc(), "server", "ContentLen", "3145728"));
        ASSERT_TRUE(platform::WriteProfileString(Sdc(), "server", "LastModified", KPackageTime));

        std::vector<std::string> args = c.MirrorArgs;
        args.insert(args.end(), {"--path", MirrorPackagePath, "--log", FLog.string()});
        TMirrorProcess mirror(CORVINA_MIRROR, args);
        auto run = Run({mirror.Url(), FTarget.string()});
        EXPECT_EQ(run.Exit.Code, 0) << run.Err;
        EXPECT_EQ(mirror::VerifyPackage(FTarget, c.Size), "");
        // Exactly one GET in each case. For "range ignored" this means that the 200 answer to the
        // range request is itself used as the new download, with no second request.
        EXPECT_EQ(GetRanges(FLog), std::vector<std::string>{c.Range});
        EXPECT_FALSE(fs::exists(Tmp()));
    }
}

TEST_F(FetchProcessTest, BareFileNameMeansTheCurrentFolder) {
    TMirrorProcess mirror(CORVINA_MIRROR, {"--package", "1M", "--path", MirrorPackagePath});
    // Relative to the test folder: the fetcher runs in a shell that changes into it first.
    TSpawnOptions options;
    options.StdoutFile = FDir / "out.txt";
    options.StderrFile = FDir / "err.txt";
    // Folder, program and URL go in as $1, $2 and $3 ("sh" is $0), so none needs quoting inside
    // the script. exec replaces the shell, so the process waited for is the fetcher itself.
    TChildProcess child({"/bin/sh", "-c", "cd \"$1\" && exec \"$2\" \"$3\" bare.bin", "sh",
                         FDir.Path().string(), CORVINA_FETCH, mirror.Url()},
                        options);
    auto exit = child.Wait(std::chrono::seconds(30));
    ASSERT_TRUE(exit);
    EXPECT_EQ(exit->Code, 0) << ReadFile(FDir / "err.txt");
    EXPECT_EQ(mirror::VerifyPackage(FDir / "bare.bin", KMiB), "");
}

TEST_F(FetchProcessTest, BadUsageExits64) {
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"http://127.0.0.1:1/x"},
        // Three operands are two sources and a FILE, but standard output takes one source.
        {"http://127.0.0.1:1/x", "http://127.0.0.1:1/y", "-"},
        {"--connections", "17", "http://127.0.0.1:1/x", "f"},
        {"--retry", "many", "http://127.0.0.1:1/x", "f"},
        {"--bogus", "http://127.0.0.1:1/x", "f"},
        {"--proxy", "nohost", "http://127.0.0.1:1/x", "f"},
        {"--proxy", "127.0.0.1:0", "http://127.0.0.1:1/x", "f"},
        {"--timeout", "-1", "http://127.0.0.1:1/x", "f"},
        {"--timeout", "99999999999", "http://127.0.0.1:1/x", "f"},
        {"--max-size", "many", "http://127.0.0.1:1/x", "f"},
        {"--checksum", "md5=d41d8cd98f00b204e9800998ecf8427e", "http://127.0.0.1:1/x", "f"},
        {"--checksum", "sha-256=abc", "http://127.0.0.1:1/x", "f"},
        {"--signing-key", "RWnotakey", "http://127.0.0.1:1/x", "f"},
        {"--signing-key", "@/nonexistent/key.pub", "http://127.0.0.1:1/x", "f"},
        // Standard output gets the body as it comes: nothing there could be checked first.
        {"--checksum", "sha-256=" + std::string(64, '0'), "http://127.0.0.1:1/x", "-"},
        {"--timeout"},
    };
    for (const auto& args : cases) {
        std::string shown;
        for (const auto& a : args) {
            shown += a + " ";
        }
        SCOPED_TRACE(shown);
        auto run = Run(args);
        EXPECT_TRUE(run.Exit.Exited);
        EXPECT_EQ(run.Exit.Code, 64);
        EXPECT_NE(run.Err.find("usage: corvina-fetch"), std::string::npos);
    }
}

TEST_F(FetchProcessTest, FailuresExit1WithTheTextOnStandardError) {
    {
        SCOPED_TRACE("server answers 404");
        TMirrorProcess mirror(CORVINA_MIRROR, {"--package", "1M", "--status", "404"});
        auto run = Run({mirror.Url(), FTarget.string()});
        EXPECT_EQ(run.Exit.Code, 1);
        EXPECT_EQ(run.Err.rfind(PackageInfoFailedPrefix, 0), 0u) << run.Err;
        // The failure is reported twice: as a "fail" line on standard output for a program that
        // reads it, and as plain text on standard error.
        EXPECT_NE(run.Out.find("\nfail " + std::string(PackageInfoFailedPrefix)), std::string::npos)
            << run.Out;
        // An end line closes the output after a failure too; with nothing received and no size
        // known it reads 0/0.
        EXPECT_TRUE(run.Out.ends_with("\nend 0/0\n")) << run.Out;
    }
    {
        SCOPED_TRACE("size limit");
        TMirrorProcess mirror(CORVINA_MIRROR, {"--package", "1M", "--path", MirrorPackagePath});
        // One byte below the package size, 1048575 against 1048576, so an off-by-one in the
        // comparison would let the file through.
        auto run = Run({"--max-size", std::to_string(KMiB - 1), mirror.Url(), FTarget.string()});
        EXPECT_EQ(run.Exit.Code, 1);
        // The client's text, then the tool's own line with the limit and the option to raise it.
        EXPECT_EQ(run.Err, SizeLimit + std::string("\ncorvina-fetch: the file is larger than the "
                                                   "limit of 1048575 bytes; a larger --max-size "
                                                   "lets it through\n"));
    }
    {
        SCOPED_TRACE("target folder is a file");
        TMirrorProcess mirror(CORVINA_MIRROR, {"--package", "1M", "--path", MirrorPackagePath});
        // A regular file stands where the target's folder would have to be. The temporary stream
        // is closed at the end of the statement, so the byte is on disk before the fetcher starts.
        std::ofstream(FDir / "plain").put('x');
        auto run = Run({mirror.Url(), (FDir / "plain" / "t.exe").string()});
        EXPECT_EQ(run.Exit.Code, 1);
        EXPECT_EQ(run.Err.rfind(CreateFileFailedPrefix, 0), 0u) << run.Err;
        // The file in the way must be left alone, not replaced by a folder.
        EXPECT_EQ(ReadFile(FDir / "plain"), "x");
    }
    {
        SCOPED_TRACE("old target cannot be deleted");
        // Slow enough that the folder can be created while data is still arriving.
        TMirrorProcess mirror(CORVINA_MIRROR,
                              {"--package", "1M", "--path", MirrorPackagePath, "--rate", "256K"});
        const fs::path target = FDir / "occupied";
        // A folder named FILE is refused at the start; one that appears meanwhile is only
        // found when the data is complete.
        auto child = Start({mirror.Url(), target.string()});
        ASSERT_TRUE(WaitForProgress(*child, 1));
        // The inner folder matters: an empty directory could be removed to make room, but one with
        // content cannot.
        fs::create_directories(target / "inside");
        auto exit = child->Wait(std::chrono::seconds(30));
        ASSERT_TRUE(exit);
        const std::string err = ReadFile(FDir / "err.txt");
        EXPECT_EQ(exit->Code, 1);
        EXPECT_EQ(err.rfind(DeleteFailedPrefix(target.string()), 0), 0u) << err;
        // The complete data waits in the temporary file.
        EXPECT_EQ(mirror::VerifyPackage(target.string() + ".tmp", KMiB), "");
        EXPECT_TRUE(fs::is_directory(target / "inside"));
    }
    {
        SCOPED_TRACE("proxy that is not there");
        TMirrorProcess mirror(CORVINA_MIRROR, {"--package", "1M", "--path", MirrorPackagePath});
        // A port on which nothing listens. The mirror itself is reachable, so a fetcher that fell
        // back to a direct connection would succeed and be caught by the two checks below.
        auto run = Run({"--proxy", "127.0.0.1:" + std::to_string(testing::FreeLoopbackPort()),
                        mirror.Url(), FTarget.string()});
        EXPECT_EQ(run.Exit.Code, 1);
        EXPECT_FALSE(fs::exists(FTarget));
    }
}

TEST_F(FetchProcessTest, StopSignalsExit2AndKeepTheFilesForTheNextRun) {
    for (int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(strsignal(signal));
        fs::remove_all(FTarget.parent_path());
        fs::remove(FLog);
        // The rate leaves several seconds between the first data and the end, so the signal
        // arrives in the middle of the download.
        TMirrorProcess mirror(CORVINA_MIRROR, {"--package", "16M", "--path", MirrorPackagePath,
                                               "--rate", "4M", "--log", FLog.string()});
        auto child = Start({mirror.Url(), FTarget.string()});
        ASSERT_TRUE(WaitForProgress(*child, 1));
        child->Signal(signal);
        auto exit = child->Wait(std::chrono::seconds(10));
        ASSERT_TRUE(exit);
        EXPECT_TRUE(exit->Exited);
        EXPECT_EQ(exit->Code, 2) << ReadFile(FDir / "err.txt");
        // The position in the end line must equal the size of the temporary file: everything
        // counted as received has also been written before the process ends.
        EXPECT_TRUE(ReadFile(FDir / "out.txt")
                        .ends_with("\nend " + std::to_string(SizeOf(Tmp())) + "/16777216\n"));

        const std::uint64_t kept = SizeOf(Tmp());
        ASSERT_GT(kept, 0u);
        ASSERT_LT(kept, 16 * KMiB);
        // Checks just the first kept bytes, that is, that the leftover is a true beginning of the
        // package and can be continued.
        EXPECT_EQ(mirror::VerifyPackage(Tmp(), kept), "");
        EXPECT_NE(ReadFile(Sdc()).find("ContentLen=16777216"), std::string::npos);
        EXPECT_FALSE(fs::exists(FTarget));

        auto run = Run({mirror.Url(), FTarget.string()});
        EXPECT_EQ(run.Exit.Code, 0) << run.Err;
        EXPECT_EQ(mirror::VerifyPackage(FTarget, 16 * KMiB), "");
        auto ranges = GetRanges(FLog);
        ASSERT_EQ(ranges.size(), 2u);
        // The first GET had no Range; the second must begin at the byte after the last one kept.
        // With 5000000 bytes kept, numbered from 0, that is "bytes=5000000-".
        EXPECT_EQ(ranges[1], "bytes=" + std::to_string(kept) + "-");
    }
}

TEST_F(FetchProcessTest, KilledAtRandomMomentsResumesWhereTheFlushedDataEnds) {
    std::random_device device;
    const unsigned seed = device();
    // The delays differ from run to run; with the seed in the failure message the same delays can
    // be drawn again.
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> delayMs(0, 400);

    const std::uint64_t size = 40 * KMiB;
    TMirrorProcess mirror(CORVINA_MIRROR, {"--package", "40M", "--path", MirrorPackagePath,
                                           "--rate", "8M", "--log", FLog.string()});
    // Holds the Range expected of each GET, in order. The first is empty, and each round adds what
    // the run after it must ask for, so three rounds and the final run give four entries.
    std::vector<std::string> expectedRanges{""};
    std::uint64_t kept = 0;
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        auto child = Start({mirror.Url(), FTarget.string()});
        // Waits for a position beyond the point this round resumed from. A lower bound would be
        // met by the first report of a resumed run, before any new data had arrived.
        ASSERT_TRUE(WaitForProgress(*child, kept + 1));
        // Spreads the kills over different moments, between writes, flushes and updates of the
        // side file.
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs(random)));
        child->Signal(SIGKILL);
        auto exit = child->Wait(std::chrono::seconds(10));
        ASSERT_TRUE(exit);
        // Makes sure that the kill ended the process; a fetcher that had already finished would
        // make the round worthless.
        ASSERT_EQ(exit->Signal, SIGKILL);

        // Whatever was written is the package's beginning; the next run continues where the
        // side file says the data was flushed, never past what is there.
        const std::uint64_t written = SizeOf(Tmp());
        ASSERT_GT(written, 0u);
        ASSERT_LT(written, size);
        EXPECT_EQ(mirror::VerifyPackage(Tmp(), written), "");
        const std::string record = ReadFile(Sdc());
        const auto at = record.find("Ranges=0-");
        // The end of a range is inclusive, hence the 1: "Ranges=0-8388607" means 8388608 bytes,
        // and the next run starts at 8388608. The 9 is the length of "Ranges=0-". With no such
        // entry nothing is known to be flushed, and the next run must start from zero without a
        // Range.
        kept = at == std::string::npos ? 0 : std::stoull(record.substr(at + 9)) + 1;
        // The side file may lag behind the data but must not run ahead of it, or a resumed file
        // would have a gap.
        ASSERT_LE(kept, written);
        expectedRanges.push_back(kept == 0 ? "" : "bytes=" + std::to_string(kept) + "-");
    }
    auto run = Run({mirror.Url(), FTarget.string()});
    EXPECT_EQ(run.Exit.Code, 0) << run.Err;
    EXPECT_EQ(mirror::VerifyPackage(FTarget, size), "");
    EXPECT_EQ(GetRanges(FLog), expectedRanges);
    EXPECT_FALSE(fs::exists(Tmp()));
    EXPECT_FALSE(fs::exists(Sdc()));
}

TEST_F(FetchProcessTest, DroppedConnectionFailsThenResumes) {
    // The mirror cuts the connection after 1 MiB, but only once, so the second run is served to
    // the end.
    TMirrorProcess mirror(CORVINA_MIRROR,
                          {"--package", "3M", "--path", MirrorPackagePath, "--drop-after", "1M",
                           "--drop-count", "1", "--log", FLog.string()});
    auto first = Run({mirror.Url(), FTarget.string()});
    EXPECT_EQ(first.Exit.Code, 1);
    EXPECT_EQ(first.Err.rfind(NetworkReadFailedPrefix, 0), 0u) << first.Err;
    // All that arrived before the cut is kept, to the byte, which is what lets the second run ask
    // for 1048576 onwards.
    EXPECT_EQ(SizeOf(Tmp()), KMiB);

    auto second = Run({mirror.Url(), FTarget.string()});
    EXPECT_EQ(second.Exit.Code, 0) << second.Err;
    EXPECT_EQ(mirror::VerifyPackage(FTarget, 3 * KMiB), "");
    EXPECT_EQ(GetRanges(FLog), (std::vector<std::string>{"", "bytes=1048576-"}));
}

TEST_F(FetchProcessTest, StalledServerFailsAfterTheTimeout) {
    // The server keeps the connection open but falls silent after 200000 bytes, so only the
    // fetcher's own timeout can end the run.
    TMirrorProcess mirror(CORVINA_MIRROR, {"--package", "3M", "--path", MirrorPackagePath,
                                           "--stall-after", "200000"});
    auto start = std::chrono::steady_clock::now();
    auto run = Run({"--timeout", "1000", mirror.Url(), FTarget.string()});
    // A functional bound, not a speed goal: an idle second must not take many seconds to notice.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_EQ(run.Exit.Code, 1);
    EXPECT_EQ(run.Err.rfind(NetworkReadFailedPrefix, 0), 0u) << run.Err;
    // The bytes received before the silence are kept, so a timeout loses no more than a dropped
    // connection does.
    EXPECT_EQ(SizeOf(Tmp()), 200000u);
}

TEST_F(FetchProcessTest, FailedWriteReportsAndKeepsTheDataWritten) {
    TMirrorProcess mirror(CORVINA_MIRROR, {"--package", "4M", "--path", MirrorPackagePath});
    TSpawnOptions limited;
    // 1053576 bytes: a little past a whole MiB, so that the limit is hit after real data was
    // stored and not on a round block boundary.
    const std::uint64_t limit = KMiB + 5000;
    limited.FileSizeLimit = limit;
    auto run = Run({mirror.Url(), FTarget.string()}, limited);
    EXPECT_EQ(run.Exit.Code, 1);
    EXPECT_EQ(run.Err.rfind(WriteFileFailedPrefix, 0), 0u) << run.Err;
    // The prefix alone would say only that writing failed; the text must go on with the system's
    // reason.
    EXPECT_GT(run.Err.size(), std::string(WriteFileFailedPrefix).size() + 1) << "no system text";

    const std::uint64_t kept = SizeOf(Tmp());
    // How much of the last block gets in depends on how the writes are cut, so the size is bounded
    // and not fixed. Whatever was kept must be a correct beginning of the package.
    EXPECT_GE(kept, KMiB);
    EXPECT_LE(kept, limit);
    EXPECT_EQ(mirror::VerifyPackage(Tmp(), kept), "");
    EXPECT_TRUE(fs::exists(Sdc()));
    EXPECT_FALSE(fs::exists(FTarget));
}

TEST_F(FetchProcessTest, ResumesBeyond4GiBFromASparseTemporaryFile) {
    struct TCase {
        std::uint64_t Size;
        std::uint64_t Kept;
    };
    // The suffix makes this a 64-bit shift; with a plain int it would overflow.
    const std::uint64_t fourGiB = 4ull << 30;
    // Both resume positions lie above 4294967296, so one cut to 32 bits would give a wrong Range.
    // The first case has 1 MiB left to fetch and the second 3 MiB, which keeps a test of huge
    // files short.
    for (const TCase& c :
         {TCase{5ull << 30, (5ull << 30) - KMiB}, TCase{fourGiB + 8 * KMiB, fourGiB + 5 * KMiB}}) {
        SCOPED_TRACE("package " + std::to_string(c.Size) + ", kept " + std::to_string(c.Kept));
        fs::remove_all(FTarget.parent_path());
        fs::remove(FLog);
        TMirrorProcess mirror(CORVINA_MIRROR, {"--package", std::to_string(c.Size), "--path",
                                               MirrorPackagePath, "--log", FLog.string()});
        fs::create_directories(FTarget.parent_path());
        // Mostly a hole: only the size matters to the resume decision.
        { std::ofstream(Tmp()).flush(); }
        // Extending the empty file makes a hole that takes up almost no disk space; resize_file
        // needs the file to exist, so it is created first.
        fs::resize_file(Tmp(), c.Kept);
        // The side file as the client writes it.
        ASSERT_TRUE(
            platform::WriteProfileString(Sdc(), "server", "ContentLen", std::to_string(c.Size)));
        ASSERT_TRUE(platform::WriteProfileString(Sdc(), "server", "LastModified", KPackageTime));

        // The limit equals the package size, so this also checks that a file exactly at the limit
        // is allowed.
        auto run = Run({"--max-size", std::to_string(c.Size), mirror.Url(), FTarget.string()});
        EXPECT_EQ(run.Exit.Code, 0) << run.Err;
        EXPECT_EQ(GetRanges(FLog),
                  std::vector<std::string>{"bytes=" + std::to_string(c.Kept) + "-"});
        // Verification starts at the resume position, as the hole before it reads as zeros and not
        // as package data.
        EXPECT_EQ(mirror::VerifyPackage(FTarget, c.Size, c.Kept), "");
        // Progress must start at the kept size and not at 0, in figures that need more than 32
        // bits.
        EXPECT_NE(run.Out.find("\nprogress " + std::to_string(c.Kept) + "/" +
                               std::to_string(c.Size) + " "),
                  std::string::npos);
        EXPECT_TRUE(run.Out.ends_with("\nend " + std::to_string(c.Size) + "/" +
                                      std::to_string(c.Size) + "\n"));
    }
}

TEST_F(FetchProcessTest, NginxDownloadInterruptedAndResumedIsIdentical) {
    const std::uint64_t size = 24 * KMiB;
    TNginxServer nginx(CORVINA_NGINX_SERVE, 8 * KMiB);
    // The leading slash is cut off because appending an absolute path with "/" would replace the
    // document root instead of extending it.
    const fs::path served = nginx.DocRoot() / MirrorPackagePath.substr(1);
    fs::create_directories(served.parent_path());
    ASSERT_EQ(mirror::WritePackage(served, 0, size), "");

    auto child = Start({nginx.Url(MirrorPackagePath), FTarget.string()});
    ASSERT_TRUE(WaitForProgress(*child, 1));
    child->Signal(SIGINT);
    auto exit = child->Wait(std::chrono::seconds(10));
    ASSERT_TRUE(exit);
    EXPECT_EQ(exit->Code, 2);
    const std::uint64_t kept = SizeOf(Tmp());
    ASSERT_GT(kept, 0u);
    // If the download had already finished, there would be nothing left to resume and the test
    // would prove nothing.
    ASSERT_LT(kept, size);

    auto run = Run({nginx.Url(MirrorPackagePath), FTarget.string()});
    EXPECT_EQ(run.Exit.Code, 0) << run.Err;
    EXPECT_EQ(mirror::VerifyPackage(FTarget, size), "");
    // nginx writes its log line once the response is done; the fetcher has ended by now.
    EXPECT_NE(
        ReadFile(nginx.AccessLog())
            .find("Range:bytes=" + std::to_string(kept) + "- 206 " + std::to_string(size - kept)),
        std::string::npos)
        << ReadFile(nginx.AccessLog());
}

TEST_F(FetchProcessTest, TwoNginxMirrorsEachServePartsOfOneFile) {
    const std::uint64_t size = 16 * KMiB;
    TNginxServer first(CORVINA_NGINX_SERVE, 2 * KMiB);
    TNginxServer second(CORVINA_NGINX_SERVE, 2 * KMiB);
    const fs::path served = first.DocRoot() / MirrorPackagePath.substr(1);
    const fs::path copy = second.DocRoot() / MirrorPackagePath.substr(1);
    fs::create_directories(served.parent_path());
    fs::create_directories(copy.parent_path());
    ASSERT_EQ(mirror::WritePackage(served, 0, size), "");
    fs::create_hard_link(served, copy); // the same bytes and the same Last-Modified

    // No switch is needed for this: two sources are enough to have the file split between them.
    auto run = Run({first.Url(MirrorPackagePath), second.Url(MirrorPackagePath), FTarget.string()});
    EXPECT_EQ(run.Exit.Code, 0) << run.Err;
    EXPECT_EQ(mirror::VerifyPackage(FTarget, size), "");
    EXPECT_FALSE(fs::exists(Tmp()));
    EXPECT_FALSE(fs::exists(Sdc()));
    EXPECT_TRUE(run.Out.ends_with("\nend 16777216/16777216\n")) << run.Out;
    // Each mirror served parts of it; together at least the whole file (seams overlap).
    std::uint64_t total = 0;
    for (const TNginxServer* server : {&first, &second}) {
        const auto parts = PartSizes(server->AccessLog());
        // An empty list means this mirror served no range at all, so the other one did all the
        // work.
        EXPECT_FALSE(parts.empty()) << ReadFile(server->AccessLog());
        for (std::uint64_t part : parts) {
            total += part;
        }
    }
    EXPECT_GE(total, size);
}

// Lines as users meet them, over real nginx mirrors: a first line whose host never answers, a
// mirror that allows two connections per client (503 and Retry-After to more), a slow line
// beside a fast one. Each time the file comes; the dead line holds nothing up, the limited
// mirror is not asked again and again, the slow line does little of the work.
TEST_F(FetchProcessTest, DeadLimitedSlowAndTricklingLinesStillGiveTheFile) {
    const std::uint64_t size = 16 * KMiB;
    const fs::path package = FDir / "package.bin";
    ASSERT_EQ(mirror::WritePackage(package, 0, size), "");
    std::vector<std::unique_ptr<TNginxServer>> servers;
    const auto serve = [&](std::uint64_t rate, int perClient) -> TNginxServer& {
        servers.push_back(std::make_unique<TNginxServer>(CORVINA_NGINX_SERVE, rate, perClient));
        const fs::path served = servers.back()->DocRoot() / MirrorPackagePath.substr(1);
        fs::create_directories(served.parent_path());
        fs::create_hard_link(package, served); // the same bytes and the same Last-Modified
        return *servers.back();
    };
    const auto fetch = [&](const std::vector<std::string>& urls) {
        fs::remove(FTarget);
        std::vector<std::string> args = {"--connections", "8", "--timeout", "40000"};
        args.insert(args.end(), urls.begin(), urls.end());
        args.push_back(FTarget.string());
        const auto began = std::chrono::steady_clock::now();
        auto run = Run(args);
        EXPECT_EQ(run.Exit.Code, 0) << run.Err;
        EXPECT_EQ(mirror::VerifyPackage(FTarget, size), "");
        return std::chrono::steady_clock::now() - began;
    };
    const auto served = [](const TNginxServer& server) {
        const auto parts = PartSizes(server.AccessLog());
        return std::accumulate(parts.begin(), parts.end(), std::uint64_t{0});
    };
    {
        SCOPED_TRACE("a dead first line");
        TBlackHole dead;
        TNginxServer& good = serve(4 * KMiB, 0);
        EXPECT_LT(fetch({dead.Url(MirrorPackagePath), good.Url(MirrorPackagePath)}),
                  std::chrono::seconds(20))
            << "it waited for the dead line's timeout";
    }
    {
        SCOPED_TRACE("a mirror that allows two connections");
        // Slow enough that its parts outlast what the socket buffers take at once.
        TNginxServer& limited = serve(KMiB / 2, 2);
        TNginxServer& other = serve(KMiB / 2, 0);
        fetch({limited.Url(MirrorPackagePath), other.Url(MirrorPackagePath)});
        const std::string log = ReadFile(limited.AccessLog());
        std::size_t refused = 0;
        for (std::size_t at = log.find(" 503 "); at != std::string::npos;
             at = log.find(" 503 ", at + 1)) {
            ++refused;
        }
        EXPECT_GE(refused, 1U) << log;
        EXPECT_LE(refused, 6U) << log;
        EXPECT_GT(served(limited), 0U) << "it still served";
    }
    {
        SCOPED_TRACE("a slow line beside a fast one");
        TNginxServer& slow = serve(KMiB / 4, 0);
        TNginxServer& fast = serve(0, 0);
        fetch({slow.Url(MirrorPackagePath), fast.Url(MirrorPackagePath)});
        EXPECT_LT(served(slow), size / 4);
    }
    {
        SCOPED_TRACE("a trickling first line beside a fast one");
        // At 2 KiB/s, each of its connections would need half a minute for 64 KiB: the fast line
        // races them for their last bytes.
        TNginxServer& trickle = serve(std::uint64_t{2} * 1024, 0);
        TNginxServer& fast = serve(0, 0);
        fetch({trickle.Url(MirrorPackagePath), fast.Url(MirrorPackagePath)});
        EXPECT_LT(served(trickle), std::uint64_t{64} * 1024);
    }
}

TEST_F(FetchProcessTest, SourcesThatFailLeaveTheFileToTheOthers) {
    TMirrorProcess good(CORVINA_MIRROR,
                        {"--package", "4M", "--path", MirrorPackagePath, "--log", FLog.string()});
    TMirrorProcess missing(CORVINA_MIRROR, {"--package", "4M", "--status", "404"});
    TMirrorProcess other(CORVINA_MIRROR, {"--package", "5M", "--path", MirrorPackagePath});
    // Nothing listens on this port, so a connection to it is refused at once instead of timing
    // out.
    const std::string closed = LoopbackUrl(FreeLoopbackPort(), "/p.bin");
    struct TCase {
        std::string Name;
        std::vector<std::string> Urls;
        int Exit;
        std::vector<std::string> Err; // parts of standard error
    };
    // In the first four cases one good source is enough for exit 0, wherever the bad one stands.
    // In the last, the error text must name each source in brackets with its own reason, so the
    // user can see which one failed and why.
    const std::vector<TCase> cases = {
        {"first refuses connections", {closed, good.Url()}, 0, {}},
        {"first answers 404", {missing.Url(), good.Url()}, 0, {}},
        {"first is no URL", {"nonsense", good.Url()}, 0, {}},
        {"second serves another file", {good.Url(), other.Url()}, 0, {}},
        {"none serves",
         {closed, missing.Url(), "nonsense"},
         1,
         {"[" + closed + "]", "[" + missing.Url() + "]", "[404]",
          "[nonsense]" + std::string(UrlParseFailed)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        fs::remove_all(FTarget.parent_path());
        // The good mirror and its log live through all cases, so its share is measured by growth:
        // the count before the run against the count after.
        const std::size_t served = GetRanges(FLog).size();
        std::vector<std::string> args = c.Urls;
        args.push_back(FTarget.string());
        auto run = Run(args);
        EXPECT_EQ(run.Exit.Code, c.Exit) << run.Err;
        for (const auto& part : c.Err) {
            EXPECT_NE(run.Err.find(part), std::string::npos) << part << " not in " << run.Err;
        }
        if (c.Exit == 0) {
            // A source that failed is not reported as an error when the others delivered the file.
            EXPECT_EQ(run.Err, "");
            // Checked as the 4 MiB package; the other mirror offers 5 MiB, so taking its size or
            // parts of its data would fail here.
            EXPECT_EQ(mirror::VerifyPackage(FTarget, 4 * KMiB), "");
            EXPECT_GT(GetRanges(FLog).size(), served);
        } else {
            EXPECT_FALSE(fs::exists(FTarget));
        }
    }
}

// With one URL --connections asks for that many connections to it at once: the first round of
// requests is that many ranges, each slowed down so that none ends before the others start.
TEST_F(FetchProcessTest, ConnectionsOptionOpensThatManyToOneUrl) {
    TMirrorProcess mirror(CORVINA_MIRROR, {"--package", "8M", "--path", MirrorPackagePath, "--rate",
                                           "1M", "--log", FLog.string()});
    auto run = Run({"--connections", "8", mirror.Url(), FTarget.string()});
    EXPECT_EQ(run.Exit.Code, 0) << run.Err;
    EXPECT_EQ(mirror::VerifyPackage(FTarget, 8 * KMiB), "");
    auto ranges = GetRanges(FLog);
    // Must be an ASSERT: begin() + 8 below is undefined for a shorter list. More than 8 is fine,
    // since further ranges may follow the first round.
    ASSERT_GE(ranges.size(), 8u);
    std::set<std::string> first(ranges.begin(), ranges.begin() + 8);
    // Eight different values mean eight separate parts; a range asked for twice would make the set
    // smaller.
    EXPECT_EQ(first.size(), 8u);
    EXPECT_EQ(first.count(""), 0u) << "each a range";
}

} // namespace

} // namespace corvina
