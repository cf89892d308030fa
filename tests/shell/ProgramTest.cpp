// The real program as a process: arguments, the single-instance guard and the log folder.
#include "platform/SingleInstance.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Files.h"
#include "tests/support/TempDir.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <thread>

namespace corvina {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::TChildProcess;
using testing::TSpawnOptions;
using testing::TTempDir;

namespace {

// True while some process holds this user's single-instance name. Reads the kernel's socket
// table instead of probing, so that the check never takes the name itself.
bool InstanceNameHeld() {
    const std::string name = " @" + platform::TSingleInstance::UserName("Ravelin_KX");
    std::ifstream table("/proc/net/unix");
    std::string line;
    while (std::getline(table, line)) {
        if (line.ends_with(name)) {
            return true;
        }
    }
    return false;
}

bool WaitFor(bool wanted, std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (InstanceNameHeld() != wanted) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

// Each test runs its own copy of the program in a fresh folder, since the program writes beside
// itself.
class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        program = (dir / "corvina").string();
        fs::copy_file(CORVINA_BINARY, program);
        ASSERT_TRUE(WaitFor(false, 10s)) << "another copy of the program is running";
    }

    // Starts the program copy; `display` false: no display at all, else Qt draws off screen.
    std::unique_ptr<TChildProcess> Start(std::vector<std::string> args, bool display = true,
                                         const std::string& stderrName = {}) {
        TSpawnOptions options;
        options.Environment = {"DISPLAY", "WAYLAND_DISPLAY",
                               display ? "QT_QPA_PLATFORM=offscreen" : "QT_QPA_PLATFORM"};
        if (!stderrName.empty()) {
            options.StderrFile = dir / stderrName;
        }
        args.insert(args.begin(), program);
        return std::make_unique<TChildProcess>(args, options);
    }

    static int Status(TChildProcess& child, std::chrono::milliseconds timeout) {
        auto exit = child.Wait(timeout);
        return !exit ? -1 : exit->Exited ? exit->Code : 128 + exit->Signal;
    }

    TTempDir dir;
    std::string program;
};

} // namespace

TEST_F(ProgramTest, AnyFirstArgumentEndsAtOnceButTheLogFolderIsMade) {
    for (const char* arg : {"x", "-platform", "--help", "file.txt"}) {
        fs::remove_all(dir / "Corvina");
        // Without a display: a start that ends at once must not need one.
        auto child = Start({arg}, false);
        EXPECT_EQ(Status(*child, 20s), 0) << arg;
        EXPECT_TRUE(fs::is_directory(dir / "Corvina" / "Log")) << arg;
    }
}

TEST_F(ProgramTest, SecondCopyEndsSilentlyAndTheFirstKeepsRunning) {
    auto first = Start({});
    ASSERT_TRUE(WaitFor(true, 20s));

    auto second = Start({}, true, "second.err");
    EXPECT_EQ(Status(*second, 20s), 0);
    EXPECT_EQ(testing::ReadFile(dir / "second.err"), "");
    EXPECT_EQ(Status(*first, 0ms), -1) << "the first copy must keep running";
    EXPECT_TRUE(InstanceNameHeld());
}

TEST_F(ProgramTest, EmptyFirstArgumentCountsAsNone) {
    auto first = Start({""});
    EXPECT_TRUE(WaitFor(true, 20s));
    EXPECT_EQ(Status(*first, 500ms), -1) << "the program must keep running";
}

TEST_F(ProgramTest, NewCopyStartsAfterTheFirstWasKilled) {
    {
        auto first = Start({});
        ASSERT_TRUE(WaitFor(true, 20s));
        first->Signal(SIGKILL);
        EXPECT_EQ(Status(*first, 10s), 128 + SIGKILL);
    }
    ASSERT_TRUE(WaitFor(false, 10s));
    auto again = Start({});
    EXPECT_TRUE(WaitFor(true, 20s));
    EXPECT_EQ(Status(*again, 200ms), -1);
}

TEST_F(ProgramTest, UncreatableLogFolderEndsWithStatusOneAndTheText) {
    std::ofstream(dir / "Corvina") << "a file where the folder should be";
    // No display at all, and a display named where no X server answers.
    const std::vector<std::string> environments[] = {
        {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"},
        {"DISPLAY=:4711", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"},
    };
    for (const auto& environment : environments) {
        SCOPED_TRACE(environment[0]);
        TSpawnOptions options;
        options.Environment = environment;
        options.StderrFile = dir / "start.err";
        TChildProcess child({program}, options);
        EXPECT_EQ(Status(child, 20s), 1);
        std::string text = testing::ReadFile(dir / "start.err");
        EXPECT_NE(text.find("日志路径错误，日志类对象不能被创建"), std::string::npos) << text;
        EXPECT_FALSE(InstanceNameHeld());
    }
}

} // namespace corvina
