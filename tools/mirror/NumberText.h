#pragma once

#include <charconv>
#include <optional>
#include <string>

namespace corvina {

namespace tooltext {

// The whole text as a decimal integer of type T; empty when it is not one or does not fit.
template <typename T> std::optional<T> ParseInteger(const std::string& text) {
    T value{};
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc{} || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

} // namespace tooltext

} // namespace corvina
