#include "public/request/RequestJob.h"

#include "platform/inet/InetRequest.h"
#include "public/face/FailureTexts.h"
#include "public/request/DateTime.h"
#include "public/request/RequestSteps.h"
#include "public/request/UrlText.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <stdexcept>

namespace corvina {

namespace {

bool IsHead(const std::string& verb) {
    return verb.size() == 4 && (verb[0] | 0x20) == 'h' && (verb[1] | 0x20) == 'e' &&
           (verb[2] | 0x20) == 'a' && (verb[3] | 0x20) == 'd';
}

void AppendText(const IByteStreamPtr& stream, const std::string& text) {
    if (!stream || text.empty()) {
        return;
    }
    std::size_t written = 0;
    if (stream->Seek(0, soEnd, nullptr) == 0) {
        stream->Write(text.data(), text.size(), written);
    }
}

} // namespace

TRequestJob::TRequestJob(IRequestHost& host, std::int32_t sendAttempts, std::int32_t bufferSize,
                         const std::string& verb, const std::string& url,
                         const IHttpHeadersPtr& headers, const IHttpResponseInfoPtr& responseInfo,
                         const IByteStreamPtr& requestBody, const IByteStreamPtr& response)
    : FHost(host), FSendAttempts(sendAttempts), FBufferSize(bufferSize), FVerb(verb), FUrl(url),
      FHeaders(headers), FResponseInfo(responseInfo), FRequestBody(requestBody),
      FResponse(response) {}

TRequestJob::~TRequestJob() = default;

bool TRequestJob::Run() {
    bool result = false;
    try {
        if (FResponse) {
            FResponse->SetSize(0);
            FResponse->Seek(0, soBeginning, nullptr);
        }
        result = Connect() && Send() && TakeResponseInfo() && ReadBody();
    } catch (const std::exception& e) {
        result = false;
        FUnexpected = UnexpectedInRequest + std::string(e.what());
    }
    // Every handle goes before the texts are written: the stream may be the caller's file.
    Release();
    AppendText(FResponse, FFailure.Text);
    AppendText(FResponse, FUnexpected);
    return result;
}

TFailureKind TRequestJob::FailureKind() const {
    if (FFailure.Kind == TFailureKind::None && !FUnexpected.empty()) {
        return TFailureKind::Unexpected;
    }
    return FFailure.Kind;
}

bool TRequestJob::Fail(const TFailure& failure) {
    FFailure = failure;
    return false;
}

void TRequestJob::Release() {
    std::vector<char>().swap(FBuffer);
    FRequest.reset();
    FConnection.reset();
    FInternet.reset();
}

bool TRequestJob::Connect() {
    FObjectPath = EncodeNonAsciiUrl(FUrl);
    TFailure failure;
    if (!FHost.CreateInternetConnect(FObjectPath, FInternet, FConnection, failure, FIsHttps)) {
        return Fail(failure);
    }
    return true;
}

bool TRequestJob::Send() {
    platform::inet::TLastError error;
    FRequest = platform::inet::TRequest::Open(FConnection, FVerb, FObjectPath, FIsHttps, error);
    if (!AddRequestHeaders(FRequest.get(), FHeaders, false, 0)) {
        return Fail(TFailureKind::RequestHeaders);
    }
    if (!FHost.SendRequest(FRequest.get(), FSendAttempts, FRequestBody)) {
        return Fail(FailureWith(TFailureKind::SendRequest, FHost.LastErrorText()));
    }
    return true;
}

bool TRequestJob::TakeResponseInfo() {
    if (!FResponseInfo) {
        return true;
    }
    std::string raw;
    if (!FRequest->QueryRawHeaders(raw)) {
        return Fail(FailureWith(TFailureKind::ResponseHeaders, FRequest->LastError().Message));
    }
    FResponseInfo->SetRawHeaders(raw, 0);
    FResponseInfo->SetLastModified(0);
    std::time_t time = 0;
    if (FRequest->QueryLastModified(time)) {
        FResponseInfo->SetLastModified(corvina::DateTimeFromUnix(static_cast<std::int64_t>(time)));
    }
    return true;
}

// A HEAD answer has no body to read.
bool TRequestJob::ReadBody() {
    if (IsHead(FVerb)) {
        return true;
    }
    try {
        FBuffer.resize(static_cast<std::size_t>(std::max<std::int32_t>(FBufferSize, 1)));
    } catch (const std::bad_alloc&) {
        return Fail(FailureWith(TFailureKind::Buffer, std::strerror(ENOMEM)));
    }
    for (;;) {
        std::size_t got = 0;
        if (!FRequest->Read(FBuffer.data(), FBuffer.size(), got)) {
            return Fail(FailureWith(TFailureKind::ResponseRead, FRequest->LastError().Message));
        }
        if (got == 0) {
            return true;
        }
        if (!FResponse) {
            continue;
        }
        std::size_t written = 0;
        const int rc = FResponse->Write(FBuffer.data(), got, written);
        if (rc != 0 || written != got) {
            return Fail(FailureWith(TFailureKind::ResponseWrite, rc != 0 ? std::strerror(rc) : ""));
        }
    }
}

} // namespace corvina
