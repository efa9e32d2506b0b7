// The lane-group search at the PO candidate and the lane-result list: inclusive range ends, the
// direction filter, a missing map and the refresh of a kept list.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "sdlmfixture.h"

using namespace sdlmtest;

namespace {

// Checks how lane-group sets are found at a candidate position and turned into a list of lane
// results. The first tests place a candidate on a scene's link and look at the sets the finder
// returns, by range and then by direction; one runs a whole cycle to see the failure when no set
// fits. The last two hand sets straight to the result builder, which keeps, rebuilds or empties
// its list depending on the previous result and the new sets.
TEST(SdLaneGroupSearch, TheRangeEndsBelongToTheSetAndALinkEndingAtNode1CountsFromNode2)
{
    // The ranges touch without overlapping, so a position on a boundary belongs to exactly one
    // set.
    Scene scene({laneGroupSet(1, 1, 0, 4999, drivableLanes(1)), laneGroupSet(2, 1, 5000, 6000, drivableLanes(1)),
                 laneGroupSet(3, 1, 6001, 10000, drivableLanes(1))});
    SdLmController& c = scene.controller;
    struct Case {
        int32_t dist;
        uint8_t node1IsStart;
        int32_t direction;
        uint64_t key;
    };
    // With node1IsStart 0 the position is 10000 minus the distance: 4000 becomes 6000, the last
    // position of set 2, and 3999 becomes 6001, the first of set 3.
    const Case cases[] = {{5000, 1, 0, 2}, {6000, 1, 0, 2}, {4999, 1, 0, 1}, {6001, 1, 0, 3},
                          {5000, 0, 1, 2}, {4000, 0, 1, 2}, {3999, 0, 1, 3}};
    for (const Case& k : cases) {
        scene.segment.node1IsLinkStart = k.node1IsStart;
        c.poCandidate.DistFromLeftNode = k.dist;
        c.poCandidate.Direction = k.direction;
        const std::vector<SegmentLaneGroup> sets = c.laneGroupFinder.findLaneGroupSets(c);
        ASSERT_EQ(1u, sets.size()) << k.dist;
        EXPECT_EQ(k.key, sets[0].key) << k.dist;
    }
}

TEST(SdLaneGroupSearch, ASingleSetIsUsedAgainstTheTravelDirectionSeveralAreFiltered)
{
    // One candidate set is taken whatever its direction; the filter matters once there are
    // several, as below.
    Scene single({laneGroupSet(1, 2, 0, 10000, drivableLanes(2))});
    EXPECT_EQ(1u, single.controller.laneGroupFinder.findLaneGroupSets(single.controller).size());

    Scene both({laneGroupSet(1, 1, 0, 10000, drivableLanes(2)), laneGroupSet(2, 2, 0, 10000, drivableLanes(3))});
    SdLmController& c = both.controller;
    struct Case {
        uint8_t node1IsStart;
        int32_t direction;
        uint64_t key;  ///< 0: none
    };
    // Reversing either the link or the candidate's direction swaps the chosen set, and reversing
    // both brings set 1 back. Direction 2 fits neither.
    const Case cases[] = {{1, 0, 1}, {1, 1, 2}, {0, 0, 2}, {0, 1, 1}, {1, 2, 0}};
    for (const Case& k : cases) {
        both.segment.node1IsLinkStart = k.node1IsStart;
        c.poCandidate.Direction = k.direction;
        const std::vector<SegmentLaneGroup> sets = c.laneGroupFinder.findLaneGroupSets(c);
        // 0 can stand for no set because the two sets have the keys 1 and 2.
        if (k.key == 0) {
            EXPECT_TRUE(sets.empty());
            continue;
        }
        ASSERT_EQ(1u, sets.size());
        EXPECT_EQ(k.key, sets[0].key);
    }
}

TEST(SdLaneGroupSearch, NoSetInTheTravelDirectionIsAMissingMapWithItsTwoLines)
{
    // Two sets are needed here, since a single one would be used in spite of its direction.
    Scene scene({laneGroupSet(1, 1, 0, 10000, drivableLanes(2)), laneGroupSet(2, 2, 0, 10000, drivableLanes(2))});
    SdLmController& c = scene.controller;
    c.poCandidate.Direction = 2;
    c.setCameraLines({cameraMessage(1, {0, 2, 2, 0})});
    // Collects from its construction on, so it has to exist before the cycle runs.
    SdlmLines lines;
    c.runCycle();
    EXPECT_EQ(SDLM_FAILED_NO_MAP, c.state);
    std::ostringstream link;
    link << scene.segment.linkId;
    const std::vector<std::string> matching = lines.of("sdk.pos.sdlanematching");
    const std::vector<std::string> expected = {"FAILED_NO_MAP",
                                               "SDLM: logFailedNoMap No Extended lane Groups found for link: " +
                                                   link.str()};
    // Guards begin() + 2 below; further lines may follow the two that are compared.
    ASSERT_GE(matching.size(), 2u);
    EXPECT_EQ(expected, std::vector<std::string>(matching.begin(), matching.begin() + 2));
}

TEST(SdLaneGroupSearch, TheSameKeyKeepsTheListAndClearsItsPenalties)
{
    const SegmentLaneGroup set = laneGroupSet(7, 1, 0, 10000, drivableLanes(3));
    Scene scene({set});
    SdLmController& c = scene.controller;
    c.laneGroupSets = {set};
    ASSERT_TRUE(c.laneResultBuilder.buildLaneResults(c));
    ASSERT_EQ(3u, c.laneResults.size());
    // A newly built result starts at -1, whereas a kept one is set to 0, which tells the two paths
    // apart.
    EXPECT_EQ(-1, c.laneResults[0].penalty);
    c.hadResult = 1;
    // The previous result carries key 7, the same as the set on offer, and that makes the builder
    // keep its list.
    c.previousResult = c.laneResults[1];
    for (SdLaneMatchResult& r : c.laneResults) {
        r.penalty = 5;
        r.laneGroup.setNumLanes(99);  // a mark that a rebuild would lose
    }
    // The position changes between the two builds, so the kept results must still take over the
    // new distance.
    c.poCandidate.DistFromLeftNode = 6000;
    ASSERT_TRUE(c.laneResultBuilder.buildLaneResults(c));
    for (const SdLaneMatchResult& r : c.laneResults) {
        EXPECT_EQ(0, r.penalty);
        EXPECT_EQ(99u, r.laneGroup.getNumLanes());
        EXPECT_EQ(6000u, r.distFromLeftNode);
    }
}

TEST(SdLaneGroupSearch, AConnectedSetIsRebuiltAndAnEmptyOneEndsWithoutAList)
{
    // Lane 1 leads to lane 21 and lane 2 to lane 22, both of which exist in the set with key 9.
    SegmentLaneGroup before = laneGroupSet(7, 1, 0, 10000, {laneGroup(1, 0, {21}), laneGroup(2, 0, {22})});
    SegmentLaneGroup other = laneGroupSet(8, 1, 0, 10000, drivableLanes(2));
    SegmentLaneGroup next = laneGroupSet(9, 1, 0, 10000, {laneGroup(21), laneGroup(22), laneGroup(23)});
    Scene scene;
    SdLmController& c = scene.controller;
    c.laneGroupSets = {before};
    ASSERT_TRUE(c.laneResultBuilder.buildLaneResults(c));
    c.hadResult = 1;
    c.previousResult = c.laneResults[1];
    // The unconnected set stands first, so getting key 9 shows that the connection decides and not
    // the order.
    c.laneGroupSets = {other, next};
    ASSERT_TRUE(c.laneResultBuilder.buildLaneResults(c));
    ASSERT_EQ(3u, c.laneResults.size());
    EXPECT_EQ(9u, c.laneResults[0].laneGroupSet.key);

    SegmentLaneGroup empty = laneGroupSet(10, 1, 0, 10000, {});
    // The list still holds three results from the build above; a failed build has to remove them
    // as well.
    c.laneGroupSets = {empty};
    EXPECT_FALSE(c.laneResultBuilder.buildLaneResults(c));
    EXPECT_TRUE(c.laneResults.empty());
}

}  // namespace
