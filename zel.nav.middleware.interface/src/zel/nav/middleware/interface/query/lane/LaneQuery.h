// Lane query of a map provider: lane information of road features and the road-feature id conversions.
#ifndef ZEL_NAV_MIDDLEWARE_INTERFACE_QUERY_LANE_LANEQUERY_H
#define ZEL_NAV_MIDDLEWARE_INTERFACE_QUERY_LANE_LANEQUERY_H

#include <cstdint>
#include <vector>

#include "zel/nav/middleware/interface/types/common/DirectedRoadFeatureId.h"
#include "zel/nav/middleware/interface/types/common/GlobalRoadFeatureId.h"
#include "zel/nav/middleware/interface/types/common/SimpleRoadFeatureId.h"
#include "zel/nav/middleware/interface/types/lane/HDLaneType.h"
#include "zel/nav/middleware/interface/types/lane/LinkLaneInfo.h"
#include "zel/nav/middleware/interface/types/routing/GlobalLinkId.h"

namespace zel { namespace nav { namespace middleware { namespace interface {

namespace types {
class PackedTileId;
struct TileId;
}  // namespace types

namespace query { namespace lane {

/// Every default body throws NotImplementedException with the operation's declaration.
class LaneQuery {
public:
    virtual ~LaneQuery() = default;

    /// The lane information of the directed road feature; hdType filters lane kinds (may be null).
    virtual types::lane::LinkLaneInfo::SharedPtr getLaneInfo(const types::common::DirectedRoadFeatureId& roadFeatureId,
                                                             types::lane::HDLaneType* hdType);
    virtual types::lane::LinkLaneInfo::SharedPtr getLaneInfo(const types::common::GlobalRoadFeatureId& roadFeatureId,
                                                             types::lane::HDLaneType* hdType);
    virtual types::lane::LinkLaneInfo::PtrVector getLaneInfo(const types::TileId& tileId);
    /// The lane information of the link in both directions.
    virtual std::vector<types::lane::LinkLaneInfo::SharedPtr> getLaneInfos(
        const types::common::DirectedRoadFeatureId& directedLinkId, types::lane::HDLaneType* hdType);
    virtual types::lane::LinkLaneInfo::PtrVector getLaneInfo(const types::PackedTileId& packedTileId);
    virtual std::int32_t getBaseTileHeight(const types::TileId& tileId);
    virtual types::common::SimpleRoadFeatureId transformGlobalRoadFeatureId(const types::common::GlobalRoadFeatureId& id);
    virtual std::uint32_t getTileIdFromGlobalRoadFeatureID(const types::common::GlobalRoadFeatureId& id);
    /// The link that carries the road feature.
    virtual types::routing::GlobalLinkId getLinkId(const types::common::GlobalRoadFeatureId& rfId);
};

}}  // namespace query::lane
}}}}  // namespace zel::nav::middleware::interface

#endif
