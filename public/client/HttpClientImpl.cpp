// THttpClient: settings, shared instance, file names, the request engine and the string and
// stream requests.

#include "public/client/HttpClientImpl.h"

#include "platform/ProgramPath.h"
#include "platform/Text.h"
#include "platform/Uuid.h"
#include "platform/inet/InetRequest.h"
#include "public/client/TempDir.h"
#include "public/engine/DownloadNames.h"
#include "public/engine/SideFile.h"
#include "public/face/FailureTexts.h"
#include "public/request/DateTime.h"
#include "public/request/RequestJob.h"
#include "public/request/RequestSteps.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace corvina {

namespace {

// The pattern must take an int and then a string, in that order. The 32 spare bytes cover the
// number's digits and the terminator: "%d: %s" with "refused" gets 6 + 7 + 32 = 45 bytes, while
// even -2147483648 needs only 11 + 2 + 7 + 1 = 21.
std::string Format(const char* pattern, int code, const std::string& message) {
    std::vector<char> text(std::strlen(pattern) + message.size() + 32);
    std::snprintf(text.data(), text.size(), pattern, code, message.c_str());
    return text.data();
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Instance, settings

THttpClient::THttpClient() {
    Reset();
}

THttpClient::~THttpClient() = default;

void THttpClient::Reset() {
    // Only the THttpClientSettings part is replaced; fields declared by THttpClient itself keep
    // their values. The agent follows the assignment so that the defaults cannot overwrite it.
    static_cast<THttpClientSettings&>(*this) = THttpClientSettings{};
    FAgent = platform::ProgramFileName();
}

std::shared_ptr<IHttpClient> THttpClient::Clone() const {
    auto copy = std::make_shared<THttpClient>();
    // The new client starts with the defaults from its constructor, then takes this client's
    // settings as a slice. Later changes to the settings of one do not reach the other.
    static_cast<THttpClientSettings&>(*copy) = *this;
    copy->FOnBeforeDownload = FOnBeforeDownload;
    copy->FOnHeaderTrace = FOnHeaderTrace;
    copy->FProxyResolver = FProxyResolver;
    copy->FLastError = FLastError;
    copy->FLastFailure = FLastFailure;
    return copy;
}

IHttpClientPtr GetHttpClient() {
    static std::mutex guard;
    static IHttpClientPtr instance;
    // The lock covers creating the instance and copying the pointer, not the calls made on the
    // client afterwards. Everyone who gets this pointer shares one set of settings and last
    // errors; Clone gives a separate client.
    std::lock_guard<std::mutex> lock(guard);
    if (!instance) {
        instance = std::make_shared<THttpClient>();
    }
    return instance;
}

// ---------------------------------------------------------------------------------------------
// File names

std::string THttpClient::GetTempDownloadName(const std::string& name) {
    return TempDownloadName(name);
}

std::string THttpClient::GetInfoFileName(const std::string& name) {
    return InfoFileName(name);
}

bool THttpClient::DeleteDownloadFiles(const std::string& fileName) {
    for (const std::string& name : {fileName, GetTempDownloadName(fileName),
                                    GetInfoFileName(GetTempDownloadName(fileName))}) {
        struct stat st {};
        // lstat looks at the name itself, so a link whose target is gone is still found, and
        // unlink then removes the link rather than its target. Names that do not exist are passed
        // over, and the result is true either way.
        if (::lstat(name.c_str(), &st) == 0) {
            ::unlink(name.c_str());
        }
    }
    return true;
}

// The temporary file takes precedence over the finished one, and the result is 0 when neither
// exists.
std::int64_t THttpClient::GetDownloadedSize(const std::string& fileName) {
    // Existence by attributes: a folder counts (its size is 0).
    auto sizeOf = [](const std::string& name, std::int64_t& size) {
        struct stat st {};
        if (::stat(name.c_str(), &st) != 0) {
            return false;
        }
        size = S_ISREG(st.st_mode) ? static_cast<std::int64_t>(st.st_size) : 0;
        return true;
    };
    const std::string tempName = GetTempDownloadName(fileName);
    std::int64_t size = 0;
    if (sizeOf(tempName, size)) {
        // A download over several connections leaves holes: its record tells what is there.
        TSideRecord record;
        TByteRanges ranges;
        if (ReadSideFile(GetInfoFileName(tempName), record) && record.Version == 2 &&
            ParseRanges(record.Ranges, size, ranges)) {
            // The file's size served as the bound for ParseRanges and now gives way to the sum of
            // the ranges, whose End is exclusive. In a 600-byte file with the ranges 0 to 100 and
            // 500 to 600, the answer is 200. If the record cannot be used, the plain size stands.
            size = 0;
            for (const TByteRange& range : ranges) {
                size += range.End - range.First;
            }
        }
        return size;
    }
    return sizeOf(fileName, size) ? size : 0;
}

std::string THttpClient::MakeTempFileName(const std::string& name) {
    // The three parts are joined as they stand, with no separator added here. The name comes last,
    // so its extension survives.
    return TempDir() + platform::NewGuidString() + name;
}

// ---------------------------------------------------------------------------------------------
// The request engine

// The internet handle of a connection to Url: the system's answer for that URL where a resolver
// names it, else the client's access type and proxy.
std::shared_ptr<platform::inet::TInternet>
THttpClient::OpenInternet(const std::string& url, platform::inet::TLastError& error) const {
    // The resolver is asked only under the preconfigured access type, and for each URL anew. An
    // empty answer means a direct connection, not a fall back to FProxy.
    if (FAccessType == atPreconfig && FProxyResolver) {
        const std::string proxy = FProxyResolver(url);
        return platform::inet::TInternet::Open(
            FAgent, proxy.empty() ? platform::inet::otDirect : platform::inet::otSystemProxy, proxy,
            error);
    }
    return platform::inet::TInternet::Open(FAgent, FAccessType, FProxy, error);
}

// On entry url is the full address; on success it becomes the path and query for the request, so
// it must not be passed in again as an address. On failure it is unchanged, both handles are empty
// and failure tells why. isHttps is written only once the scheme has been accepted.
bool THttpClient::CreateInternetConnect(std::string& url,
                                        std::shared_ptr<platform::inet::TInternet>& internet,
                                        std::shared_ptr<platform::inet::TConnection>& connection,
                                        TFailure& failure, bool& isHttps) {
    internet.reset();
    connection.reset();
    failure = {};
    try {
        if (url.empty()) {
            failure = TFailureKind::UrlEmpty;
            return false;
        }
        TURLParts parts;
        if (!CrackUrl(url, parts)) {
            failure = TFailureKind::UrlParse;
            return false;
        }
        if (parts.Scheme != INTERNET_SCHEME_HTTP && parts.Scheme != INTERNET_SCHEME_HTTPS) {
            failure = TFailureKind::UrlNotHttp;
            return false;
        }
        isHttps = platform::EqualNoCase(parts.SchemeName, "https");
        platform::inet::TLastError error;
        internet = OpenInternet(url, error);
        // Opening may have failed, so the handle is tested here ahead of the error report below. A
        // proxy named by the resolver gets no credentials, because that path runs under a
        // different access type.
        if (internet && FAccessType == atProxy) {
            // The proxy credentials go to the proxy only, never to the origin server.
            if (!FProxyUserName.empty()) {
                internet->SetProxyUserName(FProxyUserName);
            }
            if (!FProxyPassword.empty()) {
                internet->SetProxyPassword(FProxyPassword);
            }
        }
        if (!internet) {
            failure = FailureWith(TFailureKind::InternetOpen, error.Message);
            return false;
        }
        // These settings are put on the internet handle before Connect receives it.
        internet->SetCaFile(FCaFile);
        internet->SetHeaderTrace(FOnHeaderTrace);
        // 0 (or less) is the default bound, never "wait for ever".
        internet->SetTimeout(FTimeout);
        connection = platform::inet::TConnection::Connect(internet, parts.HostName, parts.Port,
                                                          parts.UserName, parts.Password, error);
        if (!connection) {
            failure = {TFailureKind::Connect,
                       Format(ConnectFailedPattern, error.Code, error.Message)};
            internet.reset();
            return false;
        }
        // A request needs a path even where the address has none: an empty path with "?b=1"
        // becomes "/?b=1", and "/a" with the same query becomes "/a?b=1".
        url = parts.UrlPath.empty() ? "/" + parts.ExtraInfo : parts.UrlPath + parts.ExtraInfo;
        return true;
    } catch (const std::exception& e) {
        // Exceptions end here as a failure with the same empty handles as the other error paths;
        // the connection is released before the handle it was made from.
        connection.reset();
        internet.reset();
        failure = {TFailureKind::Unexpected, UnexpectedInConnect + std::string(e.what())};
        return false;
    }
}

// The body is read into memory once and handed to the request, so SendWithRetries can repeat the
// send without going back to the stream. A stream error is thrown as runtime_error before anything
// is sent.
bool THttpClient::SendRequest(platform::inet::TRequest* request, std::int32_t attempts,
                              const IByteStreamPtr& requestBody) {
    std::vector<char> body;
    bool hasBody = false;
    if (requestBody) {
        std::int64_t size = 0;
        const int rc = requestBody->Stat(size);
        if (rc != 0) {
            throw std::runtime_error(std::string("Stat: ") + std::strerror(rc));
        }
        // A stream of size 0 still sets an empty body, unlike a null stream, which sets none.
        hasBody = true;
        if (size > 0) {
            // Read until the stream's size is reached or the stream ends: one read may return
            // less.
            body.resize(static_cast<std::size_t>(size));
            std::size_t total = 0;
            while (total < body.size()) {
                std::size_t got = 0;
                const int r = requestBody->Read(body.data() + total, body.size() - total, got);
                if (r != 0) {
                    throw std::runtime_error(std::string("Read: ") + std::strerror(r));
                }
                if (got == 0) {
                    break;
                }
                total += got;
            }
            // A stream may end before its stated size: with 100 announced and 60 delivered, the
            // body shrinks to 60 so that no zero padding is sent.
            body.resize(total);
        }
    }
    if (request != nullptr && hasBody) {
        request->SetBody(std::move(body));
    }
    std::optional<std::string> failure;
    const bool sent = SendWithRetries(request, attempts, failure);
    // FLastError changes only when there is a failure text, so a success without one leaves the
    // earlier message in place.
    if (failure) {
        FLastError = *failure;
    }
    return sent;
}

void THttpClient::QueryContentInfo(platform::inet::TRequest* request, std::int64_t& contentLength,
                                   double& lastModified) {
    // Both results start at 0, which stands for a missing header as well as for a null request. A
    // caller cannot tell a missing length from a real length of 0.
    contentLength = 0;
    lastModified = 0;
    if (request == nullptr) {
        return;
    }
    std::int64_t length = 0;
    if (request->QueryContentLength(length)) {
        contentLength = length;
    }
    std::time_t time = 0;
    if (request->QueryLastModified(time)) {
        lastModified = corvina::DateTimeFromUnix(static_cast<std::int64_t>(time));
    }
}

bool THttpClient::HttpRequest(const std::string& verb, const std::string& url,
                              const IHttpHeadersPtr& headers,
                              const IHttpResponseInfoPtr& responseInfo,
                              const IByteStreamPtr& requestBody, const IByteStreamPtr& response) {
    TRequestJob job(*this, FSendAttempts, FBufferSize, verb, url, headers, responseInfo,
                    requestBody, response);
    const bool done = job.Run();
    // The failure kind is taken over after successful runs too, so it describes the latest
    // completed request rather than the latest failed one.
    FLastFailure = job.FailureKind();
    return done;
}

// ---------------------------------------------------------------------------------------------
// String and stream requests

namespace {

IByteStreamPtr TextStream(const std::string& text) {
    // Empty text also yields a stream, so the text overloads of Post and Request pass a body even
    // for "".
    return std::make_shared<TMemoryStream>(text);
}

} // namespace

bool THttpClient::Head(const std::string& url, const IHttpHeadersPtr& headers) {
    return HttpRequest("HEAD", url, headers, nullptr, nullptr, nullptr);
}

bool THttpClient::Get(const std::string& url, const IHttpHeadersPtr& headers,
                      const IHttpResponseInfoPtr& responseInfo, std::string& response) {
    // Clearing first means that no text from an earlier call remains if the request throws.
    // Afterwards the stream's data is copied whatever the result, so a failed call can still
    // return what had been received.
    response.clear();
    auto stream = std::make_shared<TMemoryStream>();
    const bool result = HttpRequest("GET", url, headers, responseInfo, nullptr, stream);
    response = stream->Data();
    return result;
}

bool THttpClient::Get(const std::string& url, const IHttpHeadersPtr& headers,
                      const IHttpResponseInfoPtr& responseInfo, const IByteStreamPtr& response) {
    // The caller's stream goes straight to the job, so the response is not gathered in a string
    // here.
    return HttpRequest("GET", url, headers, responseInfo, nullptr, response);
}

bool THttpClient::Post(const std::string& url, const IHttpHeadersPtr& headers,
                       const IHttpResponseInfoPtr& responseInfo, const std::string& requestText,
                       std::string& responseText) {
    responseText.clear();
    auto stream = std::make_shared<TMemoryStream>();
    const bool result =
        HttpRequest("POST", url, headers, responseInfo, TextStream(requestText), stream);
    responseText = stream->Data();
    return result;
}

bool THttpClient::Post(const std::string& url, const IHttpHeadersPtr& headers,
                       const IHttpResponseInfoPtr& responseInfo,
                       const IByteStreamPtr& requestStream, std::string& responseText) {
    responseText.clear();
    auto stream = std::make_shared<TMemoryStream>();
    const bool result = HttpRequest("POST", url, headers, responseInfo, requestStream, stream);
    responseText = stream->Data();
    return result;
}

bool THttpClient::Post(const std::string& url, const IHttpHeadersPtr& headers,
                       const IHttpResponseInfoPtr& responseInfo, const std::string& requestText,
                       const IByteStreamPtr& response) {
    return HttpRequest("POST", url, headers, responseInfo, TextStream(requestText), response);
}

bool THttpClient::Post(const std::string& url, const IHttpHeadersPtr& headers,
                       const IHttpResponseInfoPtr& responseInfo,
                       const IByteStreamPtr& requestStream, const IByteStreamPtr& response) {
    return HttpRequest("POST", url, headers, responseInfo, requestStream, response);
}

bool THttpClient::Request(const std::string& verb, const std::string& url,
                          const IHttpHeadersPtr& headers, const IHttpResponseInfoPtr& responseInfo,
                          const std::string& requestText, std::string& responseText) {
    responseText.clear();
    auto stream = std::make_shared<TMemoryStream>();
    const bool result =
        HttpRequest(verb, url, headers, responseInfo, TextStream(requestText), stream);
    responseText = stream->Data();
    return result;
}

} // namespace corvina
