/*
 * Supplies body bytes by offset from two places: an opened regular file, and a package computed on
 * demand. Opening a file records its size and modification time once, so later reads need only the
 * descriptor. Both readers either fill the whole span or return false, and neither keeps a
 * position between calls.
 */
#include "tools/mirror/BodySource.h"

#include "tools/mirror/GeneratedPackage.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace corvina {

namespace mirror {

std::unique_ptr<TFileSource> TFileSource::Open(const std::filesystem::path& path,
                                               std::string& error) {
    platform::TUniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat st {};
    if (!fd.Valid() || ::fstat(fd.Get(), &st) != 0) {
        error = "cannot open " + path.string() + ": " + std::strerror(errno);
        return nullptr;
    }
    if (!S_ISREG(st.st_mode)) {
        error = path.string() + " is not a regular file";
        return nullptr;
    }
    return std::unique_ptr<TFileSource>(
        new TFileSource(std::move(fd), static_cast<std::uint64_t>(st.st_size), st.st_mtime));
}

bool TFileSource::Read(std::uint64_t offset, std::span<char> out) const {
    std::size_t done = 0;
    while (done < out.size()) {
        // pread takes its offset as an argument and leaves the descriptor's own position alone, so
        // threads can share FFd. It may return fewer bytes than asked, hence the loop.
        ssize_t n = ::pread(FFd.Get(), out.data() + done, out.size() - done,
                            static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false; // error, or the file shrank under us
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

bool TPackageSource::Read(std::uint64_t offset, std::span<char> out) const {
    // Comparing with FSize - offset avoids the overflow that offset + out.size() could have, and
    // the first test keeps that subtraction from wrapping. With FSize 10 and offset 8, two bytes
    // pass and three fail.
    if (offset > FSize || out.size() > FSize - offset) {
        return false;
    }
    FillPackage(offset, out);
    return true;
}

} // namespace mirror

} // namespace corvina
