// The routing and lane queries that the plug-in hands to the SDK, over the hybrid map's lifetime
// structure and spatial index. Their answers from the link store are not built yet: every
// operation the engine uses answers as over an empty map (no link, no intersection, no lanes).
#pragma once

#include "zel/nav/middleware/interface/query/lane/LaneQuery.h"
#include "zel/nav/middleware/interface/query/routing/RoutingQuery.h"
#include "zel/nav/middleware/interface/types/geo/GeoLine.h"
#include "zel/nav/middleware/interface/types/routing/BasicLink.h"
#include "zel/nav/middleware/interface/types/routing/DirectedLinkId.h"
#include "zel/nav/middleware/interface/types/routing/Intersection.h"
#include "zel/nav/middleware/interface/types/routing/extended/LinkIdAttributeList.h"
#include "zel/nav/middleware/interface/types/routing/extended/SlopeData.h"
#include "zel/nav/middleware/interface/types/routing/extended/SpeedLimit.h"
#include "zel/nav/middleware/interface/tools/routing/ICodecTileCache.h"

namespace hybridmap {

class Lifetime;
class SpatialIndex;

namespace mwq = zel::nav::middleware::interface;

class KIRORoutingQuery : public mwq::query::routing::RoutingQuery {
public:
    KIRORoutingQuery(Lifetime* lifetime, SpatialIndex* spatialIndex) : m_lifetime(lifetime), m_spatialIndex(spatialIndex)
    {
    }

    std::unique_ptr<mwq::types::routing::BasicLink> getLink(const mwq::types::routing::GlobalLinkId& linkId) override;
    bool getLink(const mwq::types::routing::GlobalLinkId& linkId, mwq::types::routing::BasicLink& link) override;
    std::unique_ptr<mwq::types::routing::extended::LinkIdAttributeList<mwq::types::routing::extended::ElevationType>>
    getElevationInformation(const mwq::types::routing::GlobalLinkId& linkId) override;
    std::unique_ptr<mwq::types::routing::Intersection> getIntersection(
        const mwq::types::routing::GlobalIntersectionId& intersectionId) override;
    std::unique_ptr<mwq::types::GeoLine> getGeoLine(const mwq::types::routing::DirectedLinkId& directedLinkId) override;
    std::vector<mwq::types::GeoLine> getGeoLines(const mwq::types::routing::DirectedLinkId& directedLinkId) override;
    bool getSlopeData(const mwq::types::routing::GlobalLinkId& linkId,
                      mwq::types::routing::extended::SlopeData& slopeData) override;
    LinkIdListPtr getIntersectingLinks(const mwq::types::GeoBox& box) override;
    LinkIdListPtr getIntersectingLinks(const mwq::types::GeoBox& box, int selector) override;
    /// A new empty tile cache on every call.
    std::unique_ptr<mwq::tools::routing::ICodecTileCache> getCodecTileCache(int kind) override;
    std::unique_ptr<mwq::types::routing::extended::LinkIdAttributeList<mwq::types::routing::extended::Lanes>>
    getLaneInformation(const mwq::types::routing::GlobalLinkId& linkId,
                       mwq::tools::routing::ICodecTileCache* cache) override;
    std::unique_ptr<mwq::types::routing::extended::LinkIdAttributeList<mwq::types::routing::extended::SpeedLimit>>
    getSpeedInformation(const mwq::types::routing::GlobalLinkId& linkId,
                        mwq::tools::routing::ICodecTileCache* cache) override;
    std::unique_ptr<mwq::types::routing::extended::LinkIdAttributeList<unsigned char>> getZLevelInformation(
        const mwq::types::routing::GlobalLinkId& linkId, mwq::tools::routing::ICodecTileCache* cache) override;

    Lifetime* lifetime() const { return m_lifetime; }
    SpatialIndex* spatialIndex() const { return m_spatialIndex; }

private:
    Lifetime* m_lifetime;
    SpatialIndex* m_spatialIndex;
};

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
