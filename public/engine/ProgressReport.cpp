/*
 * Gathers one set of download figures into a THttpDownloadInfo and hands it to the callback
 * together with a cancel flag that starts as false. Without a callback it returns before any text
 * is formatted. The two display texts pass through ShortText on their way into the record.
 */
#include "public/engine/ProgressReport.h"

#include "public/face/ProgressText.h"

#include <string>

namespace corvina {

namespace {

// Short texts keep their 16-byte limit, cut at a character boundary.
std::string ShortText(std::string text) {
    constexpr std::size_t Limit = 16;
    if (text.size() <= Limit) {
        return text;
    }
    std::size_t cut = Limit;
    // A byte of the form 10xxxxxx continues a UTF-8 character, so the cut moves back to that
    // character's first byte. With 15 ASCII bytes and then a two-byte character, the cut goes from
    // 16 to 15 and the character is dropped whole.
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) {
        --cut;
    }
    text.resize(cut);
    return text;
}

} // namespace

bool CallProgress(const TDownloadProgressEvent& onProgress, std::int32_t result,
                  TDownloadStatus status, std::int32_t tag, std::int64_t position,
                  std::int64_t total, const std::string& message, std::int64_t remainingTime,
                  std::int64_t speed, TFailureKind failure) {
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

} // namespace corvina
