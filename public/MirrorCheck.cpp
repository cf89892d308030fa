// The overlap checks and the progress figures of TMirrorJob.

#include "platform/TickCount.h"
#include "public/FailureTexts.h"
#include "public/MirrorJob.h"

#include <cmath>
#include <unistd.h>

namespace corvina {

// Compares each overlap whose bytes on disk are all there; one mismatch is dealt with per
// round, since it changes what is on disk.
void TMirrorJob::RunChecks() {
    for (std::size_t i = 0; i < FChecks.size(); ++i) {
        const TCheck& check = FChecks[i];
        const auto length = static_cast<std::int64_t>(check.Bytes.size());
        if (!FPlan.IsDone(check.Start - length, check.Start)) {
            continue;
        }
        if (CheckMatches(check)) {
            FChecks.erase(FChecks.begin() + static_cast<std::ptrdiff_t>(i));
            --i;
            continue;
        }
        const TCheck failed = check;
        FChecks.erase(FChecks.begin() + static_cast<std::ptrdiff_t>(i));
        Mismatch(failed);
        return;
    }
}

bool TMirrorJob::CheckMatches(const TCheck& check) {
    std::string onDisk(check.Bytes.size(), '\0');
    const auto first = static_cast<off_t>(check.Start - static_cast<std::int64_t>(onDisk.size()));
    const ssize_t n = ::pread(FCore.TempFd(), onDisk.data(), onDisk.size(), first);
    return n == static_cast<ssize_t>(onDisk.size()) && onDisk == check.Bytes;
}

// The source that is not the reference goes, and what it wrote is fetched again; data of an
// earlier call that the reference contradicts goes as well. The caller hears of it in a report.
void TMirrorJob::Mismatch(const TCheck& check) {
    const int other = FPlan.OwnerOf(check.Start - 1);
    const int culprit = check.Source != FReference ? check.Source : other;
    if (culprit >= 0) {
        DropSource(culprit, OverlapMismatch);
    }
    FPlan.Discard(culprit);
    if (culprit != check.Source) {
        FChecks.push_back(check); // to be compared again with the new bytes
    }
    if (culprit < 0 &&
        FCore.Report(dsProgress, FPlan.DoneBytes(), FSize,
                     ResumeRefusedPrefix + std::string(OverlapMismatch), FRemaining, FSpeed)) {
        AskStop(); // data of an earlier call differed: it is fetched again
    }
}

// A report at most every ReportMs, also while nothing arrives; true when the caller stops.
bool TMirrorJob::Progress() {
    if (FPhase == TPhase::Stopping) {
        return true;
    }
    if (platform::TickCount() - FCore.LastReport() < ReportMs) {
        return false;
    }
    Estimate();
    return FCore.Report(dsProgress, FPlan.DoneBytes(), FSize, "", FRemaining, FSpeed);
}

// Speed and remaining time from the bytes of the last second or more.
void TMirrorJob::Estimate() {
    const auto elapsed = static_cast<std::int64_t>(platform::TickCount() - FSampleStart);
    if (elapsed < 1000) {
        return;
    }
    FSpeed = static_cast<std::int64_t>(
        std::nearbyint(static_cast<double>(FSampleBytes) / static_cast<double>(elapsed) * 1000.0));
    const std::int64_t left = FSize - FPlan.DoneBytes();
    FRemaining = FSampleBytes > 0
                     ? static_cast<std::int64_t>(std::nearbyint(static_cast<double>(left) /
                                                                static_cast<double>(FSampleBytes) *
                                                                static_cast<double>(elapsed)))
                     : -1;
    FSampleBytes = 0;
    FSampleStart = platform::TickCount();
}

} // namespace corvina
