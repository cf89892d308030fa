#pragma once

// HttpClientIntf: the interface of the HTTP transfer client and its types. No Qt here.
//
// Texts at this interface are UTF-8 std::string. Sizes and positions of
// downloads are signed 64-bit everywhere, so packages of 4 GiB and more work. Interfaces are
// abstract classes held by std::shared_ptr; callbacks are std::function, and an empty one is
// "unset".

#include "public/face/ByteStream.h"
#include "public/face/FailureKind.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace corvina {

// The package's manifest (public/trust/Manifest.h).
struct TManifest;

// How the internet handle reaches the network (one byte). Any other value opens no handle, so
// every request fails.
enum TAccessType : std::uint8_t {
    atDirect = 0,    // direct connection, no proxy (also none from the environment)
    atPreconfig = 1, // the system's configuration: the proxy resolver's answer where one is set,
                     // else the http_proxy/https_proxy/no_proxy environment
    atProxy = 2,     // the proxy named by SetProxy, with the proxy credentials
};

// The platform's scheme numbers (INTERNET_SCHEME).
enum : std::int32_t {
    INTERNET_SCHEME_UNKNOWN = -1,
    INTERNET_SCHEME_FTP = 1,
    INTERNET_SCHEME_GOPHER = 2,
    INTERNET_SCHEME_HTTP = 3,
    INTERNET_SCHEME_HTTPS = 4,
    INTERNET_SCHEME_FILE = 5,
    INTERNET_SCHEME_NEWS = 6,
    INTERNET_SCHEME_MAILTO = 7,
    INTERNET_SCHEME_SOCKS = 8,
    INTERNET_SCHEME_JAVASCRIPT = 9,
    INTERNET_SCHEME_VBSCRIPT = 10,
    INTERNET_SCHEME_RES = 11,
};

// The parts of a split URL. Nothing is decoded or normalised.
struct TURLParts {
    std::int32_t Scheme = 0; // INTERNET_SCHEME_*; 0 when cleared
    std::string SchemeName;  // as written, without "://"
    std::string HostName;
    std::uint16_t Port = 0; // given in the URL, else the scheme's default (80, 443, ...)
    std::string UserName;
    std::string Password;
    std::string UrlPath;   // from the first "/" after the host, without query or fragment
    std::string ExtraInfo; // query and/or fragment with the leading "?" or "#"
};

// What a progress report is about, one byte.
enum TDownloadStatus : std::uint8_t {
    dsBegin = 0,    // the download starts, before any connection is made
    dsProgress = 1, // data is flowing
    dsEnd = 2,      // the download is over, whatever its outcome
    dsFail = 3,     // failed for a reason the client names (Message)
    dsError = 4,    // an unexpected error stopped the download (Message)
};

// One progress report. Valid only during the callback; copy what you keep.
struct THttpDownloadInfo {
    std::uint8_t Kind = 1;
    TDownloadStatus Status = dsBegin;
    std::int64_t Position = 0;      // resume start + bytes received in this call
    std::int64_t Total = 0;         // the server's content length; 0 when none
    std::int32_t Tag = 0;           // the Tag given to Download
    std::string Message;            // failure text for dsFail and dsError, else empty
    std::int64_t RemainingTime = 0; // milliseconds; -1 when no estimate is possible
    std::string RemainingText;      // FormatRemainingTime(RemainingTime), at most 16 bytes
    std::int64_t Speed = 0;         // bytes per second over the last sample
    std::string SpeedText;          // FormatSpeed(Speed), at most 16 bytes
    std::int32_t Result = -1;       // what Download would return if it ended now
    TFailureKind Failure = TFailureKind::None; // the kind of Message for dsFail and dsError
};

// Download results.
enum : std::int32_t {
    DOWNLOAD_FAILED = -1,
    DOWNLOAD_COMPLETE = 0,
    DOWNLOAD_STOPPED = 1,
};

// Extra request headers supplied by a caller. The client calls Count, Names, Values.
class IHttpHeaders {
public:
    virtual ~IHttpHeaders() = default;
    virtual std::int32_t Count() const = 0;
    virtual std::string Names(std::int32_t index) const = 0;
    // The operation that the client never calls.
    virtual void Add(const std::string& name, const std::string& value) = 0;
    virtual std::string Values(std::int32_t index) const = 0;
};
using IHttpHeadersPtr = std::shared_ptr<IHttpHeaders>;

// A receiver of response metadata. SetLastModified is called with 0 and then, when
// the response has a readable Last-Modified, with that time (days since 1899-12-30, UTC);
// SetRawHeaders with the status line and header lines of the final response, each ending CR LF.
class IHttpResponseInfo {
public:
    virtual ~IHttpResponseInfo() = default;
    virtual void SetLastModified(double lastModified) = 0;
    virtual void SetRawHeaders(const std::string& rawHeaders, std::int32_t reserved) = 0;
};
using IHttpResponseInfoPtr = std::shared_ptr<IHttpResponseInfo>;

