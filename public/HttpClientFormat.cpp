// Progress reports and the speed and remaining-time texts.

#include "public/HttpClientImpl.h"

#include <cstdio>

namespace corvina {

namespace {

// Short texts keep their 16-byte limit, cut at a character boundary.
std::string ShortText(std::string Text) {
    constexpr std::size_t limit = 16;
    if (Text.size() <= limit) {
        return Text;
    }
    std::size_t cut = limit;
    while (cut > 0 && (static_cast<unsigned char>(Text[cut]) & 0xC0) == 0x80) {
        --cut;
    }
    Text.resize(cut);
    return Text;
}

} // namespace

std::string THttpClient::FormatSpeed(double X) {
    if (X < 0) {
        return "--";
    }
    const char* unit = "B";
    for (const char* next : {"KB", "MB", "GB", "TB", "PB"}) {
        if (X > 1024) {
            unit = next;
            X /= 1024;
        }
    }
    char text[64];
    std::snprintf(text, sizeof text, "%.2f%s/s", X, unit);
    return text;
}

std::string THttpClient::FormatRemainingTime(std::int64_t T) {
    if (T < 0) {
        return "--:--:--";
    }
    const std::int64_t s = T / 1000;
    const std::int64_t seconds = s % 60;
    const std::int64_t m = s / 60;
    const std::int64_t minutes = m % 60;
    const std::int64_t h = m / 60;
    const std::int64_t hours = h % 24;
    const std::int64_t d = h / 24;
    if (d >= 1000) {
        return "大于999天...";
    }
    if (d > 0) {
        return std::to_string(d) + "天 ";
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.2d:%.2d:%.2d", static_cast<int>(hours),
                  static_cast<int>(minutes), static_cast<int>(seconds));
    return text;
}

void THttpClient::NotifyProgress(const TDownloadProgressEvent& OnProgress, std::int32_t Result,
                                 TDownloadStatus Status, bool& Cancel, std::int32_t Tag,
                                 std::int64_t Position, std::int64_t Total,
                                 const std::string& Message, std::int64_t RemainingTime,
                                 std::int64_t Speed) {
    Cancel = false;
    if (!OnProgress) {
        return;
    }
    if (Status == dsFail || Status == dsError) {
        FLastError = Message;
    }
    THttpDownloadInfo info;
    info.Kind = 1;
    info.Status = Status;
    info.Position = Position;
    info.Total = Total;
    info.Tag = Tag;
    info.Message = Message;
    info.RemainingTime = RemainingTime;
    info.RemainingText = ShortText(FormatRemainingTime(RemainingTime));
    info.Speed = Speed;
    info.SpeedText = ShortText(FormatSpeed(static_cast<double>(Speed)));
    info.Result = Result;
    OnProgress(info, Cancel);
}

} // namespace corvina
