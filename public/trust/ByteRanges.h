#pragma once

// Ranges of a file's bytes, as the piece checks, the side file and the segment plan name them.

#include <cstdint>
#include <vector>

namespace corvina {

// The bytes [First, End) of a file.
struct TByteRange {
    std::int64_t First = 0;
    std::int64_t End = 0;
    bool operator==(const TByteRange&) const = default;
};
using TByteRanges = std::vector<TByteRange>;

} // namespace corvina
