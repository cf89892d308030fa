#pragma once

// What a response says about the server's file (its validators), read once for both download
// calls, and the If-Range value that makes a changed file come back whole instead of as a part.

#include "platform/inet/ResponseHeaders.h"

#include <cstdint>
#include <string>

namespace corvina {

namespace platform::inet {
class TRequest;
} // namespace platform::inet

struct TValidators {
    bool HasLength = false;
    std::int64_t Length = 0;
    double LastModified = 0; // days since 1899-12-30, UTC; 0 when none
    std::string ETag;        // an entity tag fit to be stored (UsableTag); empty when none
};

// The validators of request's answer. False when its Content-Length is there but cannot be
// read: "no length" would mean "no limit".
bool ReadValidators(const platform::inet::TRequest& request, TValidators& validators);
bool ReadValidators(const platform::inet::THeaderList& headers, TValidators& validators);

// The strong entity tag, else the time as an HTTP date; empty when there is neither.
std::string IfRangeValue(const std::string& tag, double lastModified);

} // namespace corvina
