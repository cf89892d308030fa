#pragma once

// Pieces hashed from the bytes on their way to disk, so that they need no reading back: a piece
// whose writes come in order from its first byte on is fed those writes' own buffers, on one
// worker (by piece), in order. Any other write to it (not at the byte its stream has got to: a
// write out of order, a rewrite, a racing writer's overlap, bytes on disk before the streams
// began) breaks its stream for good, and a piece streams once at most: such a piece is for the
// caller to read back once complete. The caller's tickets, bumped by every write, decide whether
// a stream's result still counts.

#include "public/trust/BufferPool.h"
#include "public/trust/HashWorker.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace corvina {

class TPieceStreams {
public:
    TPieceStreams() = default; // no pieces
    // `count` pieces of `length` bytes, the last one ending at `size`.
    TPieceStreams(std::int64_t size, std::int64_t length, std::size_t count);

    // The streams go to these workers from now on.
    void Start(std::vector<THashWorker*> workers);
    // No more streams: each piece is read back. Only once the workers are gone.
    void Stop();
    bool Running() const { return !FWorkers.empty(); }
    // The workers hash what they were fed, now: no more bytes may come for a while.
    void Hurry() const;

    // [first, end) was written from bytes the streams did not see: their streams there break.
    void Break(std::int64_t first, std::int64_t end);
    // [first, first + bytes.size()) was written from `bytes`: each piece whose stream is at the
    // write's first byte in it is fed its part, the others break. Where any is fed, `bytes`
    // moves into the pool and comes back empty (the storage of an earlier write). The pieces
    // whose streams end with this write are added to `ended`: each one's result comes under its
    // ticket now.
    void Feed(std::int64_t first, std::string& bytes, const std::vector<std::uint64_t>& tickets,
              std::vector<std::int64_t>& ended);

private:
    // Buffers out at once, at most: past them (the workers behind) pieces are read back.
    static constexpr std::size_t MostBuffers = 24;
    std::int64_t PieceFirst(std::int64_t piece) const { return piece * FLength; }
    std::int64_t PieceEnd(std::int64_t piece) const;
    std::int64_t LastPiece(std::int64_t end) const;
    void BreakPiece(std::int64_t piece);
    THashWorker& WorkerOf(std::int64_t piece) const;

    std::int64_t FSize = 0;
    std::int64_t FLength = 1;
    std::vector<std::int64_t> FAt; // per piece: the next byte its stream awaits; -1: none
    std::vector<THashWorker*> FWorkers;
    std::unique_ptr<TBufferPool> FPool;
    std::vector<THashWorker::TFeed> FFeeds; // Feed's, kept for its capacity
};

} // namespace corvina
