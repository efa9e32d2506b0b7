// The conversion of the map matcher's lane-matching segment pool into lane-model segments, and
// the upkeep of the segment set from cycle to cycle (current, ahead, behind; when to drop).
#pragma once

#include <cstdint>
#include <vector>

#include "lanematching/LMSegment.h"
#include "lanematching/core/dlm/LaneModel.h"

namespace zel::nav::sdk::positioning::lanematching::core::dlm {

class SegmentConverter {
public:
    /// Bit 0 of the flags: maintain the segment set after the conversion.
    static constexpr uint32_t kFlagUpdate = 1;
    /// Age (cycle time-stamp units) past which an unconnected segment ahead is dropped.
    static constexpr uint32_t kMaxDetachedAge = 30000;

    /// Appends a segment for every lane group of the pool not yet converted, then maintains the
    /// vector. The result of the last conversion, 1 when the upkeep ran, 0 when nothing was
    /// converted. An out-of-range error (a broken lane group) ends the call; segments appended
    /// before it stay.
    uint8_t transformSegments(const std::vector<LMSegment>& pool, std::vector<Segment*>& segments, uint32_t flags,
                              uint32_t timeStamp);

    /// Fills a new segment from one lane group and appends it when it gets lanes.
    uint8_t convertLaneGroup(SegmentPtr segment, std::vector<Segment*>& segments, const LMSegment& lmSegment,
                             const LMLaneGroup& laneGroup);
    uint8_t buildLanes(const LMLaneGroup& laneGroup, Segment& segment);
    bool buildBoundaryGroups(const LMLaneGroup& laneGroup, std::vector<BoundaryGroupPtr>& groups) const;
    void fillBoundaryGroup(const LMBoundaryItem& item, LaneBoundaryGroup& group) const;

    /// Line of the points first to last (inclusive).
    static void convertlaneGeometryPosToLaneGeometryLM(const LMGeometry& geometry, LinePtr& line, int32_t first,
                                                       int32_t last);
    /// Line of all points; none for fewer than 2 or more than 100.
    static void convertLaneGeometry(const LMGeometry& geometry, LinePtr& line);

    /// Moves segments between ahead and behind and deletes those no longer needed; true when the
    /// vector shrank.
    bool updateSegments(const std::vector<LMSegment>& pool, std::vector<Segment*>& segments, uint32_t timeStamp);
    /// The passes after the neighbour marking: propagate the states, drop segments whose road
    /// features are gone and detached segments ahead; true when the vector shrank.
    static bool maintainSegments(std::vector<Segment*>& segments, const std::vector<GlobalRoadFeatureId>& gone,
                                 uint32_t timeStamp);

    /// The segment id of a lane group (and, with a lane's to connection as the number, the id of
    /// the lane it leads into).
    static uint64_t segmentId(const LMSegment& lmSegment, uint16_t laneGroupNumber);
    static int32_t laneTypeOf(int32_t mapLaneType);
    static int32_t markingTypeOf(uint8_t mapMarkingType);
    static int32_t crossingOf(uint8_t first, uint8_t second, uint8_t orientationFlag);

private:
    LMSegment m_working;
};

}  // namespace zel::nav::sdk::positioning::lanematching::core::dlm
