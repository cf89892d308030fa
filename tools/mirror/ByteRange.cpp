#include "tools/mirror/ByteRange.h"

#include <charconv>
#include <optional>

namespace corvina {

namespace mirror {
namespace {

std::optional<std::uint64_t> ParseNumber(std::string_view text) {
    if (text.empty()) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc{} || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

std::string_view Trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
        text.remove_suffix(1);
    }
    return text;
}

} // namespace

TByteRange ResolveRange(std::string_view header, std::uint64_t size) {
    const TByteRange whole{};
    header = Trim(header);
    constexpr std::string_view Unit = "bytes=";
    if (!header.starts_with(Unit)) {
        return whole;
    }
    std::string_view rangeText = Trim(header.substr(Unit.size()));
    auto dash = rangeText.find('-');
    if (dash == std::string_view::npos || rangeText.find(',') != std::string_view::npos) {
        return whole;
    }
    std::string_view firstText = Trim(rangeText.substr(0, dash));
    std::string_view lastText = Trim(rangeText.substr(dash + 1));

    if (firstText.empty()) {
        // Suffix range: the last N bytes.
        auto count = ParseNumber(lastText);
        if (!count) {
            return whole;
        }
        if (*count == 0 || size == 0) {
            return {TByteRange::TKind::Unsatisfiable};
        }
        std::uint64_t n = *count < size ? *count : size;
        return {TByteRange::TKind::Partial, size - n, size - 1};
    }

    auto first = ParseNumber(firstText);
    if (!first) {
        return whole;
    }
    std::uint64_t last = size == 0 ? 0 : size - 1;
    if (!lastText.empty()) {
        auto parsed = ParseNumber(lastText);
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
