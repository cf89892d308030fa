/*
 * Runs one thread that takes jobs from a locked queue in order and, when the queue is empty,
 * hashes the whole file in steps. Callers push jobs and collect results under the same mutex,
 * while reading and hashing run without it. The running piece hashes and the read buffer need no
 * lock, as the worker alone uses them. The whole-file hash goes on only up to the allowed end, and
 * a restart flag makes the worker begin it anew.
 */
#include "public/trust/HashWorker.h"

#include "public/trust/FileDigest.h"
#include "public/trust/Sha256.h"

#include <algorithm>
#include <utility>

namespace corvina {

namespace {

// The whole file goes on in steps of this size, so that a piece handed in waits little.
constexpr std::int64_t WholeStep = std::int64_t{1} << 20;
// Feeds that wait for a wake, at most.
constexpr std::size_t FeedsPerWake = 8;

} // namespace

THashWorker::THashWorker(int fd) : FFd(fd), FThread([this] { Run(); }) {}

THashWorker::~THashWorker() {
    {
        const std::lock_guard<std::mutex> lock(FMutex);
        FStopping = true;
    }
    FWake.notify_one();
    // The job or step under way is finished first; jobs still queued are dropped. The descriptor
    // must stay open until this join returns.
    FThread.join();
}

void THashWorker::Submit(std::int64_t piece, std::uint64_t ticket, const TByteRange& range) {
    Push({TJobKind::jkRead, piece, ticket, range, {}});
}

void THashWorker::Feed(const TFeed& feed) {
    Push({TJobKind::jkFeed, feed.Piece, feed.Ticket, {}, feed});
}

void THashWorker::Abandon(std::int64_t piece) {
    Push({TJobKind::jkAbandon, piece, 0, {}, {}});
}

// A feed wakes the worker only with a few more behind it: one wake for several buffers, not one
// each; any other job wakes it at once, and so does Hurry.
void THashWorker::Push(const TJob& job) {
    bool wake = true;
    {
        const std::lock_guard<std::mutex> lock(FMutex);
        FJobs.push_back(job);
        // On an empty queue seven feeds pile up without a wake and the eighth brings one. A busy
        // worker needs none, since it looks at the queue again after each job.
        wake = job.Kind != TJobKind::jkFeed || FJobs.size() >= FeedsPerWake;
    }
    if (wake) {
        FWake.notify_one();
    }
}

void THashWorker::Hurry() {
    bool waiting = false;
    {
        const std::lock_guard<std::mutex> lock(FMutex);
        waiting = !FJobs.empty();
    }
    if (waiting) {
        FWake.notify_one();
    }
}

std::vector<THashWorker::TResult> THashWorker::Take() {
    const std::lock_guard<std::mutex> lock(FMutex);
    return std::exchange(FResults, {});
}

void THashWorker::AllowWhole(std::int64_t end) {
    {
        const std::lock_guard<std::mutex> lock(FMutex);
        // The limit only grows here; RestartWhole is what lowers it.
        if (end <= FWholeAllowed) {
            return;
        }
        FWholeAllowed = end;
    }
    FWake.notify_one();
}

void THashWorker::RestartWhole() {
    {
        const std::lock_guard<std::mutex> lock(FMutex);
        FWholeRestart = true;
        FWholeAllowed = 0;
    }
    FWake.notify_one();
}

std::string THashWorker::WholeSha256(std::int64_t end) {
    AllowWhole(end);
    std::unique_lock<std::mutex> lock(FMutex);
    // While a restart is pending, the position still belongs to the void hash and must not count.
    FDone.wait(lock, [&] { return !FWholeRestart && (FWholeAt >= end || FWholeFailed); });
    return FWholeFailed ? std::string() : FWholeHash.FinalHex();
}

void THashWorker::Run() {
    std::unique_lock<std::mutex> lock(FMutex);
    for (;;) {
        FWake.wait(lock, [this] {
            return FStopping || !FJobs.empty() || FWholeRestart ||
                   (!FWholeFailed && FWholeAt < FWholeAllowed);
        });
        if (FStopping) {
            return;
        }
        if (!FJobs.empty()) {
            const TJob job = FJobs.front();
            FJobs.pop_front();
            lock.unlock();
            TResult result;
            const bool told = Do(job, result);
            lock.lock();
            if (told) {
                FResults.push_back(std::move(result));
            }
            continue;
        }
        HashWholeStep(lock);
    }
}

bool THashWorker::Do(const TJob& job, TResult& result) {
    switch (job.Kind) {
    case TJobKind::jkRead:
        result = {job.Piece, job.Ticket,
                  FdRangeSha256(FFd, job.Range.First, job.Range.End, FBuffer)};
        return true;
    case TJobKind::jkFeed:
        return TakeFeed(job.Bytes, result);
    case TJobKind::jkAbandon:
        FStreams.erase(job.Piece);
        return false;
    }
    return false;
}

bool THashWorker::TakeFeed(const TFeed& feed, TResult& result) {
    TSha256& hash = FStreams[feed.Piece];
    if (feed.First) {
        hash.Restart();
    }
    hash.Update(feed.Data, feed.Size);
    // Released only after hashing: once its last reader is done, the pool may hand the buffer out
    // again with other bytes.
    feed.Pool->Release(*feed.Buffer);
    if (!feed.Last) {
        return false;
    }
    result = {feed.Piece, feed.Ticket, hash.FinalHex()};
    // `hash` refers to this entry, so the digest is taken before the erase.
    FStreams.erase(feed.Piece);
    return true;
}

// The next step of the whole file; the lock is held on entry and on return. A restart asked for
// during the step voids it.
void THashWorker::HashWholeStep(std::unique_lock<std::mutex>& lock) {
    if (std::exchange(FWholeRestart, false)) {
        FWholeHash.Restart();
        FWholeAt = 0;
        FWholeFailed = false;
    }
    const std::int64_t first = FWholeAt;
    const std::int64_t end = std::min(FWholeAllowed, first + WholeStep);
    if (end <= first) {
        return;
    }
    lock.unlock();
    const bool read = FdRangeUpdate(FFd, first, end, FBuffer, FWholeHash);
    lock.lock();
    // The flag stays set, so the next step resets the hash, which has already taken in the void
    // bytes.
    if (FWholeRestart) {
        return;
    }
    // The position moves on even after a failed read, but the failure flag stops further steps
    // until a restart.
    FWholeAt = end;
    FWholeFailed = FWholeFailed || !read;
    FDone.notify_all();
}

} // namespace corvina
