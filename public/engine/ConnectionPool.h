#pragma once

// The connections of one download over several sources, on one multi handle: each one's life
// (its state, the segment it takes, the seams it checks) and the end game. The owner handles
// what a connection receives (IConnectionOwner) and what a failure means for its source.
//
// The rules:
// - A free connection goes where the scheduler says (public/engine/ConnectionScheduler.h): a
// segment
//   nobody works on; else, near the end, a race with a connection too slow to share with (the
//   free one fetches that connection's whole rest from where it is now; the first to reach the
//   end wins, and the rescuer wins as soon as it has bytes the slow one has not: the loser is
//   ended); else a share of the segment that would end last. The segments are all taken before
//   any request goes out, so that each asks for its final range.
// - With every connection in use, one on a slow source ends when a faster source can take over
//   the rest of its segment sooner (at most every MoveMs); the moves of a round are decided
//   together and their slots started as one round.
// - A body silent for longer than a crawl counts as ending no sooner than it has been silent:
//   its last bytes are raced on a connection kept alive rather than waited for.
// - At the end (a connection could start, nothing is free) a connection silent for longer than
//   its patience gives its segment back.
// - A connection that starts after bytes of another source first fetches OverlapBytes before
//   its start, and one that ends before bytes on disk from another source reads on into them
//   (its tail); a rescuer that overtakes keeps the last bytes it had in common with the slow
//   one. Those bytes are handed to the owner to compare with the bytes on disk. With a manifest
//   the pieces' hashes judge every byte instead.
//
// A connection's state: Connecting (the request is out, no answer yet), Overlap (the bytes
// before its start), Body (its segment), Tail (the bytes after it), Done (it ended on purpose:
// its part fetched, moved, or beaten in a race). Each change goes through SetState, which
// traces it.

#include "platform/inet/MultiTransfer.h"
#include "public/engine/Clock.h"
#include "public/engine/ConnectionScheduler.h"
#include "public/engine/RateMeter.h"
#include "public/engine/SegmentPlan.h"
#include "public/engine/SourceSet.h"
#include "public/face/FailureTexts.h"
#include "public/face/HttpClientIntf.h"
#include "public/trust/PieceCheck.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace corvina {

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
    // A race: the other connection on this segment; whether this one is the rescuer; the last
    // bytes the rescuer received that the slow one had already (to compare where it overtook).
    TConn* Rival = nullptr;
    bool Rescuer = false;
    bool Beaten = false;
    std::string Skipped;
    bool Fatal = false;   // the source is to be dropped at once
    bool Refused = false; // the source refused this connection (503, 429)
    std::int64_t RetryAfterMs = -1;
    TFailure Failure;
    std::uint64_t SentAt = 0;
    std::uint64_t HeardAt = 0; // when its last headers or body bytes came
    std::uint64_t BodyAt = 0;  // when its body began
    TRateMeter Rate;
};

// What the pool hands its owner.
class IConnectionOwner {
public:
    virtual bool OnHead(TConn& conn, const platform::inet::TResponseHead& head) = 0;
    virtual bool OnBody(TConn& conn, const char* data, std::size_t size) = 0;
    // The connection's pending bytes go to disk; false when the write failed.
    virtual bool Flush(TConn& conn) = 0;

protected:
    ~IConnectionOwner() = default;
};

// How a connection that ended by itself left its source.
struct TConnEnd {
    bool Failed = false; // its part was not fetched: the source failed
    int Source = 0;
    bool Refused = false;
    bool Fatal = false;
    std::int64_t RetryAfterMs = -1;
    TFailure Failure;
};

// A source a connection could not be started for.
struct TStartFailure {
    int Source = 0;
    TFailure Failure;
};

