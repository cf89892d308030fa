#pragma once

// The request layer that stands in for WinInet: an internet handle (agent, access type, proxy,
// timeouts), a connection (host, port, credentials) and a request (verb, object path, headers with
// replace semantics, send with a body, status and headers of the final response, the body read in
// pieces). Built on the libcurl multi interface, pull-style, on the calling thread; memory stays
// bounded through CURL_WRITEFUNC_PAUSE and curl_easy_pause. No Qt.
//
// Errors are kept like the platform's "last error": a code (a CURLcode, 0 for none) and its
// message (the curl_easy_strerror text, with the libcurl error buffer where it says more).

#include "platform/inet/ResponseHeaders.h"

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace corvina {

namespace platform::inet {

// INTERNET_OPEN_TYPE_* of the client's access types.
enum TOpenType : int {
    otDirect = 0,    // no proxy, also none from the environment
    otPreconfig = 1, // libcurl's default: http_proxy / https_proxy / no_proxy
    otProxy = 2,     // the named proxy
    // The proxy the system named for this connection's URL (a proxy URL, credentials included):
    // the environment's bypass list is not asked again. Beyond the client's access types (one
    // byte), so that none of theirs opens it.
    otSystemProxy = 0x100,
};

struct TLastError {
    int Code = 0;
    std::string Message;
};

// The message for a libcurl code, with the error buffer's text when it says more.
std::string CurlMessage(int code, const char* errorBuffer = nullptr);

class TInternet;
class TConnection;
class TRequest;

// The internet handle: agent, access, proxy and its credentials, idle timeout. It owns the
// libcurl multi handle (and so the connection cache) shared by the requests opened under it.
class TInternet {
public:
    // InternetOpen: fails (nullptr, Error set) for an unknown access type.
    static std::shared_ptr<TInternet> Open(const std::string& agent, int accessType,
                                           const std::string& proxy, TLastError& error);
    ~TInternet();
    TInternet(const TInternet&) = delete;
    TInternet& operator=(const TInternet&) = delete;

    // INTERNET_OPTION_USERNAME / PASSWORD on the handle: the proxy's credentials only.
    void SetProxyUserName(const std::string& value) { FProxyUserName = value; }
    void SetProxyPassword(const std::string& value) { FProxyPassword = value; }
    // Send and receive timeouts in milliseconds: the bound of every phase (connect and TLS
    // handshake, the wait for the headers, each idle period of the body). 0 or less means the
    // default, never "wait for ever".
    void SetTimeout(std::int32_t milliseconds) {
        FTimeoutMs = milliseconds > 0 ? milliseconds : DefaultTimeoutMs;
    }
    std::int32_t Timeout() const { return FTimeoutMs; }
    static constexpr std::int32_t DefaultTimeoutMs = 60000;

    // The CA bundle (a PEM file) that verifies the servers' certificates; empty: the system's.
    void SetCaFile(const std::string& value) { FCaFile = value; }
    // Sees every header line sent (outgoing true) and received, without its line end; an empty
    // line ends each block. Proxy CONNECT exchanges and redirected responses are included.
    using THeaderTrace = std::function<void(bool outgoing, const std::string& line)>;
    void SetHeaderTrace(THeaderTrace trace) { FHeaderTrace = std::move(trace); }

private:
    friend class TConnection;
    friend class TRequest;
    friend class TEasySetup;
    struct TMulti;
    TInternet();

    std::string FAgent;
    int FAccessType = otPreconfig;
    std::string FProxy;
    std::string FProxyUserName;
    std::string FProxyPassword;
    std::int32_t FTimeoutMs = DefaultTimeoutMs;
    std::string FCaFile;
    THeaderTrace FHeaderTrace;
    std::unique_ptr<TMulti> FMulti;
};

// The connection handle: host, port and the origin server's credentials. Nothing is connected
// yet; libcurl connects when a request is sent.
class TConnection {
public:
    static std::shared_ptr<TConnection> Connect(const std::shared_ptr<TInternet>& internet,
                                                const std::string& host, std::uint16_t port,
                                                const std::string& userName,
                                                const std::string& password, TLastError& error);

private:
    friend class TRequest;
    friend class TEasySetup;
    TConnection() = default;

    std::shared_ptr<TInternet> FInternet;
    std::string FHost;
    std::uint16_t FPort = 0;
    std::string FUserName;
    std::string FPassword;
};

// One request on one libcurl easy handle. Send may be called more than once (send attempts):
// every call sends the request again on the same handle.
class TRequest {
public:
    // HttpOpenRequest: Verb as given, the object path ("/path?query"), TLS for https.
    static std::unique_ptr<TRequest> Open(const std::shared_ptr<TConnection>& connection,
                                          const std::string& verb, const std::string& objectPath,
                                          bool secure, TLastError& error);
    ~TRequest();
    TRequest(const TRequest&) = delete;
    TRequest& operator=(const TRequest&) = delete;

    // HttpAddRequestHeaders with ADD | REPLACE: "Name:value"; a header of the same name (letter
    // case ignored) is replaced. A line without a colon, with an empty name or with a line break
    // fails.
    bool AddHeader(const std::string& headerLine);

    // The request body, sent with every Send (a POST, or the verb given, with this body). The
    // request keeps it: libcurl reads it while the transfer runs, also after Send has returned.
    void SetBody(std::vector<char> body);

    // HttpSendRequest: sends the request (with the body, if one was set) and drives the
    // transfer until the final response's headers are in (redirects and 1xx answers skipped).
    // False when no final response arrived; LastError tells why.
    bool Send();

    // Called while Send or Read waits for the network, at least every WaitSliceMs: true stops
    // the wait at once (Send and Read then fail, or Read hands out what it has, and
    // Interrupted() is true).
    void SetInterrupt(std::function<bool()> interrupt);
    bool Interrupted() const;

    // HttpQueryInfo on the final response; false when there is none or the header is absent.
    bool QueryStatusCode(int& code) const;
    bool QueryStatusText(std::string& text) const;
    // Content-Length as HTTP defines it: digits only; a list of equal values (also from several
    // header lines) counts once. False when absent or unreadable; LengthUnreadable tells which.
    bool QueryContentLength(std::int64_t& length) const;
    bool LengthUnreadable() const;
    bool QueryLastModified(std::time_t& time) const;
    // The status line and every header line, each ending CR LF, then an empty line.
    bool QueryRawHeaders(std::string& block) const;
    // The value of a header (first of that name, letter case ignored).
    bool QueryHeader(const std::string& name, std::string& value) const;
    // The final answer's header fields; nullptr before they are in.
    const THeaderList* FinalHeaders() const;
    // The URL that gave the final answer (the last redirect's target); empty before it is in.
    std::string EffectiveUrl() const;

    // InternetReadFile: fills Buffer with up to Size body bytes. Once some bytes are in, it hands
    // them out at the latest ShortWaitMs later, so that a slow link still gives pieces (and the
    // caller its reports and its chance to stop) often. Read 0 with true means the body has ended.
    // False on a transfer error or an interrupt before any byte (LastError).
    bool Read(void* buffer, std::size_t size, std::size_t& readCount);

    const TLastError& LastError() const { return FLastError; }

    // Body bytes taken from libcurl and not yet handed out (at most HighWater + ReceiveChunk).
    std::size_t BufferedBytes() const;

    // The high-water mark of the internal buffer (bytes taken from libcurl but not yet read).
    static constexpr std::size_t HighWater = std::size_t{256} * 1024;
    // libcurl's receive buffer: the most one write callback hands over.
    static constexpr std::size_t ReceiveChunk = std::size_t{128} * 1024;
    // The longest single wait on the network, and the wait for more once a Read has some bytes.
    static constexpr int WaitSliceMs = 100;
    static constexpr int ShortWaitMs = 50;

private:
    struct TImpl;
    explicit TRequest(std::unique_ptr<TImpl> impl);
    std::unique_ptr<TImpl> FImpl;
    TLastError FLastError;
};

} // namespace platform::inet

} // namespace corvina