class IHttpClient;

// Progress callback: Cancel is false on entry.
using TDownloadProgressEvent = std::function<void(const THttpDownloadInfo& info, bool& cancel)>;

// Pre-download hook, called in resume mode only; every argument but the client and the
// verb is in/out. With Handled set to true the object path becomes the text left in ObjectPath.
using TBeforeDownloadEvent = std::function<void(
    IHttpClient& client, std::string& objectPath, std::string& fileName, std::int32_t& tag,
    const std::string& verb, IHttpHeadersPtr& headers, std::int64_t& resumePos,
    std::int64_t& contentLength, bool& resumeFlag, bool& handled)>;

// Header trace: every header line sent (outgoing true) and received, without its line end; an
// empty line ends each block.
using THttpHeaderTraceEvent = std::function<void(bool outgoing, const std::string& line)>;

// The proxy of one URL under atPreconfig, as the system names it: empty for a direct connection,
// else a proxy URL as libcurl takes it ("http://host:port", "socks5h://user:pass@host:port").
// Called on the thread of the request or download, once for each connection it opens.
using TProxyResolver = std::function<std::string(const std::string& url)>;

// The HTTP transfer client, operations in the order of its operation table.
class IHttpClient {
public:
    virtual ~IHttpClient() = default;

    virtual std::string GetAgent() const = 0;                                      // 1
    virtual TAccessType GetAccessType() const = 0;                                 // 2
    virtual std::int32_t GetTimeout() const = 0;                                   // 3
    virtual std::string GetProxy() const = 0;                                      // 4
    virtual std::string GetProxyUserName() const = 0;                              // 5
    virtual std::string GetProxyPassword() const = 0;                              // 6
    virtual std::int64_t GetMaxFileSize() const = 0;                               // 7
    virtual std::int32_t GetBufferSize() const = 0;                                // 8
    virtual std::int32_t GetSendAttempts() const = 0;                              // 9
    virtual bool GetResume() const = 0;                                            // 10
    virtual TBeforeDownloadEvent GetOnBeforeDownload() const = 0;                  // 11
    virtual std::string GetLastErrorText() const = 0;                              // 12
    virtual void SetAgent(const std::string& value) = 0;                           // 13
    virtual void SetAccessType(TAccessType value) = 0;                             // 14
    virtual void SetTimeout(std::int32_t value) = 0;                               // 15
    virtual void SetProxy(const std::string& value) = 0;                           // 16
    virtual void SetProxyUserName(const std::string& value) = 0;                   // 17
    virtual void SetProxyPassword(const std::string& value) = 0;                   // 18
    virtual void SetMaxFileSize(std::int64_t value) = 0;                           // 19
    virtual void SetBufferSize(std::int32_t value) = 0;                            // 20
    virtual void SetSendAttempts(std::int32_t value) = 0;                          // 21
    virtual void SetResume(bool value) = 0;                                        // 22
    virtual void SetOnBeforeDownload(const TBeforeDownloadEvent& value) = 0;       // 23
    virtual std::shared_ptr<IHttpClient> Clone() const = 0;                        // 24
    virtual void Reset() = 0;                                                      // 25
    virtual bool Head(const std::string& url, const IHttpHeadersPtr& headers) = 0; // 26
    virtual bool CrackUrl(const std::string& url, TURLParts& parts) = 0;           // 27
    virtual std::string MakeTempFileName(const std::string& name) = 0;             // 28
    // 29: -1 failed, 0 complete, 1 stopped by the caller.
    virtual std::int32_t Download(const std::string& url, const std::string& fileName,
                                  const TDownloadProgressEvent& onProgress, std::int32_t tag,
                                  const IHttpHeadersPtr& headers) = 0;
    virtual bool DeleteDownloadFiles(const std::string& fileName) = 0;       // 30
    virtual std::string GetInfoFileName(const std::string& name) = 0;        // 31
    virtual std::string GetTempDownloadName(const std::string& name) = 0;    // 32
    virtual std::int64_t GetDownloadedSize(const std::string& fileName) = 0; // 33
    virtual bool Get(const std::string& url, const IHttpHeadersPtr& headers, // 34
                     const IHttpResponseInfoPtr& responseInfo, std::string& response) = 0;
    virtual bool Get(const std::string& url, const IHttpHeadersPtr& headers, // 35
                     const IHttpResponseInfoPtr& responseInfo, const IByteStreamPtr& response) = 0;
    virtual bool Post(const std::string& url, const IHttpHeadersPtr& headers, // 36
                      const IHttpResponseInfoPtr& responseInfo, const std::string& requestText,
                      std::string& responseText) = 0;
    virtual bool Post(const std::string& url, const IHttpHeadersPtr& headers, // 37
                      const IHttpResponseInfoPtr& responseInfo, const IByteStreamPtr& requestStream,
                      std::string& responseText) = 0;
    virtual bool Post(const std::string& url, const IHttpHeadersPtr& headers, // 38
                      const IHttpResponseInfoPtr& responseInfo, const std::string& requestText,
                      const IByteStreamPtr& response) = 0;
    virtual bool Post(const std::string& url, const IHttpHeadersPtr& headers, // 39
                      const IHttpResponseInfoPtr& responseInfo, const IByteStreamPtr& requestStream,
                      const IByteStreamPtr& response) = 0;
    virtual bool Request(const std::string& verb, const std::string& url, // 40
                         const IHttpHeadersPtr& headers, const IHttpResponseInfoPtr& responseInfo,
                         const std::string& requestText, std::string& responseText) = 0;

