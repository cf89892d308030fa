#include "public/engine/ConnectionPool.h"

#include "public/face/FailureTexts.h"
#include "public/request/RequestSteps.h"

#include <algorithm>

namespace corvina {

using platform::inet::TMultiTransfer;

namespace {

const char* StateName(TConnState state) {
    static const char* const Names[] = {"connecting", "overlap", "body", "tail", "done"};
    return Names[static_cast<int>(state)];
}

} // namespace

TConnectionPool::TConnectionPool(TParts parts) : FParts(std::move(parts)) {}

TConnectionPool::~TConnectionPool() = default;

TMultiTransfer& TConnectionPool::Multi() {
    if (!FMulti) {
        FMulti = std::make_unique<TMultiTransfer>();
    }
    return *FMulti;
}

void TConnectionPool::Close() {
    FMulti.reset();
    FConns.clear();
}

bool TConnectionPool::AnyInTail() const {
    return std::any_of(FConns.begin(), FConns.end(),
                       [](const auto& c) { return c.second->State == TConnState::Tail; });
}

void TConnectionPool::SetState(TConn& conn, TConnState state) {
    if (conn.State == state) {
        return;
    }
    conn.State = state;
    if (state == TConnState::Body) {
        conn.BodyAt = FParts.Clock.NowMs();
    }
    FParts.Trace("* connection " + std::to_string(conn.Id) + " " + StateName(state) + " at " +
                 std::to_string(conn.Pos));
}

// Each source's speed per connection, from the connections that have been at it long enough.
void TConnectionPool::MeasureSpeeds() {
    const std::uint64_t now = FParts.Clock.NowMs();
    std::vector<double> sum(static_cast<std::size_t>(FParts.Sources.Count()), 0);
    std::vector<int> count(sum.size(), 0);
    for (const auto& [id, conn] : FConns) {
        const double speed = std::max(conn->Rate.Speed(now), CrawlSpeed(*conn, now));
        if (speed > 0) {
            sum[static_cast<std::size_t>(conn->Source)] += speed;
            ++count[static_cast<std::size_t>(conn->Source)];
        }
    }
    for (int i = 0; i < FParts.Sources.Count(); ++i) {
        if (count[static_cast<std::size_t>(i)] > 0) {
            FParts.Sources[i].Speed =
                sum[static_cast<std::size_t>(i)] / count[static_cast<std::size_t>(i)];
        }
    }
}

// Every move that gains goes at once, the slots taken together; then a pause, so that the
// speeds show the new connections before the next round of moves. With every connection in use,
// one on a slow source ends when a faster source can take over the rest of its segment sooner.
// A connection in a race stays.
void TConnectionPool::MoveSlowConnections(std::vector<TStartFailure>& failures) {
    const std::uint64_t now = FParts.Clock.NowMs();
    if (now - FLastMove < MoveMs || FConns.size() < InAll()) {
        return;
    }
    std::vector<TConn*> movable;
    std::vector<schedule::TConnFigures> figures;
    for (TConn* conn : Racing(false)) {
        if (conn->State == TConnState::Body || conn->State == TConnState::Connecting) {
            movable.push_back(conn);
            figures.push_back(Figures(*conn, now));
        }
    }
    const std::vector<int> moves =
        schedule::ChooseMoves(FParts.Sources.Figures(now, FParts.InAll), figures);
    if (moves.empty()) {
        return;
    }
    FLastMove = now;
    for (const int chosen : moves) {
        TConn& conn = *movable[static_cast<std::size_t>(chosen)];
        FParts.Trace("* connection " + std::to_string(conn.Id) + " moves off source " +
                     std::to_string(conn.Source) + " at " + std::to_string(conn.Pos));
        End(conn);
    }
    StartConnections(failures);
}

// At the end (a connection could start now, and nothing is free for it) a connection silent
// for longer than its patience gives its segment back: one whose answer is long overdue or whose
// body stopped. A free connection takes the rest, on a connection kept alive where there is one.
void TConnectionPool::GiveBackStalled() {
    const std::uint64_t now = FParts.Clock.NowMs();
    const std::vector<schedule::TSourceFigures> sources = FParts.Sources.Figures(now, FParts.InAll);
    if (FConns.size() >= InAll() || FParts.Plan.HasFree() || schedule::ChooseSource(sources) < 0) {
        return;
    }
    std::vector<TConn*> stalled;
    for (const auto& [id, conn] : FConns) {
        const schedule::TSourceFigures& source = sources[static_cast<std::size_t>(conn->Source)];
        if (conn->State != TConnState::Done &&
            now - conn->HeardAt >=
                schedule::Patience(conn->State == TConnState::Connecting, source)) {
            stalled.push_back(conn.get());
        }
    }
    for (TConn* conn : stalled) {
        FParts.Trace("* connection " + std::to_string(conn->Id) + " stalled");
        End(*conn);
    }
}

// Free connections go where the scheduler says. The segments are all taken before any request
// goes out, so that each asks for its final range.
void TConnectionPool::StartConnections(std::vector<TStartFailure>& failures) {
    const std::uint64_t now = FParts.Clock.NowMs();
    std::vector<schedule::TSourceFigures> sources = FParts.Sources.Figures(now, FParts.InAll);
    std::vector<std::unique_ptr<TConn>> fresh;
    while (FConns.size() + fresh.size() < InAll()) {
        const int source = schedule::ChooseSource(sources);
        if (source < 0) {
            break;
        }
        std::unique_ptr<TConn> conn =
            TakeSegment(source, sources[static_cast<std::size_t>(source)], fresh, now);
        if (!conn) {
            if (!FParts.Plan.HasFree()) {
                break;
            }
            // What is free avoids this source: another one takes it.
            sources[static_cast<std::size_t>(source)].Open = false;
            continue;
        }
        fresh.push_back(std::move(conn));
        schedule::TSourceFigures& chosen = sources[static_cast<std::size_t>(source)];
        ++chosen.Active;
        chosen.Idle = std::max(0, chosen.Idle - 1);
    }
    for (auto& conn : fresh) {
        PlanSeams(*conn, fresh);
    }
    for (auto& conn : fresh) {
        Start(std::move(conn), failures);
    }
}

schedule::TConnFigures TConnectionPool::Figures(const TConn& conn, std::uint64_t now) const {
    const TSegmentPlan::TSegment& segment = FParts.Plan.At(conn.Segment);
    double speed = conn.Rate.RecentSpeed(now);
    double shown = 0;
    if (speed <= 0 && conn.Rate.Speed(now) > 0) {
        speed = 1; // measured, and nothing came lately: as slow as can be, not unknown
    } else if (speed <= 0) {
        speed = CrawlSpeed(conn, now);
        shown = ShownSpeed(conn, now, CrawlAfter(1));
    }
    const auto silent = static_cast<std::int64_t>(now - conn.HeardAt);
    const bool quiet = conn.State == TConnState::Body &&
                       static_cast<std::uint64_t>(silent) >= CrawlAfter(CrawlWaits);
    return {conn.Source, segment.End - segment.Next, speed,
            shown,       conn.Rate.Speed(now),       quiet ? silent : 0};
}

// The speed a body has shown for `after` or longer, before its meter tells one; 0 for a younger
// one.
double TConnectionPool::ShownSpeed(const TConn& conn, std::uint64_t now,
                                   std::uint64_t after) const {
    if (conn.State != TConnState::Body || conn.Rate.Speed(now) > 0 || now < conn.BodyAt + after) {
        return 0;
    }
    return conn.Rate.ShownSince(conn.BodyAt, now);
}

// A crawl, known as one early: the shown speed of a body that brought less than MinPiece, or
// an answer that has not come by then (as slow as can be).
double TConnectionPool::CrawlSpeed(const TConn& conn, std::uint64_t now) const {
    if (conn.State == TConnState::Connecting) {
        // A connection about to start (no request yet) is young, not late.
        const bool late = conn.Id != 0 && now >= conn.SentAt + AnswerCrawlAfter(conn.Source);
        return late ? 1.0 : 0.0;
    }
    return conn.Rate.Total() < MinPiece ? ShownSpeed(conn, now, CrawlAfter(CrawlWaits)) : 0;
}

// An answer crawls when it is later than a body's crawl, and than a new connection's handshake
// and request on its own source twice over: a distant source is not a crawling one.
std::uint64_t TConnectionPool::AnswerCrawlAfter(int source) const {
    const std::int64_t latency = FParts.Sources[source].LatencyMs;
    constexpr std::int64_t NewConnectionWaits = std::int64_t{2} * (1 + schedule::ColdStartWaits);
    const std::int64_t own =
        NewConnectionWaits * (latency >= 0 ? latency : schedule::AssumedLatencyMs);
    return std::max(CrawlAfter(CrawlWaits), static_cast<std::uint64_t>(own));
}

// CrawlMs, or `waits` of the nearest source's wait: a crawling line's own answers come late too.
std::uint64_t TConnectionPool::CrawlAfter(std::int64_t waits) const {
    std::int64_t nearest = -1;
    for (int i = 0; i < FParts.Sources.Count(); ++i) {
        const TSource& source = FParts.Sources[i];
        if (source.State != TSourceState::Dropped && source.LatencyMs >= 0 &&
            (nearest < 0 || source.LatencyMs < nearest)) {
            nearest = source.LatencyMs;
        }
    }
    return static_cast<std::uint64_t>(std::max(CrawlMs, waits * nearest));
}

// The connections that are (or are not) in a race.
std::vector<TConn*> TConnectionPool::Racing(bool wanted) const {
    std::vector<TConn*> conns;
    for (const auto& [id, conn] : FConns) {
        if ((conn->Rival != nullptr) == wanted && !conn->Beaten) {
            conns.push_back(conn.get());
        }
    }
    return conns;
}

void TConnectionPool::FlushAll() {
    for (auto& [id, conn] : FConns) {
        if (!FParts.Owner.Flush(*conn)) {
            return;
        }
    }
}

} // namespace corvina
