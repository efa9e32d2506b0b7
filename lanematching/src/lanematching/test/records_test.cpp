// Lane-matching records: the state names and predicates, blank values and copies.
#include <cmath>
#include <cstring>

#include <gtest/gtest.h>

#include "lanematching/LaneMatchRecords.h"

namespace lm = zel::nav::sdk::positioning::lanematching;

TEST(LaneMatchRecordsTest, StateNamesAndPredicates)
{
    // State 2 is a gap between valid numbers, and 10 lies just past the last named state, 9.
    EXPECT_STREQ("invalid", lm::stateName(2));
    EXPECT_STREQ("invalid", lm::stateName(10));
    EXPECT_STREQ("FULL_MATCH", lm::stateName(8));
    EXPECT_STREQ("FAILED_NO_POSITION_INFO", lm::stateName(3));
    EXPECT_STREQ("CONSTRUCTION_SITE", lm::stateName(9));
    EXPECT_TRUE(lm::hasPositionState(4));
    EXPECT_TRUE(lm::hasPositionState(9));
    EXPECT_FALSE(lm::hasPositionState(3));
    // The predicates overlap: 6 is both a match and failed or poor, 5 is neither, and 3 is failed
    // without having a position.
    EXPECT_TRUE(lm::isFailedOrPoorState(6));
    EXPECT_FALSE(lm::isFailedOrPoorState(5));
    EXPECT_TRUE(lm::isFailedOrPoorState(3));
    EXPECT_TRUE(lm::isMatchState(6));
    EXPECT_FALSE(lm::isMatchState(5));
    EXPECT_FALSE(lm::isKnownState(2));
    EXPECT_TRUE(lm::isKnownState(3));
}

TEST(LaneMatchRecordsTest, BlankValues)
{
    // A const object without an initialiser compiles only if the type sets its members itself, so
    // this checks the record's own defaults.
    const lm::BvLine line;
    EXPECT_EQ(0, line.count);
    EXPECT_EQ(10, line.markingType);
    EXPECT_EQ(5, line.colour);
    EXPECT_EQ(0.0, line.quality);
    // Blank is -1 because 0 is the valid index of the first hypothesis.
    EXPECT_EQ(-1, lm::PossibleCarPosition{}.index);
    EXPECT_EQ(0, lm::MapIntersectionInfo{}.kind);

    const lm::LaneMatchResult& initial = lm::initialLaneMatchResult();
    EXPECT_EQ(0, initial.state);
    // NaN compares unequal even to itself, so these fields need isnan; EXPECT_EQ would fail.
    EXPECT_TRUE(std::isnan(initial.probability));
    EXPECT_EQ(-1, initial.index);
    EXPECT_TRUE(std::isnan(initial.laneLongitude));
    EXPECT_TRUE(std::isnan(initial.vehiclePosition.longitude));
    EXPECT_EQ(0.0, initial.vehiclePosition.heading);
    EXPECT_EQ(0u, initial.laneInfo.laneId);

    const auto frame = std::make_unique<lm::LaneMatchFrame>();
    EXPECT_EQ(2, frame->candidateDirection);
    EXPECT_EQ(0, frame->details.status);
    // Unlike the vehicle position in the initial result, the frame's position starts at 0.0, so
    // isnan cannot tell that it is unset.
    EXPECT_EQ(0.0, frame->position.longitude);
    EXPECT_EQ(0.0, frame->position.latitude);
    EXPECT_EQ(-1, frame->result.index);
    // The last array elements are checked to show that the defaults reach the end of each array.
    EXPECT_EQ(10, frame->lines[52].markingType);
    EXPECT_EQ(-1, frame->details.pcps[31].index);
}

TEST(LaneMatchRecordsTest, CopyHoldsEveryEntry)
{
    auto frame = std::make_unique<lm::LaneMatchFrame>();
    // Only one line is declared in use while all 53 are filled, so a copy that stopped at
    // lineCount would fail below.
    frame->lineCount = 1;
    for (std::size_t i = 0; i < lm::LaneMatchFrame::kLines; ++i) {
        frame->lines[i].points[99].longitude = static_cast<double>(i);
    }
    for (std::size_t i = 0; i < lm::LaneMatchDetails::kMapCrossings; ++i) {
        // One loop fills both crossing arrays, which relies on their equal size of 64, asserted
        // below.
        frame->details.mapCrossings[i].lateralOffset = static_cast<double>(i);
        frame->details.bvCrossings[i].squaredOffset = static_cast<double>(i);
    }
    for (std::size_t i = 0; i < lm::LaneMatchDetails::kPossibleCarPositions; ++i) {
        frame->details.pcps[i].index = static_cast<int16_t>(i);
    }
    const auto copy = std::make_unique<lm::LaneMatchFrame>(*frame);
    EXPECT_EQ(52.0, copy->lines[52].points[99].longitude);
    EXPECT_EQ(63.0, copy->details.mapCrossings[63].lateralOffset);
    EXPECT_EQ(63.0, copy->details.bvCrossings[63].squaredOffset);
    EXPECT_EQ(31, copy->details.pcps[31].index);
    // The literal indices above depend on these sizes; changing a capacity stops the build here.
    static_assert(std::tuple_size<decltype(copy->lines)>::value == 53);
    static_assert(std::tuple_size<decltype(copy->details.mapCrossings)>::value == 64);
    static_assert(std::tuple_size<decltype(copy->details.bvCrossings)>::value == 64);
    static_assert(std::tuple_size<decltype(copy->details.pcps)>::value == 32);
}
