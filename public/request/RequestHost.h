#pragma once

// What a request needs of the client that runs it: connections opened with the client's network
// settings (agent, access type, proxy, timeout, CA file, header trace), and the request sent
// with its body, with the client's retries.

#include "public/face/FailureTexts.h"
#include "public/face/HttpClientIntf.h"

#include <cstdint>
#include <memory>
#include <string>

namespace corvina {

namespace platform::inet {
class TInternet;
class TConnection;
class TRequest;
} // namespace platform::inet

class IRequestHost {
public:
    // Opens the internet handle and the connection for url, which becomes its object path.
    // False with the failure.
    virtual bool CreateInternetConnect(std::string& url,
                                       std::shared_ptr<platform::inet::TInternet>& internet,
                                       std::shared_ptr<platform::inet::TConnection>& connection,
                                       TFailure& failure, bool& isHttps) = 0;
    // Sends the request and its body (none when null), up to `attempts` times; false with the
    // reason in LastErrorText.
    virtual bool SendRequest(platform::inet::TRequest* request, std::int32_t attempts,
                             const IByteStreamPtr& requestBody) = 0;
    virtual const std::string& LastErrorText() const = 0;

protected:
    IRequestHost() = default;
    ~IRequestHost() = default;
    IRequestHost(const IRequestHost&) = default;
    IRequestHost& operator=(const IRequestHost&) = default;
};

} // namespace corvina
