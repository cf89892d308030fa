#pragma once

// The options that every libcurl easy handle of the request layer gets from its internet handle
// and connection: URL, protocols and redirects, HTTP/1.1, agent, TLS checks and CA bundle, proxy
// and credentials, connect timeout. Shared by TRequest and TMultiTransfer, so that a transfer of
// either kind reaches the server the same way.

#include "platform/inet/InetRequest.h"

#include <curl/curl.h>
#include <string>

namespace corvina {

namespace platform::inet {

class TEasySetup {
public:
    // "http://host:port/path" (or https) for an object path on a connection; bytes that cannot
    // stand in a request line are percent-encoded.
    static std::string RequestUrl(const TConnection& connection, const std::string& objectPath,
                                  bool secure);

    // Sets the shared options on Easy. ErrorBuffer (CURL_ERROR_SIZE bytes) must live as long as
    // the handle.
    static void Apply(CURL* easy, const TConnection& connection, const std::string& url,
                      bool secure, char* errorBuffer);

    // The session's header trace on Easy, where it has one: each header line goes to Holder (set
    // to a copy of the session's trace), which must live as long as the handle.
    static void ApplyTrace(CURL* easy, const TConnection& connection,
                           TInternet::THeaderTrace& holder);

    // The idle bound of a connection's transfers in milliseconds: never unbounded.
    static int IdleBoundMs(const TConnection& connection);

private:
    static void ApplyProxyAndCredentials(CURL* easy, const TConnection& connection);
};

} // namespace platform::inet

} // namespace corvina
