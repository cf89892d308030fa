// The probes of TMirrorJob: every source is asked at once, on the pool's multi handle (so that
// the connection of an answer serves the first range request). The source set decides which
// source is the reference; a source that answers later joins then, and one that never answers
// delays nothing.

#include "public/engine/DownloadJob.h"
#include "public/engine/MirrorJob.h"
#include "public/face/FailureTexts.h"
#include "public/request/DateTime.h"
#include "public/request/HttpValues.h"
#include "public/request/RequestSteps.h"
#include "public/request/Validators.h"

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
    FSources.ProbesSent(FClock.NowMs());
    for (int i = 0; i < FSources.Count(); ++i) {
        FSources[i].Probe.AttemptsLeft = std::max(1, FCore.Settings().SendAttempts);
        if (FSources[i].State == TSourceState::Probing) {
            SendProbe(i, TProbeStage::Head);
        }
    }
    return true;
}

void TMirrorJob::SendProbe(int index, TProbeStage stage) {
    TSource& source = FSources[index];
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
    probe.SentAt = FClock.NowMs();
    // A GET asked instead of HEAD is not read: its headers say what HEAD would have said; of
    // the range, only the byte asked for is.
    request.OnHead = [&probe, stage](const TResponseHead& head) {
        probe.Answer = head;
        probe.Answered = true;
        return stage == TProbeStage::Head || (stage == TProbeStage::Range && head.Status == 206);
    };
    request.OnBody = [](const char*, std::size_t) { return true; };
    platform::inet::TLastError error;
    probe.Id = FPool.Multi().Add(std::move(request), error);
    if (probe.Id == 0) {
        DropSource(index, {TFailureKind::PackageInfo,
                           "[" + std::to_string(error.Code) + "]" + error.Message});
        return;
    }
    FProbes[probe.Id] = index;
}

void TMirrorJob::ProbeEnded(const TMultiTransfer::TDone& done) {
    const int index = FProbes.at(done.Id);
    FProbes.erase(done.Id);
    TSource& source = FSources[index];
    TProbe& probe = source.Probe;
    if (source.State != TSourceState::Probing) {
        return;
    }
    if (!probe.Answered) {
        if (--probe.AttemptsLeft > 0) {
            SendProbe(index, probe.Stage);
        } else {
            DropSource(index, {TFailureKind::PackageInfo,
                               "[" + std::to_string(done.Code) + "]" + done.Message});
        }
        return;
    }
    const int status = probe.Answer.Status;
    FCore.NoteStatus(status);
    if (done.Code == 0) {
        ++source.Idle; // the answer ended whole: its connection serves the first range
    }
    source.LatencyMs = static_cast<std::int64_t>(FClock.NowMs() - probe.SentAt);
    if (probe.Stage == TProbeStage::Range) {
        source.Ranges = status == 206;
        ProbeAnswered(index);
    } else if (Succeeded(status)) {
        ProbeAnswered(index);
    } else if (probe.Stage == TProbeStage::Head && RefusesHead(status)) {
        SendProbe(index, TProbeStage::Get);
    } else {
        DropSource(index, {TFailureKind::PackageInfo,
                           "[" + std::to_string(status) + "]" + probe.Answer.Reason});
    }
}

// The answer of HEAD (or GET) read; a one-byte range follows where it does not say
// Accept-Ranges.
void TMirrorJob::ProbeAnswered(int index) {
    TSource& source = FSources[index];
    const TResponseHead& head = source.Probe.Answer;
    if (source.Probe.Stage != TProbeStage::Range) {
        TValidators file;
        if (!ReadValidators(head.Headers, file)) {
            DropSource(index, TFailureKind::PackageInfo);
            return;
        }
        source.Length = file.HasLength ? file.Length : -1;
        source.LastModified = file.LastModified;
        source.ETag = file.ETag;
        std::string value;
        source.WebPage = head.Header("Content-Type", value) && IsWebPageType(value);
        source.AnswerUrl = head.Url;
        if (RuledOut(index)) {
            return;
        }
        source.Ranges = head.Header("Accept-Ranges", value) && value == "bytes";
        if (!source.Ranges && source.Length > 0) {
            SendProbe(index, TProbeStage::Range);
            return;
        }
    }
    source.IfRange = IfRangeValue(source.ETag, source.LastModified);
    FSources.Answered(index, FClock.NowMs());
    if (FSources.Reference() >= 0) {
        JoinSource(index);
    }
}

// Probes run until the reference is known; the sources that answered meanwhile join it.
bool TMirrorJob::AwaitReference() {
    std::uint64_t lastBeat = FClock.NowMs();
    int reference = FSources.ReferenceChoice(lastBeat);
    while (reference < 0) {
        if (!FSources.AnyLeft()) {
            return FailNoSourceLeft();
        }
        for (const TMultiTransfer::TDone& done : FPool.Multi().Step(StepMs)) {
            ProbeEnded(done);
        }
        const std::uint64_t now = FClock.NowMs();
        if (now - lastBeat >= HeartbeatMs) {
            lastBeat = now;
            if (FCore.Report(dsProgress, 0, 0, "", 0, 0)) {
                return FCore.Stop();
            }
        }
        reference = FSources.ReferenceChoice(now);
    }
    return AdoptReference(reference);
}

// A source whose answer is not the file that the call wants (a web page, another size than the
// manifest's) is dropped before it can be the reference.
bool TMirrorJob::RuledOut(int index) {
    const TFailure why = FSources.Judge(index);
    if (why.Kind == TFailureKind::None) {
        return false;
    }
    if (why.Kind == TFailureKind::WebPage) {
        const TSource& source = FSources[index];
        FCore.NoteWebPage(source.AnswerUrl.empty() ? source.Url : source.AnswerUrl);
    }
    DropSource(index, why);
    return true;
}

bool TMirrorJob::AdoptReference(int index) {
    FSources.SetReference(index);
    const TSource& reference = FSources[index];
    if (reference.Length <= 0 || !reference.Ranges) {
        return OneConnection(reference.Url);
    }
    FSize = reference.Length;
    if (FSize > FCore.Settings().MaxFileSize) {
        return FCore.Fail(TFailureKind::SizeLimit);
    }
    if (FCore.TargetComplete(FSize, reference.LastModified)) {
        return FCore.CompleteAtTarget();
    }
    for (const int answered : FSources.AnswerOrder()) {
        JoinSource(answered);
    }
    return true;
}

// A reference that tells no size or serves no ranges: the file comes over one connection, as
// Download fetches it (resumable), and its reports go on in this call's stream.
bool TMirrorJob::OneConnection(const std::string& url) {
    FProbes.clear();
    FPool.Close();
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
    if (FSources[index].State == TSourceState::Probing && !FSources.Join(index)) {
        DropSource(index, TFailureKind::SourceDiffers);
    }
}

} // namespace corvina
