#pragma once

// What a download call needs of the client that runs it, beyond the settings: what a request
// needs (connections opened with the client's network settings), and the client itself for the
// pre-download hook.

#include "public/face/HttpClientIntf.h"
#include "public/request/RequestHost.h"

namespace corvina {

class IDownloadHost : public IRequestHost {
public:
    // The client that the pre-download hook is given.
    virtual IHttpClient& Client() = 0;

protected:
    IDownloadHost() = default;
    ~IDownloadHost() = default;
    IDownloadHost(const IDownloadHost&) = default;
    IDownloadHost& operator=(const IDownloadHost&) = default;
};

} // namespace corvina