    // Beside the operation table: a target that already holds the server's file is fetched
    // again (the old one stays until the new one replaces it); and the status code of the
    // last response a download got (0 when it got none).
    virtual bool GetRedownload() const = 0;
    virtual void SetRedownload(bool value) = 0;
    virtual std::int32_t GetLastHttpStatus() const = 0;
    // Beside the operation table: the kind of the last call's failure (a download or a
    // request; None when it did not fail), the way to tell failures apart without their texts.
    virtual TFailureKind GetLastFailureKind() const = 0;

    // Beside the operation table: the CA bundle (a PEM file) that verifies HTTPS servers, empty
    // for the system's; and the header trace hook, unset by default.
    virtual std::string GetCaFile() const = 0;
    virtual void SetCaFile(const std::string& value) = 0;
    virtual THttpHeaderTraceEvent GetOnHeaderTrace() const = 0;
    virtual void SetOnHeaderTrace(const THttpHeaderTraceEvent& value) = 0;
    // Beside the operation table: who names each URL's proxy under atPreconfig (unset: the
    // environment); kept by Reset, copied by Clone.
    virtual TProxyResolver GetProxyResolver() const = 0;
    virtual void SetProxyResolver(const TProxyResolver& value) = 0;

    // Beside the operation table: one file from several sources (the first URL first, the
    // others where they serve the same file) over several connections at once; results,
    // reports, failure texts and resume mode as Download. Its settings: connections per
    // source (4) and in all (16), failures in a row after which a source is dropped (5), and
    // the package's published SHA-256 in hex (empty: none) that the whole file must match
    // before it takes the target's name.
    virtual std::int32_t DownloadFromMirrors(const std::vector<std::string>& urls,
                                             const std::string& fileName,
                                             const TDownloadProgressEvent& onProgress,
                                             std::int32_t tag, const IHttpHeadersPtr& headers) = 0;
    virtual std::int32_t GetConnectionsPerSource() const = 0;
    virtual void SetConnectionsPerSource(std::int32_t value) = 0;
    virtual std::int32_t GetConnectionsInAll() const = 0;
    virtual void SetConnectionsInAll(std::int32_t value) = 0;
    virtual std::int32_t GetSourceRetries() const = 0;
    virtual void SetSourceRetries(std::int32_t value) = 0;
    virtual std::string GetPackageDigest() const = 0;
    virtual void SetPackageDigest(const std::string& value) = 0;
    // The package's manifest (public/trust/Manifest.h; null: none): both download calls then check
    // every piece as it lands and fetch a piece that fails again, and the whole file must match
    // its SHA-256 (and the package digest, where set) before it takes the target's name. The
    // caller decides whether to trust it (public/trust/PackageTrust.h).
    virtual std::shared_ptr<const TManifest> GetManifest() const = 0;
    virtual void SetManifest(const std::shared_ptr<const TManifest>& value) = 0;
    // Beside the operation table: both download calls refuse a web page (Content-Type text/html
    // or application/xhtml+xml, also at the end of redirects) as the file: the one-source call
    // fails with TFailureKind::WebPage, the several-source call drops the line that served it
    // (and fails with WebPage where every line did). Off by default: a plain client may download
    // a page. The URL of the last page refused (after its redirects; empty when the last call
    // met none), for a caller that lets the user sign in to the network there.
    virtual bool GetRefuseWebPages() const = 0;
    virtual void SetRefuseWebPages(bool value) = 0;
    virtual std::string GetLastWebPageUrl() const = 0;
};
using IHttpClientPtr = std::shared_ptr<IHttpClient>;

// The process-wide instance, created on first use; every caller gets the same object.
IHttpClientPtr GetHttpClient();

// A plain list of extra request headers.
class THttpHeaders final : public IHttpHeaders {
public:
    THttpHeaders() = default;
    THttpHeaders(std::initializer_list<std::pair<std::string, std::string>> items)
        : FItems(items) {}
    std::int32_t Count() const override { return static_cast<std::int32_t>(FItems.size()); }
    std::string Names(std::int32_t index) const override { return FItems.at(index).first; }
    void Add(const std::string& name, const std::string& value) override {
        FItems.emplace_back(name, value);
    }
    std::string Values(std::int32_t index) const override { return FItems.at(index).second; }

private:
    std::vector<std::pair<std::string, std::string>> FItems;
};

} // namespace corvina
