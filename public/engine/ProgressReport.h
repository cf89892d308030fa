#pragma once

// One progress report to a download's callback: a fresh record of the figures, with the texts
// of the speed and the remaining time.

#include "public/face/HttpClientIntf.h"

#include <cstdint>
#include <string>

namespace corvina {

// Calls onProgress when it is set, with Result as the call's result so far and, for dsFail and
// dsError, the failure's kind. Its cancel answer; false without a callback.
bool CallProgress(const TDownloadProgressEvent& onProgress, std::int32_t result,
                  TDownloadStatus status, std::int32_t tag, std::int64_t position,
                  std::int64_t total, const std::string& message, std::int64_t remainingTime,
                  std::int64_t speed, TFailureKind failure = TFailureKind::None);

} // namespace corvina
