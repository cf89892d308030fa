#pragma once

// What a download call needs of the client that runs it, beyond the settings: connections
// opened with the client's network settings (agent, access type, proxy, timeout, CA file,
// header trace), and the client itself for the pre-download hook.

#include "public/FailureTexts.h"
#include "public/HttpClientIntf.h"

#include <memory>
#include <string>

namespace corvina {

namespace platform::inet {
class TInternet;
class TConnection;
} // namespace platform::inet

class IDownloadHost {
public:
    // Opens the internet handle and the connection for url, which becomes its object path.
    // False with the failure.
    virtual bool CreateInternetConnect(std::string& url,
                                       std::shared_ptr<platform::inet::TInternet>& internet,
                                       std::shared_ptr<platform::inet::TConnection>& connection,
                                       TFailure& failure, bool& isHttps) = 0;
    // The client that the pre-download hook is given.
    virtual IHttpClient& Client() = 0;

protected:
    IDownloadHost() = default;
    ~IDownloadHost() = default;
    IDownloadHost(const IDownloadHost&) = default;
    IDownloadHost& operator=(const IDownloadHost&) = default;
};

} // namespace corvina
