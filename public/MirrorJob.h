#pragma once

// One call of THttpClient::DownloadFromMirrors as an object: one file from several sources
// over several connections at once, into the one temporary file of Download (T.tmp), each
// connection writing at its own offset. Results, reports and failure texts are those of
// Download, resume mode included: outside it, data of an earlier call is not used.
//
// The rules:
// - The first source that answers the probe is the reference; another source joins only when
//   it tells the same size and time and serves ranges. Every range request carries If-Range
//   with its source's own validator, and its answer must be the part asked for, of that size.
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
// - With a package digest, the whole file must match it before it takes the target's name; a
//   mismatch in a file of several sources starts over from the reference alone. (A file over
//   one connection, as above, is Download's and not checked here: its user checks it.)

#include "platform/inet/MultiTransfer.h"
#include "public/DownloadCore.h"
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
    static constexpr int StepMs = 50;

private:
    struct TSource {
        std::string Url;
        std::shared_ptr<platform::inet::TInternet> Internet;
        std::shared_ptr<platform::inet::TConnection> Connection;
        std::string ObjectPath;
        bool Https = false;
        bool Usable = false;
        std::string LastFailure;
        int FailuresInRow = 0;
        std::uint64_t NextTry = 0;
        int Active = 0;
        std::string IfRange;
        std::int64_t Length = -1;
        double LastModified = 0;
        std::string ETag;
        bool Ranges = false;
    };
    // One connection: its source, its segment, where its next byte goes.
    struct TConn {
        int Source = 0;
        TSegmentPlan::TId Segment = -1;
        std::int64_t First = 0;       // the first byte asked for (overlap included)
        std::int64_t Start = 0;       // the segment's start when the connection began
        std::string Overlap;          // bytes before Start, to compare
        std::int64_t OverlapNeed = 0; // how many
        std::int64_t Pos = 0;         // the file offset of the next body byte
        std::int64_t TailAt = 0;      // the segment's end when the connection began
        std::string Tail;             // bytes from TailAt on, to compare
        std::int64_t TailNeed = 0;    // how many
        bool ReachedEnd = false;      // stopped on purpose at the segment's end
        bool Fatal = false;           // the source is to be dropped at once
        std::string Failure;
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
    TByteRanges DataOnDisk() const override { return FPlan.Done(); }
    TDownloadPoint Point() const override { return {FPlan.DoneBytes(), FSize}; }

    // Phases (MirrorJob.cpp)
    bool ConnectSources();
    bool ProbeSources();
    bool ProbeSource(TSource& source);
    bool JoinSource(TSource& source, const TSource& reference);
    bool OneConnection(const std::string& url);
    bool DecideResume();
    bool OpenTempFile();
    bool Verify();
    // The file as the reference tells it: what the data on disk must match and the record says.
    TValidators ReferenceFile() const;
    std::string AllSourcesFailed() const;

    // The transfer (MirrorTransfer.cpp)
    bool Transfer();
    void StartConnections();
    void StartConnection(std::unique_ptr<TConn> conn);
    int WriterBefore(std::int64_t offset, const std::vector<std::unique_ptr<TConn>>& fresh) const;
    bool OnHead(TConn& conn, const platform::inet::TResponseHead& head);
    bool OnBody(TConn& conn, const char* data, std::size_t size);
    bool TakeTail(TConn& conn, const char* data, std::size_t size);
    bool AwaitsTail(const TConn& conn) const;
    void Ended(const platform::inet::TMultiTransfer::TDone& done);
    void SourceFailed(int sourceIndex, const std::string& text, bool fatal);
    void DropSource(int sourceIndex, const std::string& text);
    void RunChecks();
    bool CheckMatches(const TCheck& check);
    void Mismatch(const TCheck& check);
    bool AnySourceLeft() const;
    bool Progress();
    void Estimate();

    TDownloadCore FCore;
    const std::vector<std::string> FUrls;
    const IHttpHeadersPtr FHeaders;

    bool FStartedOver = false;
    bool FStopAsked = false;
    std::string FWriteFailure;

    std::vector<TSource> FSources;
    int FReference = -1;
    std::int64_t FSize = 0;
    TSegmentPlan FPlan;
    std::vector<TCheck> FChecks;
    std::uint64_t FSampleStart = 0;
    std::int64_t FSampleBytes = 0;
    std::int64_t FRemaining = 0;
    std::int64_t FSpeed = 0;

    // Resources, in release order reversed: the last declared goes first (the files of FCore
    // last).
    std::map<platform::inet::TMultiTransfer::TId, std::unique_ptr<TConn>> FConns;
    std::unique_ptr<platform::inet::TMultiTransfer> FMulti;
};

} // namespace corvina
