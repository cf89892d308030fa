/*
 * Helpers that create, read and date files for tests. Both streams are binary so that bytes pass
 * through unchanged, and a failed open raises no exception.
 */
#include "tests/support/Files.h"

#include <cstdint>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <sys/stat.h>

namespace corvina {

namespace testing {

std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const std::filesystem::path& path, const std::string& data) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
}

void SetMTime(const std::filesystem::path& path, std::int64_t seconds) {
    // UTIME_OMIT leaves the access time alone; the second entry is the modification time.
    const struct timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(seconds), 0}};
    ::utimensat(AT_FDCWD, path.c_str(), times, 0);
}

std::string MakeContent(std::size_t size, unsigned seed) {
    std::string data(size, '\0');
    std::uint32_t x = seed * 2654435761u + 12345u;
    for (std::size_t i = 0; i < size; ++i) {
        x = x * 1664525u + 1013904223u;
        // The top byte is used because the low bits of this generator have short periods: the
        // lowest one just alternates.
        data[i] = static_cast<char>(x >> 24);
    }
    return data;
}

} // namespace testing

} // namespace corvina
