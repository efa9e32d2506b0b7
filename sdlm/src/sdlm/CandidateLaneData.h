// CandidateLaneData: the lane data of one step, the lane result that lane matching keeps for the
// best candidate and that SD lane matching fills when HD lane matching found nothing.
#pragma once

#include <cstdint>
#include <iosfwd>

#include "zel/common/units/Angle.h"
#include "zel/common/units/Distance.h"
#include "zel/nav/middleware/interface/types/common/GlobalRoadFeatureId.h"
#include "zel/nav/middleware/interface/types/geo/GeoPosition.h"

struct CandidateLaneData {
    static constexpr uint8_t kNoLane = 255;
    static constexpr uint8_t kNoElementType = 25;
    static constexpr uint32_t kDefaultLaneCount = 5;
    static constexpr uint32_t kSourceNone = 2;
    static constexpr uint32_t kSourceLaneResult = 1;

    uint8_t positionValid = 0;
    zel::nav::middleware::interface::types::GeoPosition position;
    zel::common::units::Angle Heading;
    zel::common::units::Distance positionDistance;
    uint8_t LaneIndex = kNoLane;
    uint8_t laneDataValid = 0;
    uint8_t linkFlagClear = 0;
    double probability = 0.0;
    uint16_t LaneGroupId = 0;
    uint8_t firstElementType = kNoElementType;
    zel::common::units::Distance firstDistance;
    zel::common::units::Distance secondDistance;
    uint8_t secondElementType = kNoElementType;
    uint8_t NumberOfLanes = 0;
    uint32_t value32 = 0;
    uint8_t flag1 = 0;
    uint8_t flag2 = 0;
    uint32_t StartToEnd = 0;
    zel::nav::middleware::interface::types::common::GlobalRoadFeatureId roadFeatureId;
    uint32_t laneCount = kDefaultLaneCount;
    zel::common::units::Distance DistTravelledOnLane;
    uint32_t laneDataSource = kSourceNone;
    zel::common::units::Distance DistTravelledOnLink;
    float lastValue = 0.0F;  ///< per cent of the lane travelled (HD path)
};

/// The lane fields of the log lines: "| (LaneGroupId: " up to the distance on the link, without
/// its unit.
void printLaneFields(std::ostream& out, const CandidateLaneData& data);
/// One consistency line: the prefix, the road feature, the position part, the lane fields and
/// whether the matched set refers to another feature.
void printConsistencyLine(std::ostream& out, const char* pszPrefix, const CandidateLaneData& data,
                          bool bFeatureReferenced);
