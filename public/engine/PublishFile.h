#pragma once

// The last steps of a download, shared by the one-source and the several-source calls: the
// complete temporary file gets the server's time and is flushed, then takes the target's name in
// one rename (an old target stays whole until then), the folder is flushed, and only then does
// the side file go.

#include "public/face/FailureTexts.h"

#include <cstdint>
#include <string>

namespace corvina {

// Cuts the file to `length` bytes where it is longer (-1: the length is not known), sets its
// last-write time to lastModified (when it can be a file time) and flushes it. No failure (None),
// or the failure (a file shorter than `length` is not complete: SizeMismatch).
TFailure SealTempFile(int fd, double lastModified, std::int64_t length);

// Renames tempName over fileName, flushes the folder, removes infoName. No failure (None), or
// the failure (the temporary file then stays for a later call).
TFailure PublishTempFile(const std::string& tempName, const std::string& fileName,
                         const std::string& infoName);

} // namespace corvina
