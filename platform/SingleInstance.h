#pragma once

#include "platform/UniqueFd.h"

#include <string>

namespace corvina {

namespace platform {

// A named object of the user's own that lives exactly as long as the process holding it: an
// exclusive flock on the file `name` + ".lock" in the user's private runtime folder
// (OpenRuntimeFolder: $XDG_RUNTIME_DIR, else ~/.cache/corvina/). Nobody else can enter that
// folder, so no other user can take the name first. The kernel drops the lock when the process
// ends, however it ends, so a killed copy never leaves a stale lock behind; the descriptor is
// closed on exec, so a program started from here does not keep the lock alive.
//
// When no private folder can be had, or the lock file cannot be opened, the process holds nothing
// and AlreadyExists() is false: a copy that cannot tell whether another one runs, runs.
class TSingleInstance {
public:
    explicit TSingleInstance(const std::string& name);

    // The lock file's name for `name`, without folder.
    static std::string LockFileName(const std::string& name);

    // True when another process of the same user already holds the lock.
    bool AlreadyExists() const { return FAlreadyExists; }

    // The full path of the lock file that this process holds; empty when it holds none.
    const std::string& LockFile() const { return FLockFile; }

    // Where the copy that holds the lock listens for a later copy's request to show its window
    // (TShowChannel), beside the lock; empty when no private folder could be had.
    const std::string& ChannelPath() const { return FChannelPath; }

private:
    TUniqueFd FLock;
    std::string FLockFile;
    std::string FChannelPath;
    bool FAlreadyExists = false;
};

} // namespace platform

} // namespace corvina
