// The states of the sources of TMirrorJob: each change in one place, which also traces it; the
// pauses after failures, the limits a source sets, and the figures the scheduler decides on.

#include "platform/TickCount.h"
#include "public/FailureTexts.h"
#include "public/MirrorJob.h"

#include <algorithm>
#include <climits>

namespace corvina {

namespace {

const char* StateName(int state) {
    static const char* const Names[] = {"probing", "active", "waiting", "dropped"};
    return Names[state];
}

} // namespace

void TMirrorJob::SetSourceState(int index, TSourceState state, const std::string& why) {
    TSource& source = FSources[static_cast<std::size_t>(index)];
    if (source.State == state) {
        return;
    }
    source.State = state;
    Trace("* source " + std::to_string(index) + " " + StateName(static_cast<int>(state)) +
          (why.empty() ? "" : ": " + why) + " [" + source.Url + "]");
}

// Sources whose pause has passed take connections again.
void TMirrorJob::WakeSources() {
    const std::uint64_t now = platform::TickCount();
    for (std::size_t i = 0; i < FSources.size(); ++i) {
        if (FSources[i].State == TSourceState::Waiting && now >= FSources[i].NextTry) {
            SetSourceState(static_cast<int>(i), TSourceState::Active, "");
        }
    }
}

bool TMirrorJob::AnySourceLeft() const {
    return std::any_of(FSources.begin(), FSources.end(),
                       [](const TSource& source) { return source.State != TSourceState::Dropped; });
}

// A failure in a row more; a pause growing from 0.5 s to 4 s (longer when the source asked for
// it) before the source's next connection, or the source goes when it keeps failing (or at once
// for a fatal answer). Connections that fail together count once.
void TMirrorJob::SourceFailed(int sourceIndex, const TFailure& failure, bool fatal,
                              std::int64_t pauseMs) {
    const std::string& text = failure.Text;
    TSource& source = FSources[static_cast<std::size_t>(sourceIndex)];
    source.LastFailure = failure;
    if (!fatal && source.State == TSourceState::Waiting) {
        return; // the same outage as the failure that started this pause
    }
    ++source.FailuresInRow;
    if (fatal || source.FailuresInRow >= std::max(1, FCore.Settings().SourceRetries)) {
        DropSource(sourceIndex, failure);
        return;
    }
    const std::int64_t grown = std::int64_t{500} << std::min(source.FailuresInRow - 1, 3);
    const std::int64_t pause = std::max(grown, std::min(pauseMs, RetryAfterCapMs));
    source.NextTry = platform::TickCount() + static_cast<std::uint64_t>(pause);
    SetSourceState(sourceIndex, TSourceState::Waiting, std::to_string(pause) + " ms after " + text);
}

// A source that refuses a connection while others of it work allows no more than those: its
// limit for this call, and it gets no new connection for the pause it asked for (Retry-After).
// Refused with none working, it has failed.
void TMirrorJob::SourceRefused(int sourceIndex, const TConn& conn) {
    TSource& source = FSources[static_cast<std::size_t>(sourceIndex)];
    if (source.Active == 0) {
        SourceFailed(sourceIndex, conn.Failure, false, conn.RetryAfterMs);
        return;
    }
    source.LastFailure = conn.Failure;
    if (source.Limit > source.Active) {
        source.Limit = source.Active;
        Trace("* source " + std::to_string(sourceIndex) + " allows " +
              std::to_string(source.Limit) + " connections: " + conn.Failure.Text + " [" +
              source.Url + "]");
    }
    // No new connection to it before the time it asked for (or the first pause).
    if (source.State == TSourceState::Active) {
        const std::int64_t pause =
            std::clamp<std::int64_t>(conn.RetryAfterMs, 500, RetryAfterCapMs);
        source.NextTry = platform::TickCount() + static_cast<std::uint64_t>(pause);
        SetSourceState(sourceIndex, TSourceState::Waiting,
                       std::to_string(pause) + " ms, as it asked: " + conn.Failure.Text);
    }
}

// The source's connections end; their segments are free for the others.
void TMirrorJob::DropUntrusted(int sourceIndex, const TFailure& failure) {
    if (FSources[static_cast<std::size_t>(sourceIndex)].State != TSourceState::Dropped) {
        DropSource(sourceIndex, failure);
    }
    FPlan.Discard(sourceIndex);
}

void TMirrorJob::DropSource(int sourceIndex, const TFailure& failure) {
    const std::string& text = failure.Text;
    TSource& source = FSources[static_cast<std::size_t>(sourceIndex)];
    source.LastFailure = failure;
    source.Idle = 0;
    SetSourceState(sourceIndex, TSourceState::Dropped, text);
    for (auto it = FConns.begin(); it != FConns.end();) {
        if (it->second->Source != sourceIndex) {
            ++it;
            continue;
        }
        FMulti->Remove(it->first);
        FPlan.Release(it->second->Segment);
        --source.Active;
        it = FConns.erase(it);
    }
    std::erase_if(FChecks, [sourceIndex](const TCheck& c) { return c.Source == sourceIndex; });
    // A source left out before the transfer began is told when it begins (a single source's
    // failure is the call's own).
    const std::string notice = SourceDroppedPrefix + text + "[" + source.Url + "]";
    if (FPhase == TPhase::Probing) {
        if (FSources.size() > 1) {
            FNotices.push_back(notice);
        }
        return;
    }
    if (FCore.Report(dsProgress, FPlan.DoneBytes(), FSize, notice, FRemaining, FSpeed)) {
        AskStop();
    }
}

// The sources left out before the transfer began, told now.
bool TMirrorJob::TellNotices() {
    FPhase = TPhase::Transferring;
    std::vector<std::string> notices;
    notices.swap(FNotices);
    for (const std::string& notice : notices) {
        if (FCore.Report(dsProgress, FPlan.DoneBytes(), FSize, notice, 0, 0)) {
            return true;
        }
    }
    return false;
}

// A report made inside a callback asked to stop: the loop stops when it gets control back.
void TMirrorJob::AskStop() {
    if (FPhase == TPhase::Transferring) {
        FPhase = TPhase::Stopping;
    }
}

std::vector<schedule::TSourceFigures> TMirrorJob::SourceFigures() const {
    const int share = JoinShare();
    std::vector<schedule::TSourceFigures> figures;
    for (const TSource& source : FSources) {
        figures.push_back({source.State == TSourceState::Active, source.Active,
                           std::min(source.Limit, share), source.Speed, source.LatencyMs,
                           source.Idle});
    }
    return figures;
}

// Sources still being asked shortly after the first answer are likely to answer soon: until
// then, a source that answered takes no more than its share of the connections, so that those
// that join find room instead of taking a running connection over.
int TMirrorJob::JoinShare() const {
    const auto probing = std::count_if(FSources.begin(), FSources.end(), [](const TSource& s) {
        return s.State == TSourceState::Probing;
    });
    const auto left = std::count_if(FSources.begin(), FSources.end(), [](const TSource& s) {
        return s.State != TSourceState::Dropped;
    });
    const std::int64_t firstLatency =
        FAnswerOrder.empty() ? 0
                             : FSources[static_cast<std::size_t>(FAnswerOrder.front())].LatencyMs;
    const auto window = static_cast<std::uint64_t>(std::max<std::int64_t>(100, 2 * firstLatency));
    if (probing == 0 || platform::TickCount() >= FFirstAnswerAt + window) {
        return INT_MAX;
    }
    const auto inAll = static_cast<std::int64_t>(ConnectionsInAll());
    return static_cast<int>((inAll + left - 1) / left);
}

} // namespace corvina
