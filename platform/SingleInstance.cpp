/*
 * Takes a named lock in the runtime folder, all within the constructor; the accessors only report
 * how that went.
 */
#include "platform/SingleInstance.h"

#include "platform/PrivateFolder.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace corvina {

namespace platform {

std::string TSingleInstance::LockFileName(const std::string& name) {
    return name + ".lock";
}

TSingleInstance::TSingleInstance(const std::string& name) {
    const TRuntimeFolder folder = OpenRuntimeFolder();
    if (!folder.Fd.Valid()) {
        return;
    }
    // Set before the lock is tried, because a copy that fails to get it needs this path to reach
    // the holder.
    FChannelPath = folder.Path + name + ".show";
    const std::string fileName = LockFileName(name);
    // A lock needs no write access; a link planted in place of the file is never followed.
    TUniqueFd lock(::openat(folder.Fd.Get(), fileName.c_str(),
                            O_RDONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
    struct stat info {};
    if (!lock.Valid() || ::fstat(lock.Get(), &info) != 0 || !S_ISREG(info.st_mode) ||
        info.st_uid != ::getuid()) {
        return;
    }
    if (::flock(lock.Get(), LOCK_EX | LOCK_NB) != 0) {
        // Only EWOULDBLOCK shows another holder; other errors leave the flag false.
        FAlreadyExists = (errno == EWOULDBLOCK);
        return;
    }
    // The lock lasts as long as this descriptor stays open.
    FLock = std::move(lock);
    FLockFile = folder.Path + fileName;
}

} // namespace platform

} // namespace corvina
