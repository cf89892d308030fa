#include "public/engine/MirrorJob.h"

#include "public/face/FailureTexts.h"
#include "public/request/UrlText.h"
#include "public/trust/FileDigest.h"

#include <algorithm>
#include <utility>

namespace corvina {

TMirrorJob::TMirrorJob(IDownloadHost& host, TDownloadSettings settings,
                       const std::vector<std::string>& urls, const std::string& fileName,
                       const TDownloadProgressEvent& onProgress, std::int32_t tag,
                       const IHttpHeadersPtr& headers, const IClock& clock)
    : FCore(host, std::move(settings), fileName, onProgress, tag), FUrls(urls), FHeaders(headers),
      FClock(clock), FSources(FCore.Settings().ConnectionsPerSource, FCore.Settings().SourceRetries,
                              [this](const std::string& line) { Trace(line); }),
      FPieces(FCore.Settings().Manifest),
      FPool({FSources, FPlan, FPieces, *this, clock, headers,
             std::clamp(FCore.Settings().ConnectionsInAll, 1, 64),
             [this](const std::string& line) { Trace(line); }}) {}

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
    FPieces.StopHashing();
    FPool.Close();
    FProbes.clear();
}

void TMirrorJob::SetPhase(TPhase phase) {
    static const char* const Names[] = {"probing", "transferring", "stopping", "write failed"};
    if (FPhase != phase) {
        FPhase = phase;
        Trace(std::string("* phase: ") + Names[static_cast<int>(phase)]);
    }
}

bool TMirrorJob::ConnectSources() {
    for (const std::string& url : FUrls) {
        FSources.Add(url, EncodeNonAsciiUrl(url));
    }
    const TManifest* manifest = FPieces.Manifest();
    FSources.Demand(manifest != nullptr ? manifest->Size : -1, FCore.Settings().RefuseWebPages);
    for (int i = 0; i < FSources.Count(); ++i) {
        TSource& source = FSources[i];
        TFailure failure;
        if (!FCore.Host().CreateInternetConnect(source.ObjectPath, source.Internet,
                                                source.Connection, failure, source.Https)) {
            DropSource(i, failure);
        }
    }
    if (!FSources.AnyLeft()) {
        return FailNoSourceLeft();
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

TByteRanges TMirrorJob::DataOnDisk() const {
    return FPieces.Active() ? FPieces.Verified() : FPlan.Done();
}

TDownloadPoint TMirrorJob::Point() const {
    if (FCore.Result() == DOWNLOAD_COMPLETE) {
        return {FSize, FSize};
    }
    return {FPlan.DoneBytes(), FSize};
}

// Every line a web page: the call met one (a sign-in portal). Every line at odds with the
// manifest: no line serves its file. Else a single source's failure is the call's own; with
// every source dropped by the checks of the package's bytes, nothing could be verified.
bool TMirrorJob::FailNoSourceLeft() {
    if (FSources.AllDroppedFor({TFailureKind::WebPage})) {
        return FCore.Fail(TFailureKind::WebPage); // a sign-in portal on every line, say
    }
    if (FPieces.Manifest() != nullptr &&
        FSources.AllDroppedFor({TFailureKind::SizeMismatch, TFailureKind::WebPage,
                                TFailureKind::PieceMismatch, TFailureKind::OverlapMismatch}) &&
        !FSources.AllFailedChecks()) {
        // No line serves the file the manifest describes: none of it could be checked.
        return FCore.Fail(
            FailureWith(TFailureKind::ChecksFailedEverywhere, " " + std::string(SizeMismatch)));
    }
    const TFailure failure = FSources.Count() == 1
                                 ? FSources[0].LastFailure
                                 : TFailure(TFailureKind::SourcesFailed, FSources.AllFailedText());
    return FCore.Fail(FSources.AllFailedChecks()
                          ? FailureWith(TFailureKind::ChecksFailedEverywhere, " " + failure.Text)
                          : failure);
}

TValidators TMirrorJob::ReferenceFile() const {
    const TSource& reference = FSources[FSources.Reference()];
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
    for (const TByteRange& range : decision.Vouched) {
        FPieces.Written(range.First, range.End);
    }
    const TManifest* manifest = FPieces.Manifest();
    if (manifest != nullptr && WholeFileHashed()) {
        // Parts from the file's start on, a few for each connection: the file is complete from
        // byte 0 on early, and the whole file's hash follows the download instead of waiting
        // for its end; the last parts are short, so that little is left to hash then. The
        // pieces alone need no parts: each is hashed as it is written.
        const int shares = 2 * static_cast<int>(FPool.InAll());
        const std::int64_t piece = manifest->PieceLength;
        const std::int64_t length =
            std::max<std::int64_t>(1, std::min(FSize / shares, MaxChunk) / piece) * piece;
        FPlan.Chop(length, std::min(length, std::max(piece, MinChunk)), shares);
    }
    return true;
}

// The pieces are the manifest's check; a published digest needs the whole file hashed too.
bool TMirrorJob::WholeFileHashed() const {
    return !FCore.Settings().PackageDigest.empty();
}

bool TMirrorJob::OpenTempFile() {
    const bool opened = FPlan.DoneBytes() > 0 ? FCore.OpenTempFile(FSize) : FCore.CreateTempFile();
    if (!opened) {
        return false;
    }
    CheckPieces(); // data of an earlier call counts where it hashes right
    const bool wholeFile = WholeFileHashed();
    FPieces.HashAside(FCore.TempFd(), wholeFile);
    if (wholeFile) {
        Trace("* whole file hashed aside");
    }
    return FCore.StartRecordNow(ReferenceFile(), DataOnDisk());
}

// With a published digest the whole file must match, with a manifest every piece (or, where it
// lists none, the whole). A file of several sources that does not match the digest starts over
// from the reference alone, once; with a manifest, wrong data is not published.
bool TMirrorJob::Verify() {
    const std::string& digest = FCore.Settings().PackageDigest;
    const TManifest* manifest = FPieces.Manifest();
    // The worker hashed the whole file as it came; where it could not, it is read once more.
    const std::string whole = FPieces.WholeSha256();
    const auto matches = [&](const std::string& wanted) {
        return whole.empty() ? FdHasSha256(FCore.TempFd(), wanted) : SameHex(whole, wanted);
    };
    const bool right = (digest.empty() || matches(digest)) &&
                       (manifest == nullptr || FPieces.AllRight() || matches(manifest->Sha256));
    if (right) {
        return FCore.CompleteInTemp(ReferenceFile().LastModified, FSize);
    }
    if (!FPlan.Mixed() || FStartedOver || manifest != nullptr) {
        // Wrong data: nothing of it is kept for a later call.
        FCore.DiscardData();
        return FCore.Fail(TFailureKind::DigestMismatch);
    }
    return StartOver();
}

// The file again, from the reference alone.
bool TMirrorJob::StartOver() {
    FStartedOver = true;
    for (int i = 0; i < FSources.Count(); ++i) {
        if (i != FSources.Reference() && FSources[i].State != TSourceState::Dropped) {
            FSources.Drop(i, TFailureKind::DigestMismatch);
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
