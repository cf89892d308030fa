#pragma once

// One call of THttpClient::DownloadFromMirrors as an object: one file from several sources
// over several connections at once, into the one temporary file of Download (T.tmp), each
// connection writing at its own offset. Results, reports and failure texts are those of
// Download, resume mode included: outside it, data of an earlier call is not used.
//
// The rules:
// - Every source is asked at once; the first is the reference when it answers within
//   ReferenceWaitMs, else the first that answered. Another source joins, when it answers, only
//   if it tells the same size and time and serves ranges. Every range request carries If-Range
//   with its source's own validator, and its answer must be the part asked for, of that size.
// - Connections go where the scheduler says (public/ConnectionScheduler.h): by speed per
//   connection, off slow sources, and near the end onto the segment that would end last. A
//   source that refuses a connection (503, 429) while others of it work keeps those.
// - A connection that starts after bytes of another writer first fetches OverlapBytes before
//   its start, and one that ends before bytes on disk from another writer reads on into them;
//   they must equal the bytes there (compared once both are on hand). A
//   mismatch drops the source that is not the reference, and what it wrote is fetched again.
//   So a file of several sources never takes the target's name unchecked at a seam.
// - A connection that fails is retried after a growing pause, from where it stopped; a source
//   that fails SourceRetries times in a row is dropped. The call fails only when no source is
//   left, with each source's last failure in the text.
// - In resume mode the side file (version 2) names only ranges flushed before it was written;
//   outside it no side file is kept.
// - A first source that tells no size or serves no ranges gives the file over one connection,
//   the way Download fetches it.
// - With a manifest, segments split at piece boundaries and every piece is hashed once its bytes
//   are on disk; a wrong one is fetched again, its writers get a strike, and a source with
//   MaxStrikes is dropped with every byte it wrote that no check confirmed (as is a source whose
//   file changed, or that differs at a seam). Only pieces found right are recorded, and data of
//   an earlier call counts piece by piece once it hashes right; where it is wrong, it is
//   forgotten and no source is blamed.
// - With a package digest or a manifest, the whole file must match before it takes the target's
//   name; without a manifest, a mismatch in a file of several sources starts over from the
//   reference alone. (A file over
//   one connection, as above, is Download's and not checked here: its user checks it.)

#include "platform/inet/MultiTransfer.h"
#include "public/ConnectionScheduler.h"
#include "public/DownloadCore.h"
#include "public/FailureTexts.h"
#include "public/PieceCheck.h"
#include "public/RateMeter.h"
#include "public/SegmentPlan.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace corvina {

class TMirrorJob final : private IDownloadPhases {
public:
    TMirrorJob(IDownloadHost& host, TDownloadSettings settings,
               const std::vector<std::string>& urls, const std::string& fileName,
               const TDownloadProgressEvent& onProgress, std::int32_t tag,
               const IHttpHeadersPtr& headers);
    ~TMirrorJob();
    TMirrorJob(const TMirrorJob&) = delete;
    TMirrorJob& operator=(const TMirrorJob&) = delete;

    TDownloadOutcome Run();

