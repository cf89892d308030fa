#pragma once

// A GET of a small document (a manifest, a signature) whose body is kept in memory up to a
// limit: a larger body is refused as it comes, never held whole.

#include "public/face/HttpClientIntf.h"

#include <cstddef>
#include <string>

namespace corvina {

struct TSmallGet {
    bool Ok = false;       // a 200 answer whose whole body is in Body
    int Status = 0;        // of the final answer; 0 when none came
    bool TooLarge = false; // the body went beyond the limit
    std::string Body;
    std::string Failure; // why not Ok: "HTTP <status>", the transfer's text, or empty (TooLarge)
    // Where the final answer was a web page (a 200 with Content-Type text/html or
    // application/xhtml+xml):
    // its URL (the last redirect's target, else the URL asked for); a sign-in portal's answer.
    std::string WebPage;
};

TSmallGet GetSmall(IHttpClient& client, const std::string& url, std::size_t limit);

} // namespace corvina
