#pragma once

#include <string>

namespace corvina {

// The two download lines: the package's URL on the primary ("电信") and the secondary ("联通")
// mirror host, and the SHA-256 digest the package must have before it is opened. All three are
// build settings (CORVINA_PRIMARY_HOST, CORVINA_SECONDARY_HOST, CORVINA_PACKAGE_SHA256).
struct TDownloadLines {
    std::string Primary;
    std::string Secondary;
    std::string PackageSha256; // hex; empty: no digest published, the package opens unchecked
};

inline constexpr const char* PackagePath = "/uploads/Corvina（Vestamar）（完整安装包）.exe";

// The URLs for a primary and a secondary host (each a host with an optional port).
TDownloadLines MakeDownloadLines(const std::string& primaryHost, const std::string& secondaryHost,
                                 const std::string& packageSha256 = {});

// The lines of this build.
TDownloadLines DefaultDownloadLines();

} // namespace corvina
