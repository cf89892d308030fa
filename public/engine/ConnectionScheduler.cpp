#include "public/engine/ConnectionScheduler.h"

#include <algorithm>
#include <cstddef>

namespace corvina::schedule {

namespace {

double BestKnownSpeed(const std::vector<TSourceFigures>& sources) {
    double best = 0;
    for (const TSourceFigures& source : sources) {
        best = std::max(best, source.Speed);
    }
    return best;
}

// A connection's speed, else the speed it has shown, else `unknown`.
double SpeedOr(const TConnFigures& conn, double unknown) {
    return conn.Speed > 0 ? conn.Speed : conn.Shown > 0 ? conn.Shown : unknown;
}

// The speed a share of a connection's segment goes by.
double ShareSpeed(const TConnFigures& conn, double unknown) {
    return std::max(SpeedOr(conn, unknown), conn.Steady);
}

bool CanTakeOne(const TSourceFigures& source) {
    return source.Open && source.Active < source.Limit;
}

// From a new request on the source to its bytes flowing at the source's speed.
std::int64_t StartMs(const TSourceFigures& source) {
    const std::int64_t latency = source.LatencyMs >= 0 ? source.LatencyMs : AssumedLatencyMs;
    return source.Idle > 0 ? latency : latency * (1 + ColdStartWaits);
}

// A source not measured yet gets one connection to be measured with: the one with the most
// left, of a source that keeps at least one other.
int TrialMove(const std::vector<TSourceFigures>& sources, const std::vector<TConnFigures>& conns,
              int target) {
    int chosen = -1;
    for (std::size_t i = 0; i < conns.size(); ++i) {
        const TConnFigures& conn = conns[i];
        const bool keepsOne =
            conn.Source != target && sources[static_cast<std::size_t>(conn.Source)].Active >= 2;
        if (keepsOne &&
            (chosen < 0 || conn.Remaining > conns[static_cast<std::size_t>(chosen)].Remaining)) {
            chosen = static_cast<int>(i);
        }
    }
    return chosen;
}

// When a connection alone would end, in ms: at its speed, and no sooner than it has been silent.
double EndsMs(const TConnFigures& conn, std::int64_t bytes) {
    return std::max(static_cast<double>(bytes) / conn.Speed * 1000.0,
                    static_cast<double>(conn.QuietMs));
}

// ChooseSource without regard to connections kept alive.
int FastestSource(const std::vector<TSourceFigures>& sources) {
    const double best = BestKnownSpeed(sources);
    int chosen = -1;
    double chosenSpeed = 0;
    for (std::size_t i = 0; i < sources.size(); ++i) {
        const TSourceFigures& source = sources[i];
        if (!CanTakeOne(source)) {
            continue;
        }
        const double speed = source.Speed > 0 ? source.Speed : best;
        const bool faster = speed > chosenSpeed * SameSpeed;
        const bool same = !faster && speed * SameSpeed >= chosenSpeed;
        if (chosen < 0 || faster ||
            (same && source.Active < sources[static_cast<std::size_t>(chosen)].Active)) {
            chosen = static_cast<int>(i);
            chosenSpeed = speed;
        }
    }
    return chosen;
}

} // namespace

int ChooseSource(const std::vector<TSourceFigures>& sources) {
    const int fastest = FastestSource(sources);
    if (fastest < 0 || sources[static_cast<std::size_t>(fastest)].Idle > 0) {
        return fastest;
    }
    const double best = BestKnownSpeed(sources);
    const auto speedOf = [best](const TSourceFigures& s) { return s.Speed > 0 ? s.Speed : best; };
    const double fastestSpeed = speedOf(sources[static_cast<std::size_t>(fastest)]);
    int warm = -1;
    for (std::size_t i = 0; i < sources.size(); ++i) {
        const TSourceFigures& source = sources[i];
        if (CanTakeOne(source) && source.Idle > 0 && speedOf(source) * SlowFactor > fastestSpeed &&
            (warm < 0 || speedOf(source) > speedOf(sources[static_cast<std::size_t>(warm)]))) {
            warm = static_cast<int>(i);
        }
    }
    return warm >= 0 ? warm : fastest;
}

int ChooseMove(const std::vector<TSourceFigures>& sources, const std::vector<TConnFigures>& conns) {
    const int target = FastestSource(sources);
    if (target < 0) {
        return -1;
    }
    const TSourceFigures& to = sources[static_cast<std::size_t>(target)];
    if (to.Speed <= 0) {
        return to.Active == 0 ? TrialMove(sources, conns, target) : -1;
    }
    int chosen = -1;
    double chosenGain = static_cast<double>(MoveGainMs);
    for (std::size_t i = 0; i < conns.size(); ++i) {
        const TConnFigures& conn = conns[i];
        // A source as a whole must be slow: one connection of it may just be young (a new
        // connection starts slowly on a distant line) or have a bad moment.
        const double from = sources[static_cast<std::size_t>(conn.Source)].Speed;
        if (conn.Source == target || conn.Speed <= 0 || from <= 0 ||
            to.Speed < std::max(conn.Speed, from) * SlowFactor) {
            continue;
        }
        const auto remaining = static_cast<double>(conn.Remaining);
        const double gain = remaining / std::max(conn.Speed, from) * 1000.0 -
                            (static_cast<double>(StartMs(to)) + remaining / to.Speed * 1000.0);
        if (gain > chosenGain) {
            chosen = static_cast<int>(i);
            chosenGain = gain;
        }
    }
    return chosen;
}

std::vector<int> ChooseMoves(std::vector<TSourceFigures> sources, std::vector<TConnFigures> conns) {
    std::vector<int> index(conns.size());
    for (std::size_t i = 0; i < index.size(); ++i) {
        index[i] = static_cast<int>(i);
    }
    std::vector<int> moves;
    for (;;) {
        const int target = FastestSource(sources);
        const int move = ChooseMove(sources, conns);
        if (move < 0) {
            return moves;
        }
        const auto at = static_cast<std::size_t>(move);
        moves.push_back(index[at]);
        --sources[static_cast<std::size_t>(conns[at].Source)].Active;
        ++sources[static_cast<std::size_t>(target)].Active;
        conns.erase(conns.begin() + move);
        index.erase(index.begin() + move);
    }
}

TSplit ChooseSplit(const std::vector<TConnFigures>& conns, const TSourceFigures& thief,
                   std::int64_t minPiece) {
    // A connection not measured yet is taken to be as fast as the free one; when neither is
    // measured, the longest remaining part ends last.
    const double unknown = thief.Speed > 0 ? thief.Speed : 1.0;
    TSplit split;
    double latest = 0;
    for (std::size_t i = 0; i < conns.size(); ++i) {
        const TConnFigures& conn = conns[i];
        const double speed = ShareSpeed(conn, unknown);
        const double ends = static_cast<double>(conn.Remaining) / speed;
        if (conn.Remaining >= 2 * minPiece && ends > latest) {
            split.Conn = static_cast<int>(i);
            latest = ends;
        }
    }
    if (split.Conn < 0) {
        return split;
    }
    const TConnFigures& victim = conns[static_cast<std::size_t>(split.Conn)];
    const double keeperSpeed = ShareSpeed(victim, unknown);
    const double thiefSpeed = thief.Speed > 0 ? thief.Speed : keeperSpeed;
    // The old connection keeps what it fetches while the new one waits for its answer and
    // then fetches the rest: keep / keeperSpeed = wait + (remaining - keep) / thiefSpeed.
    const double wait = thief.Speed > 0 ? static_cast<double>(StartMs(thief)) / 1000.0 : 0;
    const double keep = (static_cast<double>(victim.Remaining) + wait * thiefSpeed) * keeperSpeed /
                        (keeperSpeed + thiefSpeed);
    split.Keep = std::max(minPiece, static_cast<std::int64_t>(keep));
    if (victim.Remaining - split.Keep < minPiece) {
        return {};
    }
    if ((victim.Speed > 0 || victim.Shown > 0) && thief.Speed > 0) {
        const double aloneMs = static_cast<double>(victim.Remaining) / keeperSpeed * 1000.0;
        const double keptMs = static_cast<double>(split.Keep) / keeperSpeed * 1000.0;
        const double restMs = wait * 1000.0 + static_cast<double>(victim.Remaining - split.Keep) /
                                                  thief.Speed * 1000.0;
        if (aloneMs - std::max(keptMs, restMs) < static_cast<double>(SplitGainMs)) {
            return {};
        }
    }
    return split;
}

int ChooseRace(const std::vector<TConnFigures>& conns, const TSourceFigures& thief,
               std::int64_t minPiece) {
    if (thief.Speed <= 0) {
        return -1;
    }
    int chosen = -1;
    double aloneMs = 0;
    for (std::size_t i = 0; i < conns.size(); ++i) {
        const TConnFigures& conn = conns[i];
        if (conn.Speed <= 0 || conn.Remaining <= 0) {
            continue;
        }
        const double endsMs = EndsMs(conn, conn.Remaining);
        if (endsMs > aloneMs) {
            chosen = static_cast<int>(i);
            aloneMs = endsMs;
        }
    }
    if (chosen < 0) {
        return -1;
    }
    const TConnFigures& slow = conns[static_cast<std::size_t>(chosen)];
    const double raceMs = static_cast<double>(StartMs(thief)) +
                          static_cast<double>(slow.Remaining) / thief.Speed * 1000.0;
    double bestOtherMs = aloneMs;
    const TSplit split = ChooseSplit({slow}, thief, minPiece);
    if (split.Conn >= 0) {
        const double keptMs = EndsMs(slow, split.Keep);
        const double restMs =
            static_cast<double>(StartMs(thief)) +
            static_cast<double>(slow.Remaining - split.Keep) / thief.Speed * 1000.0;
        bestOtherMs = std::max(keptMs, restMs);
    }
    // The last bytes of a silent body, asked for again on a connection kept alive, cost next to
    // nothing: they need not gain RaceGainMs.
    const bool cheap = slow.QuietMs > 0 && slow.Remaining <= minPiece && thief.Idle > 0;
    const bool gains = raceMs * RaceMargin < bestOtherMs &&
                       (cheap || aloneMs - raceMs >= static_cast<double>(RaceGainMs));
    return gains ? chosen : -1;
}

std::uint64_t Patience(bool connecting, const TSourceFigures& source) {
    const std::int64_t waits = StalledConnectWaits * source.LatencyMs;
    if (connecting) {
        return static_cast<std::uint64_t>(std::max(StalledConnectMs, waits));
    }
    const auto bytesMs = static_cast<std::int64_t>(
        source.Speed > 0 ? StalledBodyBytes / source.Speed * 1000.0 : 0.0);
    return static_cast<std::uint64_t>(std::max({StalledBodyMs, waits, bytesMs}));
}

} // namespace corvina::schedule
