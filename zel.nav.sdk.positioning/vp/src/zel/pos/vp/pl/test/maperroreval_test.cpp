// MapErrorEval: the heading window, the two rules of the pool shift ahead, the rerun of the pool
// chain and a failed shift.
#include <gtest/gtest.h>

#include <functional>

#include "evaluatortest.h"
#include "zel/pos/vp/pl/maperroreval.h"

namespace {

using evaltest::EvaluatorTest;
using vpdrive::RoadNetwork;

constexpr int32_t kShortLink = 2000;  // cm

class MapErrorWindow : public EvaluatorTest {
protected:
    void SetUp() override
    {
        EvaluatorTest::SetUp();
        road = seg(4);  // one way north from node 2 to node 5
        shortLink = seg(8);  // meets it at node 5
        shortLink->flag30 = 1;
        shortLink->length = kShortLink;
        length = road->length;
        pl.prevBest.segment = road;
        pl.cycleTime = 5000;
    }
    /// The head on the road, `x` cm from its left node, heading `i32Heading` with the road north.
    PLOutCandidate* head(int32_t x, int32_t i32Heading, int32_t direction = 0)
    {
        PLOutCandidate* c = place(1, road, 800, direction, x);
        c->HeadingFromSegment = direction == 0 ? 0 : 180000;
        c->HeadingFromFL = c->HeadingFromSegment + i32Heading;
        return c;
    }
    /// Four quiet cycles, then the previous and the newest heading away from the road; the
    /// last update evaluates both, with the head changed by `spoil` when given.
    void fill(MapErrorEval& eval, int32_t x, int32_t i32Previous, int32_t i32Newest, int32_t direction = 0,
              const std::function<void(PLOutCandidate&)>& spoil = nullptr)
    {
        for (int i = 0; i < 4; ++i) {
            head(x, 0, direction);
            ASSERT_EQ(0, eval.update(&pl, pl.hPOCandidates));
            ASSERT_FALSE(eval.isShifted());
        }
        head(x, i32Previous, direction);
        ASSERT_EQ(0, eval.update(&pl, pl.hPOCandidates));
        PLOutCandidate* c = head(x, i32Newest, direction);
        if (spoil) {
            spoil(*c);
        }
        ASSERT_EQ(0, eval.update(&pl, pl.hPOCandidates));
    }

