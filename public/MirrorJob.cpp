#include "public/MirrorJob.h"

#include "platform/TickCount.h"
#include "public/DateTime.h"
#include "public/FailureTexts.h"
#include "public/FileDigest.h"
#include "public/HttpValues.h"
#include "public/PublishFile.h"
#include "public/UrlText.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace corvina {

TMirrorJob::TMirrorJob(THttpClient& client, const std::vector<std::string>& urls,
                       const std::string& fileName, const TDownloadProgressEvent& onProgress,
                       std::int32_t tag, const IHttpHeadersPtr& headers)
    : FClient(client), FUrls(urls), FFileName(fileName), FOnProgress(onProgress), FTag(tag),
      FHeaders(headers) {}

TMirrorJob::~TMirrorJob() = default;

std::int32_t TMirrorJob::Run() {
    if (FFileName.empty()) {
        Fail(SavePathEmpty);
        Conclude();
        return FResult;
    }
    try {
        if (Prepare()) {
            FCancelAtBegin = Report(dsBegin, 0, 0, "", 0, 0);
            FBegun = true;
            // Each phase runs only while the ones before it want the call to go on.
            ConnectSources() && TakeLock() && StartProbes() && AwaitReference() && DecideResume() &&
                OpenTempFile() && Transfer() && Verify();
            Finish();
        }
    } catch (const std::exception& e) {
        FFailure = FFailure ? FFailure : TFailure{e.what(), true};
    } catch (...) {
        FFailure = FFailure ? FFailure : TFailure{"unknown error", true};
    }
    Conclude();
    return FResult;
}

bool TMirrorJob::Fail(const std::string& text) {
    FResult = DOWNLOAD_FAILED;
    if (!FFailure) {
        FFailure = TFailure{text, false};
    }
    return false;
}

bool TMirrorJob::Stop() {
    FResult = DOWNLOAD_STOPPED;
    return false;
}

bool TMirrorJob::Report(TDownloadStatus status, std::int64_t position, std::int64_t total,
                        const std::string& message, std::int64_t remainingTime,
                        std::int64_t speed) {
    bool cancel = false;
    FClient.NotifyProgress(FOnProgress, FResult, status, cancel, FTag, position, total, message,
                           remainingTime, speed);
    FLastReport = platform::TickCount();
    return cancel;
}

// dsFail before dsEnd, an unexpected error after it.
void TMirrorJob::Conclude() {
    if (FDelegated) {
        return;
    }
    if (FFailure && !FFailure->Unexpected) {
        Report(dsFail, 0, 0, FFailure->Text, 0, 0);
    }
    if (FBegun) {
        Report(dsEnd, FPlan.DoneBytes(), FSize, "", 0, 0);
    }
    if (FFailure && FFailure->Unexpected) {
        Report(dsError, 0, 0, FFailure->Text, 0, 0);
    }
}

bool TMirrorJob::Prepare() {
    FClient.FLastHttpStatus = 0;
    FTempName = FClient.GetTempDownloadName(FFileName);
    FInfoName = FClient.GetInfoFileName(FTempName);
    FLockName = FFileName + ".lock";
    const std::size_t slash = FTempName.rfind('/');
    if (slash == std::string::npos) {
        throw std::runtime_error("Unable to create directory");
    }
    std::error_code ec; // not examined: it shows when the files are created
    std::filesystem::create_directories(FTempName.substr(0, slash + 1), ec);
    return true;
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
        if (!FClient.CreateInternetConnect(source.ObjectPath, source.Internet, source.Connection,
                                           text, source.Https)) {
            DropSource(static_cast<int>(i), text);
        }
    }
    if (!AnySourceLeft()) {
        return Fail(FSources.size() == 1 ? FSources[0].LastFailure : AllSourcesFailed());
    }
    // A stop asked for at dsBegin ends the call once the connections are open, as failed.
    return !FCancelAtBegin;
}

bool TMirrorJob::TakeLock() {
    const int rc = FLock.TryLock(FLockName);
    if (rc == EWOULDBLOCK) {
        return Fail(FileInUseText(FFileName));
    }
    return rc == 0 || Fail(CreateFileFailedPrefix + std::string(std::strerror(rc)));
}

