#pragma once

#include "public/trust/Minisign.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace corvina {

namespace fetch {

struct TFetchOptions {
    bool Help = false;    // --help: the usage on standard output, nothing else
    bool Version = false; // --version, -V
    bool Resume = true;
    bool Quiet = false;                    // -q: no progress, no messages but failures
    bool Verbose = false;                  // -v: the headers sent and received on standard error
    std::string Proxy;                     // HOST:PORT; empty: the environment's settings
    std::string ProxyUser;                 // USER (from --proxy-user or the proxy URL)
    std::string ProxyPassword;             // never printed
    std::optional<std::int32_t> TimeoutMs; // empty: the client's default
    std::optional<std::int64_t> MaxSize;   // empty: no limit
    std::string CaCert; // --cacert FILE; empty: the environment's or the system's
    std::optional<std::int32_t> Connections; // --connections: in all, 1..MaxConnections
    std::optional<std::int32_t> Retries;     // --retry: failures in a row that drop a source
    std::vector<TMinisignKey> SigningKeys;   // --signing-key KEY[,KEY...]|@FILE, each time
    std::string Metalink;                    // --metalink: the manifest's file or URL
    std::string Checksum;                    // --checksum sha-256=HEX: the HEX, lower case
    std::string Url;                         // the preferred source
    std::vector<std::string> OtherUrls;      // further sources of the same file, in order
    std::string File;                        // "-": standard output
};

constexpr std::int32_t MaxConnections = 16;
constexpr std::int32_t MaxRetries = 100;

// Several sources, --connections or --retry: the download goes over several connections.
bool UsesMirrors(const TFetchOptions& options);

// --signing-key or --metalink: a manifest is looked for before the download.
bool UsesManifest(const TFetchOptions& options);

// Every source, the preferred one first.
std::vector<std::string> SourceUrls(const TFetchOptions& options);

struct TParsedFetchOptions {
    std::optional<TFetchOptions> Options; // empty: bad usage
    std::string Error;
};

TParsedFetchOptions ParseFetchOptions(const std::vector<std::string>& args);

// Where the password stands in the value of the option --proxy or --proxy-user: its offset and
// length. Empty when the value holds none (or another option is named).
std::optional<std::pair<std::size_t, std::size_t>> ProxyPasswordSpan(const std::string& option,
                                                                     const std::string& value);

// Overwrites the proxy passwords among the process's arguments with '*', so that the process
// list does not show them. Call it once the arguments have been parsed.
void HideProxyPasswords(int argc, char** argv);

extern const char* const FetchUsage;
extern const char* const FetchVersion;

} // namespace fetch

} // namespace corvina