    PLSegment* road = nullptr;
    PLSegment* shortLink = nullptr;
    int32_t length = 0;
};

TEST_F(MapErrorWindow, TheWindowHoldsSixEntriesAndDropsTheOldest)
{
    MapErrorEval eval;
    for (int i = 1; i <= 5; ++i) {
        head(1000, 0);
        EXPECT_EQ(0, eval.update(&pl, pl.hPOCandidates));
        EXPECT_EQ(i, eval.getEntryCount());
    }
    head(1000, 0);
    EXPECT_EQ(0, eval.update(&pl, pl.hPOCandidates));
    EXPECT_EQ(5, eval.getEntryCount());  // the sixth is evaluated, then the oldest drops
    pl.onOffRoad.IsOnRoad = 0;
    EXPECT_EQ(0, eval.update(&pl, pl.hPOCandidates));
    EXPECT_EQ(5, eval.getEntryCount());
    eval.reset();
    EXPECT_EQ(0, eval.getEntryCount());
    EXPECT_EQ(0u, eval.getLastShiftStamp());
}

// The newest heading must be off the road by 35 degrees or more, the previous one too (for the
// shift of the whole distance ahead), and the two must not differ by more than 35 degrees.
TEST_F(MapErrorWindow, TheHeadingsThatQualifyForAShift)
{
    struct Case {
        int32_t newest;
        int32_t previous;
        bool shifted;
    };
    const Case cases[] = {
        {35000, 34000, true}, {34999, 34000, false}, {35000, 9999, false},
        {35000, 10000, true}, {80000, 44000, false}, {80000, 45000, true},
    };
    const int32_t x = length - 3000;
    for (const Case& c : cases) {
        MapErrorEval eval;
        fill(eval, x, c.previous, c.newest);
        EXPECT_EQ(c.shifted, eval.isShifted()) << c.newest << " " << c.previous;
        EXPECT_EQ(c.shifted ? 5000u : 0u, eval.getLastShiftStamp());
    }
}

TEST_F(MapErrorWindow, NoAheadShiftOnASegmentOfExactly20Metres)
{
    struct Case {
        int32_t length;
        bool shifted;
    };
    const Case cases[] = {{1999, true}, {2000, false}, {2001, true}};
    for (const Case& c : cases) {
        road->length = c.length;
        MapErrorEval eval;
        fill(eval, 1100, 34000, 35000);  // 899 to 901 cm left, 1100 cm driven
        EXPECT_EQ(c.shifted, eval.isShifted()) << c.length;
    }
}

TEST_F(MapErrorWindow, TheShiftNeedsAShortLinkAtTheNodeAheadAndAPlainRoad)
{
    MapErrorEval eval;
    shortLink->flag30 = 0;
    fill(eval, length - 3000, 34000, 35000);
    EXPECT_FALSE(eval.isShifted());
    shortLink->flag30 = 1;
    shortLink->length = 2501;
    fill(eval, length - 3000, 34000, 35000);
    EXPECT_FALSE(eval.isShifted());
    shortLink->length = kShortLink;
    road->typeA = 1;  // link type 2
    fill(eval, length - 3000, 34000, 35000);
    EXPECT_FALSE(eval.isShifted());
    road->typeA = 0;
    road->allowedRightToLeft = 1;  // both ways without attribute 15
    fill(eval, length - 3000, 34000, 35000);
    EXPECT_FALSE(eval.isShifted());
    road->typeB = 1;
    fill(eval, length - 3000, 34000, 35000);
    EXPECT_TRUE(eval.isShifted());
    // Against the digitisation the node ahead is node 2, without a short link.
    MapErrorEval west;
    fill(west, 3000, 34000, 35000, 1);
    EXPECT_FALSE(west.isShifted());
}

TEST_F(MapErrorWindow, AShiftRerunsThePoolChainInTheSameEvaluation)
{
    MapErrorEval eval;
    fill(eval, length - 3000, 34000, 35000);
    ASSERT_TRUE(eval.isShifted());
    // The chain ends with the candidate list rebuilt from the pool, which holds no slots.
    EXPECT_NE(800, candidate(1)->Probability);
    EXPECT_EQ(0, pl.bProbUpdate);
    EXPECT_FALSE(recorded("vpPLPoolShift failed in MapErrorEval"));
    // The next evaluation starts with shifted cleared.
    PLOutCandidate copy = *head(length - 3000, 0);
    EXPECT_EQ(0, eval.evaluate(&pl, &copy));
    EXPECT_FALSE(eval.isShifted());
}

TEST_F(MapErrorWindow, TwoShiftsToTheShortLinkNeedTwentySecondsBetweenThem)
{
    road->attr29 = 1;  // a turn to the right matches this road's side
    MapErrorEval eval;
    const int32_t x = length - 500;  // 500 cm left: no shift of the whole distance
    fill(eval, x, 34000, 35000);
    EXPECT_FALSE(eval.isShifted());  // 5 s since the start are not enough
    struct Step {
        uint32_t t;
        bool shifted;
    };
    const Step steps[] = {{20000, true}, {39999, false}, {40000, true}, {59000, false}, {60500, true}};
    int32_t heading = 35000;
    for (const Step& s : steps) {
        pl.cycleTime = s.t;
        heading += 1000;  // turning on to the right
        head(x, heading);
        EXPECT_EQ(0, eval.update(&pl, pl.hPOCandidates));
        EXPECT_EQ(s.shifted, eval.isShifted()) << s.t;
    }
    EXPECT_EQ(60500u, eval.getLastShiftStamp());
    road->attr29 = 0;  // the turn no longer matches
    pl.cycleTime = 90000;
    head(x, heading + 1000);
    EXPECT_EQ(0, eval.update(&pl, pl.hPOCandidates));
    EXPECT_FALSE(eval.isShifted());
}

TEST_F(MapErrorWindow, TheHeadMustStayOnItsSegmentAtSpeedAndForward)
{
    struct Case {
        const char* what;
        void (*spoil)(PL&, PLOutCandidate&);
    };
    const Case cases[] = {
        {"as it is", [](PL&, PLOutCandidate&) {}},
        {"reverse", [](PL&, PLOutCandidate& c) { c.reverse = 1; }},
        {"slow", [](PL&, PLOutCandidate& c) { c.speedFromFL = 150; }},
        {"no id", [](PL&, PLOutCandidate& c) { c.segmentID = VPDBId(); }},
        {"new segment", [](PL& pl, PLOutCandidate&) { pl.prevBest.segment = nullptr; }},
    };
    for (const Case& c : cases) {
        MapErrorEval eval;
        fill(eval, length - 3000, 34000, 35000, 0, [&](PLOutCandidate& h) { c.spoil(pl, h); });
        EXPECT_EQ(c.spoil == cases[0].spoil, eval.isShifted()) << c.what;
        pl.prevBest.segment = road;
    }
}

TEST_F(MapErrorWindow, AFailedShiftIsRecordedAndNotPassedOn)
{
    utList_o broken{};  // no list signature: every pass over it fails
    MapErrorEval eval;
    fill(eval, length - 3000, 34000, 35000, 0, [&](PLOutCandidate&) { road->xferList[0] = &broken; });
    road->xferList[0] = nullptr;
    EXPECT_FALSE(eval.isShifted());
    EXPECT_EQ(0u, eval.getLastShiftStamp());
    EXPECT_TRUE(recorded("vpPLPoolShift failed in MapErrorEval"));
}

TEST_F(MapErrorWindow, ThePreloadFillsThePoolUpTo100MetresAhead)
{
    road->length = 1000;
    const int before = utListSize(pl.lPool);
    vpPLPreloadSuccessorsAhead(&pl, road, 0, 0);
    EXPECT_GT(utListSize(pl.lPool), before);  // the ring's links at node 5
    int32_t k = 0;
    EXPECT_TRUE(vpPLFindShortLinkAhead(&pl, road, 0, &k));
    EXPECT_EQ(kShortLink, k);
    EXPECT_FALSE(vpPLFindShortLinkAhead(&pl, road, 2, &k));
}

}  // namespace
