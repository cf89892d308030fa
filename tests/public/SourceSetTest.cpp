// The time rules of the sources of one download over several mirrors, as tables over the time:
// which source is the reference, the pauses after failures and refusals, how many connections a
// source may take while others are still asked, and where a refusing source's slots go.

#include "public/engine/SourceSet.h"

#include "public/face/FailureTexts.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace corvina {

namespace {

// A failure of a transfer, as a connection's.
TFailure Failure(const char* text) {
    return {TFailureKind::SendFailed, text};
}

// Sources "s0", "s1", ... with four connections each, dropped after three failures in a row;
// the trace is kept.
struct TFixture {
    std::vector<std::string> Trace;
    TSourceSet Sources;
    explicit TFixture(int count)
        : Sources(4, 3, [this](const std::string& line) { Trace.push_back(line); }) {
        for (int i = 0; i < count; ++i) {
            Sources.Add("http://s" + std::to_string(i) + "/f", "/f");
        }
    }
    void JoinAll(int reference) {
        Sources.SetReference(reference);
        for (int i = 0; i < Sources.Count(); ++i) {
            Sources[i].Ranges = true;
            Sources[i].Length = 100;
            EXPECT_TRUE(Sources.Join(i));
        }
    }
};

TEST(SourceSet, ReferenceIsTheFirstSourceUnlessItIsLate) {
    struct TCase {
        const char* Name;
        std::vector<std::pair<int, std::uint64_t>> Answers; // source, when
        bool FirstDropped;
        std::uint64_t Now;
        int Expected;
    };
    const TCase cases[] = {
        {"nobody answered yet", {}, false, 5000, -1},
        {"the first answered", {{1, 10}, {0, 200}}, false, 200, 0},
        {"another answered, the first may still come", {{1, 10}}, false, 200, -1},
        {"the first missed its grace", {{1, 10}}, false, 260, 1},
        {"the first is out", {{2, 10}, {1, 20}}, true, 20, 2},
        {"the probes' time is up", {{1, 1990}}, false, 2000, 1},
    };
    for (const TCase& c : cases) {
        TFixture f(3);
        f.Sources.ProbesSent(0);
        if (c.FirstDropped) {
            f.Sources.Drop(0, Failure("gone"));
        }
        for (const auto& [source, when] : c.Answers) {
            f.Sources.Answered(source, when);
        }
        EXPECT_EQ(f.Sources.ReferenceChoice(c.Now), c.Expected) << c.Name;
    }
}

TEST(SourceSet, FailuresPauseASourceLongerEachTimeUntilItIsDropped) {
    TFixture f(2);
    f.JoinAll(0);
    // A pause of 0.5 s, then 1 s; the third failure in a row drops it.
    EXPECT_FALSE(f.Sources.Failed(1, Failure("a"), false, 0, 1000));
    EXPECT_EQ(f.Sources[1].State, TSourceState::Waiting);
    EXPECT_EQ(f.Sources[1].NextTry, 1500u);
    f.Sources.Wake(1499);
    EXPECT_EQ(f.Sources[1].State, TSourceState::Waiting);
    // Connections that fail during the pause are the same outage.
    EXPECT_FALSE(f.Sources.Failed(1, Failure("b"), false, 0, 1200));
    EXPECT_EQ(f.Sources[1].FailuresInRow, 1);
    f.Sources.Wake(1500);
    EXPECT_EQ(f.Sources[1].State, TSourceState::Active);
    // A Retry-After longer than the pause is honoured, up to its cap.
    EXPECT_FALSE(f.Sources.Failed(1, Failure("c"), false, 120000, 2000));
    EXPECT_EQ(f.Sources[1].NextTry, 2000u + TSourceSet::RetryAfterCapMs);
    f.Sources.Wake(f.Sources[1].NextTry);
    EXPECT_TRUE(f.Sources.Failed(1, Failure("d"), false, 0, 70000));
    // A fatal answer drops at once.
    EXPECT_TRUE(f.Sources.Failed(0, Failure("e"), true, 0, 70000));
    EXPECT_EQ(f.Sources[0].LastFailure.Text, "e");
}

TEST(SourceSet, RefusalLimitsASourceAndLendsItsSlotsToTheOthers) {
    TFixture f(3);
    f.JoinAll(0);
    f.Sources[1].Active = 2;
    EXPECT_FALSE(f.Sources.Refused(1, Failure("[503]"), 3000, 100));
    EXPECT_EQ(f.Sources[1].Limit, 2);
    EXPECT_EQ(f.Sources[1].State, TSourceState::Waiting);
    EXPECT_EQ(f.Sources[1].NextTry, 3100u);
    // The two slots it gave up go to each of the others; it keeps its own two.
    const std::vector<schedule::TSourceFigures> figures = f.Sources.Figures(100, 12);
    EXPECT_EQ(figures[0].Limit, 6);
    EXPECT_EQ(figures[1].Limit, 2);
    EXPECT_FALSE(figures[1].Open);
    EXPECT_EQ(figures[2].Limit, 6);
    // Refused with none working, it has failed.
    f.Sources[2].Active = 0;
    EXPECT_FALSE(f.Sources.Refused(2, Failure("[429]"), -1, 100));
    EXPECT_EQ(f.Sources[2].FailuresInRow, 1);
    EXPECT_EQ(f.Sources[2].Limit, 4);
}

TEST(SourceSet, SourcesThatAnsweredLeaveRoomForThoseStillAsked) {
    struct TCase {
        const char* Name;
        std::uint64_t Now;
        bool OthersProbing;
        int Expected;
    };
    // The first answered at 100 after a wait of 80 ms: its share lasts until 260.
    const TCase cases[] = {
        {"others still asked", 200, true, 4},
        {"the window passed", 260, true, 64},
        {"nobody else asked", 200, false, 64},
    };
    for (const TCase& c : cases) {
        TFixture f(3);
        f.Sources.ProbesSent(20);
        f.Sources[0].LatencyMs = 80;
        f.Sources.Answered(0, 100);
        f.Sources.SetState(0, TSourceState::Active, "");
        if (!c.OthersProbing) {
            f.Sources.Drop(1, Failure("x"));
            f.Sources.Drop(2, Failure("x"));
        }
        const int share = f.Sources.JoinShare(c.Now, 12);
        EXPECT_EQ(std::min(share, 64), c.Expected) << c.Name;
    }
}

TEST(SourceSet, EveryChangeOfStateIsTraced) {
    TFixture f(2);
    f.JoinAll(0);
    f.Sources.Failed(1, Failure("[500]"), false, 0, 0);
    f.Sources.Wake(500);
    f.Sources.Drop(1, TFailureKind::OverlapMismatch);
    f.Sources.Drop(0, TFailureKind::PieceMismatch);
    const std::vector<std::string> expected = {
        "* reference: source 0 [http://s0/f]",
        "* source 0 active [http://s0/f]",
        "* source 1 active [http://s1/f]",
        "* source 1 waiting: 500 ms after [500] [http://s1/f]",
        "* source 1 active [http://s1/f]",
        std::string("* source 1 dropped: ") + OverlapMismatch + " [http://s1/f]",
        std::string("* source 0 dropped: ") + PieceMismatch + " [http://s0/f]",
    };
    EXPECT_EQ(f.Trace, expected);
    EXPECT_TRUE(f.Sources.AllFailedChecks());
    EXPECT_EQ(f.Sources.AllFailedText(),
              std::string("[http://s0/f]") + PieceMismatch + "; [http://s1/f]" + OverlapMismatch);
}

// What a source's answer must be: no web page where they are refused, the manifest's size where
// there is one (a size not told is the transfer's to judge). The first that agrees is then the
// reference, however late the first source answered.
TEST(SourceSet, SourcesAreJudgedByTheManifestAndWebPagesAreRuledOut) {
    struct TCase {
        const char* Name;
        std::int64_t ManifestSize; // -1: none
        bool NoPages;
        std::int64_t Length;
        bool WebPage;
        TFailureKind Expected;
    };
    const TCase cases[] = {
        {"no manifest, a file", -1, true, 100, false, TFailureKind::None},
        {"no manifest, a page refused", -1, true, 1884, true, TFailureKind::WebPage},
        {"no manifest, a page allowed", -1, false, 1884, true, TFailureKind::None},
        {"the manifest's size", 100, true, 100, false, TFailureKind::None},
        {"another size than the manifest's", 100, true, 16 << 20, false,
         TFailureKind::SizeMismatch},
        {"a page under the manifest", 100, true, 1884, true, TFailureKind::WebPage},
        {"a page allowed, of another size", 100, false, 1884, true, TFailureKind::SizeMismatch},
        {"no size told", 100, true, -1, false, TFailureKind::None},
    };
    for (const TCase& c : cases) {
        TFixture f(1);
        f.Sources.Demand(c.ManifestSize, c.NoPages);
        f.Sources[0].Length = c.Length;
        f.Sources[0].WebPage = c.WebPage;
        EXPECT_EQ(f.Sources.Judge(0).Kind, c.Expected) << c.Name;
    }
    // The redirect's end is named where it is not the line's own URL.
    TFixture f(1);
    f.Sources.Demand(-1, true);
    f.Sources[0].WebPage = true;
    f.Sources[0].AnswerUrl = "http://portal/login";
    EXPECT_EQ(f.Sources.Judge(0).Text, WebPageAnswer + std::string("[http://portal/login]"));
}

TEST(SourceSet, EveryLineDroppedForTheseKinds) {
    TFixture f(2);
    f.Sources.Drop(0, TFailureKind::WebPage);
    EXPECT_FALSE(f.Sources.AllDroppedFor({TFailureKind::WebPage})); // the second is left
    f.Sources.Drop(1, TFailureKind::SizeMismatch);
    EXPECT_FALSE(f.Sources.AllDroppedFor({TFailureKind::WebPage}));
    EXPECT_TRUE(f.Sources.AllDroppedFor({TFailureKind::WebPage, TFailureKind::SizeMismatch}));
}

} // namespace

} // namespace corvina
