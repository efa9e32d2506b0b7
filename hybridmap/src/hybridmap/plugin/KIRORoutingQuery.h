// The routing query that the plug-in hands to the SDK: links, their shapes and attributes,
// intersections and the links in a box, each answer a copy of what the link store holds.
#pragma once

#include "zel/nav/middleware/interface/query/routing/RoutingQuery.h"
#include "zel/nav/middleware/interface/tools/routing/ICodecTileCache.h"
#include "zel/nav/middleware/interface/types/geo/GeoLine.h"
#include "zel/nav/middleware/interface/types/routing/BasicLink.h"
#include "zel/nav/middleware/interface/types/routing/DirectedLinkId.h"
#include "zel/nav/middleware/interface/types/routing/Intersection.h"
#include "zel/nav/middleware/interface/types/routing/extended/LinkIdAttributeList.h"
#include "zel/nav/middleware/interface/types/routing/extended/SlopeData.h"
#include "zel/nav/middleware/interface/types/routing/extended/SpeedLimit.h"

#include "ara/log/logger.h"

#include <memory>
#include <optional>
#include <vector>

namespace hybridmap {

class Lifetime;
class SpatialIndex;

namespace mwq = zel::nav::middleware::interface;

/// Every link read passes the lifetime structure first, which counts the use; an id whose domain
/// flag is clear is answered without touching the store. The operations not overridden keep the
/// interface's defaults. Neither pointer is owned.
class KIRORoutingQuery : public mwq::query::routing::RoutingQuery {
public:
    static constexpr const char* kContextId = "KIRQ";
    static constexpr const char* kContextDescription = "KIRO RoutingQueryLogger";
    static constexpr const char* kSlopeIdNotInitialized = "linkId not Initialized";
    static constexpr const char* kLineIdNotInitialized = "linkId not initialized";

    KIRORoutingQuery(Lifetime* lifetime, SpatialIndex* spatialIndex);

    std::unique_ptr<mwq::types::routing::BasicLink> getLink(const mwq::types::routing::GlobalLinkId& linkId) override;
    /// `link` is overwritten only when the link is found.
    bool getLink(const mwq::types::routing::GlobalLinkId& linkId, mwq::types::routing::BasicLink& link) override;
    /// An empty list carrying the id; the store is not read.
    std::unique_ptr<mwq::types::routing::extended::LinkIdAttributeList<mwq::types::routing::extended::ElevationType>>
    getElevationInformation(const mwq::types::routing::GlobalLinkId& linkId) override;
    /// Read without counting a use.
    std::unique_ptr<mwq::types::routing::Intersection> getIntersection(
        const mwq::types::routing::GlobalIntersectionId& intersectionId) override;
    /// An empty line for a link that is not stored.
    std::unique_ptr<mwq::types::GeoLine> getGeoLine(const mwq::types::routing::DirectedLinkId& directedLinkId) override;
    /// One line, or none for a link that is not stored.
    std::vector<mwq::types::GeoLine> getGeoLines(const mwq::types::routing::DirectedLinkId& directedLinkId) override;
    /// Codes and positions pairwise, cut to the shorter list; true when at least one pair.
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
    std::unique_ptr<mwq::types::routing::extended::LinkIdAttributeList<mwq::types::routing::extended::ElevationType>>
    getElevationInformation(const mwq::types::routing::GlobalLinkId& linkId,
                            mwq::tools::routing::ICodecTileCache* cache) override;

    Lifetime* lifetime() const { return m_lifetime; }
    SpatialIndex* spatialIndex() const { return m_spatialIndex; }

private:
    /// The shape as a line in the link's own direction; nothing when the link is not stored.
    /// Throws for an id whose domain flag is clear.
    std::optional<mwq::types::GeoLine> shapeLine(const mwq::types::routing::DirectedLinkId& directedLinkId);

    Lifetime* m_lifetime;
    SpatialIndex* m_spatialIndex;
    const ara::log::Logger& m_log;
};

}  // namespace hybridmap
