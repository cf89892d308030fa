// The user's folders for an installed copy: download folder, state folder, and when the program
// keeps its files beside itself instead.
#include "platform/DataFolders.h"

#include "tests/shell/EnvOverride.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"

#include <cstdio>
#include <cstdlib>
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
using testing::TEnvOverride;
using testing::TTempDir;

namespace {

// What `xdg-user-dir DOWNLOAD` prints in the current environment, without the newline.
std::string XdgUserDirDownload() {
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen("xdg-user-dir DOWNLOAD", "r"), ::pclose);
    std::string out;
    char buf[512];
    while (pipe && std::fgets(buf, sizeof buf, pipe.get())) {
        out += buf;
    }
    while (!out.empty() && out.back() == '\n') {
        out.pop_back();
    }
    return out;
}

class DataFoldersTest : public ::testing::Test {
protected:
    TTempDir home;
    TEnvOverride homeVar{"HOME", home.Path().string()};
    TEnvOverride config{"XDG_CONFIG_HOME", std::nullopt};
    TEnvOverride state{"XDG_STATE_HOME", std::nullopt};
    TEnvOverride download{"XDG_DOWNLOAD_DIR", std::nullopt};

    std::string Home() const { return home.Path().string(); }

    void WriteUserDirs(const fs::path& folder, const std::string& text) {
        fs::create_directories(folder);
        std::ofstream(folder / "user-dirs.dirs") << text;
    }
};

TEST_F(DataFoldersTest, DownloadFolderReadsUserDirsAsXdgUserDirDoes) {
    struct TCase {
        const char* Name;
        const char* UserDirs; // nullptr: no file
        std::string Expected; // below the home folder unless absolute
        bool AsTool = true;   // xdg-user-dir names the same folder
    };
    const TCase cases[] = {
        {"no file", nullptr, "/Downloads/", false}, // the tool names the home folder
        {"home-relative", "XDG_DOWNLOAD_DIR=\"$HOME/Fetched\"\n", "/Fetched/"},
        {"absolute", "XDG_DOWNLOAD_DIR=\"/srv/incoming\"\n", "/srv/incoming/"},
        {"comments, other keys, last one wins",
         "# written by hand\nXDG_DESKTOP_DIR=\"$HOME/Desk\"\nXDG_DOWNLOAD_DIR=\"$HOME/Old\"\n"
         "  XDG_DOWNLOAD_DIR=\"$HOME/下载\"\n",
         "/下载/"},
        {"home itself", "XDG_DOWNLOAD_DIR=\"$HOME/\"\n", "/"},
        {"relative path is not valid", "XDG_DOWNLOAD_DIR=\"Fetched\"\n", "/Downloads/", false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        fs::remove_all(home / ".config");
        if (c.UserDirs) {
            WriteUserDirs(home / ".config", c.UserDirs);
        }
        const std::string expected =
            c.Expected.starts_with("/srv") ? c.Expected : Home() + c.Expected;
        EXPECT_EQ(platform::DownloadFolder(), expected);
        if (c.AsTool) {
            std::string tool = XdgUserDirDownload();
            EXPECT_EQ(tool + (tool.ends_with('/') ? "" : "/"), expected);
        }
    }
}

TEST_F(DataFoldersTest, DownloadFolderHonoursConfigHomeAndTheEnvironment) {
    TTempDir elsewhere;
    TEnvOverride configHome("XDG_CONFIG_HOME", elsewhere.Path().string());
    WriteUserDirs(elsewhere.Path(), "XDG_DOWNLOAD_DIR=\"$HOME/FromConfigHome\"\n");
    EXPECT_EQ(platform::DownloadFolder(), Home() + "/FromConfigHome/");
    EXPECT_EQ(XdgUserDirDownload(), Home() + "/FromConfigHome");

    fs::remove(elsewhere / "user-dirs.dirs");
    TEnvOverride env("XDG_DOWNLOAD_DIR", "/data/dl");
    EXPECT_EQ(platform::DownloadFolder(), "/data/dl/");
}

TEST_F(DataFoldersTest, StateFolderIsXdgStateHomeWhenAbsolute) {
    EXPECT_EQ(platform::StateFolder(), Home() + "/.local/state/");
    {
        TEnvOverride relative("XDG_STATE_HOME", "relative/state");
        EXPECT_EQ(platform::StateFolder(), Home() + "/.local/state/");
    }
    TEnvOverride absolute("XDG_STATE_HOME", "/var/tmp/st");
    EXPECT_EQ(platform::StateFolder(), "/var/tmp/st/");
}

TEST_F(DataFoldersTest, WithoutHomeTheAccountsHomeFolderServes) {
    TEnvOverride noHome("HOME", std::nullopt);
    const std::string home = platform::HomeFolder();
    EXPECT_FALSE(home.empty());
    EXPECT_EQ(::access(home.c_str(), F_OK), 0) << home;
    EXPECT_EQ(platform::StateFolder(), home + "/.local/state/");
}

TEST_F(DataFoldersTest, OnlyAWritableFolderOutsideUsrAndNotAnInstallBinKeepsFilesBeside) {
    struct TCase {
        const char* Dir; // below the home folder unless absolute
        bool Make;       // created (writable) first
        bool Beside;     // the package and the log go beside the program
    };
    const TCase cases[] = {
        {"build/shell/", true, true},      // a build folder
        {"Corvina-1.0/", true, true},      // an unpacked portable copy
        {"cabin/", true, true},            // a name that merely ends in "bin"
        {".local/bin/", true, false},      // cmake --install --prefix ~/.local
        {"opt/corvina/bin/", true, false}, // any other prefix
        {"/usr/bin/", false, false},       // the package
        {"/usr/local/bin/", false, false}, // a system-wide prefix
        {"/usr/share/", false, false},     // anything under /usr, even where root may write
        {"missing/", false, false},        // not writable
        {"", false, false},                // unknown
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Dir);
        const std::string dir = c.Dir[0] == '/' || c.Dir[0] == '\0' ? c.Dir : Home() + "/" + c.Dir;
        if (c.Make) {
            fs::create_directories(dir);
        }
        EXPECT_EQ(platform::WritesBesideProgram(dir), c.Beside);
        EXPECT_EQ(platform::PackageFolderFor(dir),
                  c.Beside ? dir + "Corvina/" : Home() + "/Downloads/Corvina/");
        EXPECT_EQ(platform::LogFolderFor(dir),
                  c.Beside ? dir + "Corvina/Log/" : Home() + "/.local/state/corvina/Log/");
    }
}

} // namespace

} // namespace corvina
