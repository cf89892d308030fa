#include "platform/SafeFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace corvina {

namespace platform {

int OpenRegular(const std::string& Name, int Flags, TUniqueFd& Fd, int Mode) {
    // O_NONBLOCK: opening a FIFO must not wait for its other end; it is refused below anyway.
    const int fd = ::open(Name.c_str(), Flags | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, Mode);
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
    Fd = std::move(owned);
    return 0;
}

bool ReadSmallFile(const std::string& Name, std::size_t Limit, std::string& Data) {
    Data.clear();
    TUniqueFd fd;
    if (OpenRegular(Name, O_RDONLY, fd) != 0) {
        return false;
    }
    // One byte more than the limit tells a file that is too large, whatever it claims to be.
    std::string buffer(Limit + 1, '\0');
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
    if (got > Limit) {
        return false;
    }
    buffer.resize(got);
    Data = std::move(buffer);
    return true;
}

void SyncFolderOf(const std::string& Name) {
    const std::size_t slash = Name.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : Name.substr(0, slash + 1);
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

bool EntryExists(const std::string& Name) {
    struct stat st {};
    return ::lstat(Name.c_str(), &st) == 0;
}

int TFileLock::TryLock(const std::string& Name) {
    Release();
    for (int attempt = 0; attempt < 16; ++attempt) {
        TUniqueFd fd;
        const int rc = OpenRegular(Name, O_RDWR | O_CREAT, fd, 0600);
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
        if (::fstat(fd.Get(), &byFd) == 0 && ::lstat(Name.c_str(), &byName) == 0 &&
            byFd.st_dev == byName.st_dev && byFd.st_ino == byName.st_ino) {
            FName = Name;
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
