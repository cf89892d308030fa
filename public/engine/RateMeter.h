#pragma once

// Bytes per second over the last two seconds or so, from bytes noted with the time they came.
// No clock of its own: the owner passes the time, so that tests can.

#include <cstdint>
#include <deque>

namespace corvina {

class TRateMeter {
public:
    static constexpr std::uint64_t WindowMs = 2000;
    // Less than this much time since the start tells no speed yet, unless MinBytes came.
    static constexpr std::uint64_t MinSpanMs = 500;
    static constexpr std::int64_t MinBytes = std::int64_t{256} * 1024;

    // The meter starts counting at `nowMs` (a request sent: the wait for its answer counts).
    void Start(std::uint64_t nowMs);
    void Add(std::int64_t bytes, std::uint64_t nowMs);
    // Bytes per second; 0 while the meter has seen less than MinSpanMs and MinBytes.
    double Speed(std::uint64_t nowMs) const;
    // Bytes per second over the last RecentMs, once the meter has run that long (before, as
    // Speed): what a connection moves now, not while it waited and started slowly.
    static constexpr std::uint64_t RecentMs = 300;
    double RecentSpeed(std::uint64_t nowMs) const;
    // Every byte noted since the start, and their bytes per second since `sinceMs` (at least 1
    // while the time is too short to tell, 0 before `sinceMs`): what a young one has shown.
    std::int64_t Total() const { return FTotal; }
    double ShownSince(std::uint64_t sinceMs, std::uint64_t nowMs) const;

private:
    static constexpr std::uint64_t SliceMs = 100;
    struct TSlice {
        std::uint64_t Start = 0;
        std::int64_t Bytes = 0;
    };
    void Expire(std::uint64_t nowMs);

    bool FStarted = false;
    std::int64_t FTotal = 0;
    std::uint64_t FSince = 0;
    std::deque<TSlice> FSlices;
};

} // namespace corvina
