// The transfer of TMirrorJob: connections started, fed and ended on one multi handle, the
// overlap checks, the retries and the reports.

#include "platform/TickCount.h"
#include "public/FailureTexts.h"
#include "public/HttpValues.h"
#include "public/MirrorJob.h"
#include "public/RequestSteps.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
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

} // namespace

bool TMirrorJob::Transfer() {
    FMulti = std::make_unique<TMultiTransfer>();
    FSampleStart = platform::TickCount();
    FSampleBytes = 0;
    if (FCore.Report(dsProgress, FPlan.DoneBytes(), FSize, "", 0, 0)) {
        return FCore.Stop();
    }
    for (;;) {
        RunChecks();
        if (FPlan.Complete() && FChecks.empty() &&
            std::none_of(FConns.begin(), FConns.end(),
                         [this](const auto& c) { return AwaitsTail(*c.second); })) {
            break;
        }
        if (!AnySourceLeft()) {
            return FCore.Fail(FSources.size() == 1 ? FSources[0].LastFailure : AllSourcesFailed());
        }
        StartConnections();
        if (FMulti->Count() == 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(StepMs));
        }
        for (const TMultiTransfer::TDone& done : FMulti->Step(StepMs)) {
            Ended(done);
        }
        const int recorded = FCore.Recorder().Note(FPlan.Done());
        if (!FWriteFailure.empty() || recorded != 0) {
            return FCore.Fail(!FWriteFailure.empty()
                                  ? FWriteFailure
                                  : WriteFileFailedPrefix + std::string(std::strerror(recorded)));
        }
        if (Progress()) {
            return FCore.Stop();
        }
    }
    FMulti.reset();
    FConns.clear();
    FCore.Report(dsProgress, FPlan.DoneBytes(), FSize, "", FRemaining, FSpeed);
    return true;
}

