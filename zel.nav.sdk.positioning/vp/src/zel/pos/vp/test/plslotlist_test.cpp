// Map-matcher slot list operations on one segment: padding, merging, convolution, culling and
// the search circle of the padding.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "utlist.h"
#include "vpdrive/roadnetwork.h"
#include "vptestcontext.h"
#include "zel/pos/vp/vppl.h"
#include "zel/pos/vp/vpplpool.h"
#include "zel/pos/vp/vpplsegment.h"
#include "zel/pos/vp/vpplsegslots.h"

using namespace vp_test;
using vpdrive::RoadNetwork;

namespace {

using Slots = std::vector<std::pair<int32_t, int32_t>>;  // {distance, probability}

// Runs single slot list operations of the map matcher on one segment and compares the {distance,
// probability} pairs left in its two direction lists. SetUp installs the road network, creates the
// matcher and fetches the segment of link 1. Each test then sets the matcher fields it depends on,
// puts slots in with fill, makes the call and copies the result out with read. The matcher's
// settings and its probability total live in pl, the slots in s, so a call can change both.
class SlotLists : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The network is given the pool's add function and installed before link 1 is requested
        // below, because the newly created matcher has no segment for it yet.
        network.setSegmentAdder(vpPLPoolAddPLSeg);
        network.install();
        ASSERT_EQ(0, vpPLCreate(&pl, &ctx.utilities, nullptr, nullptr));
        int32_t hint = 0;
        ASSERT_EQ(0, vpPoolFindOrAddPLSeg(&pl, &hint, &s, VPDBId(RoadNetwork::linkId(1))));
        vpPLSegSetMapHeadingVar(s, &pl);
    }
    void TearDown() override { EXPECT_EQ(0, vpPLDestroy(&pl)); }

    // Appends in the given order without sorting, so callers list their slots by ascending
    // distance. It changes only the list; pl.totalProb stays as it was.
    void fill(int32_t d, const Slots& slots)
    {
        for (const auto& e : slots) {
            PLSlot* p = nullptr;
            ASSERT_EQ(0, vpPLSlotCreate(ctx.hMem, &p, e.second, e.first, SLOT_SLOT));
            ASSERT_GT(utListInsertHandle(s->slotList[d], -1, p), 0);
        }
    }
    Slots read(int32_t d) const
    {
        Slots out;
        // List positions count from 1, so the last valid index equals the size.
        for (int32_t i = 1; i <= utListSize(s->slotList[d]); ++i) {
            void* p = nullptr;
            utListGetItem(s->slotList[d], i, &p);
            out.emplace_back(static_cast<PLSlot*>(p)->distance, static_cast<PLSlot*>(p)->probability);
        }
        return out;
    }

    VPTestContext ctx;
    RoadNetwork network;
    PL pl{nullptr};
    PLSegment* s = nullptr;
};

// The slot at 0 covers 0 to 512, which leaves 1792 - 512 = 1280, or 2.5 slots, free. New slots fit
// at 512 and 1024; one at 1536 would run into the slot at 1792. That slot is lifted from 50 to the
// padding amount of 100.
TEST_F(SlotLists, PaddingAGapOfTwoAndAHalfSlotsInsertsTwoAndRaisesTheSlotBehindIt)
{
    pl.paddingAmount = 100;
    fill(VP_LEFT_TO_RIGHT, {{0, 500}, {1792, 50}});
    const int32_t total = pl.totalProb;
    int32_t pos = 1;
    ASSERT_EQ(0, vpPadBetweenLowerAndUpperBound(&pl, s->slotList[0], &pos, 0, 2304, false, VP_LEFT_TO_RIGHT));
    EXPECT_EQ((Slots{{0, 500}, {512, 100}, {1024, 100}, {1792, 100}}), read(VP_LEFT_TO_RIGHT));
    // Only the two inserted slots count here, 2 × 100; lifting the existing slot by 50 is not part
    // of the sum.
    EXPECT_EQ(total + 200, pl.totalProb);
    // The position moves from the first slot to the raised one, now fourth in the list.
    EXPECT_EQ(4, pos);
}

