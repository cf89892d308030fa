// What becomes of the sources of TMirrorJob when their connections fail, are refused or their
// bytes are wrong: the source set decides, the job ends what a dropped source had and tells the
// caller.

#include "public/engine/MirrorJob.h"
#include "public/face/FailureTexts.h"

namespace corvina {

void TMirrorJob::SourceFailed(int index, const TFailure& failure, bool fatal,
                              std::int64_t pauseMs) {
    if (FSources.Failed(index, failure, fatal, pauseMs, FClock.NowMs())) {
        DropSource(index, failure);
    }
}

// A connection that ended before its part was fetched: refused (503, 429), or failed; a fatal
// answer (its file changed, or it answers otherwise than asked) means that what the source sent
// is not trusted.
void TMirrorJob::ConnEnded(const TConnEnd& end) {
    if (!end.Failed || FPhase == TPhase::WriteFailed) {
        return;
    }
    if (end.Refused) {
        if (FSources.Refused(end.Source, end.Failure, end.RetryAfterMs, FClock.NowMs())) {
            DropSource(end.Source, end.Failure);
        }
        return;
    }
    SourceFailed(end.Source, end.Failure, end.Fatal, 0);
    if (end.Fatal) {
        DropUntrusted(end.Source, end.Failure);
    }
}

void TMirrorJob::StartFailed(const std::vector<TStartFailure>& failures) {
    for (const TStartFailure& failure : failures) {
        SourceFailed(failure.Source, failure.Failure, false, 0);
    }
}

// The source's connections end; their segments are free for the others.
void TMirrorJob::DropUntrusted(int index, const TFailure& failure) {
    if (FSources[index].State != TSourceState::Dropped) {
        DropSource(index, failure);
    }
    FPlan.Discard(index);
}

void TMirrorJob::DropSource(int index, const TFailure& failure) {
    const std::string& text = failure.Text;
    FSources.Drop(index, failure);
    FPool.EndSource(index);
    std::erase_if(FChecks, [index](const TCheck& c) { return c.Source == index; });
    // A source left out before the transfer began is told when it begins (a single source's
    // failure is the call's own).
    const std::string notice = SourceDroppedPrefix + text + "[" + FSources[index].Url + "]";
    if (FPhase == TPhase::Probing) {
        if (FSources.Count() > 1) {
            FNotices.push_back(notice);
        }
        return;
    }
    if (FCore.Report(dsProgress, FPlan.DoneBytes(), FSize, notice, FRemaining, FSpeed)) {
        AskStop();
    }
}

// The sources left out before the transfer began, told now.
bool TMirrorJob::TellNotices() {
    SetPhase(TPhase::Transferring);
    std::vector<std::string> notices;
    notices.swap(FNotices);
    for (const std::string& notice : notices) {
        if (FCore.Report(dsProgress, FPlan.DoneBytes(), FSize, notice, 0, 0)) {
            return true;
        }
    }
    return false;
}

// A report made inside a callback asked to stop: the loop stops when it gets control back.
void TMirrorJob::AskStop() {
    if (FPhase == TPhase::Transferring) {
        SetPhase(TPhase::Stopping);
    }
}

} // namespace corvina