class TConnectionPool {
public:
    using TTrace = std::function<void(const std::string&)>;
    static constexpr std::int64_t OverlapBytes = 4096;
    // A split leaves at least this much to each side.
    static constexpr std::int64_t MinPiece = std::int64_t{64} * 1024;
    // Rounds of moves from slow sources to fast ones come at most this often.
    static constexpr std::uint64_t MoveMs = 100;
    // A body that brought less than MinPiece in CrawlMs, and in CrawlWaits of the nearest
    // source's waits (slow start on a distant line brings more by then), counts at the speed it
    // showed before its meter tells one: a crawling line is known as one early, before its segments
    // are shared again and again as if it were as fast as the others. Where a segment is shared,
    // any body counts at the speed it showed after CrawlMs and one such wait. An answer that has
    // not come by then, nor in twice a new connection's start on its own source, crawls too.
    static constexpr std::int64_t CrawlMs = 50;
    static constexpr std::int64_t CrawlWaits = 4;

    struct TParts {
        TSourceSet& Sources;
        TSegmentPlan& Plan;
        const TPieceCheck& Pieces;
        IConnectionOwner& Owner;
        const IClock& Clock;
        IHttpHeadersPtr Headers;
        int InAll = 1;
        TTrace Trace;
    };
    explicit TConnectionPool(TParts parts);
    ~TConnectionPool();
    TConnectionPool(const TConnectionPool&) = delete;
    TConnectionPool& operator=(const TConnectionPool&) = delete;

    // The multi handle, opened at the first call (the probes run on it too); closed ends every
    // transfer on it.
    platform::inet::TMultiTransfer& Multi();
    void Close();
    std::size_t InAll() const { return static_cast<std::size_t>(FParts.InAll); }
    std::size_t Count() const { return FConns.size(); }
    bool AnyInTail() const;
    void SetState(TConn& conn, TConnState state);

    // The rounds of one step of the transfer, in this order.
    void MeasureSpeeds();
    void MoveSlowConnections(std::vector<TStartFailure>& failures);
    void GiveBackStalled();
    void StartConnections(std::vector<TStartFailure>& failures);
    void FlushAll();
    // A transfer of the multi handle ended (not one of the probes).
    TConnEnd Ended(const platform::inet::TMultiTransfer::TDone& done);
    // Connections that lost a race end now.
    void EndBeaten();

    // A rescuer's body bytes before the slow one's position are on hand already: how many of
    // `size` it skips. Where it has more, it overtakes: the slow one is written out and beaten.
    std::size_t SkipRaced(TConn& conn, const char* data, std::size_t size);
    // A connection reached its segment's end: its rival, if any, is beaten.
    void Finished(TConn& conn);
    // Every connection of a dropped source ends; their segments are free for the others.
    void EndSource(int source);

private:
    schedule::TConnFigures Figures(const TConn& conn, std::uint64_t now) const;
    std::uint64_t CrawlAfter(std::int64_t waits) const;
    double ShownSpeed(const TConn& conn, std::uint64_t now, std::uint64_t after) const;
    double CrawlSpeed(const TConn& conn, std::uint64_t now) const;
    std::uint64_t AnswerCrawlAfter(int source) const;
    std::vector<TConn*> Racing(bool wanted) const;
    std::unique_ptr<TConn> TakeSegment(int thief, const schedule::TSourceFigures& thiefFigures,
                                       const std::vector<std::unique_ptr<TConn>>& fresh,
                                       std::uint64_t now);
    std::unique_ptr<TConn> Rescue(int thief, TConn& slow) const;
    void PlanSeams(TConn& conn, const std::vector<std::unique_ptr<TConn>>& fresh) const;
    int WriterBefore(std::int64_t offset, const std::vector<std::unique_ptr<TConn>>& fresh) const;
    void Start(std::unique_ptr<TConn> conn, std::vector<TStartFailure>& failures);
    void End(TConn& conn);
    void Release(TConn& conn);
    void Beat(TConn& loser);

    TParts FParts;
    std::uint64_t FLastMove = 0;
    // Resources, in release order reversed: the multi handle goes first, then the connections
    // its callbacks point at.
    std::map<platform::inet::TMultiTransfer::TId, std::unique_ptr<TConn>> FConns;
    std::unique_ptr<platform::inet::TMultiTransfer> FMulti;
};

} // namespace corvina
