// How the pool's connections end: by themselves (their answer ended or failed), beaten in a
// race, or with their source.

#include "public/engine/ConnectionPool.h"
#include "public/face/FailureTexts.h"

#include <algorithm>

namespace corvina {

using platform::inet::TMultiTransfer;

// A connection that ended before its part was fetched is its source's failure; one that ended
// whole leaves its connection open for the next request.
TConnEnd TConnectionPool::Ended(const TMultiTransfer::TDone& done) {
    const auto it = FConns.find(done.Id);
    if (it == FConns.end()) {
        return {};
    }
    const std::unique_ptr<TConn> conn = std::move(it->second);
    FConns.erase(it);
    TSource& source = FParts.Sources[conn->Source];
    --source.Active;
    const double speed = conn->Rate.Speed(FParts.Clock.NowMs());
    source.Speed = speed > 0 && !conn->Beaten ? speed : source.Speed;
    const bool finished = conn->State == TConnState::Done ||
                          (conn->Segment >= 0 && conn->Pos >= FParts.Plan.At(conn->Segment).End);
    if (conn->State == TConnState::Tail) {
        FParts.Plan.Forget(conn->TailAt, conn->TailAt + conn->TailNeed);
    }
    Release(*conn);
    if (finished && done.Code == 0) {
        ++source.Idle; // its answer ended whole: the connection stays open for the next
    }
    if (finished) {
        return {};
    }
    TFailure failure = conn->Failure;
    if (failure.Kind == TFailureKind::None) {
        failure = done.Code != 0 ? FailureWith(TFailureKind::NetworkRead, done.Message)
                                 : TFailure(TFailureKind::NetworkRead);
    }
    return {true, conn->Source, conn->Refused, conn->Fatal, conn->RetryAfterMs, failure};
}

void TConnectionPool::EndBeaten() {
    std::vector<TConn*> beaten;
    for (const auto& [id, conn] : FConns) {
        if (conn->Beaten) {
            beaten.push_back(conn.get());
        }
    }
    for (TConn* conn : beaten) {
        End(*conn);
    }
}

// The loser of a race takes no more bytes; it ends after the step (a transfer is not removed
// from inside the multi handle's callbacks).
void TConnectionPool::Beat(TConn& loser) {
    FParts.Owner.Flush(loser);
    loser.Beaten = true;
    FParts.Trace("* connection " + std::to_string(loser.Id) + " beaten at " +
                 std::to_string(loser.Pos));
    SetState(loser, TConnState::Done);
}

// A rescuer whose rival ended without being overtaken follows the bytes on disk instead.
std::size_t TConnectionPool::SkipRaced(TConn& conn, const char* data, std::size_t size) {
    if (!conn.Rescuer) {
        return 0;
    }
    // Never below the bytes on disk: a rescuer writes only after them.
    const TSegmentPlan::TSegment& segment = FParts.Plan.At(conn.Segment);
    const std::int64_t ahead = std::max(segment.Next, conn.Rival != nullptr ? conn.Rival->Pos : 0);
    const auto skip = static_cast<std::size_t>(
        std::clamp<std::int64_t>(ahead - conn.Pos, 0, static_cast<std::int64_t>(size)));
    conn.Skipped.append(data, skip);
    if (conn.Skipped.size() > static_cast<std::size_t>(OverlapBytes)) {
        conn.Skipped.erase(0, conn.Skipped.size() - static_cast<std::size_t>(OverlapBytes));
    }
    conn.Pos += static_cast<std::int64_t>(skip);
    if (skip < size && conn.Pos < segment.End) {
        // It has bytes nobody else has: from here on it writes, after the slow one's bytes.
        if (conn.Rival != nullptr) {
            Beat(*conn.Rival);
        }
        conn.Rescuer = false;
    }
    return skip;
}

void TConnectionPool::Finished(TConn& conn) {
    if (conn.Rival != nullptr && !conn.Rival->Beaten) {
        Beat(*conn.Rival);
    }
}

void TConnectionPool::EndSource(int source) {
    for (auto it = FConns.begin(); it != FConns.end();) {
        TConn& conn = *it->second;
        if (conn.Source != source) {
            ++it;
            continue;
        }
        Multi().Remove(it->first);
        if (conn.Rival != nullptr && !conn.Rival->Beaten) {
            conn.Beaten = true; // its rival goes on with the segment
        }
        Release(conn);
        --FParts.Sources[source].Active;
        it = FConns.erase(it);
    }
}

} // namespace corvina
