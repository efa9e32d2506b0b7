// SdLaneMatchResult: one candidate lane of SD lane matching: which lane of which lane-group set,
// for which PO candidate, with its penalty.
#pragma once

#include <cstdint>
#include <vector>

#include "sdlm/lanemodel/SdLaneGroup.h"
#include "sdlm/lanemodel/SegmentLaneGroup.h"

struct SdLaneMatchResult {
    static constexpr int32_t kNoHeading = -1000000;
    static constexpr int32_t kPenaltyUnset = -1;
    static constexpr int32_t kPenaltyBothEgoLines = 0;
    static constexpr int32_t kPenaltyOneEgoLine = 5;
    static constexpr int32_t kPenaltyNoEgoLine = 10;
    static constexpr uint32_t kNoDirection = 2;
    static constexpr uint8_t kNoLane = 255;

    SdLaneMatchResult();
    /// Every field at its reset value: no lane.
    void reset();
    bool hasLane() const { return laneIndex != kNoLane; }

    int32_t position[2] = {};  ///< {longitude, latitude} of the PO candidate, 1e-5 degree
    int32_t heading = kNoHeading;
    SegmentLaneGroup laneGroupSet;
    int32_t penalty = kPenaltyUnset;
    SdLaneGroup laneGroup;
    uint32_t distFromLeftNode = 0;
    uint32_t direction = kNoDirection;
    uint8_t laneIndex = kNoLane;  ///< within the set, 0 the rightmost lane
};

using SdLaneMatchResultList = std::vector<SdLaneMatchResult>;

/// The set's lane groups, one per lane, rightmost first: the list the matching decides on.
const std::vector<SdLaneGroup>& laneGroupsOf(const SegmentLaneGroup& set);
/// The set's map list: the map's lane groups of the stretch, as the lane data output reads them.
const std::vector<SdLaneGroup>& mapListOf(const SegmentLaneGroup& set);
