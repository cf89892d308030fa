/*
 * Computes package content from byte positions, and uses that to write a file or to compare one
 * with what it should hold. An index is mixed into a 64-bit word, and single bytes of such words
 * are laid out for the requested offset. Writing and verifying work in chunks and advance by the
 * count the system call reports, so a short transfer continues at the right place. Both report
 * failure as text.
 */
#include "tools/mirror/GeneratedPackage.h"

#include "platform/UniqueFd.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace corvina {

namespace mirror {
namespace {

constexpr std::size_t Chunk = 1 << 20;

// splitmix64: a cheap mixing function with well-spread output, so a misplaced block never
// matches by accident the way a counter pattern could.
std::uint64_t Word(std::uint64_t index) {
    // The mixing relies on unsigned arithmetic wrapping modulo 2^64. Changing a constant or shift
    // changes the package, so files written before would no longer verify.
    std::uint64_t z = index * 0x9E3779B97F4A7C15ull + 0x6A09E667F3BCC909ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

char ByteOf(std::uint64_t word, unsigned index) {
    // Index 0 is the lowest byte: 0x0807060504030201 gives 1 for index 0 and 8 for index 7.
    // Shifting keeps the result independent of the host's byte order.
    return static_cast<char>((word >> (8 * index)) & 0xFF);
}

std::string Errno(const std::string& what, const std::filesystem::path& path) {
    return what + " " + path.string() + ": " + std::strerror(errno);
}

} // namespace

void FillPackage(std::uint64_t offset, std::span<char> out) {
    // i counts output bytes through three loops. Offset 5 with 20 bytes takes three single bytes
    // (5 to 7), two whole words (8 to 23) and one last byte (24). The split saves Word calls and
    // must not affect the content.
    std::size_t i = 0;
    // Leading bytes up to the next word boundary.
    while (i < out.size() && (offset + i) % 8 != 0) {
        std::uint64_t pos = offset + i;
        out[i++] = ByteOf(Word(pos / 8), static_cast<unsigned>(pos % 8));
    }
    // Whole words, little-endian.
    for (; i + 8 <= out.size(); i += 8) {
        std::uint64_t w = Word((offset + i) / 8);
        for (unsigned b = 0; b < 8; ++b) {
            out[i + b] = ByteOf(w, b);
        }
    }
    for (; i < out.size(); ++i) {
        std::uint64_t pos = offset + i;
        out[i] = ByteOf(Word(pos / 8), static_cast<unsigned>(pos % 8));
    }
}

std::string WritePackage(const std::filesystem::path& path, std::uint64_t from, std::uint64_t to) {
    platform::TUniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
    if (!fd.Valid()) {
        return Errno("cannot open", path);
    }
    std::vector<char> buffer(Chunk);
    for (std::uint64_t pos = from; pos < to;) {
        std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(Chunk, to - pos));
        FillPackage(pos, std::span(buffer.data(), n));
        ssize_t written = ::pwrite(fd.Get(), buffer.data(), n, static_cast<off_t>(pos));
        if (written <= 0) {
            return Errno("cannot write", path);
        }
        pos += static_cast<std::uint64_t>(written);
    }
    // Closed by hand because close can report a delayed write error, which a destructor could not
    // return to the caller.
    if (::close(fd.Release()) != 0) {
        return Errno("cannot close", path);
    }
    return {};
}

std::string VerifyPackage(const std::filesystem::path& path, std::uint64_t size,
                          std::uint64_t from) {
    platform::TUniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.Valid()) {
        return Errno("cannot open", path);
    }
    struct stat st {};
    if (::fstat(fd.Get(), &st) != 0) {
        return Errno("cannot stat", path);
    }
    // The length must match even when from skips the content before it.
    if (static_cast<std::uint64_t>(st.st_size) != size) {
        return path.string() + " is " + std::to_string(st.st_size) + " bytes long, expected " +
               std::to_string(size);
    }
    std::vector<char> actual(Chunk);
    std::vector<char> expected(Chunk);
    for (std::uint64_t pos = from; pos < size;) {
        std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(Chunk, size - pos));
        ssize_t got = ::pread(fd.Get(), actual.data(), n, static_cast<off_t>(pos));
        if (got <= 0) {
            return Errno("cannot read", path);
        }
        auto count = static_cast<std::size_t>(got);
        // Only the bytes actually read are compared; after a short read the next pass generates
        // the expected bytes from the new position.
        FillPackage(pos, std::span(expected.data(), count));
        if (std::memcmp(actual.data(), expected.data(), count) != 0) {
            // memcmp only tells that the blocks differ, so mismatch finds where. With pos 1048576
            // and the first difference at index 5, the message names offset 1048581.
            auto at = std::mismatch(actual.begin(), actual.begin() + got, expected.begin()).first;
            return path.string() + " differs from the package at offset " +
                   std::to_string(pos + static_cast<std::uint64_t>(at - actual.begin()));
        }
        pos += count;
    }
    return {};
}

} // namespace mirror

} // namespace corvina
