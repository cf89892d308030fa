// Progress reports and the speed and remaining-time texts.

#include "public/HttpClientImpl.h"
#include "public/ProgressReport.h"
#include "public/ProgressText.h"

#include <algorithm>
#include <cstdio>

namespace corvina {

namespace {

// Short texts keep their 16-byte limit, cut at a character boundary.
std::string ShortText(std::string text) {
    constexpr std::size_t Limit = 16;
    if (text.size() <= Limit) {
        return text;
    }
    // text[cut] is the first byte to drop, and it exists because the text is longer than Limit.
    // While it is a UTF-8 continuation byte, the cut would split a character, so it moves back to
    // that character's lead byte.
    std::size_t cut = Limit;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) {
        --cut;
    }
    text.resize(cut);
    return text;
}

// `x` in the largest binary unit it passes.
const char* ScaleBytes(double& x) {
    const char* unit = "B";
    for (const char* next : {"KB", "MB", "GB", "TB", "PB"}) {
        // No break is needed: once x is 1024 or less it stays unchanged, so the larger units fail
        // too. Exactly 1024 stays "B", while 1536 becomes 1.5 "KB".
        if (x > 1024) {
            unit = next;
            x /= 1024;
        }
    }
    return unit;
}

} // namespace

std::string FormatSpeed(double x) {
    // A negative speed means unknown; zero is a real value and gives "0.00B/s".
    if (x < 0) {
        return "--";
    }
    const char* unit = ScaleBytes(x);
    char text[64];
    std::snprintf(text, sizeof text, "%.2f%s/s", x, unit);
    return text;
}

std::string FormatSize(std::int64_t bytes) {
    auto x = static_cast<double>(std::max<std::int64_t>(bytes, 0));
    const char* unit = ScaleBytes(x);
    char text[64];
    // Only the plain byte unit starts with 'B', so whole bytes print without a fraction: 1024
    // gives "1024B", 1536 gives "1.5KB". Negative sizes were raised to 0 above.
    std::snprintf(text, sizeof text, unit[0] == 'B' ? "%.0f%s" : "%.1f%s", x, unit);
    return text;
}

std::string FormatRemainingTime(std::int64_t t) {
    if (t < 0) {
        return "--:--:--";
    }
    // t is in milliseconds and the division drops the fraction: 3725999 gives 3725 s, shown as
    // "01:02:05".
    const std::int64_t s = t / 1000;
    const std::int64_t seconds = s % 60;
    const std::int64_t m = s / 60;
    const std::int64_t minutes = m % 60;
    const std::int64_t h = m / 60;
    const std::int64_t hours = h % 24;
    const std::int64_t d = h / 24;
    if (d >= 1000) {
        return "大于999天...";
    }
    // From one day on only whole days are shown: 90000000 ms is 25 hours and gives "1天 ".
    if (d > 0) {
        return std::to_string(d) + "天 ";
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.2d:%.2d:%.2d", static_cast<int>(hours),
                  static_cast<int>(minutes), static_cast<int>(seconds));
    return text;
}

bool CallProgress(const TDownloadProgressEvent& onProgress, std::int32_t result,
                  TDownloadStatus status, std::int32_t tag, std::int64_t position,
                  std::int64_t total, const std::string& message, std::int64_t remainingTime,
                  std::int64_t speed, TFailureKind failure) {
    // Starts false, so a missing callback, or one that leaves the flag alone, lets the download go
    // on.
    bool cancel = false;
    if (!onProgress) {
        return cancel;
    }
    THttpDownloadInfo info;
    info.Kind = 1;
    info.Status = status;
    info.Position = position;
    info.Total = total;
    info.Tag = tag;
    info.Message = message;
    info.RemainingTime = remainingTime;
    info.RemainingText = ShortText(FormatRemainingTime(remainingTime));
    info.Speed = speed;
    info.SpeedText = ShortText(FormatSpeed(static_cast<double>(speed)));
    info.Result = result;
    info.Failure = failure;
    onProgress(info, cancel);
    return cancel;
}

void THttpClient::NotifyProgress(const TDownloadProgressEvent& onProgress, std::int32_t result,
                                 TDownloadStatus status, bool& cancel, std::int32_t tag,
                                 std::int64_t position, std::int64_t total,
                                 const std::string& message, std::int64_t remainingTime,
                                 std::int64_t speed) {
    cancel = false;
    // The error text is stored before the callback runs, so it is already in place during that
    // call. Without a callback, or with another status, FLastError keeps its earlier value.
    if (onProgress && (status == dsFail || status == dsError)) {
        FLastError = message;
    }
    cancel = CallProgress(onProgress, result, status, tag, position, total, message, remainingTime,
                          speed);
}

} // namespace corvina
