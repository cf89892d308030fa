#pragma once

// What both download calls (TDownloadJob: one source; TMirrorJob: several) share for one call
// to a target T: the files beside it (T.tmp, T.sdc, T.lock), the lock, what the data of an
// earlier call is worth, the temporary file and its side file, the last steps (seal, publish),
// and the one place where the outcome is told. The job runs its phases through Run, which
// finishes the files also after an exception and concludes once:
// - dsFail (with the failure text and kind) before dsEnd; an unexpected exception as dsError
//   after dsEnd; a report whose callback throws ends the conclusion with dsError.
// - A call that is not complete records the bytes it flushed, for the next call; a complete
//   temporary file is sealed with the server's time and takes the target's name in one rename.
// Settings come in as a value; what the client reports afterwards comes out as the outcome.

#include "platform/SafeFile.h"
#include "platform/UniqueFd.h"
#include "public/engine/DownloadHost.h"
#include "public/engine/DownloadSettings.h"
#include "public/engine/ResumeDecision.h"
#include "public/engine/SideRecorder.h"
#include "public/face/FailureTexts.h"
#include "public/request/Validators.h"

#include <cstdint>
#include <optional>
#include <string>

namespace corvina {

namespace platform::inet {
class TRequest;
} // namespace platform::inet

// Where a call stands for its reports: the bytes it has and the file's length as known.
struct TDownloadPoint {
    std::int64_t Position = 0;
    std::int64_t Total = 0;
};

// What the core asks of the job it runs.
class IDownloadPhases {
public:
    // The phases after dsBegin, each ending the chain by returning false.
    virtual void RunPhases() = 0;
    // Requests, connections and buffers go: before the files are finished.
    virtual void EndTransfer() = 0;
    // The bytes of the temporary file that are on disk, for the last record.
    virtual TByteRanges DataOnDisk() const = 0;
    virtual TDownloadPoint Point() const = 0;

protected:
    IDownloadPhases() = default;
    ~IDownloadPhases() = default;
    IDownloadPhases(const IDownloadPhases&) = default;
    IDownloadPhases& operator=(const IDownloadPhases&) = default;
};

class TDownloadCore {
public:
    TDownloadCore(IDownloadHost& host, TDownloadSettings settings, std::string fileName,
                  const TDownloadProgressEvent& onProgress, std::int32_t tag);
    TDownloadCore(const TDownloadCore&) = delete;
    TDownloadCore& operator=(const TDownloadCore&) = delete;

    // The whole call: the names and the folder, dsBegin, the job's phases, the finishing steps,
    // the conclusion.
    TDownloadOutcome Run(IDownloadPhases& job);

    IDownloadHost& Host() { return FHost; }
    const TDownloadSettings& Settings() const { return FSettings; }
    const std::string& FileName() const { return FFileName; }
    const std::string& TempName() const { return FTempName; }
    const std::string& InfoName() const { return FInfoName; }
    // The name the complete file takes (the pre-download hook may change it); the working
    // files keep theirs.
    void SetTarget(const std::string& fileName) { FFileName = fileName; }
    const TDownloadProgressEvent& OnProgress() const { return FOnProgress; }
    std::int32_t Tag() const { return FTag; }
    void SetTag(std::int32_t tag) { FTag = tag; }

    // Outcomes: each returns false, to end the chain of phases. The first failure stays.
    bool Fail(const TFailure& failure);
    bool Stop();
    bool CompleteAtTarget();
    // The temporary file holds the whole file of `length` bytes (-1: not known): it gets
    // lastModified, then the target's name. Bytes past the length go first; a shorter file
    // is not complete.
    bool CompleteInTemp(double lastModified, std::int64_t length);
    // Another call ran in this one's place and told its outcome itself.
    void Delegate(const TDownloadOutcome& outcome);
    std::int32_t Result() const { return FOutcome.Result; }
    bool CancelledAtBegin() const { return FCancelAtBegin; }

    // A report to the caller (a failure's with its kind); true when the caller asks to stop.
    bool Report(TDownloadStatus status, std::int64_t position, std::int64_t total,
                const std::string& message, std::int64_t remainingTime, std::int64_t speed,
                TFailureKind failure = TFailureKind::None);
    std::uint64_t LastReport() const { return FLastReport; }

    // The client's last HTTP status and error text as the call leaves them.
    void NoteStatus(int status) { FOutcome.LastHttpStatus = status; }
    void NoteStatusOf(const platform::inet::TRequest* request);
    int LastStatus() const { return FOutcome.LastHttpStatus.value_or(0); }
    void SetLastErrorText(const std::string& text) { FOutcome.LastError = text; }
    std::string LastErrorText() const { return FOutcome.LastError.value_or(""); }
    // A web page met where the file was asked for (its URL after redirects).
    void NoteWebPage(const std::string& url) { FOutcome.WebPageUrl = url; }
    // Sends with the settings' attempts; a failure's text becomes the last error text.
    bool Send(platform::inet::TRequest* request);

    // The files (DownloadFiles.cpp).
    // T.lock, or the failure FileInUseText when another call holds it; outside resume mode
    // the side file then goes, as none is kept.
    bool TakeLock();
    void ReleaseLock() { FLock.Release(); }
    // Without Redownload: the target is a regular file of this length and time.
    bool TargetComplete(std::int64_t length, double lastModified) const;
    // What the data on disk is worth against the server's file; outside resume mode nothing.
    // False (failed) for a temporary file that is not a regular one under a matching record.
    bool DecideResume(const TValidators& server, TResumeDecision& decision);
    // Stale data goes before anything describes new data.
    void RemoveTempFile();
    // The data and its record go: nothing of them is used again.
    void DiscardData();
    // A new, empty temporary file in place of any old one (never through a link).
    bool CreateTempFile();
    // The temporary file of an earlier call, cut to `length` bytes when it is longer.
    bool OpenTempFile(std::int64_t length);
    int TempFd() const { return FTempFd.Get(); }
    // In resume mode the side file follows the data of T.tmp, which `data` describes; with
    // StartRecordNow its first record is written at once.
    void StartRecord(const TValidators& data);
    bool StartRecordNow(const TValidators& data, const TByteRanges& onDisk);
    // The bytes on disk recorded, now or at most once every TSideRecorder::IntervalMs.
    bool Record(const TByteRanges& onDisk, bool now);
    TSideRecorder& Recorder() { return FRecorder; }

private:
    struct TEnding {
        TFailure Failure;
        bool Unexpected = false; // dsError after dsEnd instead of dsFail before it
    };

    bool Prepare();
    void Begin();
    template <typename TStep> void Guarded(TStep step);
    void Unexpected(const TFailure& failure);
    void Finish(IDownloadPhases& job);
    void SealAndPublish();
    void Conclude(const IDownloadPhases& job);

    IDownloadHost& FHost;
    const TDownloadSettings FSettings;
    std::string FFileName;
    const TDownloadProgressEvent& FOnProgress;
    std::int32_t FTag;

    std::string FTempName;
    std::string FInfoName;
    std::string FLockName;

    TDownloadOutcome FOutcome;
    std::optional<TEnding> FFailure;
    bool FBegun = false;
    bool FCancelAtBegin = false;
    bool FDelegated = false;
    bool FCompleteInTemp = false;
    double FSealTime = 0;
    std::int64_t FSealLength = -1;
    std::uint64_t FLastReport = 0;

    // Resources, in release order reversed: the last declared goes first.
    platform::TFileLock FLock;
    platform::TUniqueFd FTempFd;
    TSideRecorder FRecorder; // names FTempFd's flushed bytes in the side file
};

} // namespace corvina
