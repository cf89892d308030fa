// The plan of a download over several connections, without any transfer: which segment a free
// connection takes, what is on disk and from whom, what is fetched again.

#include "public/engine/SegmentPlan.h"

#include <gtest/gtest.h>
#include <vector>

namespace corvina {

namespace {

using TRanges = TByteRanges;

std::vector<std::pair<std::int64_t, std::int64_t>>
Spans(const TSegmentPlan& plan, const std::vector<TSegmentPlan::TId>& ids) {
    std::vector<std::pair<std::int64_t, std::int64_t>> spans;
    for (const TSegmentPlan::TId id : ids) {
        spans.emplace_back(plan.At(id).Next, plan.At(id).End);
    }
    return spans;
}

// Every free segment, taken in the order the plan hands them out.
std::vector<TSegmentPlan::TId> TakeAllFree(TSegmentPlan& plan) {
    std::vector<TSegmentPlan::TId> ids;
    for (TSegmentPlan::TId id = plan.TakeFree(); id >= 0; id = plan.TakeFree()) {
        ids.push_back(id);
    }
    return ids;
}

// Gaps between the bytes on disk come first; then each free connection takes the upper half of
// the largest remaining segment, until no half would be at least the smallest piece.
TEST(SegmentPlan, FreeConnectionsTakeGapsThenHalvesOfTheLargest) {
    TSegmentPlan plan;
    plan.Reset(1000, TRanges{{100, 200}, {500, 600}});
    EXPECT_EQ(plan.DoneBytes(), 200);
    EXPECT_EQ(plan.OwnerOf(150), TSegmentPlan::FromDisk);
    EXPECT_EQ(plan.OwnerOf(50), TSegmentPlan::NotDone);
    std::vector<TSegmentPlan::TId> ids;
    for (int i = 0; i < 5; ++i) {
        ids.push_back(plan.Take(10));
        ASSERT_GE(ids.back(), 0) << i;
    }
    using TSpans = std::vector<std::pair<std::int64_t, std::int64_t>>;
    EXPECT_EQ(Spans(plan, ids),
              (TSpans{{0, 100}, {200, 350}, {600, 800}, {800, 1000}, {350, 500}}));
    EXPECT_EQ(plan.Take(101), -1) << "no remaining part is 202 bytes long";
    EXPECT_FALSE(plan.Complete());
}

// Chopped, the free segments end at every multiple of the length, and free connections take
// them from the file's start on; bytes on disk stay where they are.
TEST(SegmentPlan, ChoppedPlanHandsOutPartsFromTheStart) {
    TSegmentPlan plan;
    plan.Reset(1000, TRanges{{150, 250}});
    plan.Chop(100, 100, 1);
    const std::vector<TSegmentPlan::TId> ids = TakeAllFree(plan);
    using TSpans = std::vector<std::pair<std::int64_t, std::int64_t>>;
    EXPECT_EQ(Spans(plan, ids), (TSpans{{0, 100},
                                        {100, 150},
                                        {250, 300},
                                        {300, 400},
                                        {400, 500},
                                        {500, 600},
                                        {600, 700},
                                        {700, 800},
                                        {800, 900},
                                        {900, 1000}}));
    EXPECT_EQ(plan.DoneBytes(), 100);
    // Bytes of source 1 found wrong go to another source.
    plan.Received(ids[0], 100, 1);
    plan.Release(ids[0]);
    plan.Forget(0, 100, 1);
    EXPECT_EQ(plan.TakeFree(1), -1);
    EXPECT_TRUE(plan.HasFree());
    const TSegmentPlan::TId again = plan.TakeFree(2);
    ASSERT_GE(again, 0);
    EXPECT_EQ(Spans(plan, {again}), (TSpans{{0, 100}}));
}

// Towards the file's end each part is a share of what is left after its start, down to one
// unit, so that the last parts end close together; every cut falls on a unit.
TEST(SegmentPlan, ChoppedPartsShortenTowardsTheEnd) {
    TSegmentPlan plan;
    plan.Reset(1000, TRanges{{300, 400}});
    plan.Chop(100, 10, 4);
    std::vector<std::int64_t> ends;
    for (const TSegmentPlan::TId id : TakeAllFree(plan)) {
        ends.push_back(plan.At(id).End);
    }
    EXPECT_EQ(ends, (std::vector<std::int64_t>{100, 200, 300, 500, 600, 700, 770, 820, 860, 890,
                                               910, 930, 940, 950, 960, 970, 980, 990, 1000}));
}

// Bytes from two sources: the record joins what touches, a source's bytes can be discarded and
// a range forgotten; both come back as segments to fetch, and the plan completes once they
// arrive again.
TEST(SegmentPlan, BytesOnDiskAreTrackedByOwnerDiscardedAndForgotten) {
    TSegmentPlan plan;
    plan.Reset(300, {});
    const TSegmentPlan::TId first = plan.Take(10);
    plan.Received(first, 100, 0);
    const TSegmentPlan::TId second = plan.Take(10);
    EXPECT_EQ(plan.At(second).Next, 200);
    EXPECT_EQ(plan.At(first).End, 200);
    plan.Received(second, 50, 1);
    EXPECT_TRUE(plan.Mixed());
    EXPECT_EQ(plan.Done(), (TRanges{{0, 100}, {200, 250}}));
    plan.Received(first, 100, 0);
    plan.Release(first); // finished: gone from the plan
    EXPECT_EQ(plan.Done(), (TRanges{{0, 250}}));
    EXPECT_EQ(plan.OwnerOf(199), 0);
    EXPECT_EQ(plan.OwnerOf(200), 1);
    EXPECT_TRUE(plan.IsDone(0, 250));
    EXPECT_FALSE(plan.IsDone(0, 251));

    plan.Release(second);
    plan.Discard(1);
    EXPECT_FALSE(plan.Mixed());
    EXPECT_EQ(plan.DoneBytes(), 200);
    plan.Forget(50, 150);
    EXPECT_EQ(plan.Done(), (TRanges{{0, 50}, {150, 200}}));
    EXPECT_EQ(plan.OwnerOf(160), 0);

    // What is left: [200, 300) (the rest of the second segment and the discarded bytes) and
    // the forgotten [50, 150).
    std::int64_t fetched = 0;
    for (TSegmentPlan::TId id = plan.Take(1000); id >= 0; id = plan.Take(1000)) {
        const std::int64_t count = plan.At(id).End - plan.At(id).Next;
        plan.Received(id, count, 0);
        plan.Release(id);
        fetched += count;
    }
    EXPECT_EQ(fetched, 200);
    EXPECT_TRUE(plan.Complete());
    EXPECT_EQ(plan.Done(), (TRanges{{0, 300}}));
    EXPECT_FALSE(plan.Mixed());
}

} // namespace

} // namespace corvina
