#pragma once

// One call of THttpClient::Download as an object: one method per phase, in the order they run.
// Each phase returns true to go on, or false once the call's outcome is decided (complete,
// stopped or failed). What it shares with the call over several sources (the files, the lock,
// the resume decision, the last steps and the one place where the outcome is told) is in
// TDownloadCore; the members that hold resources are declared in the order they are released,
// so that every path out releases them without cleanup code.
//
// The rules of this call:
// - Resume mode asks the server about its file first (HEAD, or GET where HEAD is refused); a
//   probe without a length leaves the side file's length standing.
// - A range request carries If-Range, and a partial answer must fit the record in start,
//   total, time and tag. A refused range (416) or a part that does not fit discards the data
//   and its record, and the call fetches the file whole.
// - The body must reach the best length known, and never passes it or the size limit.
// - With a manifest, data on disk is continued only as far as its pieces hash right, each piece
//   is hashed as it completes (a wrong one is asked for again from its first byte, at most
//   MaxRefetches times), only right pieces are recorded, and every piece must be right (or,
//   where that is not known, the whole file match the manifest's digest) before it takes the
//   target's name.
// - While a phase waits on the network with nothing arriving, a progress report repeats at
//   least every HeartbeatMs, so that the caller can stop in every phase.

#include "public/engine/DownloadCore.h"
#include "public/trust/PieceCheck.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace corvina {

namespace platform::inet {
class TInternet;
class TConnection;
class TRequest;
} // namespace platform::inet

class TDownloadJob final : private IDownloadPhases {
public:
    TDownloadJob(IDownloadHost& host, TDownloadSettings settings, const std::string& url,
                 const std::string& fileName, const TDownloadProgressEvent& onProgress,
                 std::int32_t tag, const IHttpHeadersPtr& headers);
    ~TDownloadJob();
    TDownloadJob(const TDownloadJob&) = delete;
    TDownloadJob& operator=(const TDownloadJob&) = delete;

    TDownloadOutcome Run();

    // A waiting phase reports again after this long without a report.
    static constexpr std::int64_t HeartbeatMs = 500;
    // With a manifest: how often a piece that hashed wrong is asked for again.
    static constexpr int MaxRefetches = 2;

private:
    // IDownloadPhases
    void RunPhases() override;
    void EndTransfer() override;
    TByteRanges DataOnDisk() const override;
    TDownloadPoint Point() const override { return {Position(), FContentLength}; }

    // The phases.
    bool Connect();
    bool Probe();
    bool ProbeFailed(const platform::inet::TRequest* probe);
    bool CallHook();
    bool DecideResume();
    bool SendRequest();
    bool StartOver(const std::string& reason);
    bool CheckResponse();
    // With RefuseWebPages, an answer that is a web page fails the call (its URL noted).
    bool IsRefusedPage(const platform::inet::TRequest& answer);
    bool CheckPartialResponse(const TValidators& got);
    bool OpenTempFile();
    bool Transfer();
    bool WritePiece(std::size_t size);
    bool CheckPieces(std::int64_t written);
    bool AskAgainFrom(std::int64_t offset);
    bool SeekToResume();
    void Estimate(std::int64_t sampleBytes, std::int64_t elapsedMs);
    bool Verify();

    bool Heartbeat();
    std::unique_ptr<platform::inet::TRequest> OpenRequest(const char* verb);
    void AdoptRecordedLength();
    std::int64_t RightFromZero(std::int64_t flushed);
    // The file as the record of the data written describes it, with the entity tag given.
    TValidators RecordedAs(const std::string& tag) const;
    std::int64_t Position() const { return FResumePos + FReceived; }

    TDownloadCore FCore;
    const std::string FUrl;
    // A working copy: the pre-download hook may change it.
    IHttpHeadersPtr FHeaders;

    std::string FObjectPath;
    bool FIsHttps = false;
    bool FStopAsked = false;
    bool FHandled = false;
    std::uint64_t FLastData = 0; // when the transfer last got body bytes

    // The server's file as the probe saw it, then as the response being written describes it.
    TValidators FProbe;
    std::int64_t FContentLength = 0;
    double FLastModified = 0;
    std::string FETag;
    std::string FRecordETag; // the side file's tag of the bytes being continued
    std::int64_t FResumePos = 0;
    bool FResumeFlag = false;
    bool FRanged = false; // the GET asked for a range
    std::int64_t FReceived = 0;
    std::int64_t FRemaining = 0;
    std::int64_t FSpeed = 0;
    TPieceCheck FPieces;
    int FRefetches = 0;

    // Resources, in release order reversed: the last declared goes first.
    std::shared_ptr<platform::inet::TInternet> FInternet;
    std::shared_ptr<platform::inet::TConnection> FConnection;
    std::unique_ptr<platform::inet::TRequest> FGet;
    std::vector<char> FBuffer;
};

} // namespace corvina
