// The lane query that the plug-in hands to the SDK, over the hybrid map's lifetime structure, and
// the routing query beside it. The lane answers from the store are not built yet: it answers as
// over an empty map.
#pragma once

#include "hybridmap/sdk/KIRORoutingQuery.h"

#include "zel/nav/middleware/interface/query/lane/LaneQuery.h"

namespace hybridmap {

class Lifetime;

namespace mwq = zel::nav::middleware::interface;

class KIROLaneQuery : public mwq::query::lane::LaneQuery {
public:
    explicit KIROLaneQuery(Lifetime* lifetime) : m_lifetime(lifetime) {}

    mwq::types::lane::LinkLaneInfo::SharedPtr getLaneInfo(const mwq::types::common::DirectedRoadFeatureId& roadFeatureId,
                                                          mwq::types::lane::HDLaneType* hdType) override;
    std::vector<mwq::types::lane::LinkLaneInfo::SharedPtr> getLaneInfos(
        const mwq::types::common::DirectedRoadFeatureId& directedLinkId, mwq::types::lane::HDLaneType* hdType) override;

    Lifetime* lifetime() const { return m_lifetime; }

private:
    Lifetime* m_lifetime;
};

}  // namespace hybridmap
