#include "public/engine/DownloadJob.h"

#include "platform/SafeFile.h"
#include "platform/Text.h"
#include "platform/TickCount.h"
#include "platform/inet/InetRequest.h"
#include "public/engine/SideFile.h"
#include "public/face/FailureTexts.h"
#include "public/request/HttpValues.h"
#include "public/request/RequestSteps.h"
#include "public/request/UrlText.h"
#include "public/trust/FileDigest.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace corvina {

namespace {

// Rounded to the nearest integer, halves to even.
std::int64_t RoundEven(double x) {
    return static_cast<std::int64_t>(std::nearbyint(x));
}

constexpr int RangeNotSatisfiable = 416;

// The bytes from 0 on among ranges: this call continues only those.
std::int64_t FromZero(const TByteRanges& ranges) {
    return !ranges.empty() && ranges.front().First == 0 ? ranges.front().End : 0;
}

} // namespace

// ---------------------------------------------------------------------------------------------

TDownloadJob::TDownloadJob(IDownloadHost& host, TDownloadSettings settings, const std::string& url,
                           const std::string& fileName, const TDownloadProgressEvent& onProgress,
                           std::int32_t tag, const IHttpHeadersPtr& headers)
    : FCore(host, std::move(settings), fileName, onProgress, tag), FUrl(url), FHeaders(headers),
      FPieces(FCore.Settings().Manifest) {}

TDownloadJob::~TDownloadJob() = default;

TDownloadOutcome TDownloadJob::Run() {
    return FCore.Run(*this);
}

void TDownloadJob::RunPhases() {
    // Each phase runs only while the ones before it want the call to go on.
    Connect() && FCore.TakeLock() && Probe() && CallHook() && DecideResume() && SendRequest() &&
        CheckResponse() && OpenTempFile() && Transfer() && Verify();
}

void TDownloadJob::EndTransfer() {
    std::vector<char>().swap(FBuffer);
    FGet.reset();
}

// Called by the request layer while it waits on the network: a report now and then lets the
// caller stop (and a window repaint) in every phase. While data flows, the transfer's own
// throttled reports serve, so that the heartbeat adds none of its own.
bool TDownloadJob::Heartbeat() {
    const std::uint64_t quietSince = std::max(FCore.LastReport(), FLastData);
    if (!FStopAsked && platform::TickCount() - quietSince >= HeartbeatMs) {
        FStopAsked = FCore.Report(dsProgress, Position(), FContentLength, "", FRemaining, FSpeed);
    }
    return FStopAsked;
}

// ---------------------------------------------------------------------------------------------
// Phases

bool TDownloadJob::Connect() {
    FObjectPath = EncodeNonAsciiUrl(FUrl);
    TFailure failure;
    if (!FCore.Host().CreateInternetConnect(FObjectPath, FInternet, FConnection, failure,
                                            FIsHttps)) {
        return FCore.Fail(failure);
    }
    // A stop asked for at dsBegin ends the call once the connection is open, as failed.
    return !FCore.CancelledAtBegin();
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
    FCore.NoteStatus(0);
    if (!FCore.Settings().Resume) {
        return true;
    }
    auto head = OpenRequest("HEAD");
    bool sent = head && FCore.Send(head.get());
    FCore.NoteStatusOf(head.get());
    if (!sent && head && !head->Interrupted() && RefusesHead(FCore.LastStatus())) {
        // Some servers answer only GET: its headers tell the same, and the body is not read.
        FCore.SetLastErrorText("");
        head = OpenRequest("GET");
        sent = head && AddRequestHeaders(head.get(), nullptr, false, 0) && FCore.Send(head.get());
        FCore.NoteStatusOf(head.get());
    }
    if (!sent) {
        return ProbeFailed(head.get());
    }
    if (IsRefusedPage(*head)) {
        return FCore.Fail(TFailureKind::WebPage);
    }
    if (!ReadValidators(*head, FProbe)) {
        return FCore.Fail(TFailureKind::PackageInfo);
    }
    FContentLength = FProbe.Length;
    FLastModified = FProbe.LastModified;
    if (FContentLength > FCore.Settings().MaxFileSize) {
        return FCore.Fail(TFailureKind::SizeLimit);
    }
    if (FCore.TargetComplete(FContentLength, FLastModified)) {
        return FCore.CompleteAtTarget();
    }
    return true;
}

