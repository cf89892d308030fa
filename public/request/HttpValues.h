#pragma once

// Header values of HTTP answers and requests that the download calls read and write: a
// Content-Range, an entity tag fit to be stored and sent back, the date format of If-Range, the
// media types of web pages.

#include <cstdint>
#include <string>

namespace corvina {

// "bytes START-END/TOTAL" (blanks allowed around the parts); a total of "*" is not accepted.
bool ParseContentRange(const std::string& value, std::int64_t& start, std::int64_t& end,
                       std::int64_t& total);

// An entity tag that can be stored on one line of the side file and sent back: visible ASCII.
bool UsableTag(const std::string& tag);

// IMF-fixdate of Unix seconds, independent of the locale: "Wed, 21 Oct 2015 07:28:00 GMT".
std::string HttpDate(std::int64_t seconds);

// Statuses with which a server refuses HEAD but may still answer GET.
bool RefusesHead(int status);

// A Content-Type that names a web page (text/html, application/xhtml+xml; parameters and
// letter case aside): what a sign-in portal answers instead of the file asked for.
bool IsWebPageType(const std::string& contentType);

} // namespace corvina
