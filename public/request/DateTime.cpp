#include "public/request/DateTime.h"

#include <cmath>
#include <cstdio>

namespace corvina {

namespace {

// Days since 1970-01-01 → civil date (proleptic Gregorian).
void CivilFromDays(std::int64_t z, std::int64_t& y, unsigned& m, unsigned& d) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = static_cast<std::int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y += m <= 2 ? 1 : 0;
}

// Civil date → days since 1970-01-01 (proleptic Gregorian).
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    y -= m <= 2 ? 1 : 0;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// Whole seconds since 1970-01-01 → the civil date and the time of day.
struct TCivilTime {
    std::int64_t Year = 0;
    unsigned Month = 0, Day = 0;
    int Hour = 0, Minute = 0, Second = 0;
};

TCivilTime CivilFromUnix(std::int64_t seconds) {
    std::int64_t days = seconds / 86400;
    std::int64_t rest = seconds % 86400;
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    TCivilTime t;
    CivilFromDays(days, t.Year, t.Month, t.Day);
    t.Hour = static_cast<int>(rest / 3600);
    t.Minute = static_cast<int>(rest / 60 % 60);
    t.Second = static_cast<int>(rest % 60);
    return t;
}

// The decimal number of `count` digits at `at`; -1 when they are not all digits.
int Digits(std::string_view text, std::size_t at, std::size_t count) {
    if (at + count > text.size()) {
        return -1;
    }
    int value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9') {
            return -1;
        }
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

bool IsLeapYear(int y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

constexpr unsigned MonthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

unsigned DaysInMonth(int y, int m) {
    return m == 2 && IsLeapYear(y) ? 29 : MonthDays[m - 1];
}

// The offset of "Z" or "+hh:mm" / "-hh:mm" in seconds east of UTC; false when it is neither.
bool ParseOffset(std::string_view text, int& offsetSeconds) {
    if (text == "Z" || text == "z") {
        offsetSeconds = 0;
        return true;
    }
    const int hours = Digits(text, 1, 2);
    const int minutes = Digits(text, 4, 2);
    if (text.size() != 6 || (text[0] != '+' && text[0] != '-') || text[3] != ':' || hours < 0 ||
        hours > 23 || minutes < 0 || minutes > 59) {
        return false;
    }
    offsetSeconds = (text[0] == '-' ? -1 : 1) * (hours * 3600 + minutes * 60);
    return true;
}

} // namespace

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
    const TCivilTime t = CivilFromUnix(UnixFromDateTime(dateTime));
    char text[64];
    std::snprintf(text, sizeof text, "%04lld-%02u-%02u %02d:%02d:%02d",
                  static_cast<long long>(t.Year), t.Month, t.Day, t.Hour, t.Minute, t.Second);
    return text;
}

int YearOf(double dateTime) {
    return static_cast<int>(CivilFromUnix(UnixFromDateTime(dateTime)).Year);
}

bool ParseRfc3339(std::string_view text, std::int64_t& unixSeconds) {
    const int year = Digits(text, 0, 4), month = Digits(text, 5, 2), day = Digits(text, 8, 2);
    const int hour = Digits(text, 11, 2), minute = Digits(text, 14, 2);
    const int second = Digits(text, 17, 2);
    if (text.size() < 20 || text[4] != '-' || text[7] != '-' ||
        (text[10] != 'T' && text[10] != 't') || text[13] != ':' || text[16] != ':' || year < 0 ||
        month < 1 || month > 12 || day < 1 || hour < 0 || hour > 23 || minute < 0 || minute > 59 ||
        second < 0 || second > 60 || static_cast<unsigned>(day) > DaysInMonth(year, month)) {
        return false;
    }
    std::size_t at = 19;
    if (text[at] == '.') {
        const std::size_t digits = text.find_first_not_of("0123456789", at + 1);
        if (digits == at + 1 || digits == std::string_view::npos) {
            return false;
        }
        at = digits;
    }
    int offset = 0;
    if (!ParseOffset(text.substr(at), offset)) {
        return false;
    }
    const std::int64_t days =
        DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
    unixSeconds =
        days * 86400 + std::int64_t{hour} * 3600 + std::int64_t{minute} * 60 + second - offset;
    return true;
}

std::string FormatRfc3339(std::int64_t unixSeconds) {
    const TCivilTime t = CivilFromUnix(unixSeconds);
    char text[64];
    std::snprintf(text, sizeof text, "%04lld-%02u-%02uT%02d:%02d:%02dZ",
                  static_cast<long long>(t.Year), t.Month, t.Day, t.Hour, t.Minute, t.Second);
    return text;
}

} // namespace corvina