bool TDownloadJob::ProbeFailed(const platform::inet::TRequest* probe) {
    if (probe != nullptr && probe->Interrupted()) {
        return FCore.Stop();
    }
    // The answer's status names the reason when there was one ("[407]Proxy
    // Authentication Required", "[404]Not Found").
    int status = 0;
    std::string reason;
    if (probe != nullptr && probe->QueryStatusCode(status) && probe->QueryStatusText(reason)) {
        return FCore.Fail(
            FailureWith(TFailureKind::PackageInfo, "[" + std::to_string(status) + "]" + reason));
    }
    const int code = probe != nullptr ? probe->LastError().Code : 0;
    return FCore.Fail(code != 0 ? FailureWith(TFailureKind::PackageInfo, probe->LastError().Message)
                                : TFailure(TFailureKind::PackageInfo));
}

bool TDownloadJob::CallHook() {
    const TBeforeDownloadEvent& hook = FCore.Settings().OnBeforeDownload;
    if (!FCore.Settings().Resume || !hook) {
        return true;
    }
    std::string hookPath = FObjectPath;
    std::string fileName = FCore.FileName();
    std::int32_t tag = FCore.Tag();
    hook(FCore.Host().Client(), hookPath, fileName, tag, "GET", FHeaders, FResumePos,
         FContentLength, FResumeFlag, FHandled);
    FCore.SetTarget(fileName);
    FCore.SetTag(tag);
    if (FHandled) {
        FObjectPath = hookPath;
    }
    return true;
}

// Continue the temporary file only when the side file describes it as the server's file now,
// and only from byte 0 on; a hook that handled the request has decided itself.
bool TDownloadJob::DecideResume() {
    if (!FCore.Settings().Resume) {
        return true;
    }
    if (!FHandled) {
        if (FContentLength == 0) {
            AdoptRecordedLength();
        }
        TValidators server = FProbe;
        server.Length = FContentLength;
        TResumeDecision decision;
        if (!FCore.DecideResume(server, decision)) {
            return false;
        }
        if (decision.Matches) {
            const std::int64_t flushed = RightFromZero(FromZero(decision.Vouched));
            if (flushed == FContentLength) {
                return FCore.CompleteInTemp(FLastModified, FContentLength);
            }
            FRecordETag = decision.RecordTag;
            FResumePos = flushed;
            FResumeFlag = flushed > 0;
        }
    }
    FRanged = FResumeFlag && FResumePos > 0;
    if (!FRanged) {
        FResumeFlag = false;
        FResumePos = 0;
        FCore.RemoveTempFile();
    }
    return true;
}

// With a manifest, the flushed bytes count as far as their pieces hash right.
std::int64_t TDownloadJob::RightFromZero(std::int64_t flushed) {
    const TManifest* manifest = FPieces.Manifest();
    if (manifest == nullptr || flushed == 0) {
        return flushed;
    }
    platform::TUniqueFd fd;
    if (manifest->Size != FContentLength ||
        platform::OpenRegular(FCore.TempName(), O_RDONLY, fd) != 0) {
        return 0;
    }
    return FPieces.CheckPrefix(fd.Get(), flushed);
}

// A probe that tells no length (or 0) says nothing against the data on disk: the side file's
// length stands, and the ranged answer's Content-Range must confirm it.
void TDownloadJob::AdoptRecordedLength() {
    TSideRecord record;
    if (!platform::EntryExists(FCore.TempName()) || !ReadSideFile(FCore.InfoName(), record)) {
        return;
    }
    const auto length = platform::ParseDecimal<std::int64_t>(record.ContentLen);
    if (length && *length > 0 && *length <= FCore.Settings().MaxFileSize) {
        FContentLength = *length;
    }
}

bool TDownloadJob::SendRequest() {
    FGet = OpenRequest("GET");
    const std::string ifRange = FRanged ? IfRangeValue(FRecordETag, FLastModified) : "";
    if (!AddRequestHeaders(FGet.get(), FHeaders, FResumeFlag, FResumePos) ||
        (!ifRange.empty() && !FGet->AddHeader("If-Range:" + ifRange))) {
        return FCore.Fail(TFailureKind::RequestHeaders);
    }
    const bool sent = FCore.Send(FGet.get());
    FCore.NoteStatusOf(FGet.get());
    if (sent) {
        return true;
    }
    if (FGet->Interrupted()) {
        return FCore.Stop();
    }
    if (FRanged && FCore.LastStatus() == RangeNotSatisfiable) {
        return StartOver(FCore.LastErrorText());
    }
    if (FCore.LastErrorText().empty()) {
        const platform::inet::TLastError& last = FGet->LastError();
        FCore.SetLastErrorText(last.Code != 0 ? SendDownloadFailedPrefix + last.Message
                                              : std::string(SendDownloadFailed));
    }
    return FCore.Fail({TFailureKind::SendFailed, FCore.LastErrorText()});
}

