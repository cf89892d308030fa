// The life of the pool's connections: the segment a free one takes (a free segment, a race or
// a share), the seams it checks, its request, its end, and races won and lost.

#include "public/engine/ConnectionPool.h"
#include "public/face/FailureTexts.h"
#include "public/request/RequestSteps.h"

#include <algorithm>

namespace corvina {

using platform::inet::TMultiTransfer;

// A segment nobody works on, else a race with a connection too slow to share with, else a
// share of the segment that would end last.
std::unique_ptr<TConn>
TConnectionPool::TakeSegment(int thief, const schedule::TSourceFigures& thiefFigures,
                             const std::vector<std::unique_ptr<TConn>>& fresh, std::uint64_t now) {
    TSegmentPlan& plan = FParts.Plan;
    // Bytes a source sent wrong go to another one, while another is left.
    TSegmentPlan::TId segment = plan.TakeFree(FParts.Sources.OthersLeft(thief) ? thief : -1);
    if (segment < 0) {
        std::vector<TConn*> busy;
        std::vector<schedule::TConnFigures> figures;
        for (TConn* conn : Racing(false)) {
            if (conn->State == TConnState::Body || conn->State == TConnState::Overlap ||
                conn->State == TConnState::Connecting) {
                busy.push_back(conn);
                figures.push_back(Figures(*conn, now));
            }
        }
        const int race = schedule::ChooseRace(figures, thiefFigures, MinPiece);
        // A rescuer still behind the bytes on disk is no slow one to race.
        if (race >= 0 && busy[static_cast<std::size_t>(race)]->State == TConnState::Body &&
            !busy[static_cast<std::size_t>(race)]->Rescuer) {
            return Rescue(thief, *busy[static_cast<std::size_t>(race)]);
        }
        for (const auto& conn : fresh) {
            if (conn->Rival == nullptr) {
                busy.push_back(conn.get());
                figures.push_back(Figures(*conn, now));
            }
        }
        const schedule::TSplit split = schedule::ChooseSplit(figures, thiefFigures, MinPiece);
        if (split.Conn < 0) {
            return nullptr;
        }
        const TSegmentPlan::TId victim = busy[static_cast<std::size_t>(split.Conn)]->Segment;
        // With a manifest each piece keeps one writer where it can, so that a wrong one is
        // blamed on the source that sent it.
        segment = plan.SplitAt(victim, FParts.Pieces.AlignUp(plan.At(victim).Next + split.Keep));
        if (segment < 0) {
            return nullptr;
        }
    }
    auto conn = std::make_unique<TConn>();
    conn->Source = thief;
    conn->Segment = segment;
    conn->Start = conn->Pos = plan.At(segment).Next;
    return conn;
}

// The rescuer of a slow connection: the rest of its segment from where it is now.
std::unique_ptr<TConn> TConnectionPool::Rescue(int thief, TConn& slow) const {
    auto conn = std::make_unique<TConn>();
    conn->Source = thief;
    conn->Segment = slow.Segment;
    conn->Start = conn->Pos = slow.Pos;
    conn->Rescuer = true;
    conn->Rival = &slow;
    slow.Rival = conn.get();
    FParts.Trace("* connection " + std::to_string(slow.Id) + " raced from " +
                 std::to_string(slow.Pos) + " by source " + std::to_string(thief));
    return conn;
}

// A connection that starts after another source's bytes first fetches OverlapBytes before its
// start; one whose end meets bytes of another source on disk reads on into them. With a manifest
// the pieces' hashes judge every byte instead.
void TConnectionPool::PlanSeams(TConn& conn,
                                const std::vector<std::unique_ptr<TConn>>& fresh) const {
    const TSegmentPlan& plan = FParts.Plan;
    const bool pieces = FParts.Pieces.Active();
    const int before = conn.Rescuer ? conn.Rival->Source : WriterBefore(conn.Start, fresh);
    conn.OverlapNeed = std::min(OverlapBytes, conn.Start);
    if (conn.Start == 0 || pieces || before == conn.Source) {
        conn.OverlapNeed = 0;
    }
    conn.First = conn.Start - conn.OverlapNeed;
    conn.TailAt = plan.At(conn.Segment).End;
    const std::int64_t tail = std::min(OverlapBytes, plan.Size() - conn.TailAt);
    const int after = tail > 0 ? plan.OwnerOf(conn.TailAt) : TSegmentPlan::NotDone;
    if (!pieces && after != TSegmentPlan::NotDone && after != conn.Source &&
        plan.IsDone(conn.TailAt, conn.TailAt + tail)) {
        conn.TailNeed = tail;
    }
}

// The source whose bytes end at offset: on disk, or coming through a connection.
int TConnectionPool::WriterBefore(std::int64_t offset,
                                  const std::vector<std::unique_ptr<TConn>>& fresh) const {
    const auto endsThere = [&](const TConn& conn) {
        return conn.Segment >= 0 && !conn.Beaten && FParts.Plan.At(conn.Segment).End == offset;
    };
    for (const auto& [id, conn] : FConns) {
        if (endsThere(*conn)) {
            return conn->Source;
        }
    }
    for (const auto& conn : fresh) {
        if (endsThere(*conn)) {
            return conn->Source;
        }
    }
    return FParts.Plan.OwnerOf(offset - 1);
}

void TConnectionPool::Start(std::unique_ptr<TConn> conn, std::vector<TStartFailure>& failures) {
    TSource& source = FParts.Sources[conn->Source];
    platform::inet::TTransferRequest request;
    request.Connection = source.Connection;
    request.ObjectPath = source.ObjectPath;
    request.Secure = source.Https;
    request.First = conn->First;
    request.Last = FParts.Plan.At(conn->Segment).End + conn->TailNeed - 1;
    conn->RequestEnd = request.Last + 1;
    request.HeaderLines = RequestHeaderLines(FParts.Headers, false, 0);
    if (!source.IfRange.empty()) {
        request.HeaderLines.push_back("If-Range:" + source.IfRange);
    }
    TConn* raw = conn.get();
    IConnectionOwner& owner = FParts.Owner;
    request.OnHead = [&owner, raw](const platform::inet::TResponseHead& head) {
        return owner.OnHead(*raw, head);
    };
    request.OnBody = [&owner, raw](const char* data, std::size_t size) {
        return owner.OnBody(*raw, data, size);
    };
    const std::string asked = std::to_string(request.First) + "-" + std::to_string(request.Last);
    platform::inet::TLastError error;
    conn->SentAt = conn->HeardAt = FParts.Clock.NowMs();
    conn->Rate.Start(conn->SentAt);
    conn->Id = Multi().Add(std::move(request), error);
    if (conn->Id == 0) {
        Release(*conn);
        failures.push_back({conn->Source, FailureWith(TFailureKind::SendFailed, error.Message)});
        return;
    }
    ++source.Active;
    source.Idle = std::max(0, source.Idle - 1);
    FParts.Trace("* connection " + std::to_string(conn->Id) + " source " +
                 std::to_string(conn->Source) + " bytes " + asked);
    FConns.emplace(conn->Id, std::move(conn));
}

// The connection's segment is free again (or gone when finished), unless its rival in a race
// goes on with it.
void TConnectionPool::Release(TConn& conn) {
    TConn* rival = conn.Rival;
    if (rival != nullptr) {
        rival->Rival = nullptr;
        conn.Rival = nullptr;
        if (!rival->Beaten) {
            return;
        }
        rival->Segment = -1; // the segment goes now; the loser has none left
    }
    if (conn.Segment >= 0) {
        FParts.Plan.Release(conn.Segment);
        conn.Segment = -1;
    }
}

// The connection ends now; the rest of its segment is free for another. One that ends before
// the bytes after its segment came leaves that seam unchecked: those bytes are fetched again,
// and their connection compares the segment's last bytes instead.
void TConnectionPool::End(TConn& conn) {
    const TMultiTransfer::TId id = conn.Id;
    FParts.Owner.Flush(conn);
    if (conn.State == TConnState::Tail) {
        FParts.Plan.Forget(conn.TailAt, conn.TailAt + conn.TailNeed);
    }
    SetState(conn, TConnState::Done);
    Multi().Remove(id);
    Release(conn);
    --FParts.Sources[conn.Source].Active;
    FConns.erase(id);
}

} // namespace corvina
