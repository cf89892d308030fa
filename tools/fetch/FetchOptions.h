#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace corvina {

namespace fetch {

struct TFetchOptions {
    bool Help = false;    // --help: the usage on standard output, nothing else
    bool Version = false; // --version
    bool Resume = true;
    std::string Proxy;                     // HOST:PORT; empty: the environment's settings
    std::string ProxyUser;                 // USER (from --proxy-user or the proxy URL)
    std::string ProxyPassword;             // never printed
    std::optional<std::int32_t> TimeoutMs; // empty: the client's default
    std::optional<std::int64_t> MaxSize;   // empty: the client's default limit
    std::string Url;
    std::string File;
};

struct TParsedFetchOptions {
    std::optional<TFetchOptions> Options; // empty: bad usage
    std::string Error;
};

TParsedFetchOptions ParseFetchOptions(const std::vector<std::string>& args);

extern const char* const FetchUsage;
extern const char* const FetchVersion;

} // namespace fetch

} // namespace corvina
