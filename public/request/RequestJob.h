#pragma once

// One call of THttpClient::HttpRequest as an object: one method per step, each returning true
// to go on. A failure is kept as one value and its text appended to the response stream in one
// place, after every handle is released; the members are declared in release order.

#include "public/face/FailureTexts.h"
#include "public/face/HttpClientIntf.h"
#include "public/request/RequestHost.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace corvina {

class TRequestJob {
public:
    // `sendAttempts` and `bufferSize`: the client's settings for this call.
    TRequestJob(IRequestHost& host, std::int32_t sendAttempts, std::int32_t bufferSize,
                const std::string& verb, const std::string& url, const IHttpHeadersPtr& headers,
                const IHttpResponseInfoPtr& responseInfo, const IByteStreamPtr& requestBody,
                const IByteStreamPtr& response);
    ~TRequestJob();
    TRequestJob(const TRequestJob&) = delete;
    TRequestJob& operator=(const TRequestJob&) = delete;

    bool Run();
    // The kind of the failure that ended the call; None when it did not fail.
    TFailureKind FailureKind() const;

private:
    bool Connect();
    bool Send();
    bool TakeResponseInfo();
    bool ReadBody();
    bool Fail(const TFailure& failure);
    void Release();

    IRequestHost& FHost;
    const std::int32_t FSendAttempts;
    const std::int32_t FBufferSize;
    const std::string& FVerb;
    const std::string& FUrl;
    const IHttpHeadersPtr& FHeaders;
    const IHttpResponseInfoPtr& FResponseInfo;
    const IByteStreamPtr& FRequestBody;
    const IByteStreamPtr& FResponse;

    std::string FObjectPath;
    bool FIsHttps = false;
    TFailure FFailure;
    std::string FUnexpected;

    // Released in the reverse order: buffer, request, connection, internet handle.
    std::shared_ptr<platform::inet::TInternet> FInternet;
    std::shared_ptr<platform::inet::TConnection> FConnection;
    std::unique_ptr<platform::inet::TRequest> FRequest;
    std::vector<char> FBuffer;
};

} // namespace corvina
