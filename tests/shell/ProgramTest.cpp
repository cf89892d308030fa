// The real program as a process: arguments, the single-instance guard and the log folder.
#include "tests/support/ChildProcess.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testsupport::TChildProcess;

namespace {

// True while some process holds the program's single-instance name. Reads the kernel's socket
// table instead of probing, so that the check never takes the name itself.
bool InstanceNameHeld() {
    std::ifstream table("/proc/net/unix");
    std::string line;
    while (std::getline(table, line)) {
        if (line.size() >= 11 && line.compare(line.size() - 11, 11, "@Ravelin_KX") == 0) {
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
        dir = fs::temp_directory_path() /
              ("corvina-program-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        program = (dir / "corvina").string();
        fs::copy_file(CORVINA_BINARY, program);
        ASSERT_TRUE(WaitFor(false, 10s)) << "another copy of the program is running";
    }
    void TearDown() override { fs::remove_all(dir); }

    // Headless start: no display, Qt draws off screen.
    std::vector<std::string> Env() const {
        return {"QT_QPA_PLATFORM=offscreen", "DISPLAY", "WAYLAND_DISPLAY"};
    }

    fs::path dir;
    std::string program;
};

} // namespace

TEST_F(ProgramTest, AnyFirstArgumentEndsAtOnceButTheLogFolderIsMade) {
    for (const char* arg : {"x", "-platform", "--help", "file.txt"}) {
        fs::remove_all(dir / "Corvina");
        // Without a display: a start that ends at once must not need one.
        TChildProcess child(program, {arg}, {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"});
        EXPECT_EQ(child.Wait(20s), 0) << arg;
        EXPECT_TRUE(fs::is_directory(dir / "Corvina" / "Log")) << arg;
    }
}

TEST_F(ProgramTest, SecondCopyEndsSilentlyAndTheFirstKeepsRunning) {
    TChildProcess first(program, {}, Env());
    ASSERT_TRUE(WaitFor(true, 20s));

    std::string errors = (dir / "second.err").string();
    TChildProcess second(program, {}, Env(), errors);
    EXPECT_EQ(second.Wait(20s), 0);
    std::ifstream err(errors);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(err), {}), "");
    EXPECT_TRUE(first.Running());
    EXPECT_TRUE(InstanceNameHeld());
}

TEST_F(ProgramTest, EmptyFirstArgumentCountsAsNone) {
    TChildProcess first(program, {""}, Env());
    EXPECT_TRUE(WaitFor(true, 20s));
    EXPECT_EQ(first.Wait(500ms), -1) << "the program must keep running";
}

TEST_F(ProgramTest, NewCopyStartsAfterTheFirstWasKilled) {
    {
        TChildProcess first(program, {}, Env());
        ASSERT_TRUE(WaitFor(true, 20s));
        first.Kill(SIGKILL);
    }
    ASSERT_TRUE(WaitFor(false, 10s));
    TChildProcess again(program, {}, Env());
    EXPECT_TRUE(WaitFor(true, 20s));
    EXPECT_EQ(again.Wait(200ms), -1);
}

TEST_F(ProgramTest, UncreatableLogFolderEndsWithStatusOneAndTheText) {
    std::ofstream(dir / "Corvina") << "a file where the folder should be";
    std::string errors = (dir / "start.err").string();
    TChildProcess child(program, {}, {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}, errors);
    EXPECT_EQ(child.Wait(20s), 1);
    std::ifstream err(errors);
    std::string text(std::istreambuf_iterator<char>(err), {});
    EXPECT_NE(text.find("日志路径错误，日志类对象不能被创建"), std::string::npos) << text;
    EXPECT_FALSE(InstanceNameHeld());
}
