#pragma once

// Where the connections of one download over several sources go: which source a free
// connection serves, when a connection on a slow source ends so that a faster one takes over
// its segment, which segment a free connection shares near the end, when it races a connection
// too slow to share with, and how long a connection may stay silent near the end. No I/O and no
// clock: the owner passes what it measured, so that the decisions can be tested as tables.

#include <cstdint>
#include <vector>

namespace corvina::schedule {

struct TSourceFigures {
    bool Open = false;           // may take a new connection now
    int Active = 0;              // its connections
    int Limit = 0;               // at most this many
    double Speed = 0;            // bytes per second per connection; 0 unknown
    std::int64_t LatencyMs = -1; // from a request to its answer; -1 unknown
    int Idle = 0;                // connections kept alive that the next request reuses
};

struct TConnFigures {
    int Source = 0;
    std::int64_t Remaining = 0; // bytes to its segment's end
    double Speed = 0;           // bytes per second; 0 unknown
    // Where Speed is unknown: the speed its body has shown so far (0: too young to tell), which
    // a share of its segment goes by; never a reason for a race or a move.
    double Shown = 0;
    // Its speed over a longer time (0 unknown). A share goes by the better of the two: a dip of
    // the last moments (a server that sends in lumps) is no reason for a split that gains
    // nothing in the end, and a young connection still speeding up has the better one now.
    double Steady = 0;
    // How long its body has been silent, once that is longer than a crawl (0 before, and for one
    // not in its body). A body silent this long is expected to stay silent as long again,
    // whatever it moved before: a race goes by that too.
    std::int64_t QuietMs = 0;
};

// Speeds closer than this count as equal, so that noise does not pile connections on one source.
constexpr double SameSpeed = 1.25;
// A connection moves only to a source at least this much faster per connection...
constexpr double SlowFactor = 2.0;
// ... and only when that saves at least this much time.
constexpr std::int64_t MoveGainMs = 1000;
// The wait for an answer assumed for a source not yet measured.
constexpr std::int64_t AssumedLatencyMs = 100;
// A request on a new connection first waits for the handshake, then its connection starts
// slowly: it counts as this many more waits for an answer than one on a connection kept alive.
constexpr int ColdStartWaits = 3;

// The source a free connection serves; -1 when none can take one. The fastest per connection
// (a source not measured yet counts as fast as the best), on a tie the one with fewer
// connections, then the one listed first; but one with a connection kept alive goes first unless
// the fastest is SlowFactor times as fast: a new connection waits for its handshake and starts
// slowly, which on a distant line costs more than the difference.
int ChooseSource(const std::vector<TSourceFigures>& sources);

// The connection to end now so that its slot and the rest of its segment go to the source that
// ChooseSource names, when that source is at least SlowFactor times as fast per connection as
// both the connection and its source; -1 when no connection gains MoveGainMs by it. A source not
// measured yet and without a connection gets one from a source that has two or more, to be
// measured.
int ChooseMove(const std::vector<TSourceFigures>& sources, const std::vector<TConnFigures>& conns);

// Every move of one round, in order (indexes into conns): ChooseMove again and again, each move's
// slot counted at its new source. The moved connections' segments are then taken together, so
// that seams between them need no check across sources.
std::vector<int> ChooseMoves(std::vector<TSourceFigures> sources, std::vector<TConnFigures> conns);

struct TSplit {
    int Conn = -1;         // whose segment is shared; -1 none
    std::int64_t Keep = 0; // bytes its connection keeps; the rest goes to the free one
};

// With no free segment left, the segment a free connection on `thief` shares: the one that
// would end last, cut so that both connections end at about the same time (the new one first
// waits for its answer, longer on a new connection). None when no part of at least minPiece
// would be left to either side, or when both are measured and the share would end less than
// SplitGainMs sooner than the old connection alone: a split costs a request, and the old
// connection, cut off before its answer's end, its TCP connection.
TSplit ChooseSplit(const std::vector<TConnFigures>& conns, const TSourceFigures& thief,
                   std::int64_t minPiece);
constexpr std::int64_t SplitGainMs = 150;

// With no free segment left, the connection whose whole rest a free connection on `thief`
// fetches too, from where it is now (a race: whichever ends first wins, the other is ended):
// the one that would end last, when it is so slow that the free connection alone would end
// RaceMargin times sooner than it, and sooner than sharing its segment would (a split leaves it
// at least minPiece). A body silent for a while ends no sooner than that while again, and its
// last minPiece, fetched again on a connection kept alive, need only gain RaceMargin: the last
// bytes do not wait out a server's pause or a lost packet's timeout. -1 when none is.
int ChooseRace(const std::vector<TConnFigures>& conns, const TSourceFigures& thief,
               std::int64_t minPiece);
// A race costs the bytes fetched twice and a request: it must gain this much.
constexpr double RaceMargin = 1.5;
constexpr std::int64_t RaceGainMs = 200;

// How long a connection may stay silent near the end before it gives its segment back: an
// answer (`connecting`) StalledConnectMs or StalledConnectWaits of its source's waits (a lost
// handshake packet costs a second); a body StalledBodyMs, that many waits, or the time of
// StalledBodyBytes at its source's speed. StalledBodyMs is longer than the pauses of a server
// that paces its answers (nginx's limit_rate sends a second's worth at a time): those are the
// server's to make, and a new request would only get round them.
std::uint64_t Patience(bool connecting, const TSourceFigures& source);
constexpr std::int64_t StalledConnectMs = 500;
constexpr std::int64_t StalledConnectWaits = 4;
constexpr std::int64_t StalledBodyMs = 1500;
constexpr double StalledBodyBytes = 128.0 * 1024;

} // namespace corvina::schedule