    static constexpr std::int64_t OverlapBytes = 4096;
    // A split leaves at least this much to each side.
    static constexpr std::int64_t MinPiece = std::int64_t{64} * 1024;
    static constexpr std::uint64_t ReportMs = 50;
    // Body bytes of a connection are written once this many are in, or after each step.
    static constexpr std::size_t WriteChunk = std::size_t{256} * 1024;
    static constexpr int StepMs = 50;
    // The first source is the reference when it answers within ReferenceGraceMs of the first
    // answer of any source and within ReferenceWaitMs; else the first source that answered.
    static constexpr std::uint64_t ReferenceGraceMs = 250;
    static constexpr std::uint64_t ReferenceWaitMs = 2000;
    // While the sources are asked, a report comes at least this often.
    static constexpr std::uint64_t HeartbeatMs = 500;
    // The longest pause a Retry-After can ask for.
    static constexpr std::int64_t RetryAfterCapMs = 60000;
    // At the end (a connection could start, nothing is free) a connection whose answer has not
    // come within this long, or this many of its source's usual waits, gives its segment back;
    // so does one whose body stopped for StalledBodyMs, that many waits, or the time of
    // StalledBodyBytes at its source's speed. StalledBodyMs is longer than the pauses of a server
    // that paces its answers (nginx's limit_rate sends a second's worth at a time): those are the
    // server's to make, and a new request would only get round them.
    static constexpr std::int64_t StalledConnectMs = 500;
    static constexpr std::int64_t StalledConnectWaits = 4;
    static constexpr std::int64_t StalledBodyMs = 1500;
    static constexpr double StalledBodyBytes = 128.0 * 1024;
    // Rounds of moves from slow sources to fast ones come at most this often.
    static constexpr std::uint64_t MoveMs = 100;
    // With a manifest: a source that wrote this many wrong pieces is dropped; the file goes out
    // in parts of at most MaxChunk bytes from its start on, shorter towards its end but not
    // under MinChunk (each part costs a request's round trip).
    static constexpr int MaxStrikes = 2;
    static constexpr std::int64_t MaxChunk = std::int64_t{32} << 20;
    static constexpr std::int64_t MinChunk = std::int64_t{4} << 20;

private:
    // A source asked about the file: HEAD, GET where HEAD is refused, then a one-byte range
    // where the answer does not say that ranges are served.
    enum class TProbeStage { Head, Get, Range };
    struct TProbe {
        TProbeStage Stage = TProbeStage::Head;
        platform::inet::TMultiTransfer::TId Id = 0;
        int AttemptsLeft = 1;
        bool Answered = false;
        platform::inet::TResponseHead Answer;
        std::uint64_t SentAt = 0;
    };
    // Probing: its answer is awaited. Active: takes connections. Waiting: takes none until
    // NextTry (after a failure). Dropped: out of this call.
    enum class TSourceState { Probing, Active, Waiting, Dropped };
    struct TSource {
        std::string Url;
        std::shared_ptr<platform::inet::TInternet> Internet;
        std::shared_ptr<platform::inet::TConnection> Connection;
        std::string ObjectPath;
        bool Https = false;
        TSourceState State = TSourceState::Probing;
        TProbe Probe;
        TFailure LastFailure;
        int FailuresInRow = 0;
        int Strikes = 0; // wrong pieces it wrote
        std::uint64_t NextTry = 0;
        int Active = 0;
        int Limit = 1;    // connections it may have; lowered when it refuses more
        int Idle = 0;     // connections kept alive after their answer, for the next requests
        double Speed = 0; // bytes per second per connection, as last measured
        std::int64_t LatencyMs = -1;
        std::string IfRange;
        std::int64_t Length = -1;
        double LastModified = 0;
        std::string ETag;
        bool Ranges = false;
    };
    // Connecting: the request is out, no answer yet. Overlap: the bytes before its start, to
    // compare. Body: its segment. Tail: the bytes after its segment, to compare. Done: it
    // ended on purpose (its part fetched, or moved to another source).
    enum class TConnState { Connecting, Overlap, Body, Tail, Done };
    // One connection: its source, its segment, where its next byte goes.
    struct TConn {
        platform::inet::TMultiTransfer::TId Id = 0;
        int Source = 0;
        TSegmentPlan::TId Segment = -1;
        TConnState State = TConnState::Connecting;
        std::int64_t First = 0;       // the first byte asked for (overlap included)
        std::int64_t Start = 0;       // the segment's start when the connection began
        std::string Overlap;          // bytes before Start, to compare
        std::int64_t OverlapNeed = 0; // how many
        std::int64_t Pos = 0;         // the file offset of the next body byte
        std::string Pending;          // body bytes received, not written yet: Pos - size on
        std::int64_t TailAt = 0;      // the segment's end when the connection began
        std::string Tail;             // bytes from TailAt on, to compare
        std::int64_t TailNeed = 0;    // how many
        std::int64_t RequestEnd = 0;  // one past the last byte asked for
        bool Fatal = false;           // the source is to be dropped at once
        bool Refused = false;         // the source refused this connection (503, 429)
        std::int64_t RetryAfterMs = -1;
        TFailure Failure;
        std::uint64_t SentAt = 0;
        std::uint64_t HeardAt = 0; // when its last headers or body bytes came
        TRateMeter Rate;
    };
    // Overlap bytes waiting for the bytes before Start to be on disk.
    struct TCheck {
        int Source = 0;
        std::int64_t Start = 0;
        std::string Bytes;
    };
    // IDownloadPhases (MirrorJob.cpp)
    void RunPhases() override;
    void EndTransfer() override;
    TByteRanges DataOnDisk() const override;
    TDownloadPoint Point() const override;

    // Phases (MirrorJob.cpp)
    bool ConnectSources();
    bool DecideResume();
    bool OpenTempFile();
    bool Verify();
    // The file as the reference tells it: what the data on disk must match and the record says.
    TValidators ReferenceFile() const;
    bool FailNoSourceLeft();
    std::string AllSourcesFailed() const;
    void Trace(const std::string& line);

