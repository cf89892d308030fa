#pragma once

#include <optional>
#include <string>

namespace corvina {

namespace platform {

// Who names the proxy of each URL a download fetches, as the desktop's settings say. One answer
// per host for a download; the implementation is the desktop's (platform/desktop/SystemProxy.h),
// the interface is here so that the download flow needs no Qt.
class IProxyLookup {
public:
    virtual ~IProxyLookup() = default;
    // Url's proxy: empty for a direct connection, else a proxy URL as libcurl takes it,
    // credentials included. Waits for the system's answer, a bounded while: never call it on a
    // thread that must stay responsive.
    virtual std::string ProxyFor(const std::string& url) = 0;
    // A new download begins: the hosts are asked again.
    virtual void Forget() = 0;
    // What this download was told for Url's host, fit for a log: empty for a direct connection,
    // else the proxy URL without credentials; nothing where the host was not asked.
    virtual std::optional<std::string> Told(const std::string& url) const = 0;
};

} // namespace platform

} // namespace corvina