// Free connections, a round over the sources at a time, so that they share the work. The
// segments are all taken before any request goes out, so that each asks for its final range.
void TMirrorJob::StartConnections() {
    const auto inAll =
        static_cast<std::size_t>(std::clamp(FCore.Settings().ConnectionsInAll, 1, 64));
    const int perSource = std::clamp(FCore.Settings().ConnectionsPerSource, 1, 64);
    const std::uint64_t now = platform::TickCount();
    std::vector<std::unique_ptr<TConn>> fresh;
    std::vector<int> active;
    for (const TSource& source : FSources) {
        active.push_back(source.Active);
    }
    bool taken = true;
    while (taken && FConns.size() + fresh.size() < inAll) {
        taken = false;
        for (std::size_t i = 0; i < FSources.size() && FConns.size() + fresh.size() < inAll; ++i) {
            const TSource& source = FSources[i];
            if (!source.Usable || active[i] >= perSource || now < source.NextTry) {
                continue;
            }
            const TSegmentPlan::TId segment = FPlan.Take(MinPiece);
            if (segment < 0) {
                break;
            }
            auto conn = std::make_unique<TConn>();
            conn->Source = static_cast<int>(i);
            conn->Segment = segment;
            conn->Start = conn->Pos = FPlan.At(segment).Next;
            fresh.push_back(std::move(conn));
            ++active[i];
            taken = true;
        }
    }
    for (auto& conn : fresh) {
        conn->OverlapNeed = std::min(OverlapBytes, conn->Start);
        if (conn->Start == 0 || WriterBefore(conn->Start, fresh) == conn->Source) {
            conn->OverlapNeed = 0;
        }
        conn->First = conn->Start - conn->OverlapNeed;
        // Bytes after the end that are on disk from another writer already: the connection
        // reads on into them and compares.
        conn->TailAt = FPlan.At(conn->Segment).End;
        const std::int64_t tail = std::min(OverlapBytes, FSize - conn->TailAt);
        const int after = tail > 0 ? FPlan.OwnerOf(conn->TailAt) : TSegmentPlan::NotDone;
        if (after != TSegmentPlan::NotDone && after != conn->Source &&
            FPlan.IsDone(conn->TailAt, conn->TailAt + tail)) {
            conn->TailNeed = tail;
        }
    }
    for (auto& conn : fresh) {
        StartConnection(std::move(conn));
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
    platform::inet::TLastError error;
    const TMultiTransfer::TId id = FMulti->Add(std::move(request), error);
    if (id == 0) {
        FPlan.Release(conn->Segment);
        SourceFailed(conn->Source, SendDownloadFailedPrefix + error.Message, false);
        return;
    }
    ++source.Active;
    FConns.emplace(id, std::move(conn));
}

// The part asked for, of this file: anything else is the source's failure. A whole file (200)
// for a range, or a part that does not fit, drops the source at once.
bool TMirrorJob::OnHead(TConn& conn, const platform::inet::TResponseHead& head) {
    std::string value;
    std::int64_t start = -1;
    std::int64_t end = -1;
    std::int64_t total = -1;
    FCore.NoteStatus(head.Status);
    if (head.Status == 206 && head.Header("Content-Range", value) &&
        ParseContentRange(value, start, end, total) && start == conn.First && total == FSize) {
        return true;
    }
    conn.Failure = SendDownloadFailedPrefix + ("[" + std::to_string(head.Status) + "]");
    conn.Fatal = head.Status == 200 || head.Status == 206 || head.Status == 416;
    return false;
}

bool TMirrorJob::OnBody(TConn& conn, const char* data, std::size_t size) {
    std::size_t used = 0;
    const auto need = static_cast<std::size_t>(conn.OverlapNeed);
    if (conn.Overlap.size() < need) {
        used = std::min(size, need - conn.Overlap.size());
        conn.Overlap.append(data, used);
        if (conn.Overlap.size() == need) {
            FChecks.push_back({conn.Source, conn.Start, conn.Overlap});
        }
    }
    const std::int64_t end = FPlan.At(conn.Segment).End; // a split may have moved it
    const auto n = static_cast<std::size_t>(
        std::clamp<std::int64_t>(end - conn.Pos, 0, static_cast<std::int64_t>(size - used)));
    if (n > 0) {
        const int rc = WriteAt(FCore.TempFd(), data + used, n, conn.Pos);
        if (rc != 0) {
            FWriteFailure = WriteFileFailedPrefix + std::string(std::strerror(rc));
            return false;
        }
        FPlan.Received(conn.Segment, static_cast<std::int64_t>(n), conn.Source);
        conn.Pos += static_cast<std::int64_t>(n);
        FSampleBytes += static_cast<std::int64_t>(n);
        FSources[static_cast<std::size_t>(conn.Source)].FailuresInRow = 0;
    }
    if (conn.Pos < end) {
        return true;
    }
    if (conn.TailNeed == 0 || end != conn.TailAt) {
        conn.ReachedEnd = true; // the rest belongs to another connection
        return false;
    }
    return TakeTail(conn, data + used + n, size - used - n);
}

// The connection has written its segment and reads on past it for bytes to compare.
bool TMirrorJob::AwaitsTail(const TConn& conn) const {
    return conn.TailNeed > 0 && !conn.ReachedEnd && conn.Pos >= conn.TailAt &&
           FPlan.At(conn.Segment).End == conn.TailAt;
}

// The bytes after the segment, up to TailNeed, kept to compare with those on disk there.
bool TMirrorJob::TakeTail(TConn& conn, const char* data, std::size_t size) {
    const auto need = static_cast<std::size_t>(conn.TailNeed);
    conn.Tail.append(data, std::min(size, need - conn.Tail.size()));
    if (conn.Tail.size() < need) {
        return true;
    }
    FChecks.push_back({conn.Source, conn.TailAt + conn.TailNeed, conn.Tail});
    conn.ReachedEnd = true;
    return false;
}

void TMirrorJob::Ended(const TMultiTransfer::TDone& done) {
    const auto it = FConns.find(done.Id);
    if (it == FConns.end()) {
        return;
    }
    const std::unique_ptr<TConn> conn = std::move(it->second);
    FConns.erase(it);
    --FSources[static_cast<std::size_t>(conn->Source)].Active;
    const bool finished = conn->ReachedEnd || conn->Pos >= FPlan.At(conn->Segment).End;
    if (AwaitsTail(*conn)) {
        // The seam after the segment stays unchecked: the bytes after it are fetched again,
        // and their connection compares the segment's last bytes instead.
        FPlan.Forget(conn->TailAt, conn->TailAt + conn->TailNeed);
    }
    FPlan.Release(conn->Segment);
    if (finished || !FWriteFailure.empty()) {
        return;
    }
    std::string text = conn->Failure;
    if (text.empty()) {
        text = done.Code != 0 ? NetworkReadFailedPrefix + done.Message
                              : std::string(NetworkReadFailed);
    }
    SourceFailed(conn->Source, text, conn->Fatal);
}

// A failure in a row more; a pause growing from 0.5 s to 4 s before the source's next try,
// or the source goes when it keeps failing (or at once for a fatal answer). Connections that
// fail together count once.
void TMirrorJob::SourceFailed(int sourceIndex, const std::string& text, bool fatal) {
    TSource& source = FSources[static_cast<std::size_t>(sourceIndex)];
    source.LastFailure = text;
    if (!fatal && platform::TickCount() < source.NextTry) {
        return; // the same outage as the failure that started this pause
    }
    ++source.FailuresInRow;
    if (fatal || source.FailuresInRow >= std::max(1, FCore.Settings().SourceRetries)) {
        DropSource(sourceIndex, text);
        return;
    }
    source.NextTry = platform::TickCount() + (500ULL << std::min(source.FailuresInRow - 1, 3));
}

// The source's connections end; their segments are free for the others.
void TMirrorJob::DropSource(int sourceIndex, const std::string& text) {
    TSource& source = FSources[static_cast<std::size_t>(sourceIndex)];
    source.Usable = false;
    source.LastFailure = text;
    for (auto it = FConns.begin(); it != FConns.end();) {
        if (it->second->Source != sourceIndex) {
            ++it;
            continue;
        }
        FMulti->Remove(it->first);
        FPlan.Release(it->second->Segment);
        --source.Active;
        it = FConns.erase(it);
    }
    std::erase_if(FChecks, [sourceIndex](const TCheck& c) { return c.Source == sourceIndex; });
    if (FCore.Report(dsProgress, FPlan.DoneBytes(), FSize,
                     SourceDroppedPrefix + text + "[" + source.Url + "]", FRemaining, FSpeed)) {
        FStopAsked = true;
    }
}

} // namespace corvina
