#pragma once

// Date-time values of the client (Overview, "Shared types"): days since 1899-12-30 as double,
// the time of day as the fraction, UTC where they come from HTTP headers or file times.

#include <cstdint>
#include <string>
#include <string_view>

namespace corvina {

// 1970-01-01 as a date-time value.
constexpr double UnixEpochDateTime = 25569.0;

// Seconds (and nanoseconds) since 1970-01-01 UTC → date-time value.
double DateTimeFromUnix(std::int64_t seconds, long nanoseconds = 0);

// Date-time value → whole seconds since 1970-01-01 (rounded to the nearest second).
std::int64_t UnixFromDateTime(double dateTime);

// "yyyy-mm-dd hh:nn:ss" (24-hour clock); 0 gives 1899-12-30 00:00:00.
std::string FormatDateTime(double dateTime);

// The year of a date-time value.
int YearOf(double dateTime);

// An RFC 3339 date-time ("2024-05-06T07:08:09Z", "2024-05-06T09:08:09.5+02:00"; T and Z in
// either case) → whole seconds since 1970-01-01 UTC, the fraction dropped. False when the text
// is not one or names no real date or time.
bool ParseRfc3339(std::string_view text, std::int64_t& unixSeconds);

// Seconds since 1970-01-01 UTC → "yyyy-mm-ddThh:mm:ssZ".
std::string FormatRfc3339(std::int64_t unixSeconds);

} // namespace corvina
