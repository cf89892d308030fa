#include "public/request/HttpValues.h"

#include "platform/Text.h"

#include <cstdio>
#include <ctime>
#include <string_view>

namespace corvina {

namespace {

// The run of digits at `i` as a number; `i` moves past it. False without digits or on overflow.
bool Digits(const std::string& text, std::size_t& i, std::int64_t& value) {
    const std::size_t first = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        ++i;
    }
    const auto number =
        platform::ParseDecimal<std::int64_t>(std::string_view(text).substr(first, i - first));
    if (number) {
        value = *number;
    }
    return number.has_value();
}

} // namespace

// "bytes START-END/TOTAL" (blanks allowed around the parts); a total of "*" is not accepted.
bool ParseContentRange(const std::string& value, std::int64_t& start, std::int64_t& end,
                       std::int64_t& total) {
    std::size_t i = 0;
    auto blanks = [&] {
        while (i < value.size() && (value[i] == ' ' || value[i] == '\t')) {
            ++i;
        }
    };
    blanks();
    if (value.compare(i, 5, "bytes") != 0) {
        return false;
    }
    i += 5;
    blanks();
    if (!Digits(value, i, start)) {
        return false;
    }
    blanks();
    if (i >= value.size() || value[i] != '-') {
        return false;
    }
    ++i;
    blanks();
    if (!Digits(value, i, end)) {
        return false;
    }
    blanks();
    if (i >= value.size() || value[i] != '/') {
        return false;
    }
    ++i;
    blanks();
    if (!Digits(value, i, total)) {
        return false;
    }
    blanks();
    return i == value.size() && start <= end && end < total;
}

// An entity tag that can be stored on one line of the side file and sent back: visible ASCII.
bool UsableTag(const std::string& tag) {
    if (tag.empty() || tag.size() > 200) {
        return false;
    }
    for (unsigned char c : tag) {
        if (c < 0x21 || c > 0x7e) {
            return false;
        }
    }
    return true;
}

// IMF-fixdate, independent of the locale: "Wed, 21 Oct 2015 07:28:00 GMT".
std::string HttpDate(std::int64_t seconds) {
    static const char* const Days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const Months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm tm{};
    if (::gmtime_r(&t, &tm) == nullptr) {
        return "";
    }
    char text[64];
    std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d GMT", Days[tm.tm_wday % 7],
                  tm.tm_mday, Months[tm.tm_mon % 12], tm.tm_year + 1900, tm.tm_hour, tm.tm_min,
                  tm.tm_sec);
    return text;
}

// Statuses with which a server refuses HEAD but may still answer GET.
bool RefusesHead(int status) {
    return status == 403 || status == 405 || status == 501;
}

bool IsWebPageType(const std::string& contentType) {
    std::string type = contentType.substr(0, contentType.find(';'));
    std::erase_if(type, [](char c) { return c == ' ' || c == '\t'; });
    for (char& c : type) {
        c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return type == "text/html" || type == "application/xhtml+xml";
}

} // namespace corvina
