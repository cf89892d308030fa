#pragma once

#include <string>

namespace corvina {

namespace fetch {

// FILE as the target of a download: Path is absolute (a bare name means the current folder).
// A FILE that names a folder ("." or "..", a name that ends in "/", an existing folder) is
// refused before anything is sent: Path is empty and Problem says why.
struct TFetchTarget {
    std::string Path;
    std::string Problem;
};

TFetchTarget ResolveTarget(const std::string& file);

} // namespace fetch

} // namespace corvina
