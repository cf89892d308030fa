#pragma once

#include <string>

namespace corvina {

namespace platform {

// Where the program keeps its files. A copy run from a folder it may write to keeps everything
// beside itself ("Corvina/" and "Corvina/Log/"); an installed copy writes to the user's own
// folders instead: the package to the download folder, under "Corvina/", and the log to
// $XDG_STATE_HOME/corvina/Log/. Every folder ends in '/'.
std::string PackageFolder();
std::string LogFolder();

// The same for a program in `programDir` (ending in '/').
std::string PackageFolderFor(const std::string& programDir);
std::string LogFolderFor(const std::string& programDir);

// True when the program keeps its files beside itself: its folder is writable, is not the "bin"
// folder of an install prefix (~/.local/bin, /usr/local/bin, /opt/x/bin) and is not part of /usr,
// which holds installed programs and is never written to at run time. Build folders and unpacked
// portable copies keep their files beside themselves; installed copies do not.
bool WritesBesideProgram(const std::string& programDir);

// The user's home folder: $HOME, else the password database entry.
std::string HomeFolder();

// The user's download folder as xdg-user-dir names it: XDG_DOWNLOAD_DIR from
// $XDG_CONFIG_HOME/user-dirs.dirs (default ~/.config), else from the environment, else
// ~/Downloads. Ends in '/'.
std::string DownloadFolder();

// $XDG_STATE_HOME when it is an absolute path, else ~/.local/state. Ends in '/'.
std::string StateFolder();

// $XDG_CACHE_HOME when it is an absolute path, else ~/.cache. Ends in '/'.
std::string CacheFolder();

} // namespace platform

} // namespace corvina
