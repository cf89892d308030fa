#include "public/DownloadJob.h"

#include "platform/Text.h"
#include "platform/TickCount.h"
#include "platform/inet/InetRequest.h"
#include "public/DateTime.h"
#include "public/FailureTexts.h"
#include "public/HttpValues.h"
#include "public/PublishFile.h"
#include "public/SideFile.h"
#include "public/SideRecorder.h"
#include "public/UrlText.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace corvina {

namespace {

// Rounded to the nearest integer, halves to even.
std::int64_t RoundEven(double x) {
    return static_cast<std::int64_t>(std::nearbyint(x));
}

constexpr int RangeNotSatisfiable = 416;

bool RegularFileStat(const std::string& name, struct stat& st) {
    return ::lstat(name.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

} // namespace

// ---------------------------------------------------------------------------------------------

TDownloadJob::TDownloadJob(THttpClient& client, const std::string& url, const std::string& fileName,
                           const TDownloadProgressEvent& onProgress, std::int32_t tag,
                           const IHttpHeadersPtr& headers)
    : FClient(client), FUrl(url), FOnProgress(onProgress), FFileName(fileName), FTag(tag),
      FHeaders(headers) {}

TDownloadJob::~TDownloadJob() = default;

std::int32_t TDownloadJob::Run() {
    if (FFileName.empty()) {
        Fail(SavePathEmpty);
        Conclude();
        return FResult;
    }
    try {
        Prepare();
        Begin();
        // Each phase runs only while the ones before it want the call to go on.
        Connect() && TakeLock() && Probe() && CallHook() && DecideResume() && SendRequest() &&
            CheckResponse() && OpenTempFile() && Transfer() && Verify();
    } catch (const std::exception& e) {
        Unexpected(e.what());
    } catch (...) {
        Unexpected("unknown error");
    }
    if (FBegun) {
        try {
            Finish();
        } catch (const std::exception& e) {
            Unexpected(e.what());
        } catch (...) {
            Unexpected("unknown error");
        }
    }
    Conclude();
    return FResult;
}

// ---------------------------------------------------------------------------------------------
// Outcomes

bool TDownloadJob::Fail(const std::string& text) {
    FResult = DOWNLOAD_FAILED;
    if (!FFailure) {
        FFailure = TFailure{text, false};
    }
    return false;
}

bool TDownloadJob::Complete(bool inTemp) {
    FResult = DOWNLOAD_COMPLETE;
    FCompleteInTemp = inTemp;
    return false;
}

bool TDownloadJob::Stop() {
    FResult = DOWNLOAD_STOPPED;
    return false;
}

// The result stays what it was; the error is reported after dsEnd.
void TDownloadJob::Unexpected(const std::string& text) {
    if (!FFailure) {
        FFailure = TFailure{text, true};
    }
}

bool TDownloadJob::Report(TDownloadStatus status, std::int64_t position, std::int64_t total,
                          const std::string& message, std::int64_t remainingTime,
                          std::int64_t speed) {
    bool cancel = false;
    FLastReport = platform::TickCount();
    FClient.NotifyProgress(FOnProgress, FResult, status, cancel, FTag, position, total, message,
                           remainingTime, speed);
    FLastReport = platform::TickCount();
    return cancel;
}

// Called by the request layer while it waits on the network: a report now and then lets the
// caller stop (and a window repaint) in every phase. While data flows, the transfer's own
// throttled reports serve, so that the heartbeat adds none of its own.
bool TDownloadJob::Heartbeat() {
    const std::uint64_t quietSince = std::max(FLastReport, FLastData);
    if (!FStopAsked && platform::TickCount() - quietSince >= HeartbeatMs) {
        FStopAsked = Report(dsProgress, Position(), FContentLength, "", FRemaining, FSpeed);
    }
    return FStopAsked;
}

// The one place where the outcome is told: dsFail before dsEnd, dsError after it, and with
// them the client's last error text.
void TDownloadJob::Conclude() {
    const bool failed = FFailure && !FFailure->Unexpected;
    std::string error = FFailure && FFailure->Unexpected ? FFailure->Text : "";
    try {
        if (failed) {
            Report(dsFail, 0, 0, FFailure->Text, 0, 0);
        }
        if (FBegun) {
            Report(dsEnd, Position(), FContentLength, "", 0, 0);
        }
    } catch (const std::exception& e) {
        if (error.empty()) {
            error = e.what();
        }
    } catch (...) {
        if (error.empty()) {
            error = "unknown error";
        }
    }
    if (!error.empty()) {
        try {
            Report(dsError, 0, 0, error, 0, 0);
        } catch (...) {
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Phases

void TDownloadJob::Prepare() {
    FTempName = FClient.GetTempDownloadName(FFileName);
    FInfoName = FClient.GetInfoFileName(FTempName);
    FLockName = FFileName + ".lock";
    const std::size_t slash = FTempName.rfind('/');
    if (slash == std::string::npos) {
        throw std::runtime_error("Unable to create directory");
    }
    std::error_code ec; // not examined: it shows when the files are created
    std::filesystem::create_directories(FTempName.substr(0, slash + 1), ec);
    FAttempts = FClient.FSendAttempts;
}

void TDownloadJob::Begin() {
    FCancelAtBegin = Report(dsBegin, 0, 0, "", 0, 0);
    FBegun = true;
}

bool TDownloadJob::Connect() {
    FObjectPath = EncodeNonAsciiUrl(FUrl);
    std::string text;
    if (!FClient.CreateInternetConnect(FObjectPath, FInternet, FConnection, text, FIsHttps)) {
        return Fail(text);
    }
    // A stop asked for at dsBegin ends the call once the connection is open, as failed.
    return !FCancelAtBegin;
}

// A second download of the same target would mix its writes into ours: it fails at once.
bool TDownloadJob::TakeLock() {
    const int rc = FLock.TryLock(FLockName);
    if (rc == EWOULDBLOCK) {
        return Fail(FileInUseText(FFileName));
    }
    return rc == 0 || Fail(CreateFailure(rc, FLockName));
}

std::unique_ptr<platform::inet::TRequest> TDownloadJob::OpenRequest(const char* verb) {
    platform::inet::TLastError error;
    auto request = platform::inet::TRequest::Open(FConnection, verb, FObjectPath, FIsHttps, error);
    if (request) {
        request->SetInterrupt([this] { return Heartbeat(); });
    }
    return request;
}

// Resume mode asks the server about its file first (HEAD).
bool TDownloadJob::Probe() {
    FClient.FLastHttpStatus = 0;
    if (!FClient.FResume) {
        FResumePos = 0;
        ::unlink(FInfoName.c_str());
        return true;
    }
    auto head = OpenRequest("HEAD");
    bool sent = head && FClient.SendRequest(head.get(), FAttempts, nullptr);
    NoteStatus(head.get());
    if (!sent && head && !head->Interrupted() && RefusesHead(FClient.FLastHttpStatus)) {
        // Some servers answer only GET: its headers tell the same, and the body is not read.
        FClient.FLastError.clear();
        head = OpenRequest("GET");
        sent = head && FClient.AddRequestHeaders(head.get(), nullptr, false, 0) &&
               FClient.SendRequest(head.get(), FAttempts, nullptr);
        NoteStatus(head.get());
    }
    if (!sent) {
        return ProbeFailed(head.get());
    }
    if (!ReadValidators(*head, FProbe)) {
        return Fail(PackageInfoFailed);
    }
    FContentLength = FProbe.Length;
    FLastModified = FProbe.LastModified;
    if (FContentLength > FClient.FMaxFileSize) {
        return Fail(SizeLimit);
    }
    if (!FClient.FRedownload && TargetComplete()) {
        // A side file without data describes nothing (a rename that was not followed by its
        // removal): it goes.
        if (!platform::EntryExists(FTempName)) {
            ::unlink(FInfoName.c_str());
        }
        return Complete(false);
    }
    return true;
}

bool TDownloadJob::ProbeFailed(const platform::inet::TRequest* probe) {
    if (probe != nullptr && probe->Interrupted()) {
        return Stop();
    }
    // The answer's status names the reason when there was one ("[407]Proxy
    // Authentication Required", "[404]Not Found").
    int status = 0;
    std::string reason;
    if (probe != nullptr && probe->QueryStatusCode(status) && probe->QueryStatusText(reason)) {
        return Fail(PackageInfoFailedPrefix + ("[" + std::to_string(status) + "]" + reason));
    }
    const int code = probe != nullptr ? probe->LastError().Code : 0;
    return Fail(code != 0 ? PackageInfoFailedPrefix + probe->LastError().Message
                          : std::string(PackageInfoFailed));
}

bool TDownloadJob::CallHook() {
    if (!FClient.FResume || !FClient.FOnBeforeDownload) {
        return true;
    }
    std::string hookPath = FObjectPath;
    FClient.FOnBeforeDownload(FClient, hookPath, FFileName, FTag, "GET", FHeaders, FResumePos,
                              FContentLength, FResumeFlag, FHandled);
    if (FHandled) {
        FObjectPath = hookPath;
    }
    return true;
}

// Continue the temporary file only when the side file describes it as the server's file now.
bool TDownloadJob::DecideResume() {
    if (!FClient.FResume) {
        return true;
    }
    if (!FHandled && FContentLength == 0) {
        AdoptRecordedLength();
    }
    if (!FHandled && FContentLength != 0 && platform::EntryExists(FTempName) &&
        RecordMatches(FInfoName)) {
        struct stat st {};
        if (!RegularFileStat(FTempName, st)) {
            return Fail(CreateFailure(platform::ENotRegular, FTempName));
        }
        FResumePos = static_cast<std::int64_t>(st.st_size);
        if (FRecordFlushed) {
            // Only what the record says was flushed counts; the rest may be holes or garbage.
            FResumePos = std::min(FResumePos, *FRecordFlushed);
        }
        if (FResumePos == FContentLength) {
            return Complete(true);
        }
        FResumeFlag = FResumePos < FContentLength;
        if (!FResumeFlag) {
            FResumePos = 0; // a larger file is discarded
        }
    }
    FRanged = FResumeFlag && FResumePos > 0;
    if (!FRanged) {
        FResumeFlag = false;
        FResumePos = 0;
        // Stale data goes before anything describes new data.
        ::unlink(FTempName.c_str());
    }
    return true;
}

// A probe that tells no length (or 0) says nothing against the data on disk: the side file's
// length stands, and the ranged answer's Content-Range must confirm it.
void TDownloadJob::AdoptRecordedLength() {
    corvina::TSideRecord record;
    if (!platform::EntryExists(FTempName) || !corvina::ReadSideFile(FInfoName, record)) {
        return;
    }
    const auto length = platform::ParseDecimal<std::int64_t>(record.ContentLen);
    if (length && *length > 0 && *length <= FClient.FMaxFileSize) {
        FContentLength = *length;
    }
}

bool TDownloadJob::RecordMatches(const std::string& infoName) {
    corvina::TSideRecord record;
    if (!corvina::ReadSideFile(infoName, record)) {
        return false;
    }
    if (record.ContentLen != std::to_string(FContentLength)) {
        return false;
    }
    if (FLastModified != 0 && record.LastModified != corvina::FormatDateTime(FLastModified)) {
        return false;
    }
    if (!record.ETag.empty() && !FProbe.ETag.empty() && record.ETag != FProbe.ETag) {
        return false;
    }
    FRecordETag = record.ETag;
    FRecordFlushed.reset();
    if (record.Version == 2) {
        // The bytes from 0 on that were on disk when the record was written.
        TByteRanges ranges;
        ParseRanges(record.Ranges, FContentLength, ranges);
        FRecordFlushed = !ranges.empty() && ranges.front().First == 0 ? ranges.front().End : 0;
    }
    return true;
}

// The validator that makes a changed file come back whole (200) instead of as a part: the
// recorded strong entity tag, else the recorded time.
std::string TDownloadJob::IfRangeValue() const {
    if (!FRecordETag.empty() && FRecordETag.rfind("W/", 0) != 0) {
        return FRecordETag;
    }
    if (FLastModified != 0) {
        return HttpDate(corvina::UnixFromDateTime(FLastModified));
    }
    return "";
}

bool TDownloadJob::SendRequest() {
    FGet = OpenRequest("GET");
    const std::string ifRange = FRanged ? IfRangeValue() : "";
    if (!FClient.AddRequestHeaders(FGet.get(), FHeaders, FResumeFlag, FResumePos) ||
        (!ifRange.empty() && !FGet->AddHeader("If-Range:" + ifRange))) {
        return Fail(RequestHeadersFailed);
    }
    const bool sent = FClient.SendRequest(FGet.get(), FAttempts, nullptr);
    NoteStatus(FGet.get());
    if (!sent) {
        if (FGet->Interrupted()) {
            return Stop();
        }
        if (FRanged && FClient.FLastHttpStatus == RangeNotSatisfiable) {
            return StartOver(FClient.FLastError);
        }
        if (FClient.FLastError.empty()) {
            const platform::inet::TLastError& last = FGet->LastError();
            FClient.FLastError = last.Code != 0 ? SendDownloadFailedPrefix + last.Message
                                                : std::string(SendDownloadFailed);
        }
        return Fail(FClient.FLastError);
    }
    return true;
}

// The server refused to continue the data on disk (416), or sent a part that does not continue
// it: the data and its record go, and the file is fetched whole in this same call. The caller
// hears why, in a progress report that carries the reason.
bool TDownloadJob::StartOver(const std::string& reason) {
    FGet.reset();
    ::unlink(FTempName.c_str());
    ::unlink(FInfoName.c_str());
    FClient.FLastError.clear();
    FRanged = false;
    FResumeFlag = false;
    FResumePos = 0;
    FRecordETag.clear();
    FContentLength = FProbe.Length;
    if (Report(dsProgress, 0, FContentLength, ResumeRefusedPrefix + reason, 0, 0)) {
        return Stop();
    }
    return SendRequest() && CheckResponse();
}

bool TDownloadJob::CheckResponse() {
    int status = 0;
    FGet->QueryStatusCode(status);
    TValidators got;
    if (!ReadValidators(*FGet, got)) {
        return Fail(SizeMismatch);
    }
    if (status == 206) {
        return CheckPartialResponse(got);
    }
    // The whole body: whatever the temporary file holds is replaced, and the record will
    // describe this response. Without a length of its own, the probe's is the best known.
    FResumeFlag = false;
    FResumePos = 0;
    FContentLength = got.HasLength ? got.Length : FProbe.Length;
    FLastModified = got.LastModified;
    FETag = got.ETag;
    if (FContentLength > FClient.FMaxFileSize) {
        return Fail(SizeLimit);
    }
    if (!FClient.FRedownload && TargetComplete() && FContentLength > 0) {
        return Complete(false);
    }
    return true;
}

// A part must continue exactly the bytes on disk, of the same file.
bool TDownloadJob::CheckPartialResponse(const TValidators& got) {
    std::string range;
    std::int64_t start = -1;
    std::int64_t end = -1;
    std::int64_t total = -1;
    if (!FRanged || !FGet->QueryHeader("Content-Range", range) ||
        !ParseContentRange(range, start, end, total) || start != FResumePos || end != total - 1 ||
        total != FContentLength || (got.HasLength && got.Length != end - start + 1) ||
        (got.LastModified != 0 && FLastModified != 0 && got.LastModified != FLastModified) ||
        (!got.ETag.empty() && !FRecordETag.empty() && got.ETag != FRecordETag)) {
        return FRanged ? StartOver(SizeMismatch) : Fail(SizeMismatch);
    }
    return true;
}

bool TDownloadJob::OpenTempFile() {
    if (FResumeFlag) {
        const int rc = platform::OpenRegular(FTempName, O_RDWR, FTempFd);
        if (rc != 0) {
            return Fail(CreateFailure(rc, FTempName));
        }
        // Bytes past the flushed length are not trusted: they go before new ones follow.
        struct stat st {};
        if (::fstat(FTempFd.Get(), &st) != 0 || st.st_size < FResumePos ||
            (st.st_size > FResumePos && ::ftruncate(FTempFd.Get(), FResumePos) != 0) ||
            ::lseek(FTempFd.Get(), 0, SEEK_END) != FResumePos) {
            return Fail(SizeMismatch);
        }
        FRecorder.Start(FInfoName, RecordOf(FRecordETag), FTempFd.Get());
    } else {
        // The old data goes first, then the record of the new response, then its body.
        ::unlink(FTempName.c_str());
        const int rc = platform::OpenRegular(FTempName, O_RDWR | O_CREAT | O_EXCL, FTempFd);
        if (rc != 0) {
            return Fail(CreateFailure(rc, FTempName));
        }
        if (FClient.FResume) {
            // Nothing of the new response is on disk yet.
            FRecorder.Start(FInfoName, RecordOf(FETag), FTempFd.Get());
            const int written = FRecorder.Note({}, true);
            if (written != 0) {
                return Fail(CreateFailure(written, FInfoName));
            }
        }
    }
    try {
        FBuffer.resize(static_cast<std::size_t>(std::max<std::int32_t>(FClient.FBufferSize, 1)));
    } catch (const std::bad_alloc&) {
        return Fail(BufferFailedPrefix + std::string(std::strerror(ENOMEM)));
    }
    return true;
}

// The body into the temporary file, with reports. A body that ended early (a closed connection,
// a short chunked body) is not complete.
bool TDownloadJob::Transfer() {
    FReceived = 0;
    std::int64_t sampleBytes = 0;
    std::uint64_t sampleStart = 0;
    if (Report(dsProgress, FResumePos, FContentLength, "", 0, 0)) {
        return Stop();
    }
    const std::int64_t limit = FClient.FMaxFileSize;
    for (;;) {
        if (sampleStart == 0) {
            sampleStart = platform::TickCount() | 1; // never 0 while a sample runs
        }
        std::size_t got = 0;
        const bool read = FGet->Read(FBuffer.data(), FBuffer.size(), got);
        if (FStopAsked) {
            return Stop();
        }
        if (!read) {
            const platform::inet::TLastError& last = FGet->LastError();
            return Fail(last.Code != 0 ? NetworkReadFailedPrefix + last.Message
                                       : std::string(NetworkReadFailed));
        }
        if (got == 0) {
            break;
        }
        FLastData = platform::TickCount();
        const auto piece = static_cast<std::int64_t>(got);
        // Never more than the limit, never more than the file is long.
        if (Position() + piece > limit) {
            return Fail(SizeLimit);
        }
        if (FContentLength > 0 && Position() + piece > FContentLength) {
            return Fail(SizeMismatch);
        }
        FReceived += piece;
        if (!WritePiece(got) || !RecordFlushed(false)) {
            return false;
        }
        sampleBytes += piece;
        const auto elapsed = static_cast<std::int64_t>(platform::TickCount() - sampleStart);
        if (elapsed >= 1000) {
            Estimate(sampleBytes, elapsed);
            sampleBytes = 0;
            sampleStart = 0;
        }
        if (elapsed > 500 &&
            Report(dsProgress, Position(), FContentLength, "", FRemaining, FSpeed)) {
            return Stop();
        }
    }
    Report(dsProgress, Position(), FContentLength, "", FRemaining, FSpeed);
    return true;
}

// The first `size` bytes of the buffer to the temporary file.
bool TDownloadJob::WritePiece(std::size_t size) {
    std::size_t written = 0;
    while (written < size) {
        const ssize_t n = ::write(FTempFd.Get(), FBuffer.data() + written, size - written);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return Fail(WriteFileFailedPrefix + std::string(std::strerror(n < 0 ? errno : EIO)));
        }
        written += static_cast<std::size_t>(n);
    }
    return true;
}

// Remaining time and speed from the bytes of the last sample and the time it took.
void TDownloadJob::Estimate(std::int64_t sampleBytes, std::int64_t elapsedMs) {
    if (FContentLength > 0 && Position() <= FContentLength) {
        FRemaining = RoundEven(static_cast<double>(FContentLength - Position()) /
                               static_cast<double>(sampleBytes) * static_cast<double>(elapsedMs));
    } else {
        FRemaining = -1;
    }
    FSpeed = RoundEven(static_cast<double>(sampleBytes) / static_cast<double>(elapsedMs) * 1000.0);
}

bool TDownloadJob::Verify() {
    struct stat st {};
    if (::fstat(FTempFd.Get(), &st) != 0) {
        return Fail(SizeMismatch);
    }
    if (FContentLength != 0 && static_cast<std::int64_t>(st.st_size) != FContentLength) {
        return Fail(SizeMismatch);
    }
    return Complete(true);
}

void TDownloadJob::Finish() {
    std::vector<char>().swap(FBuffer);
    if (FResult != DOWNLOAD_COMPLETE && FTempFd.Valid()) {
        // What came in this call stays usable by the next one.
        RecordFlushed(true);
    }
    if (FResult == DOWNLOAD_COMPLETE && FCompleteInTemp) {
        if (!FTempFd.Valid()) {
            // Complete from an earlier call: it is finished like a transfer of this one.
            const int rc = platform::OpenRegular(FTempName, O_RDWR, FTempFd);
            if (rc != 0) {
                Fail(CreateFailure(rc, FTempName));
            }
        }
        if (FTempFd.Valid()) {
            const std::string sealed = SealTempFile(FTempFd.Get(), FLastModified);
            if (!sealed.empty()) {
                Fail(sealed);
            }
        }
    }
    FTempFd.Reset();
    FGet.reset();
    if (FResult == DOWNLOAD_COMPLETE && FCompleteInTemp) {
        Publish();
    }
}

// The complete data takes the target's name in one step, so that an old target stays whole
// until the new one replaces it; only then does the record go.
void TDownloadJob::Publish() {
    const std::string failure = PublishTempFile(FTempName, FFileName, FInfoName);
    if (!failure.empty()) {
        Fail(failure);
    }
}

// ---------------------------------------------------------------------------------------------
// Helpers

// The side file names the bytes from 0 that are flushed (now, or at most about once a second).
bool TDownloadJob::RecordFlushed(bool now) {
    if (!FRecorder.Started()) {
        return true;
    }
    const int rc = FRecorder.Note({{0, Position()}}, now);
    return rc == 0 || Fail(WriteFileFailedPrefix + std::string(std::strerror(rc)));
}

TSideRecord TDownloadJob::RecordOf(const std::string& tag) const {
    return {std::to_string(FContentLength), corvina::FormatDateTime(FLastModified), tag, 2, ""};
}

void TDownloadJob::NoteStatus(const platform::inet::TRequest* request) {
    int status = 0;
    if (request != nullptr && request->QueryStatusCode(status)) {
        FClient.FLastHttpStatus = status;
    }
}

bool TDownloadJob::TargetComplete() const {
    struct stat st {};
    return RegularFileStat(FFileName, st) &&
           static_cast<std::int64_t>(st.st_size) == FContentLength &&
           corvina::DateTimeFromUnix(static_cast<std::int64_t>(st.st_mtim.tv_sec),
                                     st.st_mtim.tv_nsec) == FLastModified;
}

// False when the response's Content-Length is there but cannot be read: "no length" would
// mean "no limit".
bool TDownloadJob::ReadValidators(const platform::inet::TRequest& request,
                                  TValidators& validators) {
    validators = {};
    if (request.LengthUnreadable()) {
        return false;
    }
    std::int64_t length = 0;
    if (request.QueryContentLength(length)) {
        validators.HasLength = true;
        validators.Length = length;
    }
    std::time_t time = 0;
    if (request.QueryLastModified(time)) {
        validators.LastModified = corvina::DateTimeFromUnix(static_cast<std::int64_t>(time));
    }
    std::string tag;
    if (request.QueryHeader("ETag", tag) && UsableTag(tag)) {
        validators.ETag = tag;
    }
    return true;
}

std::string TDownloadJob::CreateFailure(int error, const std::string& name) {
    if (error == platform::ENotRegular) {
        return NotRegularFileText(name);
    }
    return error != 0 ? CreateFileFailedPrefix + std::string(std::strerror(error))
                      : std::string(CreateFileFailed);
}

} // namespace corvina
