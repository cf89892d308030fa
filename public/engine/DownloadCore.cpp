// The run of a download call, its outcomes and reports, and the conclusion. The files are in
// DownloadFiles.cpp.

#include "public/engine/DownloadCore.h"

#include "platform/TickCount.h"
#include "platform/inet/InetRequest.h"
#include "public/engine/DownloadNames.h"
#include "public/engine/ProgressReport.h"
#include "public/face/FailureTexts.h"
#include "public/request/RequestSteps.h"

#include <exception>
#include <filesystem>
#include <unistd.h>
#include <utility>

namespace corvina {

// Runs one download call around the phases of a job and turns whatever happens into one outcome.
// Run sets up the working names and the folder, reports dsBegin, lets the job work, finishes the
// files and then concludes. The phases only note how they ended, through Fail, Stop, the two
// Complete methods or Delegate; Finish and Conclude read those notes later. FFailure keeps the
// first failure or exception, while FOutcome.Result can still change until the conclusion.
TDownloadCore::TDownloadCore(IDownloadHost& host, TDownloadSettings settings, std::string fileName,
                             const TDownloadProgressEvent& onProgress, std::int32_t tag)
    : FHost(host), FSettings(std::move(settings)), FFileName(std::move(fileName)),
      FOnProgress(onProgress), FTag(tag) {}

TDownloadOutcome TDownloadCore::Run(IDownloadPhases& job) {
    if (FFileName.empty()) {
        Fail(TFailureKind::SavePathEmpty);
    } else {
        Guarded([&] {
            if (Prepare()) {
                Begin();
                job.RunPhases();
            }
        });
        // Guarded apart from the phases, so that an exception there cannot skip the finishing. A
        // delegated call skips both this and Conclude, since its outcome has been told already.
        if (FBegun && !FDelegated) {
            // Also after an exception: the data stays recorded, the handles go.
            Guarded([&] { Finish(job); });
        }
    }
    if (!FDelegated) {
        Conclude(job);
    }
    return FOutcome;
}

// An exception of a step is the call's unexpected error; the result stays what it was.
template <typename TStep> void TDownloadCore::Guarded(TStep step) {
    try {
        step();
    } catch (const std::exception& e) {
        Unexpected({TFailureKind::Unexpected, e.what()});
    } catch (...) {
        Unexpected(TFailureKind::Unexpected);
    }
}

bool TDownloadCore::Prepare() {
    FTempName = TempDownloadName(FFileName);
    FInfoName = InfoFileName(FTempName);
    FLockName = LockFileName(FFileName);
    const std::size_t slash = FTempName.rfind('/');
    if (slash == std::string::npos) {
        // Noted as unexpected, so the caller gets dsError; as FBegun is still false, neither
        // dsBegin nor dsEnd is reported.
        Unexpected(TFailureKind::CreateFolder);
        return false;
    }
    std::error_code ec; // not examined: it shows when the files are created
    std::filesystem::create_directories(FTempName.substr(0, slash + 1), ec);
    return true;
}

void TDownloadCore::Begin() {
    FCancelAtBegin = Report(dsBegin, 0, 0, "", 0, 0);
    // Set only after the callback returned: if it throws at dsBegin, no phase runs, Finish is
    // skipped and dsEnd is not sent.
    FBegun = true;
}

// ---------------------------------------------------------------------------------------------
// Outcomes

bool TDownloadCore::Fail(const TFailure& failure) {
    // Set even when an earlier failure is kept, so a failed seal or publish in Finish also turns a
    // complete result into a failed one.
    FOutcome.Result = DOWNLOAD_FAILED;
    if (!FFailure) {
        FFailure = TEnding{failure, false};
    }
    return false;
}

bool TDownloadCore::Stop() {
    // FFailure stays untouched, so a plain stop is concluded with dsEnd and without dsFail.
    FOutcome.Result = DOWNLOAD_STOPPED;
    return false;
}

bool TDownloadCore::CompleteAtTarget() {
    // A side file without data describes nothing (a rename that was not followed by its
    // removal): it goes.
    if (!platform::EntryExists(FTempName)) {
        ::unlink(FInfoName.c_str());
    }
    FOutcome.Result = DOWNLOAD_COMPLETE;
    FCompleteInTemp = false;
    return false;
}

bool TDownloadCore::CompleteInTemp(double lastModified, std::int64_t length) {
    // Complete only provisionally: Finish still has to seal and publish the file, and a failure
    // there calls Fail.
    FOutcome.Result = DOWNLOAD_COMPLETE;
    FCompleteInTemp = true;
    FSealTime = lastModified;
    FSealLength = length;
    return false;
}

void TDownloadCore::Delegate(const TDownloadOutcome& outcome) {
    FDelegated = true;
    FOutcome.Result = outcome.Result;
    // A value the other call did not set leaves this call's own in place.
    if (outcome.LastError) {
        FOutcome.LastError = outcome.LastError;
    }
    if (outcome.LastHttpStatus) {
        FOutcome.LastHttpStatus = outcome.LastHttpStatus;
    }
    FOutcome.Failure = outcome.Failure;
    FOutcome.WebPageUrl = outcome.WebPageUrl;
}

void TDownloadCore::Unexpected(const TFailure& failure) {
    if (!FFailure) {
        FFailure = TEnding{failure, true};
    }
}

// ---------------------------------------------------------------------------------------------
// Reports and the request layer

bool TDownloadCore::Report(TDownloadStatus status, std::int64_t position, std::int64_t total,
                           const std::string& message, std::int64_t remainingTime,
                           std::int64_t speed, TFailureKind failure) {
    // Stamped before and after the callback: the first stamp holds even if the callback throws,
    // the second keeps its running time from counting as silence in TDownloadJob::Heartbeat.
    FLastReport = platform::TickCount();
    if (FOnProgress && (status == dsFail || status == dsError)) {
        FOutcome.LastError = message; // what the caller was told last
    }
    const bool cancel = CallProgress(FOnProgress, FOutcome.Result, status, FTag, position, total,
                                     message, remainingTime, speed, failure);
    FLastReport = platform::TickCount();
    return cancel;
}

// The one place where the outcome is told: dsFail before dsEnd, dsError after it.
void TDownloadCore::Conclude(const IDownloadPhases& job) {
    const bool failed = FFailure && !FFailure->Unexpected;
    // An empty text means that there is no dsError to report.
    TFailure error = FFailure && FFailure->Unexpected ? FFailure->Failure : TFailure();
    try {
        if (failed) {
            Report(dsFail, 0, 0, FFailure->Failure.Text, 0, 0, FFailure->Failure.Kind);
        }
        if (FBegun) {
            const TDownloadPoint end = job.Point();
            Report(dsEnd, end.Position, end.Total, "", 0, 0);
        }
    } catch (const std::exception& e) {
        // The first error wins. If the dsFail callback throws, control lands here and dsEnd is not
        // sent.
        if (error.Text.empty()) {
            error = {TFailureKind::Unexpected, e.what()};
        }
    } catch (...) {
        if (error.Text.empty()) {
            error = TFailureKind::Unexpected;
        }
    }
    if (!error.Text.empty()) {
        try {
            Report(dsError, 0, 0, error.Text, 0, 0, error.Kind);
        } catch (...) {
        }
    }
    // A noted failure outranks a throwing callback: with SavePathEmpty and an exception from the
    // dsFail report, dsError carries Unexpected but the outcome keeps SavePathEmpty.
    FOutcome.Failure = failed                ? FFailure->Failure.Kind
                       : !error.Text.empty() ? error.Kind
                                             : TFailureKind::None;
}

void TDownloadCore::NoteStatusOf(const platform::inet::TRequest* request) {
    int status = 0;
    // Without a status to read, the last one noted stands.
    if (request != nullptr && request->QueryStatusCode(status)) {
        NoteStatus(status);
    }
}

bool TDownloadCore::Send(platform::inet::TRequest* request) {
    std::optional<std::string> failure;
    const bool sent = SendWithRetries(request, FSettings.SendAttempts, failure);
    if (failure) {
        FOutcome.LastError = failure;
    }
    return sent;
}

} // namespace corvina
