#pragma once

// The newest release of each package accepted with a signature, kept in a small INI file per
// user, so that an older release, validly signed as well, is not taken again.

#include <cstdint>
#include <optional>
#include <string>

namespace corvina {

// The newest <published> (Unix seconds) recorded for the package file name; empty when the file
// holds none (or cannot be read). Names compare regardless of ASCII case.
std::optional<std::int64_t> NewestRelease(const std::string& releaseFile,
                                          const std::string& fileName);

// Records `publishedUnix` for the package file name, creating the file and its folder where
// missing; the file is replaced in one step. False when it could not be written.
bool RecordRelease(const std::string& releaseFile, const std::string& fileName,
                   std::int64_t publishedUnix);

} // namespace corvina
