// Resumable file download: the call itself lives in TDownloadJob (public/DownloadJob.h).
//  - sizes and positions are 64-bit everywhere;
//  - a range request answered with 200 starts the temporary file over from byte 0 in the same
//    call; a 206 that does not continue the bytes on disk of the same file (or a 416) discards
//    the temporary file and its record and fetches the file whole in the same call;
//  - a failed final rename gives -1 with "重命名[<temp>]文件失败:<error>" and keeps the
//    temporary file.

#include "public/DownloadJob.h"
#include "public/HttpClientImpl.h"
#include "public/MirrorJob.h"

namespace corvina {

std::int32_t THttpClient::Download(const std::string& url, const std::string& fileName,
                                   const TDownloadProgressEvent& onProgress, std::int32_t tag,
                                   const IHttpHeadersPtr& headers) {
    TDownloadJob job(*this, url, fileName, onProgress, tag, headers);
    return job.Run();
}

std::int32_t THttpClient::DownloadFromMirrors(const std::vector<std::string>& urls,
                                              const std::string& fileName,
                                              const TDownloadProgressEvent& onProgress,
                                              std::int32_t tag, const IHttpHeadersPtr& headers) {
    TMirrorJob job(*this, urls, fileName, onProgress, tag, headers);
    return job.Run();
}

} // namespace corvina
