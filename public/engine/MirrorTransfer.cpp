// The transfer of TMirrorJob: the steps of the pool's connections, what they receive (checked
// against what was asked for), the writes to the temporary file and its record.

#include "public/engine/MirrorJob.h"
#include "public/face/FailureTexts.h"
#include "public/request/HttpValues.h"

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

// A mirror that allows a client only so many connections answers more with one of these.
bool Refusal(int status) {
    return status == 503 || status == 429;
}

} // namespace

bool TMirrorJob::Transfer() {
    FTransferSince = FClock.NowMs();
    FRate.Start(FTransferSince);
    if (FCore.Report(dsProgress, FPlan.DoneBytes(), FSize, "", 0, 0) || TellNotices()) {
        return FCore.Stop();
    }
    for (;;) {
        RunChecks();
        CheckPieces();
        if (Done()) {
            break;
        }
        if (!FSources.AnyLeft()) {
            return FailNoSourceLeft();
        }
        if (!Step()) {
            return false;
        }
        const int recorded = FCore.Recorder().Note(DataOnDisk());
        if (recorded != 0) {
            return FCore.Fail(FailureWith(TFailureKind::WriteFile, std::strerror(recorded)));
        }
        if (Progress()) {
            return FCore.Stop();
        }
    }
    FPool.Close();
    FProbes.clear();
    FCore.Report(dsProgress, FPlan.DoneBytes(), FSize, "", FRemaining, FSpeed);
    return true;
}

// Every byte on disk, compared and hashed.
bool TMirrorJob::Done() const {
    return FPlan.Complete() && FChecks.empty() && !FPieces.Busy() && !FPool.AnyInTail();
}

// One round: sources woken, connections moved, given back and started, the transfers run for
// at most StepMs, what they received written, and what ended dealt with. False when a write
// failed.
bool TMirrorJob::Step() {
    FSources.Wake(FClock.NowMs());
    FPool.MeasureSpeeds();
    std::vector<TStartFailure> failures;
    FPool.MoveSlowConnections(failures);
    FPool.GiveBackStalled();
    FPool.StartConnections(failures);
    StartFailed(failures);
    if (FPool.Multi().Count() == 0) {
        // Only hashes awaited: soon there.
        std::this_thread::sleep_for(std::chrono::milliseconds(FPieces.Busy() ? 1 : StepMs));
    }
    const auto finished = FPool.Multi().Step(StepMs);
    FPool.FlushAll();
    for (const TMultiTransfer::TDone& done : finished) {
        if (FProbes.count(done.Id) != 0) {
            ProbeEnded(done);
        } else {
            ConnEnded(FPool.Ended(done));
        }
    }
    FPool.EndBeaten();
    return FPhase != TPhase::WriteFailed;
}

// The part asked for, of this file: anything else is the source's failure. A whole file (200)
// for a range, or a part that does not fit, drops the source at once; a refusal (503, 429)
// tells how many connections the source allows.
bool TMirrorJob::OnHead(TConn& conn, const platform::inet::TResponseHead& head) {
    const std::uint64_t now = FClock.NowMs();
    conn.HeardAt = now;
    std::string value;
    std::int64_t start = -1;
    std::int64_t end = -1;
    std::int64_t total = -1;
    FCore.NoteStatus(head.Status);
    if (head.Status == 206 && head.Header("Content-Range", value) &&
        ParseContentRange(value, start, end, total) && start == conn.First && total == FSize) {
        FSources[conn.Source].LatencyMs = static_cast<std::int64_t>(now - conn.SentAt);
        FPool.SetState(conn, conn.OverlapNeed > 0 ? TConnState::Overlap : TConnState::Body);
        return true;
    }
    conn.Failure = FailureWith(TFailureKind::SendFailed, "[" + std::to_string(head.Status) + "]");
    conn.Fatal = head.Status == 200 || head.Status == 206 || head.Status == 416;
    conn.Refused = Refusal(head.Status);
    if (conn.Refused &&
        platform::inet::RetryAfterOf(head.Headers, std::time(nullptr), conn.RetryAfterMs)) {
        conn.RetryAfterMs = std::min(conn.RetryAfterMs, TSourceSet::RetryAfterCapMs);
    }
    return false;
}

