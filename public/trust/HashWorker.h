#pragma once

// A thread that hashes parts of a file away from the download's own thread: the pieces handed
// to it, and, while none waits, the file from byte 0 on as far as it is allowed, so that the
// whole file's digest is ready soon after its last byte. It reads with pread: the caller writes
// elsewhere in the file meanwhile. A piece's bytes may change while it is hashed (they were
// forgotten and fetched again): the caller tells its results apart by the ticket it gave. Bytes
// of the whole file that change after they were allowed make the caller start it over.
// A piece may also be fed the bytes as they were written (its stream), in order, from buffers
// of a pool: then it needs no reading back. Jobs and feeds are done in the order handed in.

#include "public/trust/BufferPool.h"
#include "public/trust/ByteRanges.h"
#include "public/trust/Sha256.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace corvina {

class THashWorker {
public:
    explicit THashWorker(int fd);
    ~THashWorker();
    THashWorker(const THashWorker&) = delete;
    THashWorker& operator=(const THashWorker&) = delete;

    struct TResult {
        std::int64_t Piece = 0;
        std::uint64_t Ticket = 0;
        std::string Sha256; // lower-case hex; empty when the bytes could not be read
    };
    void Submit(std::int64_t piece, std::uint64_t ticket, const TByteRange& range);
    // The next bytes of a piece's stream, in a buffer of Pool that is released once hashed:
    // First begins the piece's hash, Last ends it with a result under Ticket.
    struct TFeed {
        std::int64_t Piece = 0;
        std::uint64_t Ticket = 0;
        const char* Data = nullptr;
        std::size_t Size = 0;
        bool First = false;
        bool Last = false;
        TBufferPool* Pool = nullptr;
        TBufferPool::TBuffer* Buffer = nullptr;
    };
    void Feed(const TFeed& feed);
    // The piece's stream ends without a result.
    void Abandon(std::int64_t piece);
    // Feeds wait for a few more before they wake the worker: this wakes it for those waiting.
    void Hurry();
    // The results since the last call.
    std::vector<TResult> Take();

    // The bytes [0, end) may be hashed as the whole file's beginning: they no longer change.
    void AllowWhole(std::int64_t end);
    // What was hashed of the whole file is void (bytes there changed): it starts again from
    // byte 0, allowed nothing until AllowWhole.
    void RestartWhole();
    // Waits until [0, end) is hashed, end being allowed; their SHA-256 in hex, empty when they
    // could not be read.
    std::string WholeSha256(std::int64_t end);

private:
    enum class TJobKind { jkRead, jkFeed, jkAbandon };
    struct TJob {
        TJobKind Kind = TJobKind::jkRead;
        std::int64_t Piece = 0;
        std::uint64_t Ticket = 0;
        TByteRange Range; // jkRead
        TFeed Bytes;      // jkFeed
    };
    void Push(const TJob& job);
    void Run();
    // Does the job without the lock; true with a result.
    bool Do(const TJob& job, TResult& result);
    bool TakeFeed(const TFeed& feed, TResult& result);
    void HashWholeStep(std::unique_lock<std::mutex>& lock);

    const int FFd;
    std::mutex FMutex;
    std::condition_variable FWake; // for the worker: a job, more of the whole file, or the end
    std::condition_variable FDone; // for the caller: the whole file went on
    std::deque<TJob> FJobs;
    std::vector<TResult> FResults;
    std::int64_t FWholeAllowed = 0;
    std::int64_t FWholeAt = 0; // hashed up to here
    bool FWholeFailed = false;
    bool FWholeRestart = false; // asked for, not begun yet: what is hashed does not count
    TSha256 FWholeHash;         // the worker's, until the whole file is hashed
    bool FStopping = false;
    std::vector<char> FBuffer;                // the worker's
    std::map<std::int64_t, TSha256> FStreams; // the worker's: the pieces' running hashes
    std::thread FThread;                      // last: it starts once everything else is there
};

} // namespace corvina
