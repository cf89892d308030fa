/*
 * Joins single HTTP requests and file downloads behind one object that carries their settings,
 * handlers and last error. Setters store values as given, without a range check, so code that uses
 * a value must cope with whatever was set. Single requests run on HttpRequest and its streams,
 * while a download call works from a TDownloadSettings and hands a TDownloadOutcome to Apply.
 * Connections are opened and requests sent through the private IDownloadHost overrides. The
 * last-error fields belong to the client rather than to one call, so read them before starting
 * another.
 */
#pragma once

// HttpClientImpl: THttpClient, the implementation of IHttpClient, on the
// request layer of platform/inet (libcurl standing in for WinInet). No Qt.

#include "public/engine/DownloadHost.h"
#include "public/engine/DownloadSettings.h"
#include "public/face/HttpClientIntf.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace corvina {

namespace platform::inet {
// Forward declarations are enough because this header names these types only in pointers,
// references and shared_ptr; a source file that uses their members needs the full definitions.
class TInternet;
class TConnection;
class TRequest;
struct TLastError;
} // namespace platform::inet

// The settings of a client with their defaults: what Reset restores and Clone copies.
struct THttpClientSettings {
    std::string FAgent; // the program's file name, set by Reset
    TAccessType FAccessType = atPreconfig;
    std::int32_t FTimeout = 60000;
    std::string FProxy;
    std::string FProxyUserName;
    std::string FProxyPassword;
    // 2000 * 1024 * 1024, which still fits a signed 32-bit integer (at most 2147483647); the
    // 64-bit type leaves room for larger values.
    std::int64_t FMaxFileSize = 2097152000;
    // 128 * 1024.
    std::int32_t FBufferSize = 131072;
    std::int32_t FSendAttempts = 1;
    bool FResume = false;
    std::string FCaFile;
    bool FRedownload = false;
    // By default four sources with 4 connections each add up to the 16 of FConnectionsInAll. The
    // setters don't compare the two values, so changing one leaves the other as it was.
    std::int32_t FConnectionsPerSource = 4;
    std::int32_t FConnectionsInAll = 16;
    std::int32_t FSourceRetries = 5;
    std::string FPackageDigest;
    // Null until SetManifest. Copying the settings copies the pointer, so clients with copied
    // settings share one manifest, which none of them can change through it.
    std::shared_ptr<const TManifest> FManifest;
    bool FRefuseWebPages = false;
};

// The settings form a base object of their own, so assigning a THttpClientSettings replaces them
// together and leaves handlers and last-error fields alone. Private inheritance hides both bases
// from callers, while member functions can still pass *this as an IDownloadHost.
class THttpClient final : public IHttpClient, private THttpClientSettings, private IDownloadHost {
public:
    THttpClient();
    ~THttpClient() override;

