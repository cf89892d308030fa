#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace corvina {

// One download line: its caption ("电信") and the package's URL on its mirror host.
struct TDownloadLine {
    std::string Name;
    std::string Url;
};

// How the lines serve one download.
enum TLineUse : std::uint8_t {
    luEveryLine, // all lines at once, several connections each, the chosen line first
    luFailover,  // the chosen line alone; the others in turn only where it fails
};

// The download lines of a build, in the order the start page shows them, the SHA-256 digest
// the package must have, how the lines serve a download, and the keys that may sign the
// package's manifest. All are build settings (CORVINA_LINES, with CORVINA_PRIMARY_HOST and
// CORVINA_SECONDARY_HOST as the default first two lines; CORVINA_PACKAGE_SHA256;
// CORVINA_EVERY_LINE; CORVINA_SIGNING_KEY).
struct TDownloadLines {
    std::vector<TDownloadLine> Lines;
    std::string PackageSha256; // hex; empty: no digest published, the package opens unchecked
    TLineUse Use = luEveryLine;
    // The vendor's minisign public keys, their "RW..." lines separated by ';' or ',', any one of
    // which may sign; empty: manifests are used unsigned.
    std::string SigningKey;

    // The browser fallback's URL: the first line's.
    std::string Primary() const { return Lines.empty() ? std::string() : Lines.front().Url; }
};

inline constexpr const char* PackagePath = "/uploads/Corvina（Vestamar）（完整安装包）.exe";

// "name=host[:port];name=host[:port]...": one line per entry, blanks around the parts ignored.
// False (and no lines) when an entry has no name or no host, or there is no entry at all.
bool ParseDownloadLines(const std::string& setting, std::vector<TDownloadLine>& lines);

// The lines of a setting as above; an unreadable one gives no lines.
TDownloadLines LinesFromSetting(const std::string& setting, const std::string& packageSha256 = {},
                                TLineUse use = luEveryLine);

// The two lines of the design, "电信" on the primary and "联通" on the secondary host.
TDownloadLines MakeDownloadLines(const std::string& primaryHost, const std::string& secondaryHost,
                                 const std::string& packageSha256 = {});

// The lines of this build.
TDownloadLines DefaultDownloadLines();

} // namespace corvina
