#pragma once

// One call of THttpClient::DownloadFromMirrors as an object: one file from several sources
// over several connections at once, into the one temporary file of Download (T.tmp), each
// connection writing at its own offset. Results, reports and failure texts are those of
// Download, resume mode included: outside it, data of an earlier call is not used.
//
// The rules:
// - Every source is asked at once; the first is the reference when it answers within
//   ReferenceWaitMs, else the first that answered. A source that answers with a web page (where
//   they are refused) or with another size than the manifest's is dropped first: the reference
//   is the first that agrees with the manifest, and the call fails only where none does. Another
//   source joins, when it answers, only if it tells the same size and time and serves ranges. Every
//   range request carries If-Range with its source's own validator, and its answer must be the part
//   asked for, of that size.
// - The sources and their time rules are public/engine/SourceSet.h's; the connections, where they
// go
//   and the end game public/engine/ConnectionPool.h's. A source that refuses a connection (503,
//   429) while others of it work keeps those, and the slots it gave up go to the others.
// - Bytes at every seam between two sources are compared once both are on hand (the pool says
//   which). A mismatch drops the source that is not the reference, and what it wrote is fetched
//   again. So a file of several sources never takes the target's name unchecked at a seam.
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
// - With a package digest the whole file must match before it takes the target's name, with a
//   manifest every piece (its signature covers them: the whole file is not hashed for it);
//   without a manifest, a mismatch in a file of several sources starts over from the
//   reference alone. (A file over
//   one connection, as above, is Download's and not checked here: its user checks it.)

#include "platform/inet/MultiTransfer.h"
#include "public/engine/Clock.h"
#include "public/engine/ConnectionPool.h"
#include "public/engine/DownloadCore.h"
#include "public/engine/RateMeter.h"
#include "public/engine/SegmentPlan.h"
#include "public/engine/SourceSet.h"
#include "public/face/FailureTexts.h"
#include "public/trust/PieceCheck.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace corvina {

class TMirrorJob final : private IDownloadPhases, private IConnectionOwner {
public:
    TMirrorJob(IDownloadHost& host, TDownloadSettings settings,
               const std::vector<std::string>& urls, const std::string& fileName,
               const TDownloadProgressEvent& onProgress, std::int32_t tag,
               const IHttpHeadersPtr& headers, const IClock& clock = SteadyClock());
    ~TMirrorJob();
    TMirrorJob(const TMirrorJob&) = delete;
    TMirrorJob& operator=(const TMirrorJob&) = delete;

    TDownloadOutcome Run();

    static constexpr std::uint64_t ReportMs = 50;
    // Body bytes of a connection are written once this many are in, or after each step.
    static constexpr std::size_t WriteChunk = std::size_t{256} * 1024;
    static constexpr int StepMs = 50;
    // While the sources are asked, a report comes at least this often.
    static constexpr std::uint64_t HeartbeatMs = 500;
    // With a manifest: a source that wrote this many wrong pieces is dropped; where the whole
    // file is hashed too, it goes out in parts of at most MaxChunk bytes from its start on,
    // shorter towards its end but not under MinChunk (each part costs a request's round trip).
    static constexpr int MaxStrikes = 2;
    static constexpr std::int64_t MaxChunk = std::int64_t{32} << 20;
    static constexpr std::int64_t MinChunk = std::int64_t{4} << 20;

private:
    // Overlap bytes waiting for the bytes before Start to be on disk.
    struct TCheck {
        int Source = 0;
        std::int64_t Start = 0;
        std::string Bytes;
    };
    // Probing: the reference is awaited. Transferring: connections run. Stopping: a report
    // inside a callback asked to stop. WriteFailed: a write to T.tmp failed (the failure is
    // FCore's).
    enum class TPhase { Probing, Transferring, Stopping, WriteFailed };

    // IDownloadPhases (MirrorJob.cpp)
    void RunPhases() override;
    void EndTransfer() override;
    TByteRanges DataOnDisk() const override;
    TDownloadPoint Point() const override;

    // Phases (MirrorJob.cpp)
    void SetPhase(TPhase phase);
    bool ConnectSources();
    bool DecideResume();
    bool WholeFileHashed() const;
    bool OpenTempFile();
    bool Verify();
    bool StartOver();
    // The file as the reference tells it: what the data on disk must match and the record says.
    TValidators ReferenceFile() const;
    bool FailNoSourceLeft();
    void Trace(const std::string& line);

    // The probes (MirrorProbe.cpp)
    bool StartProbes();
    void SendProbe(int index, TProbeStage stage);
    void ProbeEnded(const platform::inet::TMultiTransfer::TDone& done);
    void ProbeAnswered(int index);
    bool AwaitReference();
    bool RuledOut(int index);
    bool AdoptReference(int index);
    bool OneConnection(const std::string& url);
    void JoinSource(int index);

    // What becomes of the sources (MirrorSources.cpp)
    void SourceFailed(int index, const TFailure& failure, bool fatal, std::int64_t pauseMs);
    void ConnEnded(const TConnEnd& end);
    void StartFailed(const std::vector<TStartFailure>& failures);
    void DropSource(int index, const TFailure& failure);
    // Dropped, and the bytes it wrote that no check confirmed are fetched again.
    void DropUntrusted(int index, const TFailure& failure);
    bool TellNotices();
    void AskStop();

    // The transfer (MirrorTransfer.cpp)
    bool Transfer();
    bool Done() const;
    bool Step();
    bool OnHead(TConn& conn, const platform::inet::TResponseHead& head) override;
    bool OnBody(TConn& conn, const char* data, std::size_t size) override;
    bool Flush(TConn& conn) override;
    bool TakeBody(TConn& conn, const char* data, std::size_t size);
    bool TakeTail(TConn& conn, const char* data, std::size_t size);

    // The checks of the bytes and the reports (MirrorCheck.cpp)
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
    const IClock& FClock;

    TPhase FPhase = TPhase::Probing;
    bool FStartedOver = false; // the file is fetched again from the reference alone

    TSourceSet FSources;
    std::int64_t FSize = 0;
    TSegmentPlan FPlan;
    TPieceCheck FPieces;
    std::vector<TCheck> FChecks;
    TRateMeter FRate; // the bytes of every connection, for the reports
    std::uint64_t FTransferSince = 0;
    std::int64_t FRemaining = 0;
    std::int64_t FSpeed = 0;
    std::vector<std::string> FNotices; // sources left out before the transfer began

    // Resources, in release order reversed: the last declared goes first (the files of FCore
    // last).
    std::map<platform::inet::TMultiTransfer::TId, int> FProbes; // probe -> source
    TConnectionPool FPool;
};

} // namespace corvina
