#pragma once

#include <string>

// The two download lines: the package's URL on the primary ("电信") and the secondary ("联通")
// mirror host. The hosts are build settings (CORVINA_PRIMARY_HOST, CORVINA_SECONDARY_HOST).
struct TDownloadLines {
    std::string Primary;
    std::string Secondary;
};

inline constexpr const char* PackagePath = "/uploads/Corvina（Vestamar）（完整安装包）.exe";

// The URLs for a primary and a secondary host (each a host with an optional port).
TDownloadLines MakeDownloadLines(const std::string& primaryHost, const std::string& secondaryHost);

// The lines of this build.
TDownloadLines DefaultDownloadLines();
