#pragma once

#include <string>

namespace corvina {

// True when the file's SHA-256 digest equals `sha256Hex` (hex digits, either case). False when
// the file cannot be read.
bool FileHasSha256(const std::string& path, const std::string& sha256Hex);

} // namespace corvina
