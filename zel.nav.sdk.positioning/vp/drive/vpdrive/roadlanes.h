// RoadLanes: HD lane data of the road network's links and the lane query that answers their
// road-feature ids. Each link carries one lane group along its digitisation: its lanes 3.5 m wide,
// the first (leftmost) centred on the link's shape, the others to its right, each between its
// own right and left boundaries (solid outside, crossable between two lanes).
#pragma once

#include <cstdint>
#include <vector>

#include "zel/nav/middleware/interface/query/lane/LaneQuery.h"
#include "zel/nav/middleware/interface/types/lane/LinkLaneInfo.h"

namespace vpdrive {

class RoadLanes : public zel::nav::middleware::interface::query::lane::LaneQuery {
public:
    /// Lane width, cm (the drive's camera sees its lines half of it to each side).
    static constexpr int32_t kLaneWidthCm = 350;
    /// The tile of every road feature of the network.
    static constexpr uint32_t kTile = 48;
    /// The lane-group number of each link's lane group.
    static constexpr uint16_t kLaneGroup = 1;

    /// The road feature of a link of the network's tables.
    static zel::nav::middleware::interface::types::common::GlobalRoadFeatureId roadFeatureOf(int link);
    /// The link of a road feature, 0 when it is none of the network's.
    static int linkOfFeature(const zel::nav::middleware::interface::types::common::GlobalRoadFeatureId& feature);
    /// The lane data of a link: one entry along its digitisation.
    static std::vector<zel::nav::middleware::interface::types::lane::LinkLaneInfo> laneInfosOf(int link);

    // LaneQuery
    zel::nav::middleware::interface::types::lane::LinkLaneInfo::SharedPtr getLaneInfo(
        const zel::nav::middleware::interface::types::common::DirectedRoadFeatureId& roadFeatureId,
        zel::nav::middleware::interface::types::lane::HDLaneType* hdType) override;
    zel::nav::middleware::interface::types::lane::LinkLaneInfo::SharedPtr getLaneInfo(
        const zel::nav::middleware::interface::types::common::GlobalRoadFeatureId& roadFeatureId,
        zel::nav::middleware::interface::types::lane::HDLaneType* hdType) override;
    std::vector<zel::nav::middleware::interface::types::lane::LinkLaneInfo::SharedPtr> getLaneInfos(
        const zel::nav::middleware::interface::types::common::DirectedRoadFeatureId& directedLinkId,
        zel::nav::middleware::interface::types::lane::HDLaneType* hdType) override;
    zel::nav::middleware::interface::types::common::SimpleRoadFeatureId transformGlobalRoadFeatureId(
        const zel::nav::middleware::interface::types::common::GlobalRoadFeatureId& id) override;
    uint32_t getTileIdFromGlobalRoadFeatureID(
        const zel::nav::middleware::interface::types::common::GlobalRoadFeatureId& id) override;
    /// The link of a road feature; std::out_of_range for a feature of no link.
    zel::nav::middleware::interface::types::routing::GlobalLinkId getLinkId(
        const zel::nav::middleware::interface::types::common::GlobalRoadFeatureId& rfId) override;
};

}  // namespace vpdrive
