// Crash consistency of an update: corvina-fetch is killed (SIGKILL, injected by strace) at each
// file-system call that touches the download's folder, in turn; a rerun must then give the new
// version of the server's file byte for byte, never old bytes joined to new ones.

#include "tests/support/ChildProcess.h"
#include "tests/support/Files.h"
#include "tests/support/RawHttpServer.h"
#include "tests/support/TempDir.h"

#include <atomic>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <regex>
#include <sstream>
#include <sys/stat.h>

namespace corvina {

using namespace testing;
namespace fs = std::filesystem;

namespace {

// Time1 is the same instant as the LastModified text in partialRecord and the 1445412480 seconds
// set on the complete old file. Change one of the three and the leftovers no longer look like
// version 1. Time2 is exactly a day later.
const char* const Time1 = "Wed, 21 Oct 2015 07:28:00 GMT";
const char* const Time2 = "Thu, 22 Oct 2015 07:28:00 GMT";
// One list serves the trace and, through the names found in it, the kills, so a call that is left
// out here is never a kill point.
const char* const Syscalls =
    "openat,unlink,unlinkat,rename,renameat,renameat2,write,fsync,fdatasync,ftruncate,utimensat,"
    "flock,mkdir";

// Gives the first path that may be executed, or an empty string, on which the test skips itself.
std::string Strace() {
    for (const char* p : {"/usr/bin/strace", "/bin/strace"}) {
        if (::access(p, X_OK) == 0) {
            return p;
        }
    }
    return "";
}

// Serves a range only if If-Range is absent or equals the current date; otherwise the whole body
// goes out with 200. A request for "bytes=60000-" of the 150000-byte version gives 206, "bytes
// 60000-149999/150000" and a Content-Length of 90000. A client that sent no If-Range after a
// change would get new bytes to append to old ones, which is the mixture the test looks for.
void Answer(TRawHttpServer::TConnection& c, const TRawHttpServer::TRequest& r,
            const std::string& body, const char* time) {
    std::int64_t start = 0;
    const std::string range = r.Header("range");
    const std::string ifRange = r.Header("if-range");
    if (range.rfind("bytes=", 0) == 0 && (ifRange.empty() || ifRange == time)) {
        // stoll stops at the dash, so "60000-" gives 60000; an end position in the range would be
        // ignored.
        start = std::stoll(range.substr(6));
    }
    std::string head = start > 0 ? "HTTP/1.1 206 Partial Content\r\n" : "HTTP/1.1 200 OK\r\n";
    if (start > 0) {
        head += "Content-Range: bytes " + std::to_string(start) + "-" +
                std::to_string(body.size() - 1) + "/" + std::to_string(body.size()) + "\r\n";
    }
    head += "Content-Length: " + std::to_string(body.size() - static_cast<std::size_t>(start)) +
            "\r\nLast-Modified: " + std::string(time) + "\r\n\r\n";
    c.Send(head);
    // A HEAD gets the same headers, Content-Length included, but no body.
    if (r.Method != "HEAD") {
        c.Send(body.substr(static_cast<std::size_t>(start)));
    }
}

struct TScenario {
    std::string Name;
    // Sets up the folder as an earlier run left it.
    std::function<void(const fs::path& target)> Setup;
    // The HEAD of the killed run still sees the old version; its GET gets the new one.
    bool ChangeBetweenHeadAndGet = false;
};

class FetchCrashTest : public ::testing::Test {
protected:
    std::string Tmp() const { return Target.string() + ".tmp"; }
    std::string Sdc() const { return Target.string() + ".sdc"; }

    // The invocation numbers, per system call, of the calls that touch the download's folder.
    std::map<std::string, std::vector<int>> Points(const std::string& url) {
        const fs::path log = Dir / "trace.txt";
        TSpawnOptions o;
        o.StdoutFile = Dir / "out.txt";
        o.StderrFile = Dir / "err.txt";
        o.Environment = {"ASAN_OPTIONS=detect_leaks=0"}; // LeakSanitizer cannot run under ptrace
        // -f follows threads and child processes too. -y prints the path behind each descriptor,
        // without which a write or fsync line would show a bare number and could not be matched to
        // the folder.
        TChildProcess child({Strace(), "-f", "-y", "-qq", "-e", std::string("trace=") + Syscalls,
                             "-o", log.string(), CORVINA_FETCH, url, Target.string()},
                            o);
        auto exit = child.Wait(std::chrono::seconds(60));
        EXPECT_TRUE(exit && exit->Exited && exit->Code == 0) << ReadFile(Dir / "err.txt");
        // Counts each call of a name, also those outside the folder, because the injection picks a
        // call by its number and knows no paths. If the sixth openat is the first to name the
        // folder, points["openat"] starts with 6, not 1.
        std::map<std::string, int> counts;
        std::map<std::string, std::vector<int>> points;
        std::istringstream lines(ReadFile(log));
        // The process number in front is optional. The second half of an interrupted call, "<...
        // write resumed>", does not match, so such a call is counted once.
        const std::regex call(R"(^(\d+\s+)?([a-z0-9_]+)\()");
        const std::string folder = Target.parent_path().string();
        for (std::string line; std::getline(lines, line);) {
            std::smatch m;
            if (!std::regex_search(line, m, call)) {
                continue;
            }
            const std::string name = m[2];
            const int n = ++counts[name];
            if (line.find(folder) != std::string::npos) {
                points[name].push_back(n);
            }
        }
        return points;
    }

