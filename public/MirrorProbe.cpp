// The probes of TMirrorJob: every source is asked at once, on the transfer's multi handle (so
// that the connection of an answer serves the first range request). The first source is the
// reference when it answers within ReferenceWaitMs, else the first that answered; a source
// that answers later joins then, and one that never answers delays nothing.

#include "platform/TickCount.h"
#include "public/DateTime.h"
#include "public/DownloadJob.h"
#include "public/FailureTexts.h"
#include "public/HttpValues.h"
#include "public/MirrorJob.h"
#include "public/RequestSteps.h"
#include "public/Validators.h"

#include <algorithm>

namespace corvina {

using platform::inet::TMultiTransfer;
using platform::inet::TResponseHead;

namespace {

bool Succeeded(int status) {
    return status == 200 || status == 206;
}

} // namespace

bool TMirrorJob::StartProbes() {
    FMulti = std::make_unique<TMultiTransfer>();
    FProbesSent = platform::TickCount();
    for (std::size_t i = 0; i < FSources.size(); ++i) {
        FSources[i].Probe.AttemptsLeft = std::max(1, FCore.Settings().SendAttempts);
        if (FSources[i].State == TSourceState::Probing) {
            SendProbe(static_cast<int>(i), TProbeStage::Head);
        }
    }
    return true;
}

void TMirrorJob::SendProbe(int index, TProbeStage stage) {
    TSource& source = FSources[static_cast<std::size_t>(index)];
    platform::inet::TTransferRequest request;
    request.Connection = source.Connection;
    request.ObjectPath = source.ObjectPath;
    request.Secure = source.Https;
    request.HeadOnly = stage == TProbeStage::Head;
    if (stage == TProbeStage::Range) {
        request.First = 0;
        request.Last = 0;
    }
    request.HeaderLines = RequestHeaderLines(FHeaders, false, 0);
    TProbe& probe = source.Probe;
    probe.Stage = stage;
    probe.Answered = false;
    probe.SentAt = platform::TickCount();
    // A GET asked instead of HEAD is not read: its headers say what HEAD would have said; of
    // the range, only the byte asked for is.
    request.OnHead = [&probe, stage](const TResponseHead& head) {
        probe.Answer = head;
        probe.Answered = true;
        return stage == TProbeStage::Head || (stage == TProbeStage::Range && head.Status == 206);
    };
    request.OnBody = [](const char*, std::size_t) { return true; };
    platform::inet::TLastError error;
    probe.Id = FMulti->Add(std::move(request), error);
    if (probe.Id == 0) {
        ProbeFailed(index, {TFailureKind::PackageInfo,
                            "[" + std::to_string(error.Code) + "]" + error.Message});
        return;
    }
    FProbes[probe.Id] = index;
}

bool TMirrorJob::IsProbe(TMultiTransfer::TId id) const {
    return FProbes.count(id) != 0;
}

void TMirrorJob::ProbeEnded(const TMultiTransfer::TDone& done) {
    const int index = FProbes.at(done.Id);
    FProbes.erase(done.Id);
    TSource& source = FSources[static_cast<std::size_t>(index)];
    TProbe& probe = source.Probe;
    if (source.State != TSourceState::Probing) {
        return;
    }
    if (!probe.Answered) {
        if (--probe.AttemptsLeft > 0) {
            SendProbe(index, probe.Stage);
        } else {
            ProbeFailed(index, {TFailureKind::PackageInfo,
                                "[" + std::to_string(done.Code) + "]" + done.Message});
        }
        return;
    }
    const int status = probe.Answer.Status;
    FCore.NoteStatus(status);
    if (done.Code == 0) {
        ++source.Idle; // the answer ended whole: its connection serves the first range
    }
    source.LatencyMs = static_cast<std::int64_t>(platform::TickCount() - probe.SentAt);
    if (probe.Stage == TProbeStage::Range) {
        source.Ranges = status == 206;
        ProbeAnswered(index);
    } else if (Succeeded(status)) {
        ProbeAnswered(index);
    } else if (probe.Stage == TProbeStage::Head && RefusesHead(status)) {
        SendProbe(index, TProbeStage::Get);
    } else {
        ProbeFailed(index, {TFailureKind::PackageInfo,
                            "[" + std::to_string(status) + "]" + probe.Answer.Reason});
    }
}

// The answer of HEAD (or GET) read; a one-byte range follows where it does not say
// Accept-Ranges.
void TMirrorJob::ProbeAnswered(int index) {
    TSource& source = FSources[static_cast<std::size_t>(index)];
    const TResponseHead& head = source.Probe.Answer;
    if (source.Probe.Stage != TProbeStage::Range) {
        TValidators file;
        if (!ReadValidators(head.Headers, file)) {
            ProbeFailed(index, TFailureKind::PackageInfo);
            return;
        }
        source.Length = file.HasLength ? file.Length : -1;
        source.LastModified = file.LastModified;
        source.ETag = file.ETag;
        std::string value;
        source.Ranges = head.Header("Accept-Ranges", value) && value == "bytes";
        if (!source.Ranges && source.Length > 0) {
            SendProbe(index, TProbeStage::Range);
            return;
        }
    }
    source.IfRange = IfRangeValue(source.ETag, source.LastModified);
    if (FAnswerOrder.empty()) {
        FFirstAnswerAt = platform::TickCount();
    }
    FAnswerOrder.push_back(index);
    if (FReference >= 0) {
        JoinSource(index);
    }
}

void TMirrorJob::ProbeFailed(int index, const TFailure& failure) {
    DropSource(index, failure);
}

// Probes run until the reference is known; the sources that answered meanwhile join it.
bool TMirrorJob::AwaitReference() {
    std::uint64_t lastBeat = platform::TickCount();
    int reference = ReferenceChoice();
    while (reference < 0) {
        if (!AnySourceLeft()) {
            return FailNoSourceLeft();
        }
        for (const TMultiTransfer::TDone& done : FMulti->Step(StepMs)) {
            ProbeEnded(done);
        }
        if (platform::TickCount() - lastBeat >= HeartbeatMs) {
            lastBeat = platform::TickCount();
            if (FCore.Report(dsProgress, 0, 0, "", 0, 0)) {
                return FCore.Stop();
            }
        }
        reference = ReferenceChoice();
    }
    return AdoptReference(reference);
}

// The first source once it has answered; the first that answered when the first source is out,
// or has not answered ReferenceGraceMs after that answer (nor ReferenceWaitMs after the probes
// went out); -1 while it is not known yet.
int TMirrorJob::ReferenceChoice() const {
    if (FAnswerOrder.empty()) {
        return -1;
    }
    if (std::find(FAnswerOrder.begin(), FAnswerOrder.end(), 0) != FAnswerOrder.end()) {
        return 0;
    }
    const bool firstOut = FSources.front().State == TSourceState::Dropped;
    const std::uint64_t now = platform::TickCount();
    const bool timeUp =
        now - FProbesSent >= ReferenceWaitMs || now - FFirstAnswerAt >= ReferenceGraceMs;
    return firstOut || timeUp ? FAnswerOrder.front() : -1;
}

bool TMirrorJob::AdoptReference(int index) {
    FReference = index;
    TSource& reference = FSources[static_cast<std::size_t>(index)];
    Trace("* reference: source " + std::to_string(index) + " [" + reference.Url + "]");
    if (reference.Length <= 0 || !reference.Ranges) {
        return OneConnection(reference.Url);
    }
    FSize = reference.Length;
    if (FSize > FCore.Settings().MaxFileSize) {
        return FCore.Fail(TFailureKind::SizeLimit);
    }
    const TManifest* manifest = FPieces.Manifest();
    if (manifest != nullptr && manifest->Size != FSize) {
        // The lines serve another file than the manifest describes: none of it could be checked.
        return FCore.Fail(
            FailureWith(TFailureKind::ChecksFailedEverywhere, " " + std::string(SizeMismatch)));
    }
    if (FCore.TargetComplete(FSize, reference.LastModified)) {
        return FCore.CompleteAtTarget();
    }
    for (const int answered : FAnswerOrder) {
        JoinSource(answered);
    }
    return true;
}

// A reference that tells no size or serves no ranges: the file comes over one connection, as
// Download fetches it (resumable), and its reports go on in this call's stream.
bool TMirrorJob::OneConnection(const std::string& url) {
    FProbes.clear();
    FMulti.reset();
    FCore.ReleaseLock();
    // Without a callback of the caller's there is none for the inner call either.
    TDownloadProgressEvent forward;
    if (FCore.OnProgress()) {
        forward = [this](const THttpDownloadInfo& info, bool& cancel) {
            if (info.Status != dsBegin) {
                FCore.OnProgress()(info, cancel);
            }
        };
    }
    TDownloadJob job(FCore.Host(), FCore.Settings(), url, FCore.FileName(), forward, FCore.Tag(),
                     FHeaders);
    FCore.Delegate(job.Run());
    return false;
}

// A source joins when it tells the reference's size and time and serves ranges.
void TMirrorJob::JoinSource(int index) {
    TSource& source = FSources[static_cast<std::size_t>(index)];
    const TSource& reference = FSources[static_cast<std::size_t>(FReference)];
    if (source.State != TSourceState::Probing) {
        return;
    }
    if (index != FReference && (source.Length != reference.Length ||
                                source.LastModified != reference.LastModified || !source.Ranges)) {
        DropSource(index, TFailureKind::SourceDiffers);
        return;
    }
    source.Limit = std::clamp(FCore.Settings().ConnectionsPerSource, 1, 64);
    SetSourceState(index, TSourceState::Active, "");
}

} // namespace corvina
