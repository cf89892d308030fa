// The client's progress reports: CallProgress, and the last error kept for failures.

#include "public/client/HttpClientImpl.h"
#include "public/engine/ProgressReport.h"

namespace corvina {

void THttpClient::NotifyProgress(const TDownloadProgressEvent& onProgress, std::int32_t result,
                                 TDownloadStatus status, bool& cancel, std::int32_t tag,
                                 std::int64_t position, std::int64_t total,
                                 const std::string& message, std::int64_t remainingTime,
                                 std::int64_t speed) {
    cancel = false;
    // The message is stored before the callback runs, so FLastError already holds it while the
    // handler executes. Without a handler, or with another status, FLastError keeps its earlier
    // value, and cancel stays under CallProgress's control alone.
    if (onProgress && (status == dsFail || status == dsError)) {
        FLastError = message;
    }
    cancel = CallProgress(onProgress, result, status, tag, position, total, message, remainingTime,
                          speed);
}

} // namespace corvina
