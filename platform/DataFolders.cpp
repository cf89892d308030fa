/*
 * Works out which folders the program uses from the environment, the user-dirs file, the password
 * database and the place of the executable. PackageFolder and LogFolder pass the program's own
 * folder to PackageFolderFor and LogFolderFor, which ask WritesBesideProgram whether to stay there
 * or go to the user's folders. Nothing is cached and no folder is created here, so callers make
 * the folder themselves and a changed environment shows in the next call.
 */
#include "platform/DataFolders.h"

#include "platform/ProgramPath.h"

#include <cstdlib>
#include <fstream>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace corvina {

namespace platform {
namespace {

// An unset variable and an empty one both give an empty string, so callers need one test only.
std::string Env(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// An empty name stays empty instead of turning into "/", which WritesBesideProgram relies on.
std::string WithSlash(std::string folder) {
    if (!folder.empty() && folder.back() != '/') {
        folder += '/';
    }
    return folder;
}

// A user-dirs value is "$HOME/..." or an absolute path; anything else is not valid.
std::string ExpandUserDir(const std::string& value, const std::string& home) {
    if (value == "$HOME" || value.starts_with("$HOME/")) {
        // 5 is the length of "$HOME": with home "/home/u", "$HOME/Files" becomes "/home/u" +
        // "/Files".
        return home + value.substr(5);
    }
    return value.starts_with('/') ? value : std::string();
}

// The last XDG_DOWNLOAD_DIR="..." line of user-dirs.dirs, unquoted; empty when there is none.
std::string UserDirsDownloadValue(const std::string& file) {
    static const std::string Key = "XDG_DOWNLOAD_DIR=";
    std::ifstream in(file);
    std::string line;
    std::string value;
    while (std::getline(in, line)) {
        std::size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line.compare(start, Key.size(), Key) != 0) {
            continue;
        }
        value = line.substr(start + Key.size());
        while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) {
            value.pop_back();
        }
        // The size test keeps a lone quote from counting as both the opening and the closing one.
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
            value = value.substr(1, value.size() - 2);
        }
    }
    return value;
}

std::string ConfigFolder(const std::string& home) {
    std::string config = Env("XDG_CONFIG_HOME");
    return WithSlash(config.starts_with('/') ? config : home + "/.config");
}

} // namespace

std::string HomeFolder() {
    std::string home = Env("HOME");
    if (!home.empty()) {
        return home;
    }
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found) {
        // pw_dir points into buffer, so it must be copied into the result before buffer goes away.
        return found->pw_dir;
    }
    return "/";
}

std::string DownloadFolder() {
    const std::string home = HomeFolder();
    std::string folder = UserDirsDownloadValue(ConfigFolder(home) + "user-dirs.dirs");
    // The environment is asked only when the file gives nothing; a file value that is not valid
    // leads straight to ~/Downloads.
    if (folder.empty()) {
        folder = Env("XDG_DOWNLOAD_DIR");
    }
    folder = ExpandUserDir(folder, home);
    return WithSlash(folder.empty() ? home + "/Downloads" : folder);
}

std::string StateFolder() {
    std::string state = Env("XDG_STATE_HOME");
    return WithSlash(state.starts_with('/') ? state : HomeFolder() + "/.local/state");
}

std::string CacheFolder() {
    std::string cache = Env("XDG_CACHE_HOME");
    return WithSlash(cache.starts_with('/') ? cache : HomeFolder() + "/.cache");
}

bool WritesBesideProgram(const std::string& programDir) {
    // With the slash added, "/opt/x/bin" matches "/bin/", while "/usrdata" does not match "/usr/".
    const std::string dir = WithSlash(programDir);
    return !dir.empty() && !dir.ends_with("/bin/") && !dir.starts_with("/usr/") &&
           ::access(dir.c_str(), W_OK) == 0;
}

std::string PackageFolderFor(const std::string& programDir) {
    return (WritesBesideProgram(programDir) ? WithSlash(programDir) : DownloadFolder()) +
           "Corvina/";
}

std::string LogFolderFor(const std::string& programDir) {
    return WritesBesideProgram(programDir) ? WithSlash(programDir) + "Corvina/Log/"
                                           : StateFolder() + "corvina/Log/";
}

std::string PackageFolder() {
    return PackageFolderFor(ProgramDir());
}

std::string LogFolder() {
    return LogFolderFor(ProgramDir());
}

} // namespace platform

} // namespace corvina