// The server refused to continue the data on disk (416), or sent a part that does not continue
// it: the data and its record go, and the file is fetched whole in this same call. The caller
// hears why, in a progress report that carries the reason.
bool TDownloadJob::StartOver(const std::string& reason) {
    FGet.reset();
    FCore.DiscardData();
    FCore.SetLastErrorText("");
    FRanged = false;
    FResumeFlag = false;
    FResumePos = 0;
    FRecordETag.clear();
    FContentLength = FProbe.Length;
    if (FCore.Report(dsProgress, 0, FContentLength, ResumeRefusedPrefix + reason, 0, 0)) {
        return FCore.Stop();
    }
    return SendRequest() && CheckResponse();
}

bool TDownloadJob::IsRefusedPage(const platform::inet::TRequest& answer) {
    std::string type;
    if (!FCore.Settings().RefuseWebPages || !answer.QueryHeader("Content-Type", type) ||
        !IsWebPageType(type)) {
        return false;
    }
    FCore.NoteWebPage(answer.EffectiveUrl());
    return true;
}

bool TDownloadJob::CheckResponse() {
    int status = 0;
    FGet->QueryStatusCode(status);
    if (IsRefusedPage(*FGet)) {
        return FCore.Fail(TFailureKind::WebPage);
    }
    TValidators got;
    if (!ReadValidators(*FGet, got)) {
        return FCore.Fail(TFailureKind::SizeMismatch);
    }
    const TManifest* manifest = FPieces.Manifest();
    const std::int64_t length = got.HasLength ? got.Length : FProbe.Length;
    if (manifest != nullptr && status == 200 && length != manifest->Size) {
        // The server has another file than the manifest describes: none of it could be checked.
        return FCore.Fail(
            FailureWith(TFailureKind::ChecksFailedEverywhere, " " + std::string(SizeMismatch)));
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
    if (FContentLength > FCore.Settings().MaxFileSize) {
        return FCore.Fail(TFailureKind::SizeLimit);
    }
    if (FContentLength > 0 && FCore.TargetComplete(FContentLength, FLastModified)) {
        return FCore.CompleteAtTarget();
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
        return FRanged ? StartOver(SizeMismatch) : FCore.Fail(TFailureKind::SizeMismatch);
    }
    return true;
}

// A continued file keeps its record's tag; a new one gets the record of the new response,
// written before its first body byte.
bool TDownloadJob::OpenTempFile() {
    if (FResumeFlag) {
        if (!FCore.OpenTempFile(FResumePos)) {
            return false;
        }
        if (::lseek(FCore.TempFd(), 0, SEEK_END) != FResumePos) {
            return FCore.Fail(TFailureKind::SizeMismatch);
        }
        FCore.StartRecord(RecordedAs(FRecordETag));
    } else if (!FCore.CreateTempFile() || !FCore.StartRecordNow(RecordedAs(FETag), {})) {
        return false;
    }
    try {
        FBuffer.resize(
            static_cast<std::size_t>(std::max<std::int32_t>(FCore.Settings().BufferSize, 1)));
    } catch (const std::bad_alloc&) {
        return FCore.Fail(FailureWith(TFailureKind::Buffer, std::strerror(ENOMEM)));
    }
    return true;
}

// The body into the temporary file, with reports. A body that ended early (a closed connection,
// a short chunked body) is not complete.
bool TDownloadJob::Transfer() {
    FReceived = 0;
    std::int64_t sampleBytes = 0;
    std::uint64_t sampleStart = 0;
    if (FCore.Report(dsProgress, FResumePos, FContentLength, "", 0, 0)) {
        return FCore.Stop();
    }
    const std::int64_t limit = FCore.Settings().MaxFileSize;
    for (;;) {
        if (sampleStart == 0) {
            sampleStart = platform::TickCount() | 1; // never 0 while a sample runs
        }
        std::size_t got = 0;
        const bool read = FGet->Read(FBuffer.data(), FBuffer.size(), got);
        if (FStopAsked) {
            return FCore.Stop();
        }
        if (!read) {
            const platform::inet::TLastError& last = FGet->LastError();
            return FCore.Fail(last.Code != 0 ? FailureWith(TFailureKind::NetworkRead, last.Message)
                                             : TFailure(TFailureKind::NetworkRead));
        }
        if (got == 0) {
            break;
        }
        FLastData = platform::TickCount();
        const auto piece = static_cast<std::int64_t>(got);
        // Never more than the limit, never more than the file is long.
        if (Position() + piece > limit) {
            return FCore.Fail(TFailureKind::SizeLimit);
        }
        if (FContentLength > 0 && Position() + piece > FContentLength) {
            return FCore.Fail(TFailureKind::SizeMismatch);
        }
        FReceived += piece;
        if (!WritePiece(got)) {
            return false;
        }
        if (!CheckPieces(piece)) {
            return AskAgainFrom(FPieces.RightPrefix());
        }
        if (!FCore.Record(DataOnDisk(), false)) {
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
            FCore.Report(dsProgress, Position(), FContentLength, "", FRemaining, FSpeed)) {
            return FCore.Stop();
        }
    }
    FCore.Report(dsProgress, Position(), FContentLength, "", FRemaining, FSpeed);
    return true;
}

// The first `size` bytes of the buffer to the temporary file.
bool TDownloadJob::WritePiece(std::size_t size) {
    std::size_t written = 0;
    while (written < size) {
        const ssize_t n = ::write(FCore.TempFd(), FBuffer.data() + written, size - written);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return FCore.Fail(
                FailureWith(TFailureKind::WriteFile, std::strerror(n < 0 ? errno : EIO)));
        }
        written += static_cast<std::size_t>(n);
    }
    return true;
}

