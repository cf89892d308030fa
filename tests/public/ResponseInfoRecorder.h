#pragma once

// An IHttpResponseInfo that keeps what the client tells it, for the tests to look at.

#include "public/face/HttpClientIntf.h"

#include <cstdint>
#include <string>
#include <vector>

namespace corvina {

namespace testing {

class THttpResponseInfo final : public IHttpResponseInfo {
public:
    void SetLastModified(double value) override {
        LastModified = value;
        LastModifiedCalls.push_back(value);
    }
    void SetRawHeaders(const std::string& value, std::int32_t) override { RawHeaders = value; }

    double LastModified = 0;
    std::vector<double> LastModifiedCalls;
    std::string RawHeaders;
};

} // namespace testing

} // namespace corvina
