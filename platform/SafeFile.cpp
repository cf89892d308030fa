#include "platform/SafeFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace corvina {

namespace platform {

int OpenRegular(const std::string& name, int openFlags, TUniqueFd& result, int mode) {
    // O_NONBLOCK: opening a FIFO must not wait for its other end; it is refused below anyway.
    const int fd = ::open(name.c_str(), openFlags | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, mode);
    if (fd < 0) {
        // O_NOFOLLOW on a link gives ELOOP: the name is not a regular file of ours.
        return errno == ELOOP ? ENotRegular : errno;
    }
    TUniqueFd owned(fd);
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        return errno;
    }
    if (!S_ISREG(st.st_mode)) {
        return ENotRegular;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) {
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    }
    result = std::move(owned);
    return 0;
}

bool ReadSmallFile(const std::string& name, std::size_t limit, std::string& data) {
    data.clear();
    TUniqueFd fd;
    if (OpenRegular(name, O_RDONLY, fd) != 0) {
        return false;
    }
    // One byte more than the limit tells a file that is too large, whatever it claims to be.
    std::string buffer(limit + 1, '\0');
    std::size_t got = 0;
    while (got < buffer.size()) {
        const ssize_t n = ::read(fd.Get(), buffer.data() + got, buffer.size() - got);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        if (n == 0) {
            break;
        }
        got += static_cast<std::size_t>(n);
    }
    if (got > limit) {
        return false;
    }
    buffer.resize(got);
    data = std::move(buffer);
    return true;
}

void SyncFolderOf(const std::string& name) {
    const std::size_t slash = name.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : name.substr(0, slash + 1);
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

bool EntryExists(const std::string& name) {
    struct stat st {};
    return ::lstat(name.c_str(), &st) == 0;
}

int TFileLock::TryLock(const std::string& name) {
    Release();
    for (int attempt = 0; attempt < 16; ++attempt) {
        TUniqueFd fd;
        const int rc = OpenRegular(name, O_RDWR | O_CREAT, fd, 0600);
        if (rc != 0) {
            return rc;
        }
        if (::flock(fd.Get(), LOCK_EX | LOCK_NB) != 0) {
            return errno == EWOULDBLOCK ? EWOULDBLOCK : errno;
        }
        // The holder before us removes the file when it is done: a lock on a removed file
        // guards nothing, so it is taken again on the file the name now stands for.
        struct stat byFd {};
        struct stat byName {};
        if (::fstat(fd.Get(), &byFd) == 0 && ::lstat(name.c_str(), &byName) == 0 &&
            byFd.st_dev == byName.st_dev && byFd.st_ino == byName.st_ino) {
            FName = name;
            FFd = std::move(fd);
            return 0;
        }
    }
    return EWOULDBLOCK;
}

void TFileLock::Release() {
    if (FFd.Valid()) {
        // Removed while still locked: a newcomer either fails on our lock or finds a new file.
        ::unlink(FName.c_str());
        FFd.Reset();
    }
    FName.clear();
}

} // namespace platform

} // namespace corvina
