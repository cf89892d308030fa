#include "public/trust/HashWorker.h"

#include "public/trust/FileDigest.h"
#include "public/trust/Sha256.h"

#include <algorithm>
#include <utility>

namespace corvina {

namespace {

// The whole file goes on in steps of this size, so that a piece handed in waits little.
constexpr std::int64_t WholeStep = std::int64_t{1} << 20;

} // namespace

THashWorker::THashWorker(int fd) : FFd(fd), FThread([this] { Run(); }) {}

THashWorker::~THashWorker() {
    {
        const std::lock_guard<std::mutex> lock(FMutex);
        FStopping = true;
    }
    FWake.notify_one();
    FThread.join();
}

void THashWorker::Submit(std::int64_t piece, std::uint64_t ticket, const TByteRange& range) {
    {
        const std::lock_guard<std::mutex> lock(FMutex);
        FJobs.push_back({piece, ticket, range});
    }
    FWake.notify_one();
}

std::vector<THashWorker::TResult> THashWorker::Take() {
    const std::lock_guard<std::mutex> lock(FMutex);
    return std::exchange(FResults, {});
}

void THashWorker::AllowWhole(std::int64_t end) {
    {
        const std::lock_guard<std::mutex> lock(FMutex);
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
            std::string sha = FdRangeSha256(FFd, job.Range.First, job.Range.End, FBuffer);
            lock.lock();
            FResults.push_back({job.Piece, job.Ticket, std::move(sha)});
            continue;
        }
        HashWholeStep(lock);
    }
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
    if (FWholeRestart) {
        return;
    }
    FWholeAt = end;
    FWholeFailed = FWholeFailed || !read;
    FDone.notify_all();
}

} // namespace corvina
