/*
 * Turns a Range header value and a body size into a whole, partial or unsatisfiable answer by
 * splitting at the first dash and parsing both sides as decimals. Text it cannot use falls back to
 * the whole body, while a well-formed range that selects no byte is unsatisfiable.
 */
#include "tools/mirror/ByteRange.h"

#include "platform/Text.h"

#include <optional>

namespace corvina {

namespace mirror {

TByteRange ResolveRange(std::string_view header, std::uint64_t size) {
    const TByteRange whole{};
    header = platform::Trim(header);
    constexpr std::string_view Unit = "bytes=";
    if (!header.starts_with(Unit)) {
        return whole;
    }
    std::string_view rangeText = platform::Trim(header.substr(Unit.size()));
    auto dash = rangeText.find('-');
    if (dash == std::string_view::npos || rangeText.find(',') != std::string_view::npos) {
        return whole;
    }
    std::string_view firstText = platform::Trim(rangeText.substr(0, dash));
    std::string_view lastText = platform::Trim(rangeText.substr(dash + 1));

    if (firstText.empty()) {
        // Suffix range: the last N bytes.
        auto count = platform::ParseDecimal<std::uint64_t>(lastText);
        if (!count) {
            return whole;
        }
        if (*count == 0 || size == 0) {
            return {TByteRange::TKind::Unsatisfiable};
        }
        // A suffix longer than the body is clamped to all of it: for size 10, "-4" gives 6 to 9
        // and "-20" gives 0 to 9.
        std::uint64_t n = *count < size ? *count : size;
        return {TByteRange::TKind::Partial, size - n, size - 1};
    }

    auto first = platform::ParseDecimal<std::uint64_t>(firstText);
    if (!first) {
        return whole;
    }
    // The zero case keeps size - 1 from wrapping; an empty body is then refused by the comparison
    // of first with size below.
    std::uint64_t last = size == 0 ? 0 : size - 1;
    if (!lastText.empty()) {
        auto parsed = platform::ParseDecimal<std::uint64_t>(lastText);
        // A reversed range counts as malformed, and this is decided before size matters: for size
        // 10, "20-5" sends the whole body but "20-25" is unsatisfiable.
        if (!parsed || *parsed < *first) {
            return whole;
        }
        last = *parsed < last ? *parsed : last;
    }
    if (*first >= size) {
        return {TByteRange::TKind::Unsatisfiable};
    }
    return {TByteRange::TKind::Partial, *first, last};
}

} // namespace mirror

} // namespace corvina
