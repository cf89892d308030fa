#pragma once

#include <string>

namespace corvina {

// True when the SHA-256 of the whole file behind fd (read from offset 0 with pread) equals
// sha256Hex (64 hex digits, either case). False when it cannot be read.
bool FdHasSha256(int fd, const std::string& sha256Hex);

} // namespace corvina
