#pragma once

#include <cstdint>
#include <string_view>

namespace corvina {

namespace mirror {

// How a response answers a Range header for a body of a known size.
struct TByteRange {
    enum class TKind { Whole, Partial, Unsatisfiable };
    TKind Kind = TKind::Whole;
    std::uint64_t First = 0; // first byte sent
    std::uint64_t Last = 0;  // last byte sent (inclusive); unused when Whole or Unsatisfiable
};

// Resolves one Range header value ("bytes=A-B", "bytes=A-", "bytes=-N") against size. Anything
// that is not one well-formed byte range (several ranges, other units, garbage) is ignored and the
// whole body is sent, as HTTP allows.
TByteRange ResolveRange(std::string_view header, std::uint64_t size);

} // namespace mirror

} // namespace corvina