// The pieces that the last `written` bytes completed are hashed; false when one is wrong.
bool TDownloadJob::CheckPieces(std::int64_t written) {
    if (!FPieces.Active()) {
        return true;
    }
    FPieces.Written(Position() - written, Position());
    const auto complete = [this](std::int64_t, std::int64_t end) { return end <= Position(); };
    const auto checked = FPieces.CheckComplete(FCore.TempFd(), complete);
    return std::all_of(checked.begin(), checked.end(),
                       [](const TPieceCheck::TChecked& piece) { return piece.Right; });
}

// A piece hashed wrong: the bytes from its first one on go, and they are asked for again from
// the same source, at most MaxRefetches times; then nothing this source sends can be trusted.
bool TDownloadJob::AskAgainFrom(std::int64_t offset) {
    FGet.reset();
    FPieces.ForgetFrom(offset);
    if (++FRefetches > MaxRefetches) {
        return FCore.Fail(
            FailureWith(TFailureKind::ChecksFailedEverywhere, " " + std::string(PieceMismatch)));
    }
    if (FCore.Report(dsProgress, offset, FContentLength, PieceMismatch, FRemaining, FSpeed)) {
        return FCore.Stop();
    }
    FResumePos = offset;
    FReceived = 0;
    FResumeFlag = offset > 0;
    FRanged = FResumeFlag;
    FRecordETag = FETag;
    return SendRequest() && CheckResponse() && SeekToResume() && Transfer();
}

// The temporary file ends where the answer continues it (at 0 when it came whole).
bool TDownloadJob::SeekToResume() {
    if (::ftruncate(FCore.TempFd(), static_cast<off_t>(FResumePos)) != 0 ||
        ::lseek(FCore.TempFd(), static_cast<off_t>(FResumePos), SEEK_SET) != FResumePos) {
        return FCore.Fail(FailureWith(TFailureKind::WriteFile, std::strerror(errno)));
    }
    return true;
}

TByteRanges TDownloadJob::DataOnDisk() const {
    return {{0, FPieces.Active() ? FPieces.RightPrefix() : Position()}};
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
    if (::fstat(FCore.TempFd(), &st) != 0) {
        return FCore.Fail(TFailureKind::SizeMismatch);
    }
    if (FContentLength != 0 && static_cast<std::int64_t>(st.st_size) != FContentLength) {
        return FCore.Fail(TFailureKind::SizeMismatch);
    }
    // With a manifest, every piece right is the file right (its size being the manifest's).
    const TManifest* manifest = FPieces.Manifest();
    const bool right = manifest == nullptr ||
                       (static_cast<std::int64_t>(st.st_size) == manifest->Size &&
                        (FPieces.AllRight() || FdHasSha256(FCore.TempFd(), manifest->Sha256)));
    if (!right) {
        FCore.DiscardData();
        return FCore.Fail(TFailureKind::DigestMismatch);
    }
    return FCore.CompleteInTemp(FLastModified, FContentLength != 0 ? FContentLength : -1);
}

TValidators TDownloadJob::RecordedAs(const std::string& tag) const {
    return {FContentLength != 0, FContentLength, FLastModified, tag};
}

} // namespace corvina
