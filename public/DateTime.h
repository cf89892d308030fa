#pragma once

// Date-time values of the client (Overview, "Shared types"): days since 1899-12-30 as double,
// the time of day as the fraction, UTC where they come from HTTP headers or file times.

#include <cstdint>
#include <string>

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

} // namespace corvina