    // The probes (MirrorProbe.cpp)
    bool StartProbes();
    bool AwaitReference();
    int ReferenceChoice() const;
    bool AdoptReference(int index);
    bool OneConnection(const std::string& url);
    void SendProbe(int index, TProbeStage stage);
    bool IsProbe(platform::inet::TMultiTransfer::TId id) const;
    void ProbeEnded(const platform::inet::TMultiTransfer::TDone& done);
    void ProbeAnswered(int index);
    void ProbeFailed(int index, const TFailure& failure);
    void JoinSource(int index);

    // The sources' states (MirrorSources.cpp)
    void SetSourceState(int index, TSourceState state, const std::string& why);
    void WakeSources();
    void SourceFailed(int sourceIndex, const TFailure& failure, bool fatal, std::int64_t pauseMs);
    void SourceRefused(int sourceIndex, const TConn& conn);
    void DropSource(int sourceIndex, const TFailure& failure);
    // Dropped, and the bytes it wrote that no check confirmed are fetched again.
    void DropUntrusted(int sourceIndex, const TFailure& failure);
    bool TellNotices();
    void AskStop();
    bool AnySourceLeft() const;
    std::vector<schedule::TSourceFigures> SourceFigures() const;
    int JoinShare() const;

    // The transfer (MirrorTransfer.cpp)
    bool Transfer();
    void MeasureSpeeds();
    bool MoveSlowConnection();
    void StartConnections();
    std::size_t ConnectionsInAll() const;
    schedule::TConnFigures ConnFigures(const TConn& conn, std::uint64_t now) const;
    TSegmentPlan::TId TakeSegment(int thief, const schedule::TSourceFigures& thiefFigures,
                                  const std::vector<std::unique_ptr<TConn>>& fresh);
    void PlanSeams(TConn& conn, const std::vector<std::unique_ptr<TConn>>& fresh) const;
    void StartConnection(std::unique_ptr<TConn> conn);
    void SetConnState(TConn& conn, TConnState state);
    void EndConnection(TConn& conn);
    void ForgetTail(const TConn& conn);
    void GiveBackStalled();
    std::uint64_t Patience(const TConn& conn) const;
    int WriterBefore(std::int64_t offset, const std::vector<std::unique_ptr<TConn>>& fresh) const;
    bool OnHead(TConn& conn, const platform::inet::TResponseHead& head);
    bool OnBody(TConn& conn, const char* data, std::size_t size);
    bool Flush(TConn& conn);
    void FlushAll();
    bool TakeTail(TConn& conn, const char* data, std::size_t size);
    void Ended(const platform::inet::TMultiTransfer::TDone& done);
    void RunChecks();
    bool CheckMatches(const TCheck& check);
    void Mismatch(const TCheck& check);
    void CheckPieces();
    void PieceWrong(const TByteRange& range);
    bool Progress();
    void Estimate();

    TDownloadCore FCore;
    const std::vector<std::string> FUrls;
    const IHttpHeadersPtr FHeaders;

    // Probing: the reference is awaited. Transferring: connections run. Stopping: a report
    // inside a callback asked to stop. WriteFailed: a write to T.tmp failed (the failure is
    // FCore's).
    enum class TPhase { Probing, Transferring, Stopping, WriteFailed };
    TPhase FPhase = TPhase::Probing;
    bool FStartedOver = false; // the file is fetched again from the reference alone

    std::vector<TSource> FSources;
    int FReference = -1;
    std::int64_t FSize = 0;
    TSegmentPlan FPlan;
    TPieceCheck FPieces;
    std::vector<TCheck> FChecks;
    std::uint64_t FSampleStart = 0;
    std::int64_t FSampleBytes = 0;
    std::int64_t FRemaining = 0;
    std::int64_t FSpeed = 0;
    std::uint64_t FProbesSent = 0;
    std::uint64_t FFirstAnswerAt = 0;
    std::uint64_t FLastMove = 0;
    std::vector<std::string> FNotices; // sources left out before the transfer began
    std::vector<int> FAnswerOrder;     // sources in the order their probes answered

    // Resources, in release order reversed: the last declared goes first (the files of FCore
    // last).
    std::map<platform::inet::TMultiTransfer::TId, std::unique_ptr<TConn>> FConns;
    std::map<platform::inet::TMultiTransfer::TId, int> FProbes; // probe -> source
    std::unique_ptr<platform::inet::TMultiTransfer> FMulti;
};

} // namespace corvina
