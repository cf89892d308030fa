/*
 * Measures transfer speed by summing bytes in 100 ms slices. Add fills the newest slice and drops
 * those that have left the window, while the speed methods only read. FTotal keeps growing after
 * slices expire, so ShownSince covers everything since Start.
 */
#include "public/engine/RateMeter.h"

#include <algorithm>

namespace corvina {

void TRateMeter::Start(std::uint64_t nowMs) {
    FStarted = true;
    FSince = nowMs;
    FTotal = 0;
    FSlices.clear();
}

void TRateMeter::Add(std::int64_t bytes, std::uint64_t nowMs) {
    if (!FStarted) {
        Start(nowMs);
    }
    // Rounded down to the slice's start: 1234 becomes 1200.
    const std::uint64_t slice = nowMs - nowMs % SliceMs;
    if (FSlices.empty() || FSlices.back().Start != slice) {
        FSlices.push_back({slice, 0});
    }
    FSlices.back().Bytes += bytes;
    FTotal += bytes;
    Expire(nowMs);
}

double TRateMeter::Speed(std::uint64_t nowMs) const {
    if (!FStarted || nowMs <= FSince || (nowMs < FSince + MinSpanMs && FTotal < MinBytes)) {
        return 0;
    }
    const std::uint64_t from = std::max(FSince, nowMs > WindowMs ? nowMs - WindowMs : 0);
    std::int64_t bytes = 0;
    for (const TSlice& slice : FSlices) {
        // A slice partly inside the window counts whole: at 5050 the window begins at 3050, and
        // the slice 3000 to 3100 still counts.
        if (slice.Start + SliceMs > from) {
            bytes += slice.Bytes;
        }
    }
    return static_cast<double>(bytes) * 1000.0 / static_cast<double>(nowMs - from);
}

double TRateMeter::RecentSpeed(std::uint64_t nowMs) const {
    if (!FStarted || nowMs < FSince + RecentMs + SliceMs) {
        return Speed(nowMs);
    }
    const std::uint64_t from = nowMs - RecentMs;
    // The divisor runs from the same slice border as the bytes: at 1250, from is 950 and aligned
    // 900, so the bytes are divided by 350 ms.
    const std::uint64_t aligned = from - from % SliceMs;
    std::int64_t bytes = 0;
    for (const TSlice& slice : FSlices) {
        if (slice.Start >= aligned) {
            bytes += slice.Bytes;
        }
    }
    return static_cast<double>(bytes) * 1000.0 / static_cast<double>(nowMs - aligned);
}

double TRateMeter::ShownSince(std::uint64_t sinceMs, std::uint64_t nowMs) const {
    if (nowMs < sinceMs) {
        return 0;
    }
    // The inner max avoids a division by zero when both times are equal.
    return std::max(1.0, static_cast<double>(FTotal) * 1000.0 /
                             static_cast<double>(std::max<std::uint64_t>(1, nowMs - sinceMs)));
}

void TRateMeter::Expire(std::uint64_t nowMs) {
    while (!FSlices.empty() && FSlices.front().Start + SliceMs + WindowMs < nowMs) {
        FSlices.pop_front();
    }
}

} // namespace corvina
