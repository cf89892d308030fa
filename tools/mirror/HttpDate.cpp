/*
 * Formats a Unix time as an HTTP date in GMT, with the same English names in every locale.
 */
#include "tools/mirror/HttpDate.h"

#include <array>
#include <cstdio>

namespace corvina {

namespace mirror {

std::string FormatHttpDate(std::time_t time) {
    // Fixed English names: strftime's would follow the locale.
    static constexpr std::array<const char*, 7> Days = {"Sun", "Mon", "Tue", "Wed",
                                                        "Thu", "Fri", "Sat"};
    static constexpr std::array<const char*, 12> Months = {
        "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::tm tm{};
    // The result goes into the local tm, not a shared static one, so threads can format at once. A
    // time that cannot be converted yields an empty string.
    if (::gmtime_r(&time, &tm) == nullptr) {
        return {};
    }
    char text[64];
    // tm_year counts from 1900 and tm_mon from 0; 1700000000 comes out as "Tue, 14 Nov 2023
    // 22:13:20 GMT".
    std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d GMT", Days[tm.tm_wday],
                  tm.tm_mday, Months[tm.tm_mon], tm.tm_year + 1900, tm.tm_hour, tm.tm_min,
                  tm.tm_sec);
    return text;
}

} // namespace mirror

} // namespace corvina
