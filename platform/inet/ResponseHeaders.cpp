#include "platform/inet/ResponseHeaders.h"

#include "platform/Text.h"

#include <cctype>
#include <cstdint>
#include <curl/curl.h>

namespace corvina {

namespace platform::inet {

namespace {

// 1*DIGIT without sign or blanks inside; false when it does not fit.
bool ParseDigits(std::string_view text, std::int64_t& value) {
    const auto number = ParseDecimal<std::uint64_t>(text);
    if (!number || *number > static_cast<std::uint64_t>(INT64_MAX)) {
        return false;
    }
    value = static_cast<std::int64_t>(*number);
    return true;
}

} // namespace

std::string StatusText(std::string_view line) {
    std::size_t i = 0;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') {
        ++i;
    }
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) {
        ++i;
    }
    std::size_t digits = 0;
    while (i < line.size() && digits < 3 && std::isdigit(static_cast<unsigned char>(line[i]))) {
        ++i;
        ++digits;
    }
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) {
        ++i;
    }
    return std::string(line.substr(i));
}

int StatusCode(std::string_view line) {
    std::size_t i = 0;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') {
        ++i;
    }
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) {
        ++i;
    }
    int code = 0;
    std::size_t digits = 0;
    while (i < line.size() && digits < 3 && std::isdigit(static_cast<unsigned char>(line[i]))) {
        code = code * 10 + (line[i] - '0');
        ++i;
        ++digits;
    }
    return digits == 3 ? code : 0;
}

bool HeaderOf(const THeaderList& headers, const std::string& name, std::string& value) {
    for (const auto& header : headers) {
        if (EqualNoCase(header.first, name)) {
            value = header.second;
            return true;
        }
    }
    return false;
}

int ContentLengthOf(const THeaderList& headers, std::int64_t& length) {
    bool seen = false;
    std::int64_t value = -1;
    for (const auto& header : headers) {
        if (!EqualNoCase(header.first, "Content-Length")) {
            continue;
        }
        seen = true;
        std::string_view rest(header.second);
        for (;;) {
            const std::size_t comma = rest.find(',');
            std::int64_t n = 0;
            if (!ParseDigits(Trim(rest.substr(0, comma)), n) || (value >= 0 && n != value)) {
                return -1;
            }
            value = n;
            if (comma == std::string_view::npos) {
                break;
            }
            rest = rest.substr(comma + 1);
        }
    }
    if (!seen) {
        return 0;
    }
    length = value;
    return 1;
}

bool LastModifiedOf(const THeaderList& headers, std::time_t& time) {
    std::string value;
    if (!HeaderOf(headers, "Last-Modified", value)) {
        return false;
    }
    const std::time_t t = curl_getdate(value.c_str(), nullptr);
    if (t == -1) {
        return false;
    }
    time = t;
    return true;
}

bool RetryAfterOf(const THeaderList& headers, std::time_t now, std::int64_t& delayMs) {
    std::string value;
    if (!HeaderOf(headers, "Retry-After", value)) {
        return false;
    }
    std::int64_t seconds = 0;
    if (!ParseDigits(Trim(value), seconds)) {
        const std::time_t at = curl_getdate(value.c_str(), nullptr);
        if (at == -1) {
            return false;
        }
        seconds = at > now ? static_cast<std::int64_t>(at - now) : 0;
    }
    delayMs = seconds > INT64_MAX / 1000 ? INT64_MAX : seconds * 1000;
    return true;
}

} // namespace platform::inet

} // namespace corvina
