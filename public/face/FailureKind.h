#pragma once

// What kind of failure ended a download or a request. Callers decide by the kind, never by
// the text; public/face/FailureTexts.h gives each kind its text.

#include <cstdint>

namespace corvina {

enum class TFailureKind : std::uint8_t {
    None, // the call did not fail
    // Preparing the target: no path, the lock held by another call, a file not made, no buffer.
    SavePathEmpty,
    FileInUse,
    CreateFile,
    Buffer,
    // The package's size and date, then the transfer.
    PackageInfo,
    RequestHeaders,
    SendFailed,
    NetworkRead,
    WriteFile,
    SizeMismatch,
    SizeLimit,
    WebPage, // the package's URL answered with a web page (a sign-in portal's)
    // Several sources and the package's checks.
    SourceDiffers,
    DigestMismatch,
    OverlapMismatch,
    PieceMismatch,
    ChecksFailedEverywhere, // every source was dropped by the checks: nothing verified
    SourcesFailed,          // several sources, each failed on its own: the text lists them
    // The complete file taking the target's name.
    DeleteFailed,
    RenameFailed,
    // Opening the connection for a URL.
    UrlEmpty,
    UrlParse,
    UrlNotHttp,
    InternetOpen,
    Connect,
    // Plain requests.
    SendRequest,
    ResponseHeaders,
    ResponseRead,
    ResponseWrite,
    // No manifest that the caller's policy accepts: the package cannot be verified.
    NoVerifiedManifest,
    // Unexpected errors: a target without a folder, an exception.
    CreateFolder,
    Unexpected,
};

// The number of kinds, None included: for tables over every kind.
inline constexpr int FailureKindCount = static_cast<int>(TFailureKind::Unexpected) + 1;

} // namespace corvina
