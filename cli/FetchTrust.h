#pragma once

#include "cli/FetchOptions.h"
#include "public/face/HttpClientIntf.h"

#include <string>

namespace corvina {

namespace fetch {

// The exit status of a download that could not be verified: no acceptable manifest, or a file
// that failed the package's checks.
constexpr int ExitUnverified = 3;

// Hands the client what --checksum, --signing-key and --metalink ask for: the package digest and
// the manifest, looked for first. Every manifest refused is named on standard error, and so is
// an unsigned one in use. Returns 0 to go on, ExitUnverified when no manifest may be used.
int ApplyTrustOptions(IHttpClient& client, const TFetchOptions& options);

// The name of the file a URL serves: its last path segment, percent-decoded.
std::string PackageNameOf(const std::string& url);

} // namespace fetch

} // namespace corvina
