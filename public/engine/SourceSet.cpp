/*
 * Decides which mirrors of a download may take connections, and how many each. A source is added,
 * its probe's answer is judged and put in the answer order, ReferenceChoice picks the source to
 * compare with, and Join activates those that agree with it. After that, Failed and Refused turn
 * trouble into pauses that Wake ends, or return true so that the owner calls Drop. Figures turns
 * states and limits into the scheduler's input. An index is a source's place in the order of Add,
 * and it stays valid because sources are never removed.
 */
#include "public/engine/SourceSet.h"

#include "public/face/FailureTexts.h"

#include <algorithm>
#include <climits>

namespace corvina {

namespace {

const char* StateName(TSourceState state) {
    // Indexed by the enum's value, so the names must stay in the order of TSourceState.
    static const char* const Names[] = {"probing", "active", "waiting", "dropped"};
    return Names[static_cast<int>(state)];
}

} // namespace

// Out-of-range settings are bent into range: perSource 0 becomes 1 and 100 becomes 64; retries 0
// becomes 1, which makes the first counted failure the last.
TSourceSet::TSourceSet(int perSource, int retries, TTrace trace)
    : FPerSource(std::clamp(perSource, 1, 64)), FRetries(std::max(1, retries)),
      FTrace(std::move(trace)) {}

void TSourceSet::Add(const std::string& url, const std::string& objectPath) {
    TSource source;
    source.Url = url;
    source.ObjectPath = objectPath;
    FSources.push_back(std::move(source));
}

void TSourceSet::Demand(std::int64_t manifestSize, bool noPages) {
    FManifestSize = manifestSize;
    FNoPages = noPages;
}

TFailure TSourceSet::Judge(int index) const {
    const TSource& source = (*this)[index];
    // The answering URL is added to the text only when a redirect led away from the source's own
    // URL.
    const std::string where = source.AnswerUrl.empty() || source.AnswerUrl == source.Url
                                  ? ""
                                  : "[" + source.AnswerUrl + "]";
    if (FNoPages && source.WebPage) {
        return FailureWith(TFailureKind::WebPage, where);
    }
    // A negative size on either side means unknown and passes.
    if (FManifestSize >= 0 && source.Length >= 0 && source.Length != FManifestSize) {
        return FailureWith(TFailureKind::SizeMismatch, "[" + std::to_string(source.Length) + "/" +
                                                           std::to_string(FManifestSize) + "]" +
                                                           where);
    }
    return {};
}

void TSourceSet::SetState(int index, TSourceState state, const std::string& why) {
    TSource& source = (*this)[index];
    // Setting the same state again traces nothing, and its reason is not kept.
    if (source.State == state) {
        return;
    }
    source.State = state;
    FTrace("* source " + std::to_string(index) + " " + StateName(state) +
           (why.empty() ? "" : ": " + why) + " [" + source.Url + "]");
}

bool TSourceSet::AnyLeft() const {
    return std::any_of(FSources.begin(), FSources.end(),
                       [](const TSource& source) { return source.State != TSourceState::Dropped; });
}

bool TSourceSet::OthersLeft(int index) const {
    for (int i = 0; i < Count(); ++i) {
        const TSourceState state = (*this)[i].State;
        if (i != index && (state == TSourceState::Active || state == TSourceState::Waiting)) {
            return true;
        }
    }
    return false;
}

void TSourceSet::Wake(std::uint64_t now) {
    for (int i = 0; i < Count(); ++i) {
        // FailuresInRow is left as it is, so a source that fails again right after its pause gets
        // a longer one.
        if ((*this)[i].State == TSourceState::Waiting && now >= (*this)[i].NextTry) {
            SetState(i, TSourceState::Active, "");
        }
    }
}

bool TSourceSet::Failed(int index, const TFailure& failure, bool fatal, std::int64_t pauseMs,
                        std::uint64_t now) {
    TSource& source = (*this)[index];
    source.LastFailure = failure;
    if (!fatal && source.State == TSourceState::Waiting) {
        return false; // the same outage as the failure that started this pause
    }
    ++source.FailuresInRow;
    // With FRetries 3, the first two failures pause the source and the third returns true. The
    // state is not changed here; that is left to Drop.
    if (fatal || source.FailuresInRow >= FRetries) {
        return true;
    }
    // The shift stops at 3, which gives 500, 1000, 2000, then 4000 ms. The pause asked for wins
    // only when longer: 10000 after a first failure gives 10000, and 90000 is cut to 60000.
    const std::int64_t grown = std::int64_t{500} << std::min(source.FailuresInRow - 1, 3);
    const std::int64_t pause = std::max(grown, std::min(pauseMs, RetryAfterCapMs));
    source.NextTry = now + static_cast<std::uint64_t>(pause);
    SetState(index, TSourceState::Waiting, std::to_string(pause) + " ms after " + failure.Text);
    return false;
}

bool TSourceSet::Refused(int index, const TFailure& failure, std::int64_t retryAfterMs,
                         std::uint64_t now) {
    TSource& source = (*this)[index];
    if (source.Active == 0) {
        return Failed(index, failure, false, retryAfterMs, now);
    }
    source.LastFailure = failure;
    const std::string& text = failure.Text;
    // The limit only goes down: with Limit 4 and two connections working it becomes 2, and another
    // refusal at two changes and traces nothing.
    if (source.Limit > source.Active) {
        source.Limit = source.Active;
        FTrace("* source " + std::to_string(index) + " allows " + std::to_string(source.Limit) +
               " connections: " + text + " [" + source.Url + "]");
    }
    // No new connection to it before the time it asked for (or the first pause).
    if (source.State == TSourceState::Active) {
        // A missing or tiny Retry-After still gives 500 ms. This path leaves FailuresInRow alone,
        // because the source is still serving its other connections.
        const std::int64_t pause = std::clamp<std::int64_t>(retryAfterMs, 500, RetryAfterCapMs);
        source.NextTry = now + static_cast<std::uint64_t>(pause);
        SetState(index, TSourceState::Waiting, std::to_string(pause) + " ms, as it asked: " + text);
    }
    return false;
}

void TSourceSet::Drop(int index, const TFailure& failure) {
    TSource& source = (*this)[index];
    source.LastFailure = failure;
    // The kept-alive connections no longer count for the scheduler; Active is not touched here.
    source.Idle = 0;
    SetState(index, TSourceState::Dropped, failure.Text);
}

void TSourceSet::Answered(int index, std::uint64_t now) {
    // Later answers do not move this time: the reference's grace and the window of JoinShare both
    // run from the first answer.
    if (FAnswerOrder.empty()) {
        FFirstAnswerAt = now;
    }
    FAnswerOrder.push_back(index);
}

int TSourceSet::ReferenceChoice(std::uint64_t now) const {
    if (FAnswerOrder.empty()) {
        return -1;
    }
    if (std::find(FAnswerOrder.begin(), FAnswerOrder.end(), 0) != FAnswerOrder.end()) {
        return 0;
    }
    const bool firstOut = FSources.front().State == TSourceState::Dropped;
    // Whichever limit comes first ends the wait. With probes sent at 0, a first answer at 100 is
    // accepted as reference at 350, and one at 1900 at 2000.
    const bool timeUp =
        now - FProbesSent >= ReferenceWaitMs || now - FFirstAnswerAt >= ReferenceGraceMs;
    return firstOut || timeUp ? FAnswerOrder.front() : -1;
}

void TSourceSet::SetReference(int index) {
    FReference = index;
    FTrace("* reference: source " + std::to_string(index) + " [" + (*this)[index].Url + "]");
}

bool TSourceSet::Join(int index) {
    TSource& source = (*this)[index];
    // SetReference must have been called before, since FReference starts at -1 and is used as an
    // index here.
    const TSource& reference = (*this)[FReference];
    // The reference itself joins unchecked, even when it serves no ranges; the others must match
    // its length and time exactly.
    if (index != FReference && (source.Length != reference.Length ||
                                source.LastModified != reference.LastModified || !source.Ranges)) {
        return false;
    }
    source.Limit = FPerSource;
    SetState(index, TSourceState::Active, "");
    return true;
}

int TSourceSet::JoinShare(std::uint64_t now, int inAll) const {
    const auto probing = std::count_if(FSources.begin(), FSources.end(), [](const TSource& s) {
        return s.State == TSourceState::Probing;
    });
    const auto left = std::count_if(FSources.begin(), FSources.end(), [](const TSource& s) {
        return s.State != TSourceState::Dropped;
    });
    const std::int64_t firstLatency =
        FAnswerOrder.empty() ? 0 : (*this)[FAnswerOrder.front()].LatencyMs;
    // Twice the first answer's latency, but at least 100 ms: a latency of 80 gives 160, while 30
    // or the unmeasured -1 gives 100.
    const auto window = static_cast<std::uint64_t>(std::max<std::int64_t>(100, 2 * firstLatency));
    if (probing == 0 || now >= FFirstAnswerAt + window) {
        return INT_MAX;
    }
    // The share is rounded up: 8 connections over 3 sources give (8 + 2) / 3 = 3. A source still
    // probing is not dropped, so left is at least 1 here.
    return static_cast<int>((inAll + left - 1) / left);
}

std::vector<schedule::TSourceFigures> TSourceSet::Figures(std::uint64_t now, int inAll) const {
    const int share = JoinShare(now, inAll);
    int givenUp = 0;
    for (const TSource& source : FSources) {
        // Probing sources are passed over because their Limit is still the initial 1, which would
        // look like slots given up.
        if (source.State != TSourceState::Probing && source.State != TSourceState::Dropped) {
            givenUp += FPerSource - source.Limit;
        }
    }
    std::vector<schedule::TSourceFigures> figures;
    for (const TSource& source : FSources) {
        // With FPerSource 4 and one source lowered to 2, givenUp is 2 and a source at its full
        // limit may have 6. The whole sum is offered to each such source, not split among them.
        const int limit = source.Limit < FPerSource ? source.Limit : source.Limit + givenUp;
        // Dropped sources get an entry too, so an entry's place equals its source's index.
        figures.push_back({source.State == TSourceState::Active, source.Active,
                           std::min(limit, share), source.Speed, source.LatencyMs, source.Idle});
    }
    return figures;
}

bool TSourceSet::AllFailedChecks() const {
    return std::all_of(FSources.begin(), FSources.end(), [](const TSource& source) {
        const TFailureKind kind = source.LastFailure.Kind;
        return kind == TFailureKind::PieceMismatch || kind == TFailureKind::OverlapMismatch;
    });
}

bool TSourceSet::AllDroppedFor(std::initializer_list<TFailureKind> kinds) const {
    // Both the state and the last failure must fit, so one source still active or waiting makes
    // this false. An empty set gives true.
    return std::all_of(FSources.begin(), FSources.end(), [kinds](const TSource& source) {
        return source.State == TSourceState::Dropped &&
               std::find(kinds.begin(), kinds.end(), source.LastFailure.Kind) != kinds.end();
    });
}

std::string TSourceSet::AllFailedText() const {
    std::string text;
    for (const TSource& source : FSources) {
        // A source that has not failed yet appears with its URL and no text.
        text += (text.empty() ? "" : "; ") + ("[" + source.Url + "]") + source.LastFailure.Text;
    }
    return text;
}

} // namespace corvina
