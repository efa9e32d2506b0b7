// LMSegment and its nested records: the map lane data of one road feature as the lane model's
// conversion reads it (the lane-matching segment pool of the map matcher).
#pragma once

#include <cstdint>
#include <vector>

#include "zel/common/units/Distance.h"
#include "zel/nav/middleware/interface/types/common/GlobalRoadFeatureId.h"
#include "zel/nav/middleware/interface/types/geo/GeoPosition.h"
#include "zel/nav/middleware/interface/types/routing/GlobalLinkId.h"

namespace zel::nav::sdk::positioning::lanematching {

struct LMGeometryPoint {
    zel::nav::middleware::interface::types::GeoPosition position;
    int32_t value = 0;
};

struct LMGeometry {
    uint8_t absent = 0;  ///< non-zero: no geometry
    std::vector<LMGeometryPoint> points;
};

struct LMMarking {
    uint8_t markingType = 0;
    uint8_t firstCrossing = 0;
    uint8_t secondCrossing = 0;
    uint8_t spare1 = 0;
    uint8_t spare2 = 0;
    uint8_t wholeGeometry = 0;  ///< 1: the marking covers the whole geometry
    float startPercent = 0.0f;
    float endPercent = 0.0f;
    zel::common::units::Distance width;
};

struct LMBoundaryGeometry {
    std::vector<LMMarking> markings;
    uint8_t present = 0;
    LMGeometry geometry;
};

struct LMBoundaryItem {
    static constexpr uint8_t kOwnBoundaries = 1;
    static constexpr uint8_t kNextItemBoundaries = 3;

    uint8_t type = 0;
    std::vector<LMBoundaryGeometry> geometries;
};

struct LMLane {
    int32_t laneType = 0;
    uint16_t fromConnection = 0;
    uint16_t toConnection = 0;
    LMGeometry centreLine;
};

struct LMConnectedRoadFeature {
    zel::nav::middleware::interface::types::common::GlobalRoadFeatureId roadFeatureId;
};

struct LMLaneGroup {
    uint16_t laneGroupNumber = 0;
    std::vector<LMLane> lanes;  ///< from one side of the road to the other
    std::vector<LMBoundaryItem> boundaryItems;
    std::vector<LMConnectedRoadFeature> connectedRoadFeatures;
};

struct LMSegment {
    static constexpr int32_t kStartToEnd = 1;

    std::vector<LMLaneGroup> laneGroups;
    int32_t direction = 0;
    zel::nav::middleware::interface::types::common::GlobalRoadFeatureId roadFeatureId;
    uint8_t orientationFlag = 0;
    uint32_t tileId = 0;
    uint16_t simpleRoadFeatureId = 0;
    uint8_t variant = 0;
    uint8_t startToEnd = 0;
    uint8_t passableNode1 = 0;
    uint8_t passableNode2 = 0;
    /// The link the record was collected for (the map matcher's pool is keyed by it).
    zel::nav::middleware::interface::types::routing::GlobalLinkId linkId;
};

}  // namespace zel::nav::sdk::positioning::lanematching
