// SdLaneMatchResult: construction and reset; the two lane lists of a set.
#include "sdlm/SdLaneMatchResult.h"

// Gives a lane result its no-lane values on construction and on reset, and hands out the two lane
// lists of a set by reference.
SdLaneMatchResult::SdLaneMatchResult()
{
    laneGroup.init();
    reset();
}

void SdLaneMatchResult::reset()
{
    position[0] = 0;
    position[1] = 0;
    heading = kNoHeading;
    laneGroupSet = SegmentLaneGroup();
    penalty = kPenaltyUnset;
    laneGroup.reset();
    distFromLeftNode = 0;
    direction = kNoDirection;
    // hasLane() tests this field alone, so it marks the result as empty.
    laneIndex = kNoLane;
}

const std::vector<SdLaneGroup>& laneGroupsOf(const SegmentLaneGroup& set)
{
    return set.mergedLanes;
}

const std::vector<SdLaneGroup>& mapListOf(const SegmentLaneGroup& set)
{
    return set.lanes;
}
