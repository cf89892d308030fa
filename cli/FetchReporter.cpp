#include "cli/FetchReporter.h"

#include "cli/FetchTrust.h"
#include "cli/ProgressLine.h"
#include "cli/StopSignal.h"
#include "public/face/FailureTexts.h"

#include <algorithm>

namespace corvina {

namespace fetch {
namespace {

// Terminal redraws at most this often; a fast transfer reports far more often.
constexpr auto RedrawInterval = std::chrono::milliseconds(100);
// Progress lines for logs and scripts at most this often.
constexpr auto LineInterval = std::chrono::seconds(1);

} // namespace

void TFetchReporter::Report(const THttpDownloadInfo& info, bool& cancel) {
    if (info.Status == dsFail || info.Status == dsError) {
        FFailures.push_back(info.Message);
        FFailureKinds.push_back(info.Failure);
    }
    if (FOut != nullptr && info.Status == dsProgress && !info.Message.empty()) {
        // A notice on the way (the server refused to resume): a line of its own.
        std::fprintf(FOut, FTerminal ? "\r\x1b[K%s\n" : "%s\n", info.Message.c_str());
    }
    if (FOut == nullptr) {
        // Quiet: nothing to show.
    } else if (FTerminal) {
        if (info.Status == dsProgress) {
            FLastSpeedText = info.SpeedText;
            FLastRemainingText = info.RemainingText;
            Draw(info, false);
        } else if (info.Status == dsEnd && FLineShown) {
            // The end report carries no figures; the line keeps the last measured ones.
            THttpDownloadInfo last = info;
            last.SpeedText = FLastSpeedText;
            last.RemainingText = FLastRemainingText;
            Draw(last, true);
            std::fputs("\n", FOut);
        }
    } else if (info.Status != dsProgress || LineDue()) {
        std::fprintf(FOut, "%s\n", ReportLine(info).c_str());
    }
    if (FOut != nullptr) {
        std::fflush(FOut);
    }
    if (StopRequested()) {
        cancel = true;
        FCancelled = true;
    }
}

bool TFetchReporter::LineDue() {
    auto now = std::chrono::steady_clock::now();
    if (FLineShown && now - FLastLine < LineInterval) {
        return false;
    }
    FLineShown = true;
    FLastLine = now;
    return true;
}

void TFetchReporter::Draw(const THttpDownloadInfo& info, bool force) {
    auto now = std::chrono::steady_clock::now();
    if (!force && FLineShown && now - FLastDraw < RedrawInterval) {
        return;
    }
    FLastDraw = now;
    FLineShown = true;
    // Back to the line start, draw, clear what a longer earlier line left.
    std::fprintf(FOut, "\r%s\x1b[K", TerminalLine(info).c_str());
}

int ExitStatusOf(TFailureKind kind) {
    switch (kind) {
    case TFailureKind::DigestMismatch:
    case TFailureKind::ChecksFailedEverywhere:
    case TFailureKind::NoVerifiedManifest:
        return ExitUnverified;
    default:
        return 1;
    }
}

int ExitStatus(std::int32_t result, const TFetchReporter& reporter) {
    if (result == DOWNLOAD_COMPLETE) {
        return 0;
    }
    if (result == DOWNLOAD_STOPPED) {
        return 2;
    }
    const auto& kinds = reporter.FailureKinds();
    if (std::any_of(kinds.begin(), kinds.end(),
                    [](TFailureKind kind) { return ExitStatusOf(kind) == ExitUnverified; })) {
        return ExitUnverified;
    }
    // A stop asked for right at the start ends with -1 and no failure of its own.
    if (reporter.Cancelled() && reporter.Failures().empty()) {
        return 2;
    }
    return 1;
}

std::string SizeLimitHint(std::int64_t limit) {
    return "corvina-fetch: the file is larger than the limit of " + std::to_string(limit) +
           " bytes; a larger --max-size lets it through";
}

std::string SignInPageHint(const std::string& url) {
    return "corvina-fetch: the network answered with a sign-in page instead of the package: " + url;
}

} // namespace fetch

} // namespace corvina