// A line of the header trace, when the caller asked for one.
void TMirrorJob::Trace(const std::string& line) const {
    const THttpHeaderTraceEvent trace = FClient.GetOnHeaderTrace();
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

// The data found on disk that the side file vouches for, as the server's file is now.
bool TMirrorJob::DecideResume() {
    const TSource& reference = FSources[static_cast<std::size_t>(FReference)];
    TByteRanges done;
    TSideRecord record;
    struct stat st {};
    // Outside resume mode the data of an earlier call is not used.
    if (FClient.FResume && ::lstat(FTempName.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
        ReadSideFile(FInfoName, record) && record.ContentLen == std::to_string(FSize) &&
        (reference.LastModified == 0 ||
         record.LastModified == FormatDateTime(reference.LastModified)) &&
        (record.ETag.empty() || reference.ETag.empty() || record.ETag == reference.ETag)) {
        const auto onDisk = std::min<std::int64_t>(st.st_size, FSize);
        if (record.Version == 2) {
            ParseRanges(record.Ranges, FSize, done);
        } else if (onDisk > 0) {
            done.push_back({0, onDisk}); // the older record: the file's bytes from 0
        }
        // Never past the file's end.
        for (TByteRange& range : done) {
            range.End = std::min(range.End, onDisk);
        }
        std::erase_if(done, [](const TByteRange& r) { return r.End <= r.First; });
    }
    if (done.empty()) {
        // Stale data goes before anything describes new data.
        ::unlink(FTempName.c_str());
    }
    FPlan.Reset(FSize, done);
    return true;
}

bool TMirrorJob::OpenTempFile() {
    const int rc = platform::OpenRegular(FTempName, O_RDWR | O_CREAT, FTempFd);
    if (rc != 0) {
        return Fail(rc == platform::ENotRegular
                        ? NotRegularFileText(FTempName)
                        : CreateFileFailedPrefix + std::string(std::strerror(rc)));
    }
    const TSource& reference = FSources[static_cast<std::size_t>(FReference)];
    FRecorder.Start(
        FInfoName,
        {std::to_string(FSize), FormatDateTime(reference.LastModified), reference.ETag, 2, ""},
        FTempFd.Get());
    const int written = FRecorder.Note(FPlan.Done(), true);
    if (written != 0) {
        return Fail(CreateFileFailedPrefix + std::string(std::strerror(written)));
    }
    return true;
}

// With a published digest the whole file must match it. A file of several sources that does
// not starts over from the reference alone, once.
bool TMirrorJob::Verify() {
    const std::string digest = FClient.FPackageDigest;
    if (digest.empty() || FdHasSha256(FTempFd.Get(), digest)) {
        FComplete = true;
        FResult = DOWNLOAD_COMPLETE;
        return true;
    }
    if (!FPlan.Mixed() || FStartedOver) {
        // Wrong data: nothing of it is kept for a later call.
        FRecorder = TSideRecorder();
        ::unlink(FInfoName.c_str());
        ::unlink(FTempName.c_str());
        return Fail(DigestMismatch);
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
    FRecorder.Note({}, true);
    if (Report(dsProgress, 0, FSize, ResumeRefusedPrefix + std::string(DigestMismatch), 0, 0)) {
        return Stop();
    }
    return Transfer() && Verify();
}

void TMirrorJob::Finish() {
    FMulti.reset();
    FConns.clear();
    if (!FTempFd.Valid()) {
        return;
    }
    if (!FComplete) {
        // What came in this call stays usable by the next one.
        FRecorder.Note(FPlan.Done(), true);
        return;
    }
    const TSource& reference = FSources[static_cast<std::size_t>(FReference)];
    std::string failure = SealTempFile(FTempFd.Get(), reference.LastModified);
    FTempFd.Reset();
    if (failure.empty()) {
        failure = PublishTempFile(FTempName, FFileName, FInfoName);
    }
    if (!failure.empty()) {
        Fail(failure);
    }
}

} // namespace corvina
