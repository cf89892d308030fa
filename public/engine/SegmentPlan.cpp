/*
 * Keeps the bytes of a file in two maps: FDone holds those on disk with their owner, FSegments
 * those still to fetch. Reset fills both, and the other methods move bytes from one to the other
 * or divide what is there. A connection's work runs through Take or TakeFree, then Received for
 * each arrival, then Release. FDoneBytes has to change with every change to FDone, because
 * Complete compares only that sum with the size.
 */
#include "public/engine/SegmentPlan.h"

#include <algorithm>
#include <iterator>

namespace corvina {

void TSegmentPlan::Reset(std::int64_t size, const TByteRanges& done) {
    FSize = size;
    FDoneBytes = 0;
    FSegments.clear();
    FDone.clear();
    // The gaps between the done ranges become segments, which needs the ranges ascending and
    // disjoint. For size 100 with 0 to 10 and 40 to 60 done, the segments are 10 to 40 and 60 to
    // 100.
    std::int64_t next = 0;
    for (const TByteRange& range : done) {
        if (range.First > next) {
            FSegments[FNextId++] = {next, range.First, false};
        }
        AddDone(range.First, range.End, FromDisk);
        next = range.End;
    }
    if (next < size) {
        FSegments[FNextId++] = {next, size, false};
    }
}

void TSegmentPlan::Chop(std::int64_t length, std::int64_t unit, int shares) {
    // The length must be at least one unit, as std::clamp below needs its lower bound not to
    // exceed the upper.
    if (length < unit || unit <= 0 || shares <= 0) {
        return;
    }
    std::map<TId, TSegment> chopped;
    for (const auto& [id, segment] : FSegments) {
        if (segment.Busy) {
            // A busy segment keeps its id and bounds, since a connection still refers to it by
            // that id.
            chopped[id] = segment;
            continue;
        }
        for (std::int64_t next = segment.Next; next < segment.End;) {
            const std::int64_t share = std::clamp((FSize - next) / shares, unit, length);
            // Rounding down still moves forward, because a share is at least one unit. With size
            // 1000, unit 10, length 200 and 4 shares, the part from 400 gets a share of 150 and
            // ends at 550; the next share is 112, and 662 is rounded to 660.
            const std::int64_t end = std::min(segment.End, (next + share) / unit * unit);
            chopped[FNextId++] = {next, end, false, segment.Avoid};
            next = end;
        }
    }
    FSegments = std::move(chopped);
}

TSegmentPlan::TId TSegmentPlan::Take(std::int64_t minPiece) {
    const TId free = TakeFree();
    if (free >= 0) {
        return free;
    }
    TId largest = -1;
    std::int64_t largestLeft = 0;
    for (const auto& [id, segment] : FSegments) {
        if (segment.End - segment.Next > largestLeft) {
            largest = id;
            largestLeft = segment.End - segment.Next;
        }
    }
    // Both halves must reach minPiece: with 101 bytes left and a minPiece of 50, the old segment
    // keeps 50 and the new one gets 51.
    if (largest < 0 || largestLeft < 2 * minPiece) {
        return -1;
    }
    return SplitAt(largest, FSegments[largest].Next + largestLeft / 2);
}

TSegmentPlan::TId TSegmentPlan::TakeFree(int taker) {
    for (auto& [id, segment] : FSegments) {
        // The map is walked by id, so the segment created first is taken first. A negative taker
        // ignores Avoid.
        if (!segment.Busy && segment.End > segment.Next && (taker < 0 || segment.Avoid != taker)) {
            segment.Busy = true;
            return id;
        }
    }
    return -1;
}

bool TSegmentPlan::HasFree() const {
    return std::any_of(FSegments.begin(), FSegments.end(), [](const auto& entry) {
        return !entry.second.Busy && entry.second.End > entry.second.Next;
    });
}

TSegmentPlan::TId TSegmentPlan::SplitAt(TId id, std::int64_t at) {
    const auto it = FSegments.find(id);
    if (it == FSegments.end() || at <= it->second.Next || at >= it->second.End) {
        return -1;
    }
    const TId split = FNextId++;
    FSegments[split] = {at, it->second.End, true};
    // The old segment's End is copied into the new one before it is shortened here. The connection
    // on the old id must look at End again to stop at the new border.
    it->second.End = at;
    return split;
}

void TSegmentPlan::Received(TId id, std::int64_t count, int source) {
    TSegment& segment = FSegments.at(id);
    // AddDone does not look for overlaps, so count must not go past the segment's End.
    AddDone(segment.Next, segment.Next + count, source);
    segment.Next += count;
}

void TSegmentPlan::Release(TId id) {
    const auto it = FSegments.find(id);
    if (it == FSegments.end()) {
        return;
    }
    it->second.Busy = false;
    if (it->second.Next >= it->second.End) {
        FSegments.erase(it);
    }
}

void TSegmentPlan::Discard(int source) {
    for (auto it = FDone.begin(); it != FDone.end();) {
        if (it->second.Owner != source) {
            ++it;
            continue;
        }
        FDoneBytes -= it->second.End - it->first;
        // Each range of this source leaves the done sum and comes back as a free segment of its
        // own.
        FSegments[FNextId++] = {it->first, it->second.End, false};
        it = FDone.erase(it);
    }
}

void TSegmentPlan::Forget(std::int64_t first, std::int64_t end, int avoid) {
    // A range that is not wholly on disk is left alone; otherwise some of its bytes could end up
    // in two segments.
    if (end <= first || !IsDone(first, end)) {
        return;
    }
    Cut(first, end);
    FSegments[FNextId++] = {first, end, false, avoid};
}

void TSegmentPlan::Relabel(std::int64_t first, std::int64_t end, int owner) {
    if (end <= first || !IsDone(first, end)) {
        return;
    }
    // Cut takes the bytes out of the sum and AddDone puts them back under the new owner, so the
    // total does not change.
    Cut(first, end);
    AddDone(first, end, owner);
}

std::vector<int> TSegmentPlan::OwnersIn(std::int64_t first, std::int64_t end) const {
    std::vector<int> owners;
    // The range that starts at or before first may reach into the span, so the search steps back
    // by one.
    auto it = FDone.upper_bound(first);
    if (it != FDone.begin()) {
        --it;
    }
    for (; it != FDone.end() && it->first < end; ++it) {
        if (it->second.End > first &&
            std::find(owners.begin(), owners.end(), it->second.Owner) == owners.end()) {
            owners.push_back(it->second.Owner);
        }
    }
    return owners;
}

// The bytes on disk in [first, end) are no longer counted as done.
void TSegmentPlan::Cut(std::int64_t first, std::int64_t end) {
    auto it = FDone.upper_bound(first);
    if (it != FDone.begin()) {
        --it;
    }
    while (it != FDone.end() && it->first < end) {
        const std::int64_t start = it->first;
        // Copied, because the entry is erased before its remains are put back.
        const TDone done = it->second;
        if (done.End <= first) {
            ++it;
            continue;
        }
        it = FDone.erase(it);
        FDoneBytes -= done.End - start;
        if (start < first) {
            FDone[start] = {first, done.Owner};
            FDoneBytes += first - start;
        }
        // What lies outside the span keeps its owner. Cutting 40 to 60 out of 0 to 100 takes off
        // 100 and adds back 40 twice, leaving 80 bytes done.
        if (done.End > end) {
            FDone[end] = {done.End, done.Owner};
            FDoneBytes += done.End - end;
        }
    }
}

TByteRanges TSegmentPlan::Done() const {
    TByteRanges ranges;
    for (const auto& [first, done] : FDone) {
        // Ranges that touch but have different owners are separate in FDone and are joined here.
        if (!ranges.empty() && ranges.back().End == first) {
            ranges.back().End = done.End;
        } else {
            ranges.push_back({first, done.End});
        }
    }
    return ranges;
}

int TSegmentPlan::OwnerOf(std::int64_t offset) const {
    auto it = FDone.upper_bound(offset);
    if (it == FDone.begin()) {
        return NotDone;
    }
    --it;
    return offset < it->second.End ? it->second.Owner : NotDone;
}

bool TSegmentPlan::IsDone(std::int64_t first, std::int64_t end) const {
    auto it = FDone.upper_bound(first);
    if (it == FDone.begin()) {
        return first >= end;
    }
    --it;
    std::int64_t covered = first;
    // Walks over touching ranges until a gap: for 5 to 20 over 0 to 10 and 10 to 30, covered goes
    // from 5 to 10 to 30.
    for (; it != FDone.end() && it->first <= covered && covered < end; ++it) {
        covered = std::max(covered, it->second.End);
    }
    return covered >= end;
}

bool TSegmentPlan::Mixed() const {
    int owner = NotDone;
    for (const auto& [first, done] : FDone) {
        // Comparing neighbours is enough, as two different owners anywhere mean that some adjacent
        // pair differs. FromDisk and Verified count as owners too.
        if (owner != NotDone && done.Owner != owner) {
            return true;
        }
        owner = done.Owner;
    }
    return false;
}

// Bytes on disk, joined to the range before or after when that has the same owner and touches.
void TSegmentPlan::AddDone(std::int64_t first, std::int64_t end, int owner) {
    if (end <= first) {
        return;
    }
    FDoneBytes += end - first;
    auto next = FDone.lower_bound(first);
    if (next != FDone.begin()) {
        auto before = std::prev(next);
        if (before->second.End == first && before->second.Owner == owner) {
            before->second.End = end;
            // The new bytes may close the gap between two ranges of one owner; the three then
            // become one entry.
            if (next != FDone.end() && next->first == end && next->second.Owner == owner) {
                before->second.End = next->second.End;
                FDone.erase(next);
            }
            return;
        }
    }
    if (next != FDone.end() && next->first == end && next->second.Owner == owner) {
        const TDone after = next->second;
        // The first byte is the map's key, so growing a range downwards means replacing its entry.
        FDone.erase(next);
        FDone[first] = after;
        return;
    }
    FDone[first] = {end, owner};
}

} // namespace corvina
