#include "public/MirrorJob.h"

#include "public/FailureTexts.h"
#include "public/FileDigest.h"
#include "public/UrlText.h"

#include <utility>

namespace corvina {

TMirrorJob::TMirrorJob(IDownloadHost& host, TDownloadSettings settings,
                       const std::vector<std::string>& urls, const std::string& fileName,
                       const TDownloadProgressEvent& onProgress, std::int32_t tag,
                       const IHttpHeadersPtr& headers)
    : FCore(host, std::move(settings), fileName, onProgress, tag), FUrls(urls), FHeaders(headers) {}

TMirrorJob::~TMirrorJob() = default;

TDownloadOutcome TMirrorJob::Run() {
    return FCore.Run(*this);
}

void TMirrorJob::RunPhases() {
    FCore.NoteStatus(0);
    // Each phase runs only while the ones before it want the call to go on.
    ConnectSources() && FCore.TakeLock() && StartProbes() && AwaitReference() && DecideResume() &&
        OpenTempFile() && Transfer() && Verify();
}

void TMirrorJob::EndTransfer() {
    FMulti.reset();
    FProbes.clear();
    FConns.clear();
}

bool TMirrorJob::ConnectSources() {
    for (const std::string& url : FUrls) {
        TSource source;
        source.Url = url;
        source.ObjectPath = EncodeNonAsciiUrl(url);
        FSources.push_back(std::move(source));
    }
    for (std::size_t i = 0; i < FSources.size(); ++i) {
        TSource& source = FSources[i];
        std::string text;
        if (!FCore.Host().CreateInternetConnect(source.ObjectPath, source.Internet,
                                                source.Connection, text, source.Https)) {
            DropSource(static_cast<int>(i), text);
        }
    }
    if (!AnySourceLeft()) {
        return FCore.Fail(FSources.size() == 1 ? FSources[0].LastFailure : AllSourcesFailed());
    }
    // A stop asked for at dsBegin ends the call once the connections are open, as failed.
    return !FCore.CancelledAtBegin();
}

// A line of the header trace, when the caller asked for one.
void TMirrorJob::Trace(const std::string& line) {
    const THttpHeaderTraceEvent trace = FCore.Host().Client().GetOnHeaderTrace();
    if (trace) {
        trace(false, line);
    }
}

// Every source with its last failure: "[url]text; [url]text".
std::string TMirrorJob::AllSourcesFailed() const {
    std::string text;
    for (const TSource& source : FSources) {
        text += (text.empty() ? "" : "; ") + ("[" + source.Url + "]") + source.LastFailure;
    }
    return text;
}

TValidators TMirrorJob::ReferenceFile() const {
    const TSource& reference = FSources[static_cast<std::size_t>(FReference)];
    return {true, FSize, reference.LastModified, reference.ETag};
}

// The data found on disk that the side file vouches for, as the server's file is now; every
// range of it counts.
bool TMirrorJob::DecideResume() {
    TResumeDecision decision;
    if (!FCore.DecideResume(ReferenceFile(), decision)) {
        return false;
    }
    FPlan.Reset(FSize, decision.Vouched);
    return true;
}

bool TMirrorJob::OpenTempFile() {
    const bool opened = FPlan.DoneBytes() > 0 ? FCore.OpenTempFile(FSize) : FCore.CreateTempFile();
    return opened && FCore.StartRecordNow(ReferenceFile(), FPlan.Done());
}

// With a published digest the whole file must match it. A file of several sources that does
// not starts over from the reference alone, once.
bool TMirrorJob::Verify() {
    const std::string& digest = FCore.Settings().PackageDigest;
    if (digest.empty() || FdHasSha256(FCore.TempFd(), digest)) {
        return FCore.CompleteInTemp(ReferenceFile().LastModified);
    }
    if (!FPlan.Mixed() || FStartedOver) {
        // Wrong data: nothing of it is kept for a later call.
        FCore.DiscardData();
        return FCore.Fail(DigestMismatch);
    }
    FStartedOver = true;
    for (std::size_t i = 0; i < FSources.size(); ++i) {
        if (static_cast<int>(i) != FReference && FSources[i].State != TSourceState::Dropped) {
            FSources[i].LastFailure = DigestMismatch;
            SetSourceState(static_cast<int>(i), TSourceState::Dropped, DigestMismatch);
        }
    }
    FPlan.Reset(FSize, {});
    FChecks.clear();
    if (!FCore.Record({}, true)) {
        return false;
    }
    if (FCore.Report(dsProgress, 0, FSize, ResumeRefusedPrefix + std::string(DigestMismatch), 0,
                     0)) {
        return FCore.Stop();
    }
    return Transfer() && Verify();
}

} // namespace corvina
