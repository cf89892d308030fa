#pragma once

#include <ctime>
#include <string>

namespace corvina {

namespace mirror {

// The IMF-fixdate form of HTTP headers: "Sun, 06 Nov 1994 08:49:37 GMT".
std::string FormatHttpDate(std::time_t time);

} // namespace mirror

} // namespace corvina
