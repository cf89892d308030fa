#pragma once

// A finished package checked again against its manifest before it is opened, piece by piece on
// several threads: the signature covers every piece's hash, so every piece right is the file
// right, and the pieces need not wait for each other as the whole file's hash would.

#include "public/trust/Manifest.h"

#include <string>

namespace corvina {

// The threads a re-check uses at most.
inline constexpr unsigned MaxRecheckThreads = 4;

// True when the regular file `path` has the manifest's size and every piece its hash; false
// when it differs, cannot be read, or the manifest's pieces do not cover its size (or there
// are none). Hashed on up to `threads`
// threads (1 at least), each on a run of pieces of its own; the first wrong piece stops them.
bool FileHasPieces(const std::string& path, const TManifest& manifest, unsigned threads);

} // namespace corvina
