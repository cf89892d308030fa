/*
 * Gives memory and files the same stream calls, with errno values as results. TMemoryStream holds
 * its bytes in a string and keeps its own position, which may lie past the end. TFileStream leaves
 * the position to the descriptor, so it needs a successful Open first. In both, Read may deliver
 * fewer bytes than asked without an error, while Write succeeds only when all bytes are written.
 */
#include "public/face/ByteStream.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace corvina {

// ---------------------------------------------------------------------------------------------
// TMemoryStream

int TMemoryStream::Stat(std::int64_t& size) {
    size = static_cast<std::int64_t>(FData.size());
    return 0;
}

int TMemoryStream::Read(void* buffer, std::size_t count, std::size_t& readCount) {
    readCount = 0;
    const auto size = static_cast<std::int64_t>(FData.size());
    // The position can be past the end after a Seek or a shrinking SetSize; that reads as the end
    // and keeps the difference below positive.
    if (FPosition >= size) {
        return 0;
    }
    const auto n = static_cast<std::size_t>(
        std::min<std::int64_t>(static_cast<std::int64_t>(count), size - FPosition));
    std::memcpy(buffer, FData.data() + FPosition, n);
    FPosition += static_cast<std::int64_t>(n);
    readCount = n;
    return 0;
}

int TMemoryStream::Write(const void* buffer, std::size_t count, std::size_t& written) {
    written = 0;
    try {
        const auto end = static_cast<std::size_t>(FPosition) + count;
        // Writing inside the data never shortens it. Writing past the end fills the gap with
        // zeros: size 3, position 5 and 2 bytes give size 7, with bytes 3 and 4 zero.
        if (end > FData.size()) {
            FData.resize(end);
        }
        std::memcpy(FData.data() + FPosition, buffer, count);
    } catch (const std::bad_alloc&) {
        return ENOMEM;
    } catch (const std::length_error&) {
        return ENOMEM;
    }
    // Moved only after the copy, so a failed growth leaves position and data as they were.
    FPosition += static_cast<std::int64_t>(count);
    written = count;
    return 0;
}

int TMemoryStream::SetSize(std::int64_t size) {
    if (size < 0) {
        return EINVAL;
    }
    try {
        FData.resize(static_cast<std::size_t>(size));
    } catch (const std::exception&) {
        return ENOMEM;
    }
    return 0;
}

int TMemoryStream::Seek(std::int64_t offset, TSeekOrigin origin, std::int64_t* newPosition) {
    std::int64_t base = 0;
    switch (origin) {
    case soBeginning:
        base = 0;
        break;
    case soCurrent:
        base = FPosition;
        break;
    case soEnd:
        base = static_cast<std::int64_t>(FData.size());
        break;
    default:
        return EINVAL;
    }
    // Only a place before the start is refused. Seeking past the end is allowed and does not grow
    // the data until a write.
    if (base + offset < 0) {
        return EINVAL;
    }
    FPosition = base + offset;
    if (newPosition != nullptr) {
        *newPosition = FPosition;
    }
    return 0;
}

// ---------------------------------------------------------------------------------------------
// TFileStream

TFileStream::~TFileStream() {
    Close();
}

int TFileStream::Open(const std::string& fileName, TMode mode) {
    // The old file is closed first, so it is gone even when the new open fails.
    Close();
    int flags = O_CLOEXEC;
    switch (mode) {
    case fmOpenRead:
        flags |= O_RDONLY;
        break;
    case fmOpenReadWrite:
        flags |= O_RDWR;
        break;
    case fmCreate:
        flags |= O_RDWR | O_CREAT | O_TRUNC;
        break;
    case fmOpenOrCreate:
        flags |= O_RDWR | O_CREAT;
        break;
    }
    // The mode 0644 matters only when the file is created, and the process's umask narrows it.
    FFd = ::open(fileName.c_str(), flags, 0644);
    return FFd < 0 ? errno : 0;
}

void TFileStream::Close() {
    if (FFd >= 0) {
        ::close(FFd);
        // Reset so that a second Close, or the destructor, cannot close a number the system has
        // since given to another file.
        FFd = -1;
    }
}

int TFileStream::Stat(std::int64_t& size) {
    struct stat st {};
    if (::fstat(FFd, &st) != 0) {
        return errno;
    }
    size = static_cast<std::int64_t>(st.st_size);
    return 0;
}

int TFileStream::Read(void* buffer, std::size_t count, std::size_t& readCount) {
    readCount = 0;
    for (;;) {
        const ssize_t n = ::read(FFd, buffer, count);
        if (n >= 0) {
            readCount = static_cast<std::size_t>(n);
            return 0;
        }
        // An interrupted read has delivered nothing, so it is simply repeated.
        if (errno != EINTR) {
            return errno;
        }
    }
}

int TFileStream::Write(const void* buffer, std::size_t count, std::size_t& written) {
    written = 0;
    const char* p = static_cast<const char*>(buffer);
    // A short write goes on where it stopped: if 6 of 10 bytes went out, the next call writes 4
    // from offset 6. On an error, written still tells how many got through.
    while (written < count) {
        const ssize_t n = ::write(FFd, p + written, count - written);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        // No progress and no error would repeat forever, so it is reported as EIO.
        if (n == 0) {
            return EIO;
        }
        written += static_cast<std::size_t>(n);
    }
    return 0;
}

int TFileStream::SetSize(std::int64_t size) {
    return ::ftruncate(FFd, static_cast<off_t>(size)) == 0 ? 0 : errno;
}

int TFileStream::Seek(std::int64_t offset, TSeekOrigin origin, std::int64_t* newPosition) {
    int whence = SEEK_SET;
    switch (origin) {
    case soBeginning:
        whence = SEEK_SET;
        break;
    case soCurrent:
        whence = SEEK_CUR;
        break;
    case soEnd:
        whence = SEEK_END;
        break;
    default:
        return EINVAL;
    }
    const off_t pos = ::lseek(FFd, static_cast<off_t>(offset), whence);
    if (pos < 0) {
        return errno;
    }
    if (newPosition != nullptr) {
        *newPosition = static_cast<std::int64_t>(pos);
    }
    return 0;
}

} // namespace corvina