bool TMirrorJob::OnBody(TConn& conn, const char* data, std::size_t size) {
    if (conn.State == TConnState::Done) {
        return false; // nothing more was asked for
    }
    conn.HeardAt = FClock.NowMs();
    std::size_t used = 0;
    const auto need = static_cast<std::size_t>(conn.OverlapNeed);
    if (conn.State == TConnState::Overlap) {
        used = std::min(size, need - conn.Overlap.size());
        conn.Overlap.append(data, used);
        if (conn.Overlap.size() < need) {
            return true;
        }
        FChecks.push_back({conn.Source, conn.Start, conn.Overlap});
        FPool.SetState(conn, TConnState::Body);
    }
    if (conn.State == TConnState::Tail) {
        return TakeTail(conn, data, size);
    }
    return TakeBody(conn, data + used, size - used);
}

// Body bytes up to the segment's end (a split may have moved it); a rescuer's bytes that the
// connection it races has already are passed over. At the end, the tail follows.
bool TMirrorJob::TakeBody(TConn& conn, const char* data, std::size_t size) {
    const bool rescuing = conn.Rescuer;
    std::size_t used = FPool.SkipRaced(conn, data, size);
    if (rescuing && !conn.Rescuer && conn.Rival != nullptr && !conn.Skipped.empty() &&
        conn.Rival->Source != conn.Source && !FPieces.Active()) {
        // Where it overtook, the bytes both had must be the same.
        FChecks.push_back({conn.Source, conn.Pos, conn.Skipped});
    }
    const std::int64_t end = FPlan.At(conn.Segment).End;
    const auto n = static_cast<std::size_t>(
        std::clamp<std::int64_t>(end - conn.Pos, 0, static_cast<std::int64_t>(size - used)));
    // The connection's meter counts the bytes passed over too: they came as fast as the others.
    if (n + used > 0) {
        conn.Rate.Add(static_cast<std::int64_t>(n + used), conn.HeardAt);
    }
    if (n > 0) { // a rescuer that has them is no longer behind (SkipRaced)
        conn.Pending.append(data + used, n);
        conn.Pos += static_cast<std::int64_t>(n);
        FRate.Add(static_cast<std::int64_t>(n), conn.HeardAt);
        FSources[conn.Source].FailuresInRow = 0;
        if (conn.Pending.size() >= WriteChunk && !Flush(conn)) {
            return false;
        }
    }
    if (conn.Pos < end) {
        return true;
    }
    FPool.Finished(conn);
    if (conn.TailNeed == 0 || end != conn.TailAt) {
        // Where the answer ends here too, it ends normally and its connection serves the next
        // request; else the rest belongs to another connection and this one is cut off.
        FPool.SetState(conn, TConnState::Done);
        return end == conn.RequestEnd;
    }
    FPool.SetState(conn, TConnState::Tail);
    return TakeTail(conn, data + used + n, size - used - n);
}

// What a connection received goes to disk in one write, and only then counts as on disk; the
// transfer's callbacks hand it in piece by piece. The piece checks take the written bytes to
// hash them without reading them back, and give the connection an empty buffer for the next.
bool TMirrorJob::Flush(TConn& conn) {
    if (conn.Pending.empty()) {
        return true;
    }
    const auto count = static_cast<std::int64_t>(conn.Pending.size());
    const std::int64_t at = conn.Pos - count;
    const int rc = WriteAt(FCore.TempFd(), conn.Pending.data(), conn.Pending.size(), at);
    if (rc != 0) {
        conn.Pending.clear();
        FCore.Fail(FailureWith(TFailureKind::WriteFile, std::strerror(rc)));
        SetPhase(TPhase::WriteFailed);
        return false;
    }
    FPlan.Received(conn.Segment, count, conn.Source);
    FPieces.Written(at, conn.Pending);
    return true;
}

// The bytes after the segment, up to TailNeed, kept to compare with those on disk there.
bool TMirrorJob::TakeTail(TConn& conn, const char* data, std::size_t size) {
    const auto need = static_cast<std::size_t>(conn.TailNeed);
    conn.Tail.append(data, std::min(size, need - conn.Tail.size()));
    if (conn.Tail.size() < need) {
        return true;
    }
    FChecks.push_back({conn.Source, conn.TailAt + conn.TailNeed, conn.Tail});
    FPool.SetState(conn, TConnState::Done);
    return conn.TailAt + conn.TailNeed == conn.RequestEnd; // the answer ends with the tail
}

} // namespace corvina
