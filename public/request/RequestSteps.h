#pragma once

// The steps of a request that need nothing of a client: its header lines, and sending it with
// retries. The client's requests and both download calls use them.

#include "public/face/HttpClientIntf.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace corvina {

namespace platform::inet {
class TRequest;
} // namespace platform::inet

// The lines a request carries: the fixed headers, the range from rangeStart on (with useRange
// and rangeStart > 0), the caller's headers.
std::vector<std::string> RequestHeaderLines(const IHttpHeadersPtr& headers, bool useRange,
                                            std::int64_t rangeStart);

// Adds RequestHeaderLines to request; false for no request or a line it refuses.
bool AddRequestHeaders(platform::inet::TRequest* request, const IHttpHeadersPtr& headers,
                       bool useRange, std::int64_t rangeStart);

// Sends request up to `attempts` times until it is answered with 200 or 206. Each failed attempt
// leaves its text in failure ("[code]message" of the request layer, "[status]reason" of the
// answer, empty for an answer without a reason); a stop leaves failure as it was.
bool SendWithRetries(platform::inet::TRequest* request, std::int32_t attempts,
                     std::optional<std::string>& failure);

} // namespace corvina
