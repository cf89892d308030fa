#pragma once

// File helpers for the download's own files, which live in a folder that other programs may
// also write to: opens that never follow a symbolic link and accept only regular files, a
// bounded read of small files, a flush of a folder, and an exclusive lock per target file.

#include "platform/UniqueFd.h"

#include <cstddef>
#include <string>

namespace corvina {

namespace platform {

// The error OpenRegular gives for a name that is a symbolic link or not a regular file.
constexpr int ENotRegular = -1;

// open(2) with O_NOFOLLOW and O_CLOEXEC added; a FIFO or device does not block the open. Only a
// regular file is accepted. Returns 0 (Fd set), ENotRegular or an errno value.
int OpenRegular(const std::string& name, int openFlags, TUniqueFd& result, int mode = 0644);

// Reads the whole regular file Name when it is at most Limit bytes long. False when it is
// missing, not a regular file, a link, larger than Limit or unreadable.
bool ReadSmallFile(const std::string& name, std::size_t limit, std::string& data);

// fsync of the folder that holds Name, so that a rename or unlink in it is durable.
void SyncFolderOf(const std::string& name);

// lstat says a directory entry of this name exists (of any kind, a link included).
bool EntryExists(const std::string& name);

// An exclusive, non-blocking lock on a lock file (flock). The file is removed when the lock
// goes; a lock taken on a file that another holder removed meanwhile is taken again on the new
// file, so that two holders never overlap.
class TFileLock {
public:
    TFileLock() = default;
    ~TFileLock() { Release(); }
    TFileLock(const TFileLock&) = delete;
    TFileLock& operator=(const TFileLock&) = delete;

    // 0 when taken; EWOULDBLOCK when another holder has it; ENotRegular or an errno value.
    int TryLock(const std::string& name);
    void Release();
    bool Held() const { return FFd.Valid(); }

private:
    std::string FName;
    TUniqueFd FFd;
};

} // namespace platform

} // namespace corvina