    // IHttpClient
    std::string GetAgent() const override { return FAgent; }
    TAccessType GetAccessType() const override { return FAccessType; }
    std::int32_t GetTimeout() const override { return FTimeout; }
    std::string GetProxy() const override { return FProxy; }
    std::string GetProxyUserName() const override { return FProxyUserName; }
    std::string GetProxyPassword() const override { return FProxyPassword; }
    std::int64_t GetMaxFileSize() const override { return FMaxFileSize; }
    std::int32_t GetBufferSize() const override { return FBufferSize; }
    std::int32_t GetSendAttempts() const override { return FSendAttempts; }
    bool GetResume() const override { return FResume; }
    TBeforeDownloadEvent GetOnBeforeDownload() const override { return FOnBeforeDownload; }
    std::string GetLastErrorText() const override { return FLastError; }
    void SetAgent(const std::string& value) override { FAgent = value; }
    void SetAccessType(TAccessType value) override { FAccessType = value; }
    void SetTimeout(std::int32_t value) override { FTimeout = value; }
    void SetProxy(const std::string& value) override { FProxy = value; }
    void SetProxyUserName(const std::string& value) override { FProxyUserName = value; }
    void SetProxyPassword(const std::string& value) override { FProxyPassword = value; }
    void SetMaxFileSize(std::int64_t value) override { FMaxFileSize = value; }
    void SetBufferSize(std::int32_t value) override { FBufferSize = value; }
    void SetSendAttempts(std::int32_t value) override { FSendAttempts = value; }
    void SetResume(bool value) override { FResume = value; }
    // There is a single slot, so a new handler replaces the earlier one; to keep both, fetch the
    // old one first and call it from the new.
    void SetOnBeforeDownload(const TBeforeDownloadEvent& value) override {
        FOnBeforeDownload = value;
    }
    std::shared_ptr<IHttpClient> Clone() const override;
    // FAgent is empty in a default THttpClientSettings, so it must be filled in after the defaults
    // are assigned; the other order would wipe it.
    void Reset() override;
    bool Head(const std::string& url, const IHttpHeadersPtr& headers) override;
    // Passes both arguments straight to SplitUrl and reads no client state, so the settings have
    // no influence on the result.
    bool CrackUrl(const std::string& url, TURLParts& parts) override;
    std::string MakeTempFileName(const std::string& name) override;
    std::int32_t Download(const std::string& url, const std::string& fileName,
                          const TDownloadProgressEvent& onProgress, std::int32_t tag,
                          const IHttpHeadersPtr& headers) override;
    bool DeleteDownloadFiles(const std::string& fileName) override;
    std::string GetInfoFileName(const std::string& name) override;
    std::string GetTempDownloadName(const std::string& name) override;
    std::int64_t GetDownloadedSize(const std::string& fileName) override;
    // HttpRequest knows only streams, so the forms with strings need their text carried into or
    // out of one.
    bool Get(const std::string& url, const IHttpHeadersPtr& headers,
             const IHttpResponseInfoPtr& responseInfo, std::string& response) override;
    bool Get(const std::string& url, const IHttpHeadersPtr& headers,
             const IHttpResponseInfoPtr& responseInfo, const IByteStreamPtr& response) override;
    bool Post(const std::string& url, const IHttpHeadersPtr& headers,
              const IHttpResponseInfoPtr& responseInfo, const std::string& requestText,
              std::string& responseText) override;
    bool Post(const std::string& url, const IHttpHeadersPtr& headers,
              const IHttpResponseInfoPtr& responseInfo, const IByteStreamPtr& requestStream,
              std::string& responseText) override;
    bool Post(const std::string& url, const IHttpHeadersPtr& headers,
              const IHttpResponseInfoPtr& responseInfo, const std::string& requestText,
              const IByteStreamPtr& response) override;
    bool Post(const std::string& url, const IHttpHeadersPtr& headers,
              const IHttpResponseInfoPtr& responseInfo, const IByteStreamPtr& requestStream,
              const IByteStreamPtr& response) override;
    bool Request(const std::string& verb, const std::string& url, const IHttpHeadersPtr& headers,
                 const IHttpResponseInfoPtr& responseInfo, const std::string& requestText,
                 std::string& responseText) override;
    bool GetRedownload() const override { return FRedownload; }
    void SetRedownload(bool value) override { FRedownload = value; }
    std::int32_t GetLastHttpStatus() const override { return FLastHttpStatus; }
    TFailureKind GetLastFailureKind() const override { return FLastFailure; }
    std::string GetCaFile() const override { return FCaFile; }
    void SetCaFile(const std::string& value) override { FCaFile = value; }
    THttpHeaderTraceEvent GetOnHeaderTrace() const override { return FOnHeaderTrace; }
    void SetOnHeaderTrace(const THttpHeaderTraceEvent& value) override { FOnHeaderTrace = value; }
    TProxyResolver GetProxyResolver() const override { return FProxyResolver; }
    void SetProxyResolver(const TProxyResolver& value) override { FProxyResolver = value; }
    std::int32_t DownloadFromMirrors(const std::vector<std::string>& urls,
                                     const std::string& fileName,
                                     const TDownloadProgressEvent& onProgress, std::int32_t tag,
                                     const IHttpHeadersPtr& headers) override;
    std::int32_t GetConnectionsPerSource() const override { return FConnectionsPerSource; }
    void SetConnectionsPerSource(std::int32_t value) override { FConnectionsPerSource = value; }
    std::int32_t GetConnectionsInAll() const override { return FConnectionsInAll; }
    void SetConnectionsInAll(std::int32_t value) override { FConnectionsInAll = value; }
    std::int32_t GetSourceRetries() const override { return FSourceRetries; }
    void SetSourceRetries(std::int32_t value) override { FSourceRetries = value; }
    std::string GetPackageDigest() const override { return FPackageDigest; }
    void SetPackageDigest(const std::string& value) override { FPackageDigest = value; }
    std::shared_ptr<const TManifest> GetManifest() const override { return FManifest; }
    // Replaces only the pointer: whoever still holds the earlier one keeps that manifest alive,
    // and null clears the setting.
    void SetManifest(const std::shared_ptr<const TManifest>& value) override { FManifest = value; }
    bool GetRefuseWebPages() const override { return FRefuseWebPages; }
    void SetRefuseWebPages(bool value) override { FRefuseWebPages = value; }
    std::string GetLastWebPageUrl() const override { return FLastWebPageUrl; }

