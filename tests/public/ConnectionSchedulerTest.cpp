// The scheduler's decisions as tables: where a free connection goes, when a connection leaves a
// slow source, how the last segments are shared, when one is raced, how long a silent one is
// waited for; and the speed meter it is fed from.

#include "public/engine/ConnectionScheduler.h"

#include "public/engine/RateMeter.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace corvina {

namespace {

using schedule::TConnFigures;
using schedule::TSourceFigures;

// Speeds are doubles in bytes per second and sizes are 64-bit byte counts, so a size in MiB
// divided by a speed in MBs reads directly as seconds: 8 MiB at 1 MBs is 8 s.
constexpr double MBs = 1024.0 * 1024.0; // bytes per second
constexpr std::int64_t KiB = 1024;
constexpr std::int64_t MiB = 1024 * KiB;

// Open, with room for more connections, at a speed per connection (0: not measured), with
// `idle` connections kept alive.
TSourceFigures Open(int active, double speed, std::int64_t latencyMs = 50, int idle = 0) {
    // The limit is fixed at 8 connections, so Open(6, ...) has room for two more. Sources that are
    // full or not open are written out in braces by the tests that need them.
    return {true, active, 8, speed, latencyMs, idle};
}

TEST(ConnectionScheduler, FreeConnectionGoesToTheFastestSourceWithRoom) {
    struct TCase {
        const char* Name;
        std::vector<TSourceFigures> Sources;
        // An index into Sources, or -1 when no source can take the connection.
        int Expected;
    };
    // Both excluded sources carry 9 MiB/s, more than any other speed in the table, so only the
    // missing room or the closed flag can keep them from being chosen.
    const TSourceFigures full{true, 8, 8, 9 * MBs, 50};
    const TSourceFigures waiting{false, 0, 8, 9 * MBs, 50};
    // A connection kept alive outweighs a moderate lead in speed: 8 against 5 MiB/s is 1.6 times
    // and the idle one wins, 8 against 3 is over 2.6 times and the faster source wins. Without any
    // idle connection, 8 and 7 MiB/s count as equal and the number of connections decides.
    const TCase cases[] = {
        {"nothing measured: the first of those with fewest", {Open(1, 0), Open(0, 0)}, 1},
        {"nothing measured, equal: the first listed", {Open(2, 0), Open(2, 0)}, 0},
        {"the faster per connection", {Open(0, 1 * MBs), Open(3, 8 * MBs)}, 1},
        {"close speeds count as one: fewer connections", {Open(4, 8 * MBs), Open(3, 7 * MBs)}, 1},
        {"not measured counts as the best", {Open(3, 8 * MBs), Open(0, 0)}, 1},
        {"a full source takes no more", {full, Open(6, 1 * MBs)}, 1},
        {"a waiting source takes none", {waiting, Open(6, 1 * MBs)}, 1},
        {"none with room", {full, waiting}, -1},
        {"a connection kept alive goes first", {Open(3, 8 * MBs), Open(3, 5 * MBs, 50, 1)}, 1},
        {"unless the other is twice as fast", {Open(3, 8 * MBs), Open(3, 3 * MBs, 50, 1)}, 0},
        {"no source", {}, -1},
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(schedule::ChooseSource(c.Sources), c.Expected) << c.Name;
    }
}

// A move has to pass two separate tests: the other source must be at least about twice as fast per
// connection, and the bytes left must be enough to gain about a second.
TEST(ConnectionScheduler, ConnectionLeavesASlowSourceOnlyWhenThatSavesTime) {
    struct TCase {
        const char* Name;
        std::vector<TSourceFigures> Sources;
        // Each entry starts with the index of its source in Sources, the bytes it still has to
        // fetch and its own measured speed, where 0 means not measured.
        std::vector<TConnFigures> Conns;
        // An index into Conns, not into Sources: it names the connection that leaves. -1 means
        // that all stay.
        int Expected;
    };
    const std::vector<TSourceFigures> slowFast = {Open(2, 1 * MBs), Open(2, 8 * MBs)};
    // In the first case 8 MiB take 8 s at 1 MiB/s and 1 s at 8 MiB/s, so connection 1 gains most.
    // Half a MiB ends in 0.5 s anyway and cannot gain a second. With 5 against 8 MiB/s, 64 MiB
    // would gain 4.8 s, so it is the ratio of 1.6 alone that forbids the move.
    const TCase cases[] = {
        {"the slow one with the most left",
         slowFast,
         {{0, 4 * MiB, 1 * MBs}, {0, 8 * MiB, 1 * MBs}, {1, 8 * MiB, 8 * MBs}},
         1},
        {"too little left to gain a second", slowFast, {{0, MiB / 2, 1 * MBs}}, -1},
        {"not twice as fast", {Open(2, 5 * MBs), Open(2, 8 * MBs)}, {{0, 64 * MiB, 5 * MBs}}, -1},
        {"connection not measured yet", slowFast, {{0, 64 * MiB, 0}}, -1},
        {"one slow connection of a source that is not slow",
         {Open(2, 7 * MBs), Open(2, 8 * MBs)},
         {{0, 64 * MiB, 1 * MBs}},
         -1},
        {"the fast source is full",
         {Open(2, 1 * MBs), {true, 8, 8, 8 * MBs, 50}},
         {{0, 64 * MiB, 1 * MBs}},
         -1},
        {"a new source gets one to be measured: the most left",
         {Open(2, 1 * MBs), Open(0, 0)},
         {{0, 4 * MiB, 1 * MBs}, {0, 8 * MiB, 1 * MBs}},
         1},
        {"a new source gets none from a source's last",
         {Open(1, 1 * MBs), Open(0, 0)},
         {{0, 64 * MiB, 1 * MBs}},
         -1},
        {"a new source with one already gets no more",
         {Open(3, 1 * MBs), Open(1, 0)},
         {{0, 64 * MiB, 1 * MBs}},
         -1},
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(schedule::ChooseMove(c.Sources, c.Conns), c.Expected) << c.Name;
    }
}

// Moves picked in one round must count against the room of their target as they are picked; judged
// one by one against the starting figures, all three would go to a source with two places.
TEST(ConnectionScheduler, MovesOfOneRoundFillTheFastSourceOnce) {
    struct TCase {
        const char* Name;
        std::vector<TSourceFigures> Sources;
        std::vector<TConnFigures> Conns;
        std::vector<int> Expected;
    };
    // The fast connection sits at index 1, between the slow ones, so a result that numbered only
    // the slow connections would show up as wrong indexes. By bytes left, 8, 4 and 2 MiB, the
    // order is 2, 0, 3. Even the last gains enough: 2 s at 1 MiB/s against 0.25 s at 8.
    const std::vector<TConnFigures> threeSlow = {
        {0, 4 * MiB, 1 * MBs}, {1, 8 * MiB, 8 * MBs}, {0, 8 * MiB, 1 * MBs}, {0, 2 * MiB, 1 * MBs}};
    const TCase cases[] = {
        {"every slow one that gains, the most left first",
         {Open(3, 1 * MBs), Open(1, 8 * MBs)},
         threeSlow,
         {2, 0, 3}},
        {"no more than the fast source has room for",
         {Open(3, 1 * MBs), {true, 6, 8, 8 * MBs, 50}},
         threeSlow,
         {2, 0}},
        {"a new source gets one to be measured, no more",
         {Open(3, 1 * MBs), Open(0, 0)},
         threeSlow,
         {2}},
        {"none", {Open(3, 8 * MBs), Open(1, 8 * MBs)}, {{0, 4 * MiB, 8 * MBs}}, {}},
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(schedule::ChooseMoves(c.Sources, c.Conns), c.Expected) << c.Name;
    }
}

// The old connection keeps K of the R bytes left, and the free one takes the rest after its wait
// W. Both end together when K / v1 = W + (R - K) / v2, so K = v1 * (R + W * v2) / (v1 + v2). For 4
// MiB, equal speeds of 8 MiB/s and a wait of 0.1 s, that is (4 + 0.8) / 2 = 2.4 MiB, or 2 MiB +
// 409.6 KiB.
TEST(ConnectionScheduler, LastSegmentsAreSharedSoThatBothEndTogether) {
    // A remainder of 2 * MinPiece - 1 bytes is refused because it cannot give both sides a full
    // piece.
    constexpr std::int64_t MinPiece = 64 * KiB;
    struct TCase {
        const char* Name;
        // The fourth value, where given, is the speed an unmeasured connection has shown so far,
        // and it stands in for the missing one. The fifth is a second speed reading; of it and the
        // third, the faster counts, which covers both a short dip and a young connection speeding
        // up.
        std::vector<TConnFigures> Conns;
        TSourceFigures Thief;
        // The connection to share with, as an index into Conns, or -1 for no share; the two bounds
        // on what it keeps are then not looked at.
        int Conn;
        std::int64_t KeepAtLeast;
        std::int64_t KeepAtMost;
    };
    const TCase cases[] = {
        {"nothing measured: half of the longest",
         {{0, 2 * MiB, 0}, {0, 4 * MiB, 0}},
         Open(0, 0),
         1,
         2 * MiB,
         2 * MiB},
        {"the one that ends last, not the longest",
         {{0, 4 * MiB, 8 * MBs}, {1, 2 * MiB, 1 * MBs}},
         Open(0, 8 * MBs),
         1,
         0,
         MiB},
        // 1 MiB/s keeps (2 MiB + 0.05 s * 8 MiB/s) / 9 of it.
        {"a slow one keeps what it fetches meanwhile",
         {{1, 2 * MiB, 1 * MBs}},
         Open(0, 8 * MBs, 50, 1),
         0,
         270 * KiB,
         275 * KiB},
        {"not measured yet, but shown slow: as slow as it showed",
         {{1, 2 * MiB, 0, 1 * MBs}},
         Open(0, 8 * MBs, 50, 1),
         0,
         270 * KiB,
         275 * KiB},
        // A new connection waits 4 * 0.05 s: (2 MiB + 0.2 s * 8 MiB/s) / 9.
        {"on a new connection the slow one keeps more",
         {{1, 2 * MiB, 1 * MBs}},
         Open(0, 8 * MBs, 50),
         0,
         405 * KiB,
         415 * KiB},
        {"equal speeds, a long wait: the old one keeps more",
         {{0, 4 * MiB, 8 * MBs}},
         Open(0, 8 * MBs, 100, 1),
         0,
         2 * MiB + 390 * KiB,
         2 * MiB + 420 * KiB},
        {"a connection kept alive shares the end of a fast one",
         {{0, 4 * MiB, 8 * MBs}},
         Open(0, 8 * MBs, 50, 1),
         0,
         2 * MiB,
         3 * MiB},
        // 1 MiB at 8 MiB/s ends in 125 ms; shared, in about 90 ms: not worth a request.
        {"a share that gains too little", {{0, MiB, 8 * MBs}}, Open(0, 8 * MBs, 50, 1), -1, 0, 0},
        {"a new one would start after it ended", {{0, MiB, 8 * MBs}}, Open(0, 8 * MBs), -1, 0, 0},
        // At its 8 MiB/s of the last seconds 2 MiB end in 250 ms; shared, in about 140 ms.
        {"a dip of its last moments: its steadier speed counts",
         {{0, 2 * MiB, 4 * MBs, 0, 8 * MBs}},
         Open(0, 8 * MBs, 10, 1),
         -1,
         0,
         0},
        {"a young one speeding up: its speed of now counts",
         {{0, 4 * MiB, 8 * MBs, 0, 2 * MBs}},
         Open(0, 8 * MBs, 50, 1),
         0,
         2 * MiB,
         3 * MiB},
        {"too short to share", {{0, 2 * MinPiece - 1, 0}}, Open(0, 0), -1, 0, 0},
        {"would end before the new one starts",
         {{0, 256 * KiB, 8 * MBs}},
         Open(0, 8 * MBs, 200, 1),
         -1,
         0,
         0},
        {"no connection", {}, Open(0, 0), -1, 0, 0},
    };
    for (const TCase& c : cases) {
        const schedule::TSplit split = schedule::ChooseSplit(c.Conns, c.Thief, MinPiece);
        EXPECT_EQ(split.Conn, c.Conn) << c.Name;
        // The index used below is the expected one, not the returned one, so a wrong answer fails
        // the check above without reading outside Conns. For an expected -1 there is no element to
        // read.
        if (c.Conn >= 0) {
            EXPECT_GE(split.Keep, c.KeepAtLeast) << c.Name;
            EXPECT_LE(split.Keep, c.KeepAtMost) << c.Name;
            // The part handed to the free connection must be a full piece too, whatever the speeds
            // say.
            EXPECT_GE(c.Conns[static_cast<std::size_t>(c.Conn)].Remaining - split.Keep, MinPiece)
                << c.Name;
        }
    }
}

// In a race the free connection fetches all that the slow one still has to fetch, instead of a
// part of it. It pays only where the slow one is so slow that even its small share would end later
// than the whole fetched anew.
TEST(ConnectionScheduler, ConnectionTooSlowToShareWithIsRaced) {
    constexpr std::int64_t MinPiece = 64 * KiB;
    constexpr double KBs = 1024.0;
    struct TCase {
        const char* Name;
        // The sixth value, where given, is how many milliseconds the connection has been silent.
        std::vector<TConnFigures> Conns;
        TSourceFigures Thief;
        int Expected;
    };
    // The one that ends last is found by time, not by size: 1 MiB at 8 MiB/s ends in 0.125 s, 200
    // KiB at 100 KiB/s in 2 s, 100 KiB at 2 KiB/s in 50 s, so index 1 is raced. On the far line,
    // 64 KiB at 8 KiB/s take 8 s, just what four waits of 2 s cost, so nothing is gained.
    const TCase cases[] = {
        // 64 KiB at 2 KiB/s is 32 s; the free one fetches it in 0.06 s.
        {"a trickle, whatever is left", {{0, 64 * KiB, 2 * KBs}}, Open(0, 8 * MBs, 50, 1), 0},
        {"a trickle with much left", {{0, 8 * MiB, 2 * KBs}}, Open(0, 8 * MBs, 50, 1), 0},
        {"the one that would end last",
         {{0, MiB, 8 * MBs}, {1, 100 * KiB, 2 * KBs}, {1, 200 * KiB, 100 * KBs}},
         Open(0, 8 * MBs, 50, 1),
         1},
        // 1 MiB/s against 8 MiB/s: sharing the segment ends sooner than a race.
        {"slower, but sharing is better", {{1, 8 * MiB, 1 * MBs}}, Open(0, 8 * MBs, 50, 1), -1},
        {"as fast: never", {{0, 4 * MiB, 8 * MBs}}, Open(0, 8 * MBs, 50, 1), -1},
        {"too little to gain", {{0, 2 * KiB, 20 * KBs}}, Open(0, 8 * MBs, 50, 1), -1},
        {"the free one not measured", {{0, 64 * KiB, 2 * KBs}}, Open(0, 0), -1},
        {"the slow one not measured", {{0, 64 * KiB, 0}}, Open(0, 8 * MBs, 50, 1), -1},
        // A far line: 64 KiB at 2 KiB/s (32 s) against 4 waits of 2 s and 0.01 s.
        {"a new connection on a far line still wins",
         {{0, 64 * KiB, 2 * KBs}},
         Open(0, 8 * MBs, 2000),
         0},
        {"but not where it would take as long",
         {{0, 64 * KiB, 8 * KBs}},
         Open(0, 8 * MBs, 2000),
         -1},
        // Its bytes came fast, then nothing for 60 ms: a server's pause or a lost packet.
        {"the last bytes of a silent body",
         {{0, 4 * KiB, 8 * MBs, 0, 0, 60}},
         Open(0, 8 * MBs, 5, 1),
         0},
        {"... on a new connection they must gain more",
         {{0, 4 * KiB, 8 * MBs, 0, 0, 60}},
         Open(0, 8 * MBs, 5),
         -1},
        {"... and more than a few", {{0, 4 * MiB, 8 * MBs, 0, 0, 60}}, Open(0, 8 * MBs, 5, 1), -1},
        // 4 MiB take the free one 0.5 s: 1 s of silence is reason enough.
        {"much left, silent for long",
         {{0, 4 * MiB, 8 * MBs, 0, 0, 1000}},
         Open(0, 8 * MBs, 5, 1),
         0},
        {"no connection", {}, Open(0, 8 * MBs), -1},
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(schedule::ChooseRace(c.Conns, c.Thief, MinPiece), c.Expected) << c.Name;
    }
}

TEST(ConnectionScheduler, PatienceOfASilentConnectionNearTheEnd) {
    struct TCase {
        const char* Name;
        // True while the answer is still awaited, false once the body is being received; the two
        // have different shortest waits.
        bool Connecting;
        TSourceFigures Source;
        // In milliseconds.
        std::uint64_t Expected;
    };
    // The longest of several times applies. For an answer these are 500 ms and four times the
    // latency: 4 * 20 = 80 gives 500, 4 * 300 gives 1200. For a body they are 1500 ms, four times
    // the latency, and the time of 128 KiB at the source's speed. An unmeasured latency of -1 or
    // speed of 0 must leave the shortest wait in force.
    const TCase cases[] = {
        {"an answer on a near line", true, Open(1, 8 * MBs, 20), 500},
        {"an answer on a far line: four waits", true, Open(1, 8 * MBs, 300), 1200},
        {"an answer, the line not measured", true, Open(1, 0, -1), 500},
        {"a body: longer than a pacing server's pause", false, Open(1, 8 * MBs, 20), 1500},
        {"a body on a far line", false, Open(1, 8 * MBs, 500), 2000},
        // 128 KiB at 32 KiB/s
        {"a body on a slow line: the time of some bytes", false, Open(1, 32 * 1024.0, 20), 4000},
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(schedule::Patience(c.Connecting, c.Source), c.Expected) << c.Name;
    }
}

TEST(RateMeter, SpeedOfTheLastTwoSecondsOnceEnoughIsSeen) {
    TRateMeter meter;
    // Times are handed in as milliseconds, so the test needs no clock. Starting at 1000 shows that
    // the speed is taken over the time since Start: 300 KiB by 1300 are divided by 0.3 s, not 1.3
    // s.
    meter.Start(1000);
    meter.Add(100 * KiB, 1100);
    EXPECT_EQ(meter.Speed(1200), 0) << "too early and too little";
    meter.Add(200 * KiB, 1300);
    EXPECT_NEAR(meter.Speed(1300), 300 * 1024 / 0.3, 1) << "enough bytes tell early";
    TRateMeter steady;
    steady.Start(0);
    // Fifty steps at 100 KiB/s are followed by fifty at 1000 KiB/s. An average over the whole run
    // would be 550 KiB/s, far outside the tolerance below, so the test fails if old bytes stay in
    // the sum.
    for (std::uint64_t t = 100; t <= 10000; t += 100) {
        steady.Add(t <= 5000 ? 10 * KiB : 100 * KiB, t);
    }
    EXPECT_NEAR(steady.Speed(10000), 1000 * 1024, 60 * 1024) << "the old slow bytes are gone";
    EXPECT_EQ(TRateMeter().Speed(5000), 0) << "never started";
}

// A connection that speeds up (a distant line's slow start) shows its speed of now in
// RecentSpeed, while Speed still averages in its slow beginning.
TEST(RateMeter, RecentSpeedIsTheSpeedOfNow) {
    TRateMeter meter;
    meter.Start(0);
    EXPECT_EQ(meter.RecentSpeed(100), 0) << "nothing yet";
    // Ten steps of 10 KiB, then five of 100 KiB at 1100 to 1500: 600 KiB in all.
    for (std::uint64_t t = 100; t <= 1500; t += 100) {
        meter.Add(t <= 1000 ? 10 * KiB : 100 * KiB, t);
    }
    // The adds at 1200, 1300, 1400 and 1500 count, 400 KiB over the 0.35 s up to 1550; the one at
    // 1100 is already too old.
    EXPECT_NEAR(meter.RecentSpeed(1550), 400 * 1024 / 0.35, 1) << "the slices from 1200 on";
    // The same moment seen by the longer average: 600 KiB in 1.55 s is about 387 KiB/s, a third of
    // the recent speed.
    EXPECT_LT(meter.Speed(1550), 500 * 1024);
    // An add of no bytes moves the meter's time on, so the earlier bytes fall out of the recent
    // stretch.
    meter.Add(0, 2500);
    EXPECT_EQ(meter.RecentSpeed(2550), 0) << "stalled";
}

} // namespace

} // namespace corvina
