// corvina-fetch against a hostile raw-socket server: a stop signal ends it within a second in
// every phase (exit 2), two fetchers of one target do not mix, and a lying GET cannot pass the
// size limit.

#include "public/face/FailureTexts.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Files.h"
#include "tests/support/RawHttpServer.h"
#include "tests/support/TempDir.h"

#include <csignal>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <thread>

namespace corvina {

using namespace testing;
namespace fs = std::filesystem;

namespace {

// Each test runs the fetcher as a child process against an in-process server whose callback plays
// the misbehaving peer, then judges the run by exit code, captured standard error and the files
// left behind. Body and Head supply the bytes and headers those callbacks send, and the fixture's
// Start launches the child with its output redirected into the test's own folder. The callbacks
// hold the body by reference, so it is declared before the servers and outlives them.
std::string Body(std::size_t size) {
    std::string data(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        // The value depends on the position, so lost or misplaced bytes show up in a comparison:
        // index 1 gives 7919 >> 3 = 989, which is 221 as a byte. The pattern repeats after 2048
        // bytes.
        data[i] = static_cast<char>((i * 7919) >> 3);
    }
    return data;
}

std::string Head(std::size_t length) {
    return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(length) +
           "\r\nLast-Modified: Wed, 21 Oct 2015 07:28:00 GMT\r\n\r\n";
}

class FetchStopTest : public ::testing::Test {
protected:
    // The tag keeps the output files of children that run at the same time apart: "2" gives
    // out2.txt and err2.txt, and no tag gives err.txt.
    std::unique_ptr<TChildProcess> Start(const std::vector<std::string>& args,
                                         const std::string& tag = "") {
        std::vector<std::string> argv{CORVINA_FETCH};
        argv.insert(argv.end(), args.begin(), args.end());
        TSpawnOptions o;
        o.StdoutFile = Dir / ("out" + tag + ".txt");
        o.StderrFile = Dir / ("err" + tag + ".txt");
        return std::make_unique<TChildProcess>(argv, o);
    }
    TTempDir Dir;
    // Initialised from Dir, so it must stay declared after it.
    fs::path Target = Dir / "dl" / "T.exe";
};

TEST_F(FetchStopTest, StopSignalIsHonouredWithinASecondInEveryPhase) {
    const std::string body = Body(400000);
    TRawHttpServer silent(
        [](TRawHttpServer::TConnection& c, const TRawHttpServer::TRequest&) { c.Sleep(30000); });
    TRawHttpServer slow([&](TRawHttpServer::TConnection& c, const TRawHttpServer::TRequest& r) {
        c.Send(Head(body.size()));
        if (r.Method == "GET") {
            // At this pace the 400000 bytes take about 100 seconds, so the signal arrives in the
            // middle of the transfer.
            c.Trickle(body, 400, 100); // 4 KB/s
        }
    });
    TRawHttpServer stalled([&](TRawHttpServer::TConnection& c, const TRawHttpServer::TRequest& r) {
        c.Send(Head(body.size()));
        if (r.Method == "GET") {
            c.Send(body.substr(0, 1000));
            c.Sleep(30000);
        }
    });
    struct TCase {
        const char* Name;
        std::string Url;
        int Signal;
    };
    const std::vector<TCase> cases = {
        {"SIGINT while the HEAD waits for its answer", silent.Url(), SIGINT},
        {"SIGTERM while the HEAD waits for its answer", silent.Url(), SIGTERM},
        {"SIGINT at 4 KB/s", slow.Url(), SIGINT},
        {"SIGTERM at 4 KB/s", slow.Url(), SIGTERM},
        {"SIGTERM during a stall", stalled.Url(), SIGTERM},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Clears what the previous case left, so that each child starts its download from nothing.
        fs::remove_all(Target.parent_path());
        auto child = Start({c.Url, Target.string()});
        // Gives the child time to reach the phase named by the case; the check after it makes sure
        // that it has not ended before the signal is sent.
        std::this_thread::sleep_for(std::chrono::milliseconds(1200));
        ASSERT_TRUE(child->Running());
        child->Signal(c.Signal);
        const auto signalled = std::chrono::steady_clock::now();
        auto exit = child->Wait(std::chrono::seconds(10));
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - signalled).count();
        ASSERT_TRUE(exit);
        // The default action of either signal would kill the process without an exit code, so a
        // normal exit with 2 shows that the program ended itself.
        EXPECT_TRUE(exit->Exited);
        EXPECT_EQ(exit->Code, 2) << ReadFile(Dir / "err.txt");
        EXPECT_LT(seconds, 3.0); // within one second; generous for a loaded machine
        EXPECT_EQ(ReadFile(Dir / "err.txt"), "");
    }
}

TEST_F(FetchStopTest, SecondFetcherOfTheSameTargetFailsAtOnce) {
    const std::string body = Body(400000);
    TRawHttpServer slow([&](TRawHttpServer::TConnection& c, const TRawHttpServer::TRequest& r) {
        c.Send(Head(body.size()));
        if (r.Method == "GET") {
            // Ten portions of 40000 bytes last about a second, so the first fetcher is still busy
            // when the second starts after 500 ms.
            c.Trickle(body, 40000, 100);
        }
    });
    auto first = Start({slow.Url(), Target.string()}, "1");
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    auto second = Start({slow.Url(), Target.string()}, "2");
    auto secondExit = second->Wait(std::chrono::seconds(5));
    ASSERT_TRUE(secondExit);
    EXPECT_EQ(secondExit->Code, 1);
    EXPECT_NE(ReadFile(Dir / "err2.txt").find(FileInUseText(Target.string())), std::string::npos)
        << ReadFile(Dir / "err2.txt");
    auto firstExit = first->Wait(std::chrono::seconds(30));
    ASSERT_TRUE(firstExit);
    EXPECT_EQ(firstExit->Code, 0) << ReadFile(Dir / "err1.txt");
    std::ifstream in(Target, std::ios::binary);
    const std::string got((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Compared inside EXPECT_TRUE so that a mismatch does not print 400000 bytes. Equality also
    // shows that the second fetcher left the first one's download alone.
    EXPECT_TRUE(got == body);
}

TEST_F(FetchStopTest, LyingGetCannotPassTheSizeLimit) {
    const std::string body = Body(3000000);
    TRawHttpServer liar([&](TRawHttpServer::TConnection& c, const TRawHttpServer::TRequest& r) {
        if (r.Method == "HEAD") {
            c.Send(Head(500));
            return;
        }
        // Without a Content-Length the body ends only when the connection closes. The 500 bytes
        // promised by HEAD pass the limit of 1000, so the excess can be noticed only while the
        // data arrives.
        c.Send("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n");
        c.Send(body);
    });
    auto child = Start({"--max-size", "1000", liar.Url(), Target.string()});
    auto exit = child->Wait(std::chrono::seconds(20));
    ASSERT_TRUE(exit);
    EXPECT_EQ(exit->Code, 1);
    EXPECT_EQ(ReadFile(Dir / "err.txt"),
              SizeLimit + std::string("\ncorvina-fetch: the file is larger than the limit of "
                                      "1000 bytes; a larger --max-size lets it through\n"));
    EXPECT_FALSE(fs::exists(Target));
    std::error_code ec;
    // On an error file_size returns the largest value of its type, so this also fails when the
    // .tmp file is absent.
    EXPECT_LE(fs::file_size(Target.string() + ".tmp", ec), 1000u);
}

} // namespace

} // namespace corvina
