/*
 * Turns a fully received temporary file into the finished download in two steps. SealTempFile
 * works on the open descriptor and has to succeed before PublishTempFile moves the file by name,
 * since the rename makes it visible as the target.
 */
#include "public/engine/PublishFile.h"

#include "platform/SafeFile.h"
#include "public/face/FailureTexts.h"
#include "public/request/DateTime.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace corvina {

TFailure SealTempFile(int fd, double lastModified, std::int64_t length) {
    struct stat st {};
    // A negative length skips the check.
    if (length >= 0 && ::fstat(fd, &st) == 0 && static_cast<std::int64_t>(st.st_size) != length) {
        // Bytes past the end, left by an earlier call or another program, are not the file's.
        if (st.st_size < length) {
            return TFailureKind::SizeMismatch;
        }
        if (::ftruncate(fd, static_cast<off_t>(length)) != 0) {
            return FailureWith(TFailureKind::WriteFile, std::strerror(errno));
        }
    }
    // A time of 0 or a year before 1601 leaves the write time as it is.
    if (lastModified != 0 && YearOf(lastModified) >= 1601) {
        struct timespec times[2];
        times[0].tv_sec = 0;
        // UTIME_OMIT keeps the access time unchanged.
        times[0].tv_nsec = UTIME_OMIT;
        times[1].tv_sec = static_cast<time_t>(UnixFromDateTime(lastModified));
        times[1].tv_nsec = 0;
        ::futimens(fd, times);
    }
    // On disk before it takes the target's name.
    if (::fsync(fd) != 0) {
        return FailureWith(TFailureKind::WriteFile, std::strerror(errno));
    }
    return {};
}

TFailure PublishTempFile(const std::string& tempName, const std::string& fileName,
                         const std::string& infoName) {
    if (std::rename(tempName.c_str(), fileName.c_str()) != 0) {
        // Saved at once, because the lookup below may change errno.
        const int error = errno;
        if (platform::EntryExists(fileName)) {
            return {TFailureKind::DeleteFailed,
                    DeleteFailedPrefix(fileName) + std::strerror(error)};
        }
        return {TFailureKind::RenameFailed, RenameFailedPrefix(tempName) + std::strerror(error)};
    }
    // The rename is flushed before the side file goes; otherwise a crash could leave the temporary
    // name back in the folder without its record.
    platform::SyncFolderOf(fileName);
    ::unlink(infoName.c_str());
    return {};
}

} // namespace corvina
