#pragma once

// One call of THttpClient::Download as an object: one method per phase, in the order they run.
// Each phase returns true to go on, or false once the call's outcome is decided (complete,
// stopped or failed); a failure is kept as one value and reported, with the result and the
// client's last error text, in one place (Conclude). The members that hold resources are
// declared in the order they are released, so that every path out releases them without
// cleanup code.
//
// The rules that keep "complete" trustworthy:
// - Files change in an order that survives a kill at any point: stale data is deleted before a
//   new side file describes new data; the side file names only bytes flushed before it was
//   written (about once a second and when the call ends), and a resume continues from there,
//   never from the temporary file's size alone (side files of the older kind excepted); the data is
//   flushed before it takes the target's name, and the side file goes only after that rename.
// - The side file holds the validators (size, time, entity tag) of the response whose body is
//   in the temporary file; a range request carries If-Range, and a partial answer must fit the
//   record in start, total, time and tag. A refused range (416) or a part that does not fit
//   discards the data and its record, and the call fetches the file whole.
// - The target is replaced in one rename: an old target stays whole until then.
// - The body must reach the best length known, and never passes it or the size limit.
// - The download's files are opened without following links, as regular files only, and one
//   target is downloaded by one call at a time (a lock file beside it).
// - While a phase waits on the network with nothing arriving, a progress report repeats at
//   least every HeartbeatMs, so that the caller can stop in every phase.

#include "platform/SafeFile.h"
#include "platform/UniqueFd.h"
#include "public/HttpClientImpl.h"
#include "public/SideRecorder.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace corvina {

class TDownloadJob {
public:
    TDownloadJob(THttpClient& client, const std::string& url, const std::string& fileName,
                 const TDownloadProgressEvent& onProgress, std::int32_t tag,
                 const IHttpHeadersPtr& headers);
    ~TDownloadJob();
    TDownloadJob(const TDownloadJob&) = delete;
    TDownloadJob& operator=(const TDownloadJob&) = delete;

    std::int32_t Run();

    // A waiting phase reports again after this long without a report.
    static constexpr std::int64_t HeartbeatMs = 500;

private:
    // What a response said about the server's file.
    struct TValidators {
        bool HasLength = false;
        std::int64_t Length = 0;
        double LastModified = 0;
        std::string ETag;
    };
    struct TFailure {
        std::string Text;
        bool Unexpected = false; // dsError after dsEnd instead of dsFail before it
    };

    // The phases.
    void Prepare();
    void Begin();
    bool Connect();
    bool TakeLock();
    bool Probe();
    bool ProbeFailed(const platform::inet::TRequest* probe);
    bool CallHook();
    bool DecideResume();
    bool SendRequest();
    bool StartOver(const std::string& reason);
    bool CheckResponse();
    bool CheckPartialResponse(const TValidators& got);
    bool OpenTempFile();
    bool Transfer();
    bool WritePiece(std::size_t size);
    void Estimate(std::int64_t sampleBytes, std::int64_t elapsedMs);
    bool Verify();
    void Finish();
    void Publish();
    void Conclude();

    // Outcomes: each returns false, to end the chain of phases.
    bool Fail(const std::string& text);
    bool Complete(bool inTemp);
    bool Stop();
    void Unexpected(const std::string& text);

    bool Report(TDownloadStatus status, std::int64_t position, std::int64_t total,
                const std::string& message, std::int64_t remainingTime, std::int64_t speed);
    bool Heartbeat();
    std::unique_ptr<platform::inet::TRequest> OpenRequest(const char* verb);
    bool TargetComplete() const;
    bool RecordMatches(const std::string& infoName);
    void AdoptRecordedLength();
    void NoteStatus(const platform::inet::TRequest* request);
    std::string IfRangeValue() const;
    bool RecordFlushed(bool now);
    TSideRecord RecordOf(const std::string& tag) const;
    static bool ReadValidators(const platform::inet::TRequest& request, TValidators& validators);
    static std::string CreateFailure(int error, const std::string& name);
    std::int64_t Position() const { return FResumePos + FReceived; }

    THttpClient& FClient;
    const std::string FUrl;
    const TDownloadProgressEvent& FOnProgress;
    // Working copies: the pre-download hook may change them.
    std::string FFileName;
    std::int32_t FTag;
    IHttpHeadersPtr FHeaders;

    std::string FTempName;
    std::string FInfoName;
    std::string FLockName;
    std::string FObjectPath;
    bool FIsHttps = false;
    std::int32_t FAttempts = 1;

    std::int32_t FResult = DOWNLOAD_FAILED;
    std::optional<TFailure> FFailure;
    bool FBegun = false;
    bool FCancelAtBegin = false;
    bool FStopAsked = false;
    bool FCompleteInTemp = false;
    bool FHandled = false;
    std::uint64_t FLastReport = 0;
    std::uint64_t FLastData = 0; // when the transfer last got body bytes

    // The server's file as the probe saw it, then as the response being written describes it.
    TValidators FProbe;
    std::int64_t FContentLength = 0;
    double FLastModified = 0;
    std::string FETag;
    std::string FRecordETag; // the side file's tag of the bytes being continued
    // A version 2 side file's length of flushed bytes from 0; none for version 1.
    std::optional<std::int64_t> FRecordFlushed;
    std::int64_t FResumePos = 0;
    bool FResumeFlag = false;
    bool FRanged = false; // the GET asked for a range
    std::int64_t FReceived = 0;
    std::int64_t FRemaining = 0;
    std::int64_t FSpeed = 0;

    // Resources, in release order reversed: the last declared goes first.
    platform::TFileLock FLock;
    std::shared_ptr<platform::inet::TInternet> FInternet;
    std::shared_ptr<platform::inet::TConnection> FConnection;
    std::unique_ptr<platform::inet::TRequest> FGet;
    platform::TUniqueFd FTempFd;
    TSideRecorder FRecorder; // names FTempFd's flushed bytes in the side file
    std::vector<char> FBuffer;
};

} // namespace corvina
