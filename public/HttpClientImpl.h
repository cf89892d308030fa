#pragma once

// HttpClientImpl: THttpClient, the implementation of IHttpClient, on the
// request layer of platform/inet (libcurl standing in for WinInet). No Qt.

#include "public/HttpClientIntf.h"

#include <cstdint>
#include <memory>
#include <string>

namespace corvina {

namespace inet {
class TInternet;
class TConnection;
class TRequest;
} // namespace inet

class THttpClient final : public IHttpClient {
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
    void SetAgent(const std::string& Value) override { FAgent = Value; }
    void SetAccessType(TAccessType Value) override { FAccessType = Value; }
    void SetTimeout(std::int32_t Value) override { FTimeout = Value; }
    void SetProxy(const std::string& Value) override { FProxy = Value; }
    void SetProxyUserName(const std::string& Value) override { FProxyUserName = Value; }
    void SetProxyPassword(const std::string& Value) override { FProxyPassword = Value; }
    void SetMaxFileSize(std::int64_t Value) override { FMaxFileSize = Value; }
    void SetBufferSize(std::int32_t Value) override { FBufferSize = Value; }
    void SetSendAttempts(std::int32_t Value) override { FSendAttempts = Value; }
    void SetResume(bool Value) override { FResume = Value; }
    void SetOnBeforeDownload(const TBeforeDownloadEvent& Value) override {
        FOnBeforeDownload = Value;
    }
    std::shared_ptr<IHttpClient> Clone() const override;
    void Reset() override;
    bool Head(const std::string& Url, const IHttpHeadersPtr& Headers) override;
    bool CrackUrl(const std::string& Url, TURLParts& Parts) override;
    std::string MakeTempFileName(const std::string& Name) override;
    std::int32_t Download(const std::string& Url, const std::string& FileName,
                          const TDownloadProgressEvent& OnProgress, std::int32_t Tag,
                          const IHttpHeadersPtr& Headers) override;
    bool DeleteDownloadFiles(const std::string& FileName) override;
    std::string GetInfoFileName(const std::string& Name) override;
    std::string GetTempDownloadName(const std::string& Name) override;
    std::int64_t GetDownloadedSize(const std::string& FileName) override;
    bool Get(const std::string& Url, const IHttpHeadersPtr& Headers,
             const IHttpResponseInfoPtr& ResponseInfo, std::string& Response) override;
    bool Get(const std::string& Url, const IHttpHeadersPtr& Headers,
             const IHttpResponseInfoPtr& ResponseInfo, const IByteStreamPtr& Response) override;
    bool Post(const std::string& Url, const IHttpHeadersPtr& Headers,
              const IHttpResponseInfoPtr& ResponseInfo, const std::string& RequestText,
              std::string& ResponseText) override;
    bool Post(const std::string& Url, const IHttpHeadersPtr& Headers,
              const IHttpResponseInfoPtr& ResponseInfo, const IByteStreamPtr& RequestStream,
              std::string& ResponseText) override;
    bool Post(const std::string& Url, const IHttpHeadersPtr& Headers,
              const IHttpResponseInfoPtr& ResponseInfo, const std::string& RequestText,
              const IByteStreamPtr& Response) override;
    bool Post(const std::string& Url, const IHttpHeadersPtr& Headers,
              const IHttpResponseInfoPtr& ResponseInfo, const IByteStreamPtr& RequestStream,
              const IByteStreamPtr& Response) override;
    bool Request(const std::string& Verb, const std::string& Url, const IHttpHeadersPtr& Headers,
                 const IHttpResponseInfoPtr& ResponseInfo, const std::string& RequestText,
                 std::string& ResponseText) override;

    // URL handling. Texts are UTF-8; a character counts as non-ASCII when its code point is
    // above 128. Bytes that are not valid UTF-8 count as non-ASCII too.
    static std::string EncodeNonAsciiUrl(const std::string& Url);
    static std::string UrlEncodeUtf8(const std::string& Text);
    // True when the character whose UTF-8 sequence holds the byte at Index is above U+0080.
    static bool IsNonAsciiChar(const std::string& Text, std::size_t Index);
    // The splitter behind CrackUrl (no encoding, no decoding, no normalisation).
    static bool SplitUrl(const std::string& Url, TURLParts& Parts);

    // Formatting of the report texts.
    static std::string FormatSpeed(double BytesPerSecond);
    static std::string FormatRemainingTime(std::int64_t Milliseconds);

    // One progress report: sets Cancel to false; without a callback does nothing
    // more; for dsFail and dsError stores Message in FLastError; then calls the callback with a
    // fresh record whose Result is the given current result.
    void NotifyProgress(const TDownloadProgressEvent& OnProgress, std::int32_t Result,
                        TDownloadStatus Status, bool& Cancel, std::int32_t Tag,
                        std::int64_t Position, std::int64_t Total, const std::string& Message,
                        std::int64_t RemainingTime, std::int64_t Speed);

    // TempDir: TEMP with a "/" appended, read once when the module starts.
    static const std::string& TempDir();
    // The same rule applied to the current environment.
    static std::string TempDirFromEnvironment();

    // The generic request (public for tests of the engine).
    bool _HttpRequest(const std::string& Verb, const std::string& Url,
                      const IHttpHeadersPtr& Headers, const IHttpResponseInfoPtr& ResponseInfo,
                      const IByteStreamPtr& RequestBody, const IByteStreamPtr& Response);

private:
    // The per-call objects of Download and _HttpRequest use the request steps below.
    friend class TDownloadJob;
    friend class TRequestJob;

    bool _CreateInternetConnect(std::string& Url, std::shared_ptr<inet::TInternet>& Internet,
                                std::shared_ptr<inet::TConnection>& Connection,
                                std::string& ErrorText, bool& IsHttps);
    bool _AddRequestHeaders(inet::TRequest* Request, const IHttpHeadersPtr& Headers, bool UseRange,
                            std::int64_t RangeStart);
    bool _SendRequest(inet::TRequest* Request, std::int32_t Attempts,
                      const IByteStreamPtr& RequestBody);
    void _QueryContentInfo(inet::TRequest* Request, std::int64_t& ContentLength,
                           double& LastModified);

    std::string FAgent;
    TAccessType FAccessType = atPreconfig;
    std::int32_t FTimeout = 60000;
    std::string FProxy;
    std::string FProxyUserName;
    std::string FProxyPassword;
    std::int64_t FMaxFileSize = 2097152000;
    std::int32_t FBufferSize = 131072;
    std::int32_t FSendAttempts = 1;
    bool FResume = false;
    TBeforeDownloadEvent FOnBeforeDownload;
    std::string FLastError;
};

} // namespace corvina
