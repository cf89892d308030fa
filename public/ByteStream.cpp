#include "public/ByteStream.h"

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

int TMemoryStream::Stat(std::int64_t& Size) {
    Size = static_cast<std::int64_t>(FData.size());
    return 0;
}

int TMemoryStream::Read(void* Buffer, std::size_t Count, std::size_t& ReadCount) {
    ReadCount = 0;
    const auto size = static_cast<std::int64_t>(FData.size());
    if (FPosition >= size) {
        return 0;
    }
    const auto n = static_cast<std::size_t>(
        std::min<std::int64_t>(static_cast<std::int64_t>(Count), size - FPosition));
    std::memcpy(Buffer, FData.data() + FPosition, n);
    FPosition += static_cast<std::int64_t>(n);
    ReadCount = n;
    return 0;
}

int TMemoryStream::Write(const void* Buffer, std::size_t Count, std::size_t& Written) {
    Written = 0;
    try {
        const auto end = static_cast<std::size_t>(FPosition) + Count;
        if (end > FData.size()) {
            FData.resize(end);
        }
        std::memcpy(FData.data() + FPosition, Buffer, Count);
    } catch (const std::bad_alloc&) {
        return ENOMEM;
    } catch (const std::length_error&) {
        return ENOMEM;
    }
    FPosition += static_cast<std::int64_t>(Count);
    Written = Count;
    return 0;
}

int TMemoryStream::SetSize(std::int64_t Size) {
    if (Size < 0) {
        return EINVAL;
    }
    try {
        FData.resize(static_cast<std::size_t>(Size));
    } catch (const std::exception&) {
        return ENOMEM;
    }
    return 0;
}

int TMemoryStream::Seek(std::int64_t Offset, TSeekOrigin Origin, std::int64_t* NewPosition) {
    std::int64_t base = 0;
    switch (Origin) {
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
    if (base + Offset < 0) {
        return EINVAL;
    }
    FPosition = base + Offset;
    if (NewPosition != nullptr) {
        *NewPosition = FPosition;
    }
    return 0;
}

// ---------------------------------------------------------------------------------------------
// TFileStream

TFileStream::~TFileStream() {
    Close();
}

int TFileStream::Open(const std::string& FileName, TMode Mode) {
    Close();
    int flags = O_CLOEXEC;
    switch (Mode) {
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
    FFd = ::open(FileName.c_str(), flags, 0644);
    return FFd < 0 ? errno : 0;
}

void TFileStream::Close() {
    if (FFd >= 0) {
        ::close(FFd);
        // Keeps a second Close, such as the destructor's, from closing a descriptor number that
        // the system has since reused.
        FFd = -1;
    }
}

int TFileStream::Stat(std::int64_t& Size) {
    struct stat st {};
    if (::fstat(FFd, &st) != 0) {
        return errno;
    }
    Size = static_cast<std::int64_t>(st.st_size);
    return 0;
}

int TFileStream::Read(void* Buffer, std::size_t Count, std::size_t& ReadCount) {
    ReadCount = 0;
    for (;;) {
        const ssize_t n = ::read(FFd, Buffer, Count);
        if (n >= 0) {
            ReadCount = static_cast<std::size_t>(n);
            return 0;
        }
        if (errno != EINTR) {
            return errno;
        }
    }
}

int TFileStream::Write(const void* Buffer, std::size_t Count, std::size_t& Written) {
    Written = 0;
    const char* p = static_cast<const char*>(Buffer);
    while (Written < Count) {
        const ssize_t n = ::write(FFd, p + Written, Count - Written);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        if (n == 0) {
            return EIO;
        }
        Written += static_cast<std::size_t>(n);
    }
    return 0;
}

int TFileStream::SetSize(std::int64_t Size) {
    return ::ftruncate(FFd, static_cast<off_t>(Size)) == 0 ? 0 : errno;
}

int TFileStream::Seek(std::int64_t Offset, TSeekOrigin Origin, std::int64_t* NewPosition) {
    int whence = SEEK_SET;
    switch (Origin) {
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
    const off_t pos = ::lseek(FFd, static_cast<off_t>(Offset), whence);
    if (pos < 0) {
        return errno;
    }
    if (NewPosition != nullptr) {
        *NewPosition = static_cast<std::int64_t>(pos);
    }
    return 0;
}

} // namespace corvina
