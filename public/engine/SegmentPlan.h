#pragma once

// The plan of one download over several connections: which bytes are on disk and which source
// wrote them, and the segments still to fetch. A connection that becomes free takes a segment
// nobody works on, else half of the largest remaining one, so that a slow connection never
// holds up the end. No I/O: the owner moves the plan as bytes arrive.

#include "public/engine/SideFile.h"

#include <cstdint>
#include <map>
#include <vector>

namespace corvina {

class TSegmentPlan {
public:
    using TId = int;
    struct TSegment {
        std::int64_t Next = 0; // the next byte to fetch
        std::int64_t End = 0;  // one past the last
        bool Busy = false;     // a connection works on it
        int Avoid = -1;        // the source whose bytes here were wrong; -1 none
    };
    // The owner of bytes found on disk from an earlier call.
    static constexpr int FromDisk = -2;
    static constexpr int NotDone = -1;
    // The owner of bytes whose piece hashed right: kept whoever wrote them.
    static constexpr int Verified = -3;

    // A file of `size` bytes, of which `done` are on disk already.
    void Reset(std::int64_t size, const TByteRanges& done);
    // Every free segment cut into parts that end on multiples of `unit`: `length` bytes long,
    // or, near the file's end, a `shares`th of what is left from their start (one unit at
    // least). Free connections take the lowest parts first, so that the file is complete from
    // byte 0 on early and its last parts are short.
    void Chop(std::int64_t length, std::int64_t unit, int shares);

    // The segment for a free connection, marked busy; -1 when there is none: no free segment and
    // none whose remaining part is at least 2 * minPiece long.
    TId Take(std::int64_t minPiece);
    // A segment nobody works on, marked busy; -1 when there is none. With a taker, none that
    // avoids it.
    TId TakeFree(int taker = -1);
    bool HasFree() const;
    // The part of segment id from `at` on becomes a new busy segment; the old one ends at `at`.
    // -1 unless Next < at < End.
    TId SplitAt(TId id, std::int64_t at);
    const TSegment& At(TId id) const { return FSegments.at(id); }
    // Count bytes at the segment's Next arrived from source.
    void Received(TId id, std::int64_t count, int source);
    // Its connection ended: the segment is free again, or gone when finished.
    void Release(TId id);
    // The bytes that source wrote are forgotten and fetched again.
    void Discard(int source);
    // The bytes [first, end), all on disk, are forgotten and fetched again, by another source
    // than `avoid` where TakeFree's taker says which.
    void Forget(std::int64_t first, std::int64_t end, int avoid = -1);
    // The bytes [first, end), all on disk, belong to owner from now on.
    void Relabel(std::int64_t first, std::int64_t end, int owner);
    // The owners of the bytes on disk in [first, end), each once.
    std::vector<int> OwnersIn(std::int64_t first, std::int64_t end) const;

    bool Complete() const { return FDoneBytes == FSize; }
    std::int64_t Size() const { return FSize; }
    std::int64_t DoneBytes() const { return FDoneBytes; }
    TByteRanges Done() const;
    // The owner of one byte (NotDone when not on disk); true when [first, end) is all on disk.
    int OwnerOf(std::int64_t offset) const;
    bool IsDone(std::int64_t first, std::int64_t end) const;
    // Bytes from more than one owner are on disk.
    bool Mixed() const;

private:
    struct TDone {
        std::int64_t End = 0;
        int Owner = NotDone;
    };
    void AddDone(std::int64_t first, std::int64_t end, int owner);
    void Cut(std::int64_t first, std::int64_t end);

    std::int64_t FSize = 0;
    std::int64_t FDoneBytes = 0;
    std::map<TId, TSegment> FSegments;
    std::map<std::int64_t, TDone> FDone; // by first byte; disjoint
    TId FNextId = 1;
};

} // namespace corvina
