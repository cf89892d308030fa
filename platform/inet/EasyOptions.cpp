#include "platform/inet/EasyOptions.h"

#include <string_view>

namespace corvina {

namespace platform::inet {

namespace {

// The object path as libcurl accepts it in a URL: bytes that cannot stand in a request line
// (controls, space, DEL) are percent-encoded; everything else goes as it is.
std::string RequestTarget(const std::string& path) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    out.reserve(path.size());
    for (unsigned char c : path) {
        if (c <= 0x20 || c == 0x7f) {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// libcurl's trace: a request's header block comes whole, a response's header lines one by one.
// Each line goes to the trace without its line end.
int TraceHeaders(CURL*, curl_infotype type, char* data, size_t size, void* user) {
    const auto& trace = *static_cast<const TInternet::THeaderTrace*>(user);
    if (type != CURLINFO_HEADER_OUT && type != CURLINFO_HEADER_IN) {
        return 0;
    }
    std::string_view block(data, size);
    while (!block.empty()) {
        const std::size_t end = block.find('\n');
        std::string_view line = block.substr(0, end);
        block.remove_prefix(end == std::string_view::npos ? block.size() : end + 1);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        trace(type == CURLINFO_HEADER_OUT, std::string(line));
    }
    return 0;
}

} // namespace

void TEasySetup::ApplyTrace(CURL* easy, const TConnection& connection,
                            TInternet::THeaderTrace& holder) {
    holder = connection.FInternet->FHeaderTrace;
    if (holder) {
        // With a debug function of ours, libcurl prints nothing itself.
        curl_easy_setopt(easy, CURLOPT_DEBUGFUNCTION, &TraceHeaders);
        curl_easy_setopt(easy, CURLOPT_DEBUGDATA, &holder);
        curl_easy_setopt(easy, CURLOPT_VERBOSE, 1L);
    }
}

std::string TEasySetup::RequestUrl(const TConnection& connection, const std::string& objectPath,
                                   bool secure) {
    return std::string(secure ? "https://" : "http://") + connection.FHost + ":" +
           std::to_string(connection.FPort) + RequestTarget(objectPath);
}

int TEasySetup::IdleBoundMs(const TConnection& connection) {
    const std::int32_t ms = connection.FInternet->FTimeoutMs;
    return ms > 0 ? ms : TInternet::DefaultTimeoutMs;
}

void TEasySetup::Apply(CURL* easy, const TConnection& connection, const std::string& url,
                       bool secure, char* errorBuffer) {
    const TInternet& internet = *connection.FInternet;
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(easy, CURLOPT_PATH_AS_IS, 1L);
    curl_easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, static_cast<long>(TRequest::ReceiveChunk));
    curl_easy_setopt(easy, CURLOPT_USERAGENT, internet.FAgent.c_str());
    if (secure) {
        curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    }
    if (!internet.FCaFile.empty()) {
        curl_easy_setopt(easy, CURLOPT_CAINFO, internet.FCaFile.c_str());
    }
    ApplyProxyAndCredentials(easy, connection);
    // Connect and TLS handshake are libcurl's to bound; the waits for headers and body bytes
    // are bounded by the owner of the handle with the same figure.
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(IdleBoundMs(connection)));
}

// The session's proxy settings and the connection's credentials.
void TEasySetup::ApplyProxyAndCredentials(CURL* easy, const TConnection& connection) {
    const TInternet& internet = *connection.FInternet;
    switch (internet.FAccessType) {
    case otDirect:
        curl_easy_setopt(easy, CURLOPT_PROXY, "");
        break;
    case otProxy:
        curl_easy_setopt(easy, CURLOPT_PROXY, internet.FProxy.c_str());
        if (!internet.FProxyUserName.empty()) {
            curl_easy_setopt(easy, CURLOPT_PROXYUSERNAME, internet.FProxyUserName.c_str());
        }
        if (!internet.FProxyPassword.empty()) {
            curl_easy_setopt(easy, CURLOPT_PROXYPASSWORD, internet.FProxyPassword.c_str());
        }
        break;
    case otSystemProxy:
        curl_easy_setopt(easy, CURLOPT_PROXY, internet.FProxy.c_str());
        curl_easy_setopt(easy, CURLOPT_NOPROXY, "");
        break;
    default:
        break; // otPreconfig: libcurl reads the proxy environment
    }
    if (!connection.FUserName.empty()) {
        curl_easy_setopt(easy, CURLOPT_USERNAME, connection.FUserName.c_str());
    }
    if (!connection.FPassword.empty()) {
        curl_easy_setopt(easy, CURLOPT_PASSWORD, connection.FPassword.c_str());
    }
}

} // namespace platform::inet

} // namespace corvina
