// The transfer of TMirrorJob: connections started, fed and ended on one multi handle, where
// the scheduler says (public/ConnectionScheduler.h), the overlap checks, the retries and the
// reports.

#include "platform/TickCount.h"
#include "public/FailureTexts.h"
#include "public/HttpValues.h"
#include "public/MirrorJob.h"
#include "public/RequestSteps.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <thread>
#include <unistd.h>

namespace corvina {

using platform::inet::TMultiTransfer;

namespace {

// The first Size bytes of Data to fd at Offset; 0 or an errno value.
int WriteAt(int fd, const char* data, std::size_t size, std::int64_t offset) {
    while (size > 0) {
        const ssize_t n = ::pwrite(fd, data, size, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return n < 0 ? errno : EIO;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
        offset += n;
    }
    return 0;
}

const char* StateName(int state) {
    static const char* const Names[] = {"connecting", "overlap", "body", "tail", "done"};
    return Names[state];
}

// A mirror that allows a client only so many connections answers more with one of these.
bool Refusal(int status) {
    return status == 503 || status == 429;
}

} // namespace

bool TMirrorJob::Transfer() {
    if (!FMulti) {
        FMulti = std::make_unique<TMultiTransfer>();
    }
    FSampleStart = platform::TickCount();
    FSampleBytes = 0;
    if (FCore.Report(dsProgress, FPlan.DoneBytes(), FSize, "", 0, 0) || TellNotices()) {
        return FCore.Stop();
    }
    for (;;) {
        RunChecks();
        CheckPieces();
        if (FPlan.Complete() && FChecks.empty() && !FPieces.Busy() &&
            std::none_of(FConns.begin(), FConns.end(),
                         [](const auto& c) { return c.second->State == TConnState::Tail; })) {
            break;
        }
        if (!AnySourceLeft()) {
            return FailNoSourceLeft();
        }
        WakeSources();
        MeasureSpeeds();
        // Every move that gains goes at once, its slot taken at once; then a pause, so that the
        // speeds show the new connections before the next round of moves.
        if (platform::TickCount() - FLastMove >= MoveMs) {
            while (MoveSlowConnection()) {
                StartConnections();
            }
        }
        GiveBackStalled();
        StartConnections();
        if (FMulti->Count() == 0) {
            // Only hashes awaited: soon there.
            std::this_thread::sleep_for(std::chrono::milliseconds(FPieces.Busy() ? 1 : StepMs));
        }
        const auto finished = FMulti->Step(StepMs);
        FlushAll();
        for (const TMultiTransfer::TDone& done : finished) {
            if (IsProbe(done.Id)) {
                ProbeEnded(done);
            } else {
                Ended(done);
            }
        }
        const int recorded = FCore.Recorder().Note(DataOnDisk());
        if (FPhase == TPhase::WriteFailed) {
            return false;
        }
        if (recorded != 0) {
            return FCore.Fail(FailureWith(TFailureKind::WriteFile, std::strerror(recorded)));
        }
        if (Progress()) {
            return FCore.Stop();
        }
    }
    FMulti.reset();
    FProbes.clear();
    FConns.clear();
    FCore.Report(dsProgress, FPlan.DoneBytes(), FSize, "", FRemaining, FSpeed);
    return true;
}

// Each source's speed per connection, from the connections that have been at it long enough.
void TMirrorJob::MeasureSpeeds() {
    const std::uint64_t now = platform::TickCount();
    std::vector<double> sum(FSources.size(), 0);
    std::vector<int> count(FSources.size(), 0);
    for (const auto& [id, conn] : FConns) {
        const double speed = conn->Rate.Speed(now);
        if (speed > 0) {
            sum[static_cast<std::size_t>(conn->Source)] += speed;
            ++count[static_cast<std::size_t>(conn->Source)];
        }
    }
    for (std::size_t i = 0; i < FSources.size(); ++i) {
        if (count[i] > 0) {
            FSources[i].Speed = sum[i] / count[i];
        }
    }
}

// With every connection in use, one on a slow source ends when a faster source can take over
// the rest of its segment sooner; true when one did.
bool TMirrorJob::MoveSlowConnection() {
    const std::uint64_t now = platform::TickCount();
    if (FConns.size() < ConnectionsInAll()) {
        return false;
    }
    std::vector<TConn*> body;
    std::vector<schedule::TConnFigures> figures;
    for (const auto& [id, conn] : FConns) {
        if (conn->State == TConnState::Body) {
            body.push_back(conn.get());
            figures.push_back(ConnFigures(*conn, now));
        }
    }
    const int chosen = schedule::ChooseMove(SourceFigures(), figures);
    if (chosen < 0) {
        return false;
    }
    FLastMove = now;
    TConn& conn = *body[static_cast<std::size_t>(chosen)];
    Trace("* connection " + std::to_string(conn.Id) + " moves off source " +
          std::to_string(conn.Source) + " at " + std::to_string(conn.Pos));
    EndConnection(conn);
    return true;
}

// Free connections go where the scheduler says. The segments are all taken before any request
// goes out, so that each asks for its final range.
void TMirrorJob::StartConnections() {
    const std::size_t inAll = ConnectionsInAll();
    std::vector<schedule::TSourceFigures> sources = SourceFigures();
    std::vector<std::unique_ptr<TConn>> fresh;
    while (FConns.size() + fresh.size() < inAll) {
        const int source = schedule::ChooseSource(sources);
        if (source < 0) {
            break;
        }
        const TSegmentPlan::TId segment =
            TakeSegment(source, sources[static_cast<std::size_t>(source)], fresh);
        if (segment < 0) {
            if (!FPlan.HasFree()) {
                break;
            }
            // What is free avoids this source: another one takes it.
            sources[static_cast<std::size_t>(source)].Open = false;
            continue;
        }
        auto conn = std::make_unique<TConn>();
        conn->Source = source;
        conn->Segment = segment;
        conn->Start = conn->Pos = FPlan.At(segment).Next;
        fresh.push_back(std::move(conn));
        schedule::TSourceFigures& chosen = sources[static_cast<std::size_t>(source)];
        ++chosen.Active;
        chosen.Idle = std::max(0, chosen.Idle - 1);
    }
    for (auto& conn : fresh) {
        PlanSeams(*conn, fresh);
    }
    for (auto& conn : fresh) {
        StartConnection(std::move(conn));
    }
}

std::size_t TMirrorJob::ConnectionsInAll() const {
    return static_cast<std::size_t>(std::clamp(FCore.Settings().ConnectionsInAll, 1, 64));
}

schedule::TConnFigures TMirrorJob::ConnFigures(const TConn& conn, std::uint64_t now) const {
    const TSegmentPlan::TSegment& segment = FPlan.At(conn.Segment);
    return {conn.Source, segment.End - segment.Next, conn.Rate.RecentSpeed(now)};
}

// A segment nobody works on, else a share of the one that would end last.
TSegmentPlan::TId TMirrorJob::TakeSegment(int thief, const schedule::TSourceFigures& thiefFigures,
                                          const std::vector<std::unique_ptr<TConn>>& fresh) {
    // Bytes a source sent wrong go to another one, while another is left.
    const bool othersLeft =
        std::any_of(FSources.begin(), FSources.end(), [&](const TSource& source) {
            return &source != &FSources[static_cast<std::size_t>(thief)] &&
                   (source.State == TSourceState::Active || source.State == TSourceState::Waiting);
        });
    const TSegmentPlan::TId free = FPlan.TakeFree(othersLeft ? thief : -1);
    if (free >= 0) {
        return free;
    }
    const std::uint64_t now = platform::TickCount();
    std::vector<const TConn*> busy;
    std::vector<schedule::TConnFigures> figures;
    const auto add = [&](const TConn& conn) {
        if (conn.State == TConnState::Tail || conn.State == TConnState::Done) {
            return;
        }
        busy.push_back(&conn);
        figures.push_back(ConnFigures(conn, now));
    };
    for (const auto& [id, conn] : FConns) {
        add(*conn);
    }
    for (const auto& conn : fresh) {
        add(*conn);
    }
    const schedule::TSplit split = schedule::ChooseSplit(figures, thiefFigures, MinPiece);
    if (split.Conn < 0) {
        return -1;
    }
    const TSegmentPlan::TId victim = busy[static_cast<std::size_t>(split.Conn)]->Segment;
    // With a manifest each piece keeps one writer where it can, so that a wrong one is blamed on
    // the source that sent it.
    return FPlan.SplitAt(victim, FPieces.AlignUp(FPlan.At(victim).Next + split.Keep));
}

// A connection that starts after another writer's bytes first fetches OverlapBytes before its
// start; one whose end meets bytes of another writer on disk reads on into them. With a manifest
// the pieces' hashes judge every byte instead.
void TMirrorJob::PlanSeams(TConn& conn, const std::vector<std::unique_ptr<TConn>>& fresh) const {
    conn.OverlapNeed = std::min(OverlapBytes, conn.Start);
    if (conn.Start == 0 || FPieces.Active() || WriterBefore(conn.Start, fresh) == conn.Source) {
        conn.OverlapNeed = 0;
    }
    conn.First = conn.Start - conn.OverlapNeed;
    conn.TailAt = FPlan.At(conn.Segment).End;
    const std::int64_t tail = std::min(OverlapBytes, FSize - conn.TailAt);
    const int after = tail > 0 ? FPlan.OwnerOf(conn.TailAt) : TSegmentPlan::NotDone;
    if (!FPieces.Active() && after != TSegmentPlan::NotDone && after != conn.Source &&
        FPlan.IsDone(conn.TailAt, conn.TailAt + tail)) {
        conn.TailNeed = tail;
    }
}

// The source whose bytes end at offset: on disk, or coming through a connection.
int TMirrorJob::WriterBefore(std::int64_t offset,
                             const std::vector<std::unique_ptr<TConn>>& fresh) const {
    for (const auto& [id, conn] : FConns) {
        if (FPlan.At(conn->Segment).End == offset) {
            return conn->Source;
        }
    }
    for (const auto& conn : fresh) {
        if (FPlan.At(conn->Segment).End == offset) {
            return conn->Source;
        }
    }
    return FPlan.OwnerOf(offset - 1);
}

void TMirrorJob::StartConnection(std::unique_ptr<TConn> conn) {
    TSource& source = FSources[static_cast<std::size_t>(conn->Source)];
    platform::inet::TTransferRequest request;
    request.Connection = source.Connection;
    request.ObjectPath = source.ObjectPath;
    request.Secure = source.Https;
    request.First = conn->First;
    request.Last = FPlan.At(conn->Segment).End + conn->TailNeed - 1;
    conn->RequestEnd = request.Last + 1;
    request.HeaderLines = RequestHeaderLines(FHeaders, false, 0);
    if (!source.IfRange.empty()) {
        request.HeaderLines.push_back("If-Range:" + source.IfRange);
    }
    TConn* raw = conn.get();
    request.OnHead = [this, raw](const platform::inet::TResponseHead& head) {
        return OnHead(*raw, head);
    };
    request.OnBody = [this, raw](const char* data, std::size_t size) {
        return OnBody(*raw, data, size);
    };
    const std::string asked = std::to_string(request.First) + "-" + std::to_string(request.Last);
    platform::inet::TLastError error;
    conn->SentAt = conn->HeardAt = platform::TickCount();
    conn->Rate.Start(conn->SentAt);
    conn->Id = FMulti->Add(std::move(request), error);
    if (conn->Id == 0) {
        FPlan.Release(conn->Segment);
        SourceFailed(conn->Source, FailureWith(TFailureKind::SendFailed, error.Message), false, 0);
        return;
    }
    ++source.Active;
    source.Idle = std::max(0, source.Idle - 1);
    Trace("* connection " + std::to_string(conn->Id) + " source " + std::to_string(conn->Source) +
          " bytes " + asked);
    FConns.emplace(conn->Id, std::move(conn));
}

void TMirrorJob::SetConnState(TConn& conn, TConnState state) {
    if (conn.State == state) {
        return;
    }
    conn.State = state;
    Trace("* connection " + std::to_string(conn.Id) + " " + StateName(static_cast<int>(state)) +
          " at " + std::to_string(conn.Pos));
}

// At the end (a connection could start now, and nothing is free for it) a connection silent
// for longer than its patience gives its segment back: one whose answer is long overdue (a lost
// handshake packet costs a second) or whose body stopped. A free connection takes the rest, on
// a connection kept alive where there is one.
void TMirrorJob::GiveBackStalled() {
    if (FConns.size() >= ConnectionsInAll() || FPlan.HasFree() ||
        schedule::ChooseSource(SourceFigures()) < 0) {
        return;
    }
    const std::uint64_t now = platform::TickCount();
    std::vector<TConn*> stalled;
    for (const auto& [id, conn] : FConns) {
        if (conn->State != TConnState::Done && now - conn->HeardAt >= Patience(*conn)) {
            stalled.push_back(conn.get());
        }
    }
    for (TConn* conn : stalled) {
        Trace("* connection " + std::to_string(conn->Id) + " stalled");
        EndConnection(*conn);
    }
}

// How long a connection may stay silent near the end: an answer is awaited some of its source's
// waits; a body, also long enough for some of its bytes at its source's speed.
std::uint64_t TMirrorJob::Patience(const TConn& conn) const {
    const TSource& source = FSources[static_cast<std::size_t>(conn.Source)];
    const std::int64_t waits = StalledConnectWaits * source.LatencyMs;
    if (conn.State == TConnState::Connecting) {
        return static_cast<std::uint64_t>(std::max(StalledConnectMs, waits));
    }
    const auto bytesMs = static_cast<std::int64_t>(
        source.Speed > 0 ? StalledBodyBytes / source.Speed * 1000.0 : 0.0);
    return static_cast<std::uint64_t>(std::max({StalledBodyMs, waits, bytesMs}));
}

// A connection that ends before the bytes after its segment came leaves that seam unchecked:
// those bytes are fetched again, and their connection compares the segment's last bytes instead.
void TMirrorJob::ForgetTail(const TConn& conn) {
    FPlan.Forget(conn.TailAt, conn.TailAt + conn.TailNeed);
}

// The connection ends now; the rest of its segment is free for another.
void TMirrorJob::EndConnection(TConn& conn) {
    const TMultiTransfer::TId id = conn.Id;
    Flush(conn);
    if (conn.State == TConnState::Tail) {
        ForgetTail(conn);
    }
    SetConnState(conn, TConnState::Done);
    FMulti->Remove(id);
    FPlan.Release(conn.Segment);
    --FSources[static_cast<std::size_t>(conn.Source)].Active;
    FConns.erase(id);
}

// The part asked for, of this file: anything else is the source's failure. A whole file (200)
// for a range, or a part that does not fit, drops the source at once; a refusal (503, 429)
// tells how many connections the source allows.
bool TMirrorJob::OnHead(TConn& conn, const platform::inet::TResponseHead& head) {
    conn.HeardAt = platform::TickCount();
    std::string value;
    std::int64_t start = -1;
    std::int64_t end = -1;
    std::int64_t total = -1;
    FCore.NoteStatus(head.Status);
    if (head.Status == 206 && head.Header("Content-Range", value) &&
        ParseContentRange(value, start, end, total) && start == conn.First && total == FSize) {
        FSources[static_cast<std::size_t>(conn.Source)].LatencyMs =
            static_cast<std::int64_t>(platform::TickCount() - conn.SentAt);
        SetConnState(conn, conn.OverlapNeed > 0 ? TConnState::Overlap : TConnState::Body);
        return true;
    }
    conn.Failure = FailureWith(TFailureKind::SendFailed, "[" + std::to_string(head.Status) + "]");
    conn.Fatal = head.Status == 200 || head.Status == 206 || head.Status == 416;
    conn.Refused = Refusal(head.Status);
    if (conn.Refused &&
        platform::inet::RetryAfterOf(head.Headers, std::time(nullptr), conn.RetryAfterMs)) {
        conn.RetryAfterMs = std::min(conn.RetryAfterMs, RetryAfterCapMs);
    }
    return false;
}

bool TMirrorJob::OnBody(TConn& conn, const char* data, std::size_t size) {
    if (conn.State == TConnState::Done) {
        return false; // nothing more was asked for
    }
    conn.HeardAt = platform::TickCount();
    std::size_t used = 0;
    const auto need = static_cast<std::size_t>(conn.OverlapNeed);
    if (conn.State == TConnState::Overlap) {
        used = std::min(size, need - conn.Overlap.size());
        conn.Overlap.append(data, used);
        if (conn.Overlap.size() < need) {
            return true;
        }
        FChecks.push_back({conn.Source, conn.Start, conn.Overlap});
        SetConnState(conn, TConnState::Body);
    }
    if (conn.State == TConnState::Tail) {
        return TakeTail(conn, data, size);
    }
    const std::int64_t end = FPlan.At(conn.Segment).End; // a split may have moved it
    const auto n = static_cast<std::size_t>(
        std::clamp<std::int64_t>(end - conn.Pos, 0, static_cast<std::int64_t>(size - used)));
    if (n > 0) {
        conn.Pending.append(data + used, n);
        conn.Pos += static_cast<std::int64_t>(n);
        conn.Rate.Add(static_cast<std::int64_t>(n), platform::TickCount());
        FSampleBytes += static_cast<std::int64_t>(n);
        FSources[static_cast<std::size_t>(conn.Source)].FailuresInRow = 0;
        if (conn.Pending.size() >= WriteChunk && !Flush(conn)) {
            return false;
        }
    }
    if (conn.Pos < end) {
        return true;
    }
    if (conn.TailNeed == 0 || end != conn.TailAt) {
        // Where the answer ends here too, it ends normally and its connection serves the next
        // request; else the rest belongs to another connection and this one is cut off.
        SetConnState(conn, TConnState::Done);
        return end == conn.RequestEnd;
    }
    SetConnState(conn, TConnState::Tail);
    return TakeTail(conn, data + used + n, size - used - n);
}

// What a connection received goes to disk in one write, and only then counts as on disk; the
// transfer's callbacks hand it in piece by piece.
bool TMirrorJob::Flush(TConn& conn) {
    if (conn.Pending.empty()) {
        return true;
    }
    const auto count = static_cast<std::int64_t>(conn.Pending.size());
    const std::int64_t at = conn.Pos - count;
    const int rc = WriteAt(FCore.TempFd(), conn.Pending.data(), conn.Pending.size(), at);
    conn.Pending.clear();
    if (rc != 0) {
        FCore.Fail(FailureWith(TFailureKind::WriteFile, std::strerror(rc)));
        FPhase = TPhase::WriteFailed;
        return false;
    }
    FPlan.Received(conn.Segment, count, conn.Source);
    FPieces.Written(at, at + count);
    return true;
}

// After each step of the transfers, before anything looks at the plan.
void TMirrorJob::FlushAll() {
    for (auto& [id, conn] : FConns) {
        if (!Flush(*conn)) {
            return;
        }
    }
}

// The bytes after the segment, up to TailNeed, kept to compare with those on disk there.
bool TMirrorJob::TakeTail(TConn& conn, const char* data, std::size_t size) {
    const auto need = static_cast<std::size_t>(conn.TailNeed);
    conn.Tail.append(data, std::min(size, need - conn.Tail.size()));
    if (conn.Tail.size() < need) {
        return true;
    }
    FChecks.push_back({conn.Source, conn.TailAt + conn.TailNeed, conn.Tail});
    SetConnState(conn, TConnState::Done);
    return conn.TailAt + conn.TailNeed == conn.RequestEnd; // the answer ends with the tail
}

void TMirrorJob::Ended(const TMultiTransfer::TDone& done) {
    const auto it = FConns.find(done.Id);
    if (it == FConns.end()) {
        return;
    }
    const std::unique_ptr<TConn> conn = std::move(it->second);
    FConns.erase(it);
    TSource& source = FSources[static_cast<std::size_t>(conn->Source)];
    --source.Active;
    const double speed = conn->Rate.Speed(platform::TickCount());
    source.Speed = speed > 0 ? speed : source.Speed;
    const bool finished =
        conn->State == TConnState::Done || conn->Pos >= FPlan.At(conn->Segment).End;
    if (conn->State == TConnState::Tail) {
        ForgetTail(*conn);
    }
    FPlan.Release(conn->Segment);
    if (finished && done.Code == 0) {
        ++source.Idle; // its answer ended whole: the connection stays open for the next
    }
    if (finished || FPhase == TPhase::WriteFailed) {
        return;
    }
    if (conn->Refused) {
        SourceRefused(conn->Source, *conn);
        return;
    }
    TFailure failure = conn->Failure;
    if (failure.Kind == TFailureKind::None) {
        failure = done.Code != 0 ? FailureWith(TFailureKind::NetworkRead, done.Message)
                                 : TFailure(TFailureKind::NetworkRead);
    }
    SourceFailed(conn->Source, failure, conn->Fatal, 0);
    if (conn->Fatal) {
        // Its file changed or it answers otherwise than asked: what it sent is not trusted.
        DropUntrusted(conn->Source, failure);
    }
}

} // namespace corvina