// A left-to-right slot extends upwards from its distance, a right-to-left slot downwards. Both
// lists therefore cover 1000 to 2536, but the first is labelled by the lower ends and the second
// by the upper ends. A fourth slot would need to reach 3048, beyond the limit of 2600.
TEST_F(SlotLists, PaddingAnEmptyListFillsTheIntervalInBothDirections)
{
    pl.paddingAmount = 70;
    int32_t pos[2] = {0, 0};
    ASSERT_EQ(0, vpPadBetweenLowerAndUpperBound(&pl, s->slotList[0], &pos[0], 1000, 2600, false, VP_LEFT_TO_RIGHT));
    ASSERT_EQ(0, vpPadBetweenLowerAndUpperBound(&pl, s->slotList[1], &pos[1], 1000, 2600, false, VP_RIGHT_TO_LEFT));
    EXPECT_EQ((Slots{{1000, 70}, {1512, 70}, {2024, 70}}), read(VP_LEFT_TO_RIGHT));
    EXPECT_EQ((Slots{{1512, 70}, {2024, 70}, {2536, 70}}), read(VP_RIGHT_TO_LEFT));
}

// Slots 300 apart overlap, as a slot is 512 long. The stronger one survives with its own distance
// and probability, and the two values are not added: 10 and 20 give 20. Equal slots at 4000 and
// 4300 meet at 4150 and keep 30.
TEST_F(SlotLists, CloseSlotsMergeToTheLargerOneOrMidwayWhenEqual)
{
    fill(VP_LEFT_TO_RIGHT, {{1000, 10}, {1300, 20}, {4000, 30}, {4300, 30}});
    fill(VP_RIGHT_TO_LEFT, {{1000, 20}, {1300, 10}, {5000, 8}});
    ASSERT_EQ(0, vpPLSegCombineLToRSlots(&pl, s));
    ASSERT_EQ(0, vpPLSegCombineRToLSlots(&pl, s));
    EXPECT_EQ((Slots{{1300, 20}, {4150, 30}}), read(VP_LEFT_TO_RIGHT));
    EXPECT_EQ((Slots{{1000, 20}, {5000, 8}}), read(VP_RIGHT_TO_LEFT));
}

// Every slot needs a neighbour 512 away on each side to receive its loss. 1000 and 1512 already
// serve each other, so only their outer sides, 488 and 2024, and both sides of 5000 are filled.
// Old leftovers are cleared even when the loss is zero.
TEST_F(SlotLists, WithoutConvolutionLossNothingMovesButZeroSlotsAreInserted)
{
    pl.convolutionLoss = 0;
    s->convLeftover[0][0] = s->convLeftover[1][1] = 9;
    fill(VP_LEFT_TO_RIGHT, {{1000, 400}, {1512, 300}, {5000, 200}});
    ASSERT_EQ(0, vpPLSegConvolve_CB(pl.lPool, s, &pl, nullptr));
    EXPECT_EQ((Slots{{488, 0}, {1000, 400}, {1512, 300}, {2024, 0}, {4488, 0}, {5000, 200}, {5512, 0}}),
              read(VP_LEFT_TO_RIGHT));
    EXPECT_EQ(0, s->convLeftover[0][0]);
    EXPECT_EQ(0, s->convLeftover[1][1]);
}

TEST_F(SlotLists, ConvolutionMovesHalfTheLossToEachNeighbour)
{
    pl.convolutionLoss = 102;  // ten per cent
    fill(VP_LEFT_TO_RIGHT, {{100, 1000}, {612, 2000}});
    ASSERT_EQ(0, vpPLSegConvolve_CB(pl.lPool, s, &pl, nullptr));
    // The first slot lies at the left end: its loss is kept for the node.
    EXPECT_EQ(99, s->convLeftover[0][0]);
    // The losses are 1000 × 102 / 1024 = 99 and 2000 × 102 / 1024 = 199, rounded down. Half of
    // 199, 99, goes to each side of the second slot, and half of 99, 49, reaches it from the
    // first.
    EXPECT_EQ((Slots{{100, 1000 - 99 + 99}, {612, 2000 - 199 + 49}, {1124, 99}}), read(VP_LEFT_TO_RIGHT));
}

