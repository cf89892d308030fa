// What the main window owes the desktop, without a window: when the machine stays awake, when
// the launcher is due, whether a failure waits for the network, whom an end is told.
#include "forms/DesktopDuties.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <string>
#include <tuple>
#include <vector>

namespace corvina {

namespace {

using TDuties = TDesktopDuties;

// One thing that happens to a download, as the window reports it.
struct TEvent {
    enum TKind : std::uint8_t { evStart, evReport, evAsk, evAnswer, evAllFailed };
    TKind Kind;
    std::int64_t Position = 0;     // evReport
    TNetworkView View = nvUnknown; // evAllFailed
};

TEvent Start() {
    return {TEvent::evStart};
}
TEvent Report(std::int64_t position) {
    return {TEvent::evReport, position};
}
TEvent AllFailed(TNetworkView view) {
    return {TEvent::evAllFailed, 0, view};
}

void Apply(TDuties& duties, const TEvent& event) {
    switch (event.Kind) {
    case TEvent::evStart:
        duties.Started();
        break;
    case TEvent::evReport:
        duties.Progress(event.Position, 0);
        break;
    case TEvent::evAsk:
        duties.Asking();
        break;
    case TEvent::evAnswer:
        duties.Answered();
        break;
    case TEvent::evAllFailed:
        duties.AfterAllLinesFailed(event.View);
        break;
    }
}

} // namespace

TEST(DesktopDuties, AwakeOnlyWhileBytesFlowAndNoQuestionWaits) {
    struct TCase {
        std::string Name;
        std::vector<TEvent> Events;
        TDuties::TActivity Activity;
    };
    const TEvent ask{TEvent::evAsk};
    const TEvent answer{TEvent::evAnswer};
    const std::vector<TCase> cases = {
        {"nothing started", {}, TDuties::acIdle},
        {"started, no report", {Start()}, TDuties::acConnecting},
        {"first report: bytes on disk", {Start(), Report(500)}, TDuties::acConnecting},
        {"no new byte", {Start(), Report(500), Report(500)}, TDuties::acConnecting},
        {"bytes flow", {Start(), Report(500), Report(501)}, TDuties::acReceiving},
        {"stop question", {Start(), Report(0), Report(9), ask}, TDuties::acAsking},
        {"bytes during the question", {Start(), Report(0), ask, Report(9)}, TDuties::acAsking},
        {"question answered", {Start(), Report(0), ask, Report(9), answer}, TDuties::acReceiving},
        {"offline",
         {Start(), Report(0), Report(9), AllFailed(nvOffline)},
         TDuties::acWaitingForNetwork},
        {"failed online",
         {Start(), Report(0), Report(9), AllFailed(nvOnline)},
         TDuties::acReceiving}, // the failure dialog follows the end
        {"resumed", {Start(), Report(9), AllFailed(nvOffline), Start()}, TDuties::acConnecting},
    };
    for (const TCase& c : cases) {
        TDuties duties;
        for (const TEvent& event : c.Events) {
            Apply(duties, event);
        }
        EXPECT_EQ(duties.Activity(), c.Activity) << c.Name;
        EXPECT_EQ(duties.KeepsAwake(), c.Activity == TDuties::acReceiving) << c.Name;
    }
}

TEST(DesktopDuties, EveryLineFailedWaitsOnlyWhereTheSystemSaysOffline) {
    const std::vector<std::pair<TNetworkView, TDuties::TAfterFailure>> cases = {
        {nvOffline, TDuties::afWaitForNetwork},
        {nvOnline, TDuties::afFailureDialog},
        {nvUnknown, TDuties::afFailureDialog}, // no network service: as without one
    };
    for (const auto& [view, after] : cases) {
        TDuties duties;
        duties.Started();
        EXPECT_EQ(duties.AfterAllLinesFailed(view), after) << int(view);
    }
    // Behind a sign-in portal, or with every line a web page: the sign-in wait, which keeps the
    // download going as the network wait does (no launcher progress, nothing kept awake).
    const std::vector<std::tuple<TNetworkView, bool, TDuties::TAfterFailure>> signIn = {
        {nvPortal, false, TDuties::afWaitForSignIn},
        {nvOnline, true, TDuties::afWaitForSignIn},
        {nvUnknown, true, TDuties::afWaitForSignIn},
        {nvOffline, true, TDuties::afWaitForNetwork}, // no network first
    };
    for (const auto& [view, pagesOnly, after] : signIn) {
        TDuties duties;
        duties.Started();
        EXPECT_EQ(duties.AfterAllLinesFailed(view, pagesOnly), after) << int(view);
        EXPECT_TRUE(duties.Waiting());
        EXPECT_FALSE(duties.KeepsAwake());
        EXPECT_FALSE(duties.Progress(10, 100000));
    }
    TDuties waiting;
    waiting.Started();
    waiting.AfterAllLinesFailed(nvOffline);
    EXPECT_FALSE(waiting.MayResume(nvOffline));
    EXPECT_TRUE(waiting.MayResume(nvOnline));
    EXPECT_TRUE(waiting.MayResume(nvUnknown)); // the service went: try, the dialog follows
    EXPECT_FALSE(TDuties().MayResume(nvOnline));
}

TEST(DesktopDuties, AnEndIsToldOnlyToAUserWhoLooksElsewhere) {
    struct TCase {
        TDuties::TOutcome Outcome;
        bool Active;
        TDuties::TNotice Notice;
    };
    const std::vector<TCase> cases = {
        {TDuties::ocComplete, false, TDuties::ntComplete},
        {TDuties::ocComplete, true, TDuties::ntNone},
        {TDuties::ocFailed, false, TDuties::ntFailed},
        {TDuties::ocFailed, true, TDuties::ntNone},
        {TDuties::ocStopped, false, TDuties::ntNone},
    };
    for (const TCase& c : cases) {
        TDuties duties;
        duties.Started();
        duties.Progress(0, 0);
        duties.Progress(5, 1);
        EXPECT_EQ(duties.Ended(c.Outcome, c.Active), c.Notice) << int(c.Outcome) << c.Active;
        EXPECT_EQ(duties.Activity(), TDuties::acIdle);
        EXPECT_FALSE(duties.KeepsAwake());
        EXPECT_FALSE(duties.ShowsProgress());
    }
}

TEST(DesktopDuties, LauncherAtMostTwiceASecondAndAgainAtOnceForTheNextDownload) {
    TDuties duties;
    duties.Started();
    std::vector<bool> due;
    for (std::int64_t now : {1000, 1100, 1499, 1500, 1999, 2000, 2600}) {
        due.push_back(duties.Progress(now, now));
    }
    EXPECT_EQ(due, (std::vector<bool>{true, false, false, true, false, true, true}));
    duties.Ended(TDuties::ocStopped, true);
    EXPECT_FALSE(duties.Progress(1, 2700)); // no download: nothing to show
    duties.Started();
    EXPECT_TRUE(duties.Progress(1, 2700));
}

} // namespace corvina
