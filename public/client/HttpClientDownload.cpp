// The two download calls: the call itself lives in TDownloadJob (public/engine/DownloadJob.h, one
// source) or TMirrorJob (public/engine/MirrorJob.h, several), both on TDownloadCore. The client
// gives a call a snapshot of its settings and applies the call's outcome once it has ended.
//  - sizes and positions are 64-bit everywhere;
//  - a range request answered with 200 starts the temporary file over from byte 0 in the same
//    call; a 206 that does not continue the bytes on disk of the same file (or a 416) discards
//    the temporary file and its record and fetches the file whole in the same call;
//  - a failed final rename gives -1 with "重命名[<temp>]文件失败:<error>" and keeps the
//    temporary file.

#include "public/client/HttpClientImpl.h"
#include "public/engine/DownloadJob.h"
#include "public/engine/MirrorJob.h"

namespace corvina {

TDownloadSettings THttpClient::DownloadSettings() const {
    TDownloadSettings settings;
    settings.Resume = FResume;
    settings.Redownload = FRedownload;
    settings.MaxFileSize = FMaxFileSize;
    settings.BufferSize = FBufferSize;
    settings.SendAttempts = FSendAttempts;
    settings.ConnectionsPerSource = FConnectionsPerSource;
    settings.ConnectionsInAll = FConnectionsInAll;
    settings.SourceRetries = FSourceRetries;
    settings.PackageDigest = FPackageDigest;
    settings.Manifest = FManifest;
    settings.RefuseWebPages = FRefuseWebPages;
    settings.OnBeforeDownload = FOnBeforeDownload;
    return settings;
}

std::int32_t THttpClient::Apply(const TDownloadOutcome& outcome) {
    if (outcome.LastError) {
        FLastError = *outcome.LastError;
    }
    if (outcome.LastHttpStatus) {
        FLastHttpStatus = *outcome.LastHttpStatus;
    }
    FLastFailure = outcome.Failure;
    FLastWebPageUrl = outcome.WebPageUrl;
    return outcome.Result;
}

std::int32_t THttpClient::Download(const std::string& url, const std::string& fileName,
                                   const TDownloadProgressEvent& onProgress, std::int32_t tag,
                                   const IHttpHeadersPtr& headers) {
    TDownloadJob job(*this, DownloadSettings(), url, fileName, onProgress, tag, headers);
    return Apply(job.Run());
}

std::int32_t THttpClient::DownloadFromMirrors(const std::vector<std::string>& urls,
                                              const std::string& fileName,
                                              const TDownloadProgressEvent& onProgress,
                                              std::int32_t tag, const IHttpHeadersPtr& headers) {
    TMirrorJob job(*this, DownloadSettings(), urls, fileName, onProgress, tag, headers);
    return Apply(job.Run());
}

} // namespace corvina
