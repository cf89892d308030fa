#pragma once

// What goes into one download call and what comes out of it: the client's settings as they
// were when the call began, and what the client reports once it has ended. The call changes
// nothing of the client while it runs; the client applies the outcome afterwards.

#include "public/face/HttpClientIntf.h"
#include "public/trust/Manifest.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace corvina {

struct TDownloadSettings {
    bool Resume = false;
    bool Redownload = false;
    std::int64_t MaxFileSize = 0;
    std::int32_t BufferSize = 1;
    std::int32_t SendAttempts = 1;
    std::int32_t ConnectionsPerSource = 1;
    std::int32_t ConnectionsInAll = 1;
    std::int32_t SourceRetries = 1;
    std::string PackageDigest; // SHA-256 hex; empty: not checked
    // The pieces every byte is checked against; null: none.
    std::shared_ptr<const TManifest> Manifest;
    bool RefuseWebPages = false; // a web page is never the file (IHttpClient::SetRefuseWebPages)
    TBeforeDownloadEvent OnBeforeDownload;
};

struct TDownloadOutcome {
    std::int32_t Result = DOWNLOAD_FAILED;
    // The client's last error text and HTTP status as the call leaves them; unset where the
    // call did not touch them.
    std::optional<std::string> LastError;
    std::optional<std::int32_t> LastHttpStatus;
    // The kind of the failure the call told (dsFail, else dsError); None when it told none.
    TFailureKind Failure = TFailureKind::None;
    // The web page a refused answer was (its URL after redirects); empty where none was met.
    std::string WebPageUrl;
};

} // namespace corvina
