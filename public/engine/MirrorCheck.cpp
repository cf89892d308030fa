// The overlap checks and the progress figures of TMirrorJob.

#include "public/engine/MirrorJob.h"
#include "public/face/FailureTexts.h"

#include <algorithm>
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

// Data of an earlier call that a live source contradicts goes first, before any source is
// blamed; else the source that is not the reference goes (or the one whose bytes contradict a
// piece found right), and what it wrote is fetched again. The caller hears of it in a report.
void TMirrorJob::Mismatch(const TCheck& check) {
    const int other = FPlan.OwnerOf(check.Start - 1);
    int culprit = check.Source != FSources.Reference() ? check.Source : other;
    if (other == TSegmentPlan::FromDisk) {
        culprit = other;
    } else if (other == TSegmentPlan::Verified) {
        culprit = check.Source;
    }
    if (culprit >= 0) {
        DropUntrusted(culprit, TFailureKind::OverlapMismatch);
    } else {
        FPlan.Discard(culprit);
    }
    if (culprit != check.Source) {
        FChecks.push_back(check); // to be compared again with the new bytes
    }
    if (culprit < 0 &&
        FCore.Report(dsProgress, FPlan.DoneBytes(), FSize,
                     ResumeRefusedPrefix + std::string(OverlapMismatch), FRemaining, FSpeed)) {
        AskStop(); // data of an earlier call differed: it is fetched again
    }
}

// Each piece whose bytes are all on disk is hashed: a right one is kept whoever wrote it, a
// wrong one is fetched again.
void TMirrorJob::CheckPieces() {
    if (!FPieces.Active()) {
        return;
    }
    const auto complete = [this](std::int64_t first, std::int64_t end) {
        return FPlan.IsDone(first, end);
    };
    for (const TPieceCheck::TChecked& checked : FPieces.CheckComplete(FCore.TempFd(), complete)) {
        if (checked.Right) {
            FPlan.Relabel(checked.Range.First, checked.Range.End, TSegmentPlan::Verified);
        } else {
            PieceWrong(checked.Range);
        }
    }
}

// A wrong piece with bytes of an earlier call blames nobody: those bytes may be what is wrong.
// Else each source that wrote it gets a strike, and one with MaxStrikes goes.
void TMirrorJob::PieceWrong(const TByteRange& range) {
    const std::vector<int> owners = FPlan.OwnersIn(range.First, range.End);
    FPlan.Forget(range.First, range.End, owners.size() == 1 ? owners.front() : -1);
    Trace("* piece " + std::to_string(range.First) + "-" + std::to_string(range.End - 1) +
          " wrong");
    if (std::find(owners.begin(), owners.end(), TSegmentPlan::FromDisk) != owners.end()) {
        if (FCore.Report(dsProgress, FPlan.DoneBytes(), FSize,
                         ResumeRefusedPrefix + std::string(PieceMismatch), FRemaining, FSpeed)) {
            AskStop();
        }
        return;
    }
    for (const int owner : owners) {
        if (owner < 0) {
            continue;
        }
        if (++FSources[owner].Strikes >= MaxStrikes) {
            DropUntrusted(owner, TFailureKind::PieceMismatch);
        }
    }
}

// A report at most every ReportMs, also while nothing arrives; true when the caller stops.
bool TMirrorJob::Progress() {
    if (FPhase == TPhase::Stopping) {
        return true;
    }
    if (FClock.NowMs() - FCore.LastReport() < ReportMs) {
        return false;
    }
    Estimate();
    return FCore.Report(dsProgress, FPlan.DoneBytes(), FSize, "", FRemaining, FSpeed);
}

// Speed and remaining time from the bytes of the last two seconds, once the transfer has run
// for a second; -1 remaining while nothing comes.
void TMirrorJob::Estimate() {
    const std::uint64_t now = FClock.NowMs();
    if (now - FTransferSince < 1000) {
        return;
    }
    const double speed = FRate.Speed(now);
    FSpeed = static_cast<std::int64_t>(std::nearbyint(speed));
    const auto left = static_cast<double>(FSize - FPlan.DoneBytes());
    FRemaining = speed > 0 ? static_cast<std::int64_t>(std::nearbyint(left / speed * 1000.0)) : -1;
}

} // namespace corvina