TEST_F(SlotLists, ASlotWithoutProbabilityIsCulledBeforeItIsRated)
{
    fill(VP_LEFT_TO_RIGHT, {{1000, 0}, {3000, 500}});
    pl.bProbUpdate = 0;
    pl.lastCandProb = -1;
    ASSERT_EQ(0, vpPLSegUpdateLinkBasedProb(pl.lPool, s, &pl, nullptr));
    EXPECT_EQ((Slots{{3000, 500}}), read(VP_LEFT_TO_RIGHT));
    EXPECT_EQ(500, pl.totalProb);
    PLSlot* best = nullptr;
    SlotUpdateCtx* ctxOut = nullptr;
    vpPLSegGetBestSlot(s, &best, &ctxOut);
    ASSERT_NE(nullptr, best);
    EXPECT_EQ(3000, best->distance);
}

// A slot whose span the shape does not enclose cannot be rated: it is no candidate of the cycle,
// the slots around it are rated as usual and the pass does not fail.
TEST_F(SlotLists, ASlotTheShapeCannotRateIsDroppedAndTheOthersAreRated)
{
    for (const int32_t d : {VP_LEFT_TO_RIGHT, VP_RIGHT_TO_LEFT}) {
        // Counted from the distance in the direction's own sense, both spans lie wholly past the
        // end of the link: the first starts 2000 beyond it, the second 3000 - 512 = 2488.
        const int32_t beyond = d == VP_LEFT_TO_RIGHT ? s->length + 2000 : s->length + 3000;
        fill(d, {{3000, 500}, {beyond, 400}});
    }
    pl.bProbUpdate = 0;
    pl.lastCandProb = -1;
    ASSERT_EQ(0, vpPLSegUpdateLinkBasedProb(pl.lPool, s, &pl, nullptr));
    EXPECT_EQ((Slots{{3000, 500}}), read(VP_LEFT_TO_RIGHT));
    EXPECT_EQ((Slots{{3000, 500}}), read(VP_RIGHT_TO_LEFT));
    // 500 from each direction; the two dropped slots of 400 add nothing.
    EXPECT_EQ(1000, pl.totalProb);
}

TEST_F(SlotLists, OnlySegmentsInsideTheSearchCircleArePadded)
{
    pl.paddingAmount = 50;
    pl.flData.drPosValid = 1;
    pl.flData.drHdgValid = 0;
    pl.flData.searchRadius = 2000;
    PLPadRequest request{&pl, true};
    // 10 km north of the link.
    pl.flData.drPosCopy[0] = 1100200;
    pl.flData.drPosCopy[1] = 4809000;
    ASSERT_EQ(0, vpPadAllCandidates(pl.lPool, s, &request, nullptr));
    EXPECT_TRUE(read(VP_LEFT_TO_RIGHT).empty());
    EXPECT_TRUE(read(VP_RIGHT_TO_LEFT).empty());
    // On the link: slots over the 40 m of the circle in both directions.
    pl.flData.drPosCopy[1] = 4800000;
    ASSERT_EQ(0, vpPadAllCandidates(pl.lPool, s, &request, nullptr));
    const Slots l2r = read(VP_LEFT_TO_RIGHT);
    // The circle is 4000 cm wide, and 4000 / 512 is about 7.8 slots. The bounds leave room for how
    // the ends are cut. The earlier call left both lists empty, so these are all new slots.
    ASSERT_GE(l2r.size(), 6u);
    EXPECT_LE(l2r.size(), 8u);
    EXPECT_EQ(l2r.size(), read(VP_RIGHT_TO_LEFT).size());
}

}  // namespace
