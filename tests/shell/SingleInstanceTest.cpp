// The single-instance lock: one holder per user and name, released with its holder and never
// inherited by programs started from it, and kept in a folder nobody else can enter.
#include "platform/SingleInstance.h"

#include "tests/shell/EnvOverride.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace corvina {

namespace fs = std::filesystem;
using platform::TSingleInstance;
using testing::TChildProcess;
using testing::TEnvOverride;
using testing::TTempDir;
using namespace std::chrono_literals;

namespace {

constexpr const char* Name = "Ravelin_KX";
constexpr uid_t OtherUid = 65534;

mode_t Mode(const fs::path& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

// A home folder and a private runtime folder of this user's, both fresh for each test.
class SingleInstanceTest : public ::testing::Test {
protected:
    SingleInstanceTest() {
        fs::create_directory(runtime);
        fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
    }

    fs::path CacheLock() const { return home / ".cache" / "corvina" / "Ravelin_KX.lock"; }

    TTempDir home;
    fs::path runtime = home / "run";
    TEnvOverride homeVar{"HOME", home.Path().string()};
    TEnvOverride runtimeVar{"XDG_RUNTIME_DIR", runtime.string()};
    TEnvOverride cacheVar{"XDG_CACHE_HOME", std::nullopt};
};

TEST_F(SingleInstanceTest, SecondHolderSeesTheFirstUntilItGoes) {
    auto first = std::make_unique<TSingleInstance>(Name);
    EXPECT_FALSE(first->AlreadyExists());
    EXPECT_EQ(first->LockFile(), (runtime / "Ravelin_KX.lock").string());
    EXPECT_EQ(Mode(runtime / "Ravelin_KX.lock"), 0600);

    TSingleInstance second(Name);
    EXPECT_TRUE(second.AlreadyExists());
    EXPECT_EQ(second.LockFile(), "");
    EXPECT_FALSE(TSingleInstance("Another_Name").AlreadyExists());

    first.reset();
    TSingleInstance third(Name);
    EXPECT_FALSE(third.AlreadyExists());
    EXPECT_FALSE(third.LockFile().empty());
}

TEST_F(SingleInstanceTest, ProgramsStartedByTheHolderDoNotKeepTheLock) {
    auto holder = std::make_unique<TSingleInstance>(Name);
    ASSERT_FALSE(holder->LockFile().empty());
    // The child answers once it runs the new program: until then it shares every descriptor.
    testing::TSpawnOptions options;
    options.PipeStdout = true;
    TChildProcess child({"/bin/sh", "-c", "echo started; exec sleep 30"}, options);
    ASSERT_EQ(child.ReadLine(10s).value_or(""), "started");
    holder.reset();
    EXPECT_FALSE(TSingleInstance(Name).AlreadyExists())
        << "the child inherited the lock's descriptor";
}

// Ways to leave `parent`/corvina in a state nobody may trust; false when this user cannot.
struct TSpoil {
    const char* Name;
    bool (*Apply)(const fs::path& folder);
};

bool MakeFolder(const fs::path& folder, fs::perms mode) {
    fs::create_directory(folder);
    fs::permissions(folder, mode);
    return true;
}

const TSpoil Spoils[] = {
    {"mode 0755", [](const fs::path& f) { return MakeFolder(f, fs::perms(0755)); }},
    {"mode 0701", [](const fs::path& f) { return MakeFolder(f, fs::perms(0701)); }},
    {"a file", [](const fs::path& f) { return std::ofstream(f).good(); }},
    {"a link to a private folder",
     [](const fs::path& f) {
         MakeFolder(f.string() + "-real", fs::perms(0700));
         fs::create_directory_symlink(f.string() + "-real", f);
         return true;
     }},
    {"another user's",
     [](const fs::path& f) {
         // Only root can give a folder away.
         return ::geteuid() == 0 && MakeFolder(f, fs::perms(0700)) &&
                ::chown(f.c_str(), OtherUid, OtherUid) == 0;
     }},
};

bool LockFileUnder(const fs::path& folder) {
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.path().filename() == "Ravelin_KX.lock") {
            return true;
        }
    }
    return false;
}

// An untrusted runtime folder sends the lock to ~/.cache/corvina/, created private; an untrusted
// cache folder leaves the process without a lock. Nothing is ever created in an untrusted folder.
TEST_F(SingleInstanceTest, UntrustedFoldersAreNeverUsed) {
    for (const TSpoil& spoil : Spoils) {
        SCOPED_TRACE(spoil.Name);
        TTempDir parent;
        if (!spoil.Apply(parent / "corvina")) {
            continue;
        }
        for (const char* written : {"", "/"}) {
            fs::remove_all(home / ".cache");
            TEnvOverride runtimeVar("XDG_RUNTIME_DIR", (parent / "corvina").string() + written);
            TSingleInstance instance(Name);
            EXPECT_EQ(instance.LockFile(), CacheLock().string()) << written;
            EXPECT_EQ(Mode(CacheLock().parent_path()), 0700);
        }
        TEnvOverride noRuntime("XDG_RUNTIME_DIR", std::nullopt);
        TEnvOverride cacheVar("XDG_CACHE_HOME", parent.Path().string());
        TSingleInstance instance(Name);
        EXPECT_FALSE(instance.AlreadyExists());
        EXPECT_EQ(instance.LockFile(), "");
        EXPECT_FALSE(LockFileUnder(parent.Path()));
    }
}

TEST_F(SingleInstanceTest, WithoutAUsableRuntimeFolderTheCacheFolderIsMade) {
    for (const char* runtimeValue : {"", "run", "/nonexistent/run"}) {
        SCOPED_TRACE(runtimeValue);
        fs::remove_all(home / ".cache");
        TEnvOverride runtimeVar("XDG_RUNTIME_DIR", runtimeValue[0] != '\0'
                                                       ? std::optional<std::string>(runtimeValue)
                                                       : std::nullopt);
        TSingleInstance first(Name);
        EXPECT_EQ(first.LockFile(), CacheLock().string());
        EXPECT_EQ(Mode(CacheLock().parent_path()), 0700);
        EXPECT_TRUE(TSingleInstance(Name).AlreadyExists());
    }
    TEnvOverride noRuntime("XDG_RUNTIME_DIR", std::nullopt);
    TEnvOverride cacheVar("XDG_CACHE_HOME", (home / "deep" / "cache").string());
    EXPECT_EQ(TSingleInstance(Name).LockFile(),
              (home / "deep/cache/corvina/Ravelin_KX.lock").string());
}

} // namespace

} // namespace corvina
