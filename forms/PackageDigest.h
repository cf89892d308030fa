#pragma once

#include "public/trust/Manifest.h"

#include <string>
#include <vector>

namespace corvina {

// True when the file's SHA-256 digest equals each of `sha256Hexes` (hex digits, either case),
// and at once when there are none. False when the file cannot be read.
bool FileHasSha256(const std::string& path, const std::vector<std::string>& sha256Hexes);

// True when the file has every piece of the manifest (hashed on several threads), and at once
// without a manifest. False when the file cannot be read.
bool FileHasManifestPieces(const std::string& path, const TManifest* manifest);

} // namespace corvina
