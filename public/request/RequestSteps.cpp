#include "public/request/RequestSteps.h"

#include "platform/Text.h"
#include "platform/inet/InetRequest.h"

namespace corvina {

namespace {

const char* const FixedUserAgent =
    "User-Agent:Mozilla/5.0 (compatible; MSIE 9.0; Windows NT 6.1; WOW64; Trident/5.0) "
    "AppleWebKit/537.36 (KHTML, like Gecko) Chrome/30.0.1599.101 Safari/537.36";
const char* const FixedContentType = "Content-type:application/octet-stream";

} // namespace

std::vector<std::string> RequestHeaderLines(const IHttpHeadersPtr& headers, bool useRange,
                                            std::int64_t rangeStart) {
    std::vector<std::string> lines = {FixedUserAgent, FixedContentType};
    if (useRange && rangeStart > 0) {
        lines.emplace_back("Accept-Ranges:bytes");
        lines.push_back("Range:bytes=" + std::to_string(rangeStart) + "-");
    }
    if (headers) {
        const std::int32_t count = headers->Count();
        for (std::int32_t i = 0; i < count; ++i) {
            const std::string name(platform::Trim(headers->Names(i)));
            if (!name.empty()) {
                lines.push_back(name + ":" + headers->Values(i));
            }
        }
    }
    return lines;
}

bool AddRequestHeaders(platform::inet::TRequest* request, const IHttpHeadersPtr& headers,
                       bool useRange, std::int64_t rangeStart) {
    if (request == nullptr) {
        return false;
    }
    for (const std::string& line : RequestHeaderLines(headers, useRange, rangeStart)) {
        if (!request->AddHeader(line)) {
            return false;
        }
    }
    return true;
}

bool SendWithRetries(platform::inet::TRequest* request, std::int32_t attempts,
                     std::optional<std::string>& failure) {
    bool result = false;
    while (request != nullptr && attempts > 0) {
        --attempts;
        if (!request->Send()) {
            if (request->Interrupted()) {
                return false; // the caller stopped: no further attempt, no failure text
            }
            const platform::inet::TLastError& error = request->LastError();
            failure = "[" + std::to_string(error.Code) + "]" + error.Message;
            continue;
        }
        int code = 0;
        if (!request->QueryStatusCode(code)) {
            continue;
        }
        if (code == 200 || code == 206) {
            result = true;
            break;
        }
        std::string text;
        failure = request->QueryStatusText(text) ? "[" + std::to_string(code) + "]" + text : "";
        result = false;
    }
    return result;
}

} // namespace corvina
