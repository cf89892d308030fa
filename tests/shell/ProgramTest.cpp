// The real program as a process: arguments, the single-instance guard and the log folder.
#include "tests/support/ChildProcess.h"
#include "tests/support/Files.h"
#include "tests/support/TempDir.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace corvina {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::TChildProcess;
using testing::TSpawnOptions;
using testing::TTempDir;

namespace {

// True while some process holds an flock on this file. Reads the kernel's lock table instead of
// probing, so that the check never takes the lock itself.
bool LockHeld(const fs::path& file) {
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0) {
        return false;
    }
    // "1: FLOCK  ADVISORY  WRITE 4711 08:01:123456 0 EOF": the inode ends the sixth field.
    const std::string inode = ":" + std::to_string(info.st_ino);
    std::ifstream table("/proc/locks");
    std::string line;
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string number, kind, advisory, mode, pid, device;
        fields >> number >> kind >> advisory >> mode >> pid >> device;
        if (kind == "FLOCK" && device.ends_with(inode)) {
            return true;
        }
    }
    return false;
}

bool WaitForLock(const fs::path& lockFile, bool held, std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (LockHeld(lockFile) != held) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

// Each test runs its own copy of the program in a fresh folder, since the program writes beside
// itself, with a private runtime folder of its own for the single-instance lock.
class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        program = (dir / "corvina").string();
        fs::copy_file(CORVINA_BINARY, program);
        fs::create_directory(runtime);
        fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
    }

    bool WaitFor(bool held, std::chrono::milliseconds timeout) const {
        return WaitForLock(lockFile, held, timeout);
    }

    // Starts the program copy; `display` false: no display at all, else Qt draws off screen.
    std::unique_ptr<TChildProcess> Start(std::vector<std::string> args, bool display = true,
                                         const std::string& stderrName = {}) {
        TSpawnOptions options;
        options.Environment = {"DISPLAY", "WAYLAND_DISPLAY",
                               display ? "QT_QPA_PLATFORM=offscreen" : "QT_QPA_PLATFORM",
                               "XDG_RUNTIME_DIR=" + runtime.string()};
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
    fs::path runtime = dir / "run";
    fs::path lockFile = runtime / "Ravelin_KX.lock";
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
    EXPECT_TRUE(LockHeld(lockFile));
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
        options.Environment.push_back("XDG_RUNTIME_DIR=" + runtime.string());
        options.StderrFile = dir / "start.err";
        TChildProcess child({program}, options);
        EXPECT_EQ(Status(child, 20s), 1);
        std::string text = testing::ReadFile(dir / "start.err");
        EXPECT_NE(text.find("日志路径错误，日志类对象不能被创建"), std::string::npos) << text;
        EXPECT_FALSE(LockHeld(lockFile));
    }
}

// Another local user takes all it can of the name before the program starts: the abstract socket
// name that an earlier guard used, the lock in its own runtime folder, and an attempt on the
// program's folder. The program starts all the same.
TEST_F(ProgramTest, AnotherUserCannotKeepTheProgramFromStarting) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "acting as another user needs root";
    }
    constexpr uid_t OtherUid = 65534;
    const fs::path othersRuntime = dir / "other-run";
    fs::create_directory(othersRuntime);
    ASSERT_EQ(::chown(othersRuntime.c_str(), OtherUid, OtherUid), 0);
    fs::permissions(othersRuntime, fs::perms::owner_all, fs::perm_options::replace);
    // The other user passes through the test folder to reach its own runtime folder.
    fs::permissions(dir.Path(), fs::perms(0711), fs::perm_options::replace);

    TSpawnOptions options;
    options.PipeStdout = true;
    const std::string uid = std::to_string(OtherUid);
    TChildProcess other({"/usr/bin/setpriv", "--reuid=" + uid, "--regid=" + uid, "--clear-groups",
                         CORVINA_OTHER_USER, "Ravelin_KX." + std::to_string(::getuid()),
                         othersRuntime.string(), runtime.string()},
                        options);
    EXPECT_EQ(other.ReadLine(20s).value_or("no answer"), "abstract=bound own=held victim=denied");
    ASSERT_TRUE(other.Running());

    auto program = Start({}, true, "program.err");
    EXPECT_TRUE(WaitFor(true, 20s)) << testing::ReadFile(dir / "program.err");
    EXPECT_EQ(Status(*program, 200ms), -1) << "the program must keep running";
}

} // namespace corvina