    // One progress report: sets Cancel to false; without a callback does nothing
    // more; for dsFail and dsError stores Message in FLastError; then calls the callback with a
    // fresh record whose Result is the given current result.
    void NotifyProgress(const TDownloadProgressEvent& onProgress, std::int32_t result,
                        TDownloadStatus status, bool& cancel, std::int32_t tag,
                        std::int64_t position, std::int64_t total, const std::string& message,
                        std::int64_t remainingTime, std::int64_t speed);

private:
    // The generic request behind Head, Get, Post and Request.
    bool HttpRequest(const std::string& verb, const std::string& url,
                     const IHttpHeadersPtr& headers, const IHttpResponseInfoPtr& responseInfo,
                     const IByteStreamPtr& requestBody, const IByteStreamPtr& response);

    // IDownloadHost: what the requests and download calls use of the client while they run.
    bool CreateInternetConnect(std::string& url,
                               std::shared_ptr<platform::inet::TInternet>& internet,
                               std::shared_ptr<platform::inet::TConnection>& connection,
                               TFailure& failure, bool& isHttps) override;
    // Returns this very object, not a clone, so changes made through it show up in the client.
    IHttpClient& Client() override { return *this; }
    // Being const, it can't record a failure in FLastError; the reason goes out through error for
    // the caller to deal with. Unlike CreateInternetConnect, it can't alter the caller's url
    // either.
    std::shared_ptr<platform::inet::TInternet>
    OpenInternet(const std::string& url, platform::inet::TLastError& error) const;

    // The settings a download call works with, and what its outcome changes of the client
    // (its result returned).
    TDownloadSettings DownloadSettings() const;
    // The writing half of the pair: DownloadSettings is const and only reads the client, so the
    // outcome reaches it here, once the download call has produced one.
    std::int32_t Apply(const TDownloadOutcome& outcome);

    // The number of attempts comes from the caller, so FSendAttempts counts only where a caller
    // passes it on.
    bool SendRequest(platform::inet::TRequest* request, std::int32_t attempts,
                     const IByteStreamPtr& requestBody) override;
    // Refers to the field itself, so the text changes with the next stored error; copy it to keep
    // it. GetLastErrorText returns such a copy.
    const std::string& LastErrorText() const override { return FLastError; }
    void QueryContentInfo(platform::inet::TRequest* request, std::int64_t& contentLength,
                          double& lastModified);

    // Beside the settings: kept by Reset, copied by Clone (all but the last status).
    TBeforeDownloadEvent FOnBeforeDownload;
    THttpHeaderTraceEvent FOnHeaderTrace;
    TProxyResolver FProxyResolver;
    // Because Reset leaves it alone, a text read after Reset can stem from an earlier call.
    std::string FLastError;
    // 0 is no HTTP status code, so it can't be mistaken for an answer from a server.
    std::int32_t FLastHttpStatus = 0;
    // None stands for no recorded cause; the connection pool's Ended tests for the same value
    // before it falls back to NetworkRead.
    TFailureKind FLastFailure = TFailureKind::None;
    std::string FLastWebPageUrl;
};

} // namespace corvina
