#pragma once

// Reading the status line and header fields of an HTTP response, shared by the single request
// and the transfers that run side by side.

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace corvina {

namespace platform::inet {

// Name and value of each header line of one response, in order.
using THeaderList = std::vector<std::pair<std::string, std::string>>;

// The reason phrase of a status line as libcurl accepted it: after the protocol word and the
// three-digit code, blanks skipped ("HTTP/1.1  200 OK", "http/1.1 200 OK").
std::string StatusText(std::string_view line);
// The code of a status line; 0 when it has none.
int StatusCode(std::string_view line);

// The value of the first header of that name (letter case ignored).
bool HeaderOf(const THeaderList& headers, const std::string& name, std::string& value);
// Content-Length: 0 absent, 1 read (length set), -1 present but unreadable. Repeated fields and
// comma-separated lists count when every value is the same.
int ContentLengthOf(const THeaderList& headers, std::int64_t& length);
// Last-Modified as Unix seconds; false when absent or unreadable.
bool LastModifiedOf(const THeaderList& headers, std::time_t& time);
// Retry-After as milliseconds from now (delay-seconds, or an HTTP date against `now`);
// false when absent or unreadable. Never negative.
bool RetryAfterOf(const THeaderList& headers, std::time_t now, std::int64_t& delayMs);

} // namespace platform::inet

} // namespace corvina
