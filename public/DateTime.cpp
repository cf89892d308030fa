/*
 * Converts Unix time to and from day-count doubles, and derives text and the year from them.
 * FormatDateTime and YearOf both round to whole seconds through UnixFromDateTime, then floor to
 * days for CivilFromDays, so they agree on the date near midnight.
 */
#include "public/DateTime.h"

#include <cmath>
#include <cstdio>

namespace corvina {

namespace {

// Days since 1970-01-01 → civil date (proleptic Gregorian).
void CivilFromDays(std::int64_t z, std::int64_t& y, unsigned& m, unsigned& d) {
    // Counts from 0000-03-01, so that a leap day falls at the end of its year.
    z += 719468;
    // Floors where plain division would truncate: z = -1 gives era -1, keeping doe within
    // 0..146096.
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = static_cast<std::int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    // mp counts from March, so 10 and 11 are January and February of the next civil year.
    m = mp < 10 ? mp + 3 : mp - 9;
    y += m <= 2 ? 1 : 0;
}

} // namespace

// TDownloadJob::TargetComplete compares results with ==, so equal inputs must give the identical
// double.
double DateTimeFromUnix(std::int64_t seconds, long nanoseconds) {
    double value = UnixEpochDateTime + static_cast<double>(seconds) / 86400.0;
    if (nanoseconds != 0) {
        value += static_cast<double>(nanoseconds) / 86400e9;
    }
    return value;
}

std::int64_t UnixFromDateTime(double dateTime) {
    return std::llround((dateTime - UnixEpochDateTime) * 86400.0);
}

std::string FormatDateTime(double dateTime) {
    const std::int64_t seconds = UnixFromDateTime(dateTime);
    std::int64_t days = seconds / 86400;
    std::int64_t rest = seconds % 86400;
    // One second before the epoch gives days 0, rest -1, corrected to day -1, 23:59:59.
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    std::int64_t y = 0;
    unsigned m = 0, d = 0;
    CivilFromDays(days, y, m, d);
    char text[64];
    std::snprintf(text, sizeof text, "%04lld-%02u-%02u %02d:%02d:%02d", static_cast<long long>(y),
                  m, d, static_cast<int>(rest / 3600), static_cast<int>(rest / 60 % 60),
                  static_cast<int>(rest % 60));
    return text;
}

int YearOf(double dateTime) {
    const std::int64_t seconds = UnixFromDateTime(dateTime);
    std::int64_t days = seconds / 86400;
    if (seconds % 86400 < 0) {
        --days;
    }
    std::int64_t y = 0;
    unsigned m = 0, d = 0;
    CivilFromDays(days, y, m, d);
    return static_cast<int>(y);
}

} // namespace corvina
