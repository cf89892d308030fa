#pragma once

// The small text jobs of the whole program, on 8-bit text: blanks, trimming, ASCII case and
// decimal numbers. Bytes of 0x80 and above are left alone (UTF-8 passes through unchanged).

#include <charconv>
#include <optional>
#include <string>
#include <string_view>

namespace corvina {

namespace platform {

// A blank is a space or a C0 control byte (0x00 to 0x20). DEL (0x7F) is not a blank.
bool IsBlank(char c);

// `text` without its leading and trailing blanks.
std::string_view Trim(std::string_view text);

// True when `text` holds nothing but blanks (also when it is empty).
bool IsBlankText(std::string_view text);

// `text` with the ASCII letters a to z in upper case.
std::string UpperCase(std::string text);

// True when `a` and `b` are equal with ASCII letters compared regardless of case.
bool EqualNoCase(std::string_view a, std::string_view b);

// The whole of `text` as a decimal integer of type T: digits only, with one leading '-' for
// signed types; no '+' and no blanks. Empty when the text is not such a number or does not fit.
template <typename T> std::optional<T> ParseDecimal(std::string_view text) {
    T value{};
    const char* const end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc{} || stop != end) {
        return std::nullopt;
    }
    return value;
}

} // namespace platform

} // namespace corvina
