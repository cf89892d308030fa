#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace corvina {

namespace mirror {

// How the manifest beside the package goes wrong on request: not there, an HTML page with 200 in
// place of it and its signature, or changed after it was signed.
enum class TManifestFault { None, Missing, Html, Tampered };

struct TMirrorOptions {
    enum class TMode { Serve, Write, Verify, WriteManifest };
    TMode Mode = TMode::Serve;

    // What is served: a file on disk, or the generated package of a given size.
    std::filesystem::path File;
    std::optional<std::uint64_t> PackageSize;

    std::string UrlPath = "/";         // decoded path the body is served at
    int Port = 0;                      // 0: any free port
    std::optional<std::int64_t> MTime; // Last-Modified as Unix seconds; default the file's time

    std::optional<std::uint64_t> DropAfter;  // close the connection after this many body bytes
    std::uint64_t DropCount = 0;             // how many responses are cut (0: every one)
    std::optional<std::uint64_t> StallAfter; // stop sending (connection kept) after this many
    // Once this many body bytes went out in all, the server is down: bodies in progress are cut
    // and every request gets 503.
    std::optional<std::uint64_t> DownAfter;
    bool IgnoreRange = false;
    bool NoContentLength = false;
    bool NoLastModified = false;
    int Status = 0;         // answer every request with this status instead
    std::uint64_t Rate = 0; // bytes per second per response, 0: unlimited
    std::filesystem::path LogFile;
    // Served at UrlPath + ".meta4" and + ".meta4.minisig"; empty: nothing there.
    std::filesystem::path ManifestFile;
    std::filesystem::path SignatureFile;
    TManifestFault ManifestFault = TManifestFault::None;

    // --write / --verify / --write-manifest
    std::filesystem::path Target;
    std::uint64_t From = 0;
    std::optional<std::uint64_t> To;
    std::optional<std::int64_t> Published; // the manifest's date, Unix seconds; default now
};

struct TParsedOptions {
    std::optional<TMirrorOptions> Options; // empty: bad usage
    std::string Error;
};

TParsedOptions ParseMirrorOptions(const std::vector<std::string>& args);

// "123", "4K", "5M", "5G" (binary multiples) → bytes.
std::optional<std::uint64_t> ParseSize(const std::string& text);

extern const char* const MirrorUsage;

} // namespace mirror

} // namespace corvina