    // Must stay above Target, whose initialiser uses it. The trace and output files lie directly
    // in Dir, outside "dl", so they neither match the folder in Points nor vanish when reset
    // removes it.
    TTempDir Dir;
    fs::path Target = Dir / "dl" / "T.exe";
};

// For each scenario one undisturbed run under strace lists the kill points; then each point gets a
// fresh folder, a killed run and a plain rerun on what the kill left behind.
TEST_F(FetchCrashTest, KilledAtEachFileSystemCallARerunGivesTheNewVersion) {
    if (Strace().empty()) {
        GTEST_SKIP() << "strace is not installed (tools/install-deps.sh installs it)";
    }
    const std::string v1 = testing::MakeContent(150000, 1);
    const std::string v2 = testing::MakeContent(200000, 2);
    // Both flags are set by the test body and read by the server's handler while a fetcher runs,
    // hence atomic.
    std::atomic<bool> changed{false};
    std::atomic<bool> changeOnGet{false};
    TRawHttpServer server([&](TRawHttpServer::TConnection& c, const TRawHttpServer::TRequest& r) {
        // The first GET switches the server for good: the HEAD before it saw version 1, while this
        // GET and all later requests get version 2.
        if (r.Method == "GET" && changeOnGet) {
            changed = true;
        }
        if (changed) {
            Answer(c, r, v2, Time2);
        } else {
            Answer(c, r, v1, Time1);
        }
    });
    const std::string partialRecord =
        "[server]\nContentLen=150000\nLastModified=2015-10-21 07:28:00\n";
    const std::vector<TScenario> scenarios = {
        {"an earlier run left part of the old version",
         [&](const fs::path&) {
             testing::WriteFile(Tmp(), v1.substr(0, 60000));
             testing::WriteFile(Sdc(), partialRecord);
         }},
        {"the file changes between the probe and the range request",
         [&](const fs::path&) {
             testing::WriteFile(Tmp(), v1.substr(0, 60000));
             testing::WriteFile(Sdc(), partialRecord);
         },
         true},
        {"the old version is complete",
         [&](const fs::path& t) {
             testing::WriteFile(t.string(), v1);
             // Gives the old file the server's date for version 1, as a finished download would
             // have; UTIME_OMIT leaves the access time alone.
             struct timespec times[2] = {{0, UTIME_OMIT}, {1445412480, 0}};
             ::utimensat(AT_FDCWD, t.c_str(), times, 0);
         }},
    };
    for (const TScenario& s : scenarios) {
        SCOPED_TRACE(s.Name);
        // Needed before each run, since the run before leaves either the new file or the remains
        // of a kill. It also sets the server back: version 2 from the start, or version 1 until
        // the first GET.
        auto reset = [&] {
            fs::remove_all(Target.parent_path());
            fs::create_directories(Target.parent_path());
            s.Setup(Target);
            changed = !s.ChangeBetweenHeadAndGet;
            changeOnGet = s.ChangeBetweenHeadAndGet;
        };
        reset();
        const auto points = Points(server.Url());
        // The undisturbed update must work before kills mean anything. Comparing inside
        // ASSERT_TRUE keeps 200000 bytes out of a failure message.
        ASSERT_TRUE(testing::ReadFile(Target.string()) == v2);
        int killed = 0;
        for (const auto& [name, numbers] : points) {
            for (int n : numbers) {
                SCOPED_TRACE(name + " #" + std::to_string(n));
                reset();
                TSpawnOptions o;
                o.StdoutFile = Dir / "out.txt";
                o.StderrFile = Dir / "err.txt";
                o.Environment = {"ASAN_OPTIONS=detect_leaks=0"};
                // For the name "write" and n = 3 the argument reads
                // "inject=write:signal=SIGKILL:when=3". The trace itself is not wanted here and
                // goes to /dev/null.
                TChildProcess child({Strace(), "-f", "-qq", "-o", "/dev/null", "-e",
                                     "inject=" + name + ":signal=SIGKILL:when=" + std::to_string(n),
                                     CORVINA_FETCH, server.Url(), Target.string()},
                                    o);
                auto exit = child.Wait(std::chrono::seconds(60));
                ASSERT_TRUE(exit);
                // strace ends by the same signal as the program it traced, so a kill shows as an
                // exit that is not normal. A run that never reached call n ends normally and is
                // not counted, but its rerun is still checked.
                killed += exit->Exited ? 0 : 1;
                // The rerun, after the server's file has changed for good.
                changed = true;
                changeOnGet = false;
                TChildProcess rerun({CORVINA_FETCH, server.Url(), Target.string()}, o);
                auto again = rerun.Wait(std::chrono::seconds(60));
                ASSERT_TRUE(again);
                EXPECT_EQ(again->Code, 0) << ReadFile(Dir / "err.txt");
                EXPECT_TRUE(testing::ReadFile(Target.string()) == v2);
                EXPECT_FALSE(fs::exists(Tmp()));
                EXPECT_FALSE(fs::exists(Sdc()));
            }
        }
        std::printf("%s: killed at %d file-system calls\n", s.Name.c_str(), killed);
        // With no kill points the loops above would pass without testing a thing; this lower bound
        // makes that a failure.
        EXPECT_GE(killed, 10) << "too few kill points: the trace did not see the update";
    }
}

} // namespace

} // namespace corvina
