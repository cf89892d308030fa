/*
 * Routes written bytes to the workers that hash them, tracking in FAt the byte each piece's stream
 * expects next. Feed hands a write's parts to the pieces standing exactly at their start and
 * breaks the others; Break does the latter for a whole range. Start must come before any feeding,
 * and Stop after the workers are gone, as it frees their buffers.
 */
#include "public/trust/PieceStreams.h"

#include <algorithm>
#include <utility>

namespace corvina {

TPieceStreams::TPieceStreams(std::int64_t size, std::int64_t length, std::size_t count)
    : FSize(size), FLength(length), FAt(count) {
    for (std::size_t piece = 0; piece < count; ++piece) {
        FAt[piece] = PieceFirst(static_cast<std::int64_t>(piece));
    }
}

void TPieceStreams::Start(std::vector<THashWorker*> workers) {
    FWorkers = std::move(workers);
    FPool = std::make_unique<TBufferPool>(MostBuffers);
}

void TPieceStreams::Stop() {
    FWorkers.clear();
    FPool.reset();
    std::fill(FAt.begin(), FAt.end(), -1);
}

void TPieceStreams::Hurry() const {
    for (THashWorker* worker : FWorkers) {
        worker->Hurry();
    }
}

std::int64_t TPieceStreams::PieceEnd(std::int64_t piece) const {
    return std::min(PieceFirst(piece) + FLength, FSize);
}

// The last piece that bytes ending at `end` touch.
std::int64_t TPieceStreams::LastPiece(std::int64_t end) const {
    return std::min<std::int64_t>((end - 1) / FLength, static_cast<std::int64_t>(FAt.size()) - 1);
}

void TPieceStreams::Break(std::int64_t first, std::int64_t end) {
    if (end <= first) {
        return;
    }
    for (std::int64_t piece = first / FLength; piece <= LastPiece(end); ++piece) {
        BreakPiece(piece);
    }
}

// The piece's worker forgets what it hashed of it, if anything.
void TPieceStreams::BreakPiece(std::int64_t piece) {
    std::int64_t& at = FAt[static_cast<std::size_t>(piece)];
    // Past the first byte means the worker holds a partial hash to drop. A stream that has not
    // begun, or has ended at -1, has nothing to abandon; tickets sort out an ended one's result.
    if (at > PieceFirst(piece) && Running()) {
        WorkerOf(piece).Abandon(piece);
    }
    at = -1;
}

THashWorker& TPieceStreams::WorkerOf(std::int64_t piece) const {
    // The choice depends on the piece alone, so one worker gets all its parts in order.
    return *FWorkers[static_cast<std::size_t>(piece) % FWorkers.size()];
}

void TPieceStreams::Feed(std::int64_t first, std::string& bytes,
                         const std::vector<std::uint64_t>& tickets,
                         std::vector<std::int64_t>& ended) {
    const std::int64_t end = first + static_cast<std::int64_t>(bytes.size());
    if (!Running() || end <= first) {
        Break(first, end);
        bytes.clear();
        return;
    }
    FFeeds.clear();
    for (std::int64_t piece = first / FLength; piece <= LastPiece(end); ++piece) {
        const std::int64_t from = std::max(first, PieceFirst(piece));
        if (FAt[static_cast<std::size_t>(piece)] != from) {
            BreakPiece(piece);
            continue;
        }
        const std::int64_t to = std::min(end, PieceEnd(piece));
        // With pieces of 100, a write of [150, 320) can give piece 1 its last 50 bytes, piece 2
        // all 100 as first and last at once, and piece 3 its first 20.
        FFeeds.push_back({piece, tickets[static_cast<std::size_t>(piece)], nullptr,
                          static_cast<std::size_t>(to - from), from == PieceFirst(piece),
                          to == PieceEnd(piece), FPool.get(), nullptr});
    }
    TBufferPool::TBuffer* buffer = FFeeds.empty() ? nullptr : FPool->Take(bytes, FFeeds.size());
    if (buffer == nullptr) { // nothing to feed, or the workers are behind: read back instead
        for (const THashWorker::TFeed& feed : FFeeds) {
            BreakPiece(feed.Piece);
        }
        bytes.clear();
        return;
    }
    // Data is set only now because the bytes have moved into the pool's buffer; a pointer taken
    // earlier could point into the caller's string.
    for (THashWorker::TFeed& feed : FFeeds) {
        const std::int64_t from = std::max(first, PieceFirst(feed.Piece));
        feed.Data = buffer->Bytes.data() + (from - first);
        feed.Buffer = buffer;
        FAt[static_cast<std::size_t>(feed.Piece)] =
            feed.Last ? -1 : from + static_cast<std::int64_t>(feed.Size);
        if (feed.Last) {
            ended.push_back(feed.Piece);
        }
        WorkerOf(feed.Piece).Feed(feed);
    }
}

} // namespace corvina
