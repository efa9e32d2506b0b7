// The lane query that the plug-in hands to the SDK, over the hybrid map's lifetime structure, and
// the routing query beside it. Every lane read counts as a use of its link.
#pragma once

#include "hybridmap/plugin/KIRORoutingQuery.h"

#include "zel/nav/middleware/interface/query/lane/LaneQuery.h"

namespace hybridmap {

class Lifetime;
using LinkLaneInfo = zel::nav::middleware::interface::types::lane::LinkLaneInfo;

namespace mwq = zel::nav::middleware::interface;

class KIROLaneQuery : public mwq::query::lane::LaneQuery {
public:
    explicit KIROLaneQuery(Lifetime* lifetime) : m_lifetime(lifetime) {}

    mwq::types::lane::LinkLaneInfo::SharedPtr getLaneInfo(const mwq::types::common::DirectedRoadFeatureId& roadFeatureId,
                                                          mwq::types::lane::HDLaneType* hdType) override;
    std::vector<mwq::types::lane::LinkLaneInfo::SharedPtr> getLaneInfos(
        const mwq::types::common::DirectedRoadFeatureId& directedLinkId, mwq::types::lane::HDLaneType* hdType) override;
    /// Bytes 4 and 5 of the road feature as the number and 3; 0xEEEE and 3 for a clear domain.
    mwq::types::common::SimpleRoadFeatureId transformGlobalRoadFeatureId(
        const mwq::types::common::GlobalRoadFeatureId& id) override;
    /// Bytes 0 to 3 of the road feature, little-endian; 0xEEEEEEEE for a clear domain.
    std::uint32_t getTileIdFromGlobalRoadFeatureID(const mwq::types::common::GlobalRoadFeatureId& id) override;
    /// The domain and the six road-feature bytes; the invalid id for a clear domain.
    mwq::types::routing::GlobalLinkId getLinkId(const mwq::types::common::GlobalRoadFeatureId& rfId) override;

    Lifetime* lifetime() const { return m_lifetime; }

private:
    Lifetime* m_lifetime;
};

}  // namespace hybridmap
