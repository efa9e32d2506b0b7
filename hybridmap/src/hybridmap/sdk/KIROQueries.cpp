#include "hybridmap/sdk/KIROQueries.h"

#include "hybridmap/sdk/KIROMiddlewarePlugin.h"

namespace hybridmap {

namespace routing = mwq::types::routing;
namespace extended = mwq::types::routing::extended;

std::unique_ptr<routing::BasicLink> KIRORoutingQuery::getLink(const routing::GlobalLinkId& /*linkId*/)
{
    return nullptr;
}

bool KIRORoutingQuery::getLink(const routing::GlobalLinkId& /*linkId*/, routing::BasicLink& /*link*/)
{
    return false;
}

std::unique_ptr<extended::LinkIdAttributeList<extended::ElevationType>> KIRORoutingQuery::getElevationInformation(
    const routing::GlobalLinkId& /*linkId*/)
{
    return nullptr;
}

std::unique_ptr<routing::Intersection> KIRORoutingQuery::getIntersection(
    const routing::GlobalIntersectionId& /*intersectionId*/)
{
    return nullptr;
}

std::unique_ptr<mwq::types::GeoLine> KIRORoutingQuery::getGeoLine(const routing::DirectedLinkId& /*directedLinkId*/)
{
    return nullptr;
}

std::vector<mwq::types::GeoLine> KIRORoutingQuery::getGeoLines(const routing::DirectedLinkId& /*directedLinkId*/)
{
    return {};
}

bool KIRORoutingQuery::getSlopeData(const routing::GlobalLinkId& /*linkId*/, extended::SlopeData& /*slopeData*/)
{
    return false;
}

KIRORoutingQuery::LinkIdListPtr KIRORoutingQuery::getIntersectingLinks(const mwq::types::GeoBox& /*box*/)
{
    return std::make_unique<std::list<routing::GlobalLinkId>>();
}

KIRORoutingQuery::LinkIdListPtr KIRORoutingQuery::getIntersectingLinks(const mwq::types::GeoBox& box, int /*selector*/)
{
    return getIntersectingLinks(box);
}

std::unique_ptr<mwq::tools::routing::ICodecTileCache> KIRORoutingQuery::getCodecTileCache(int /*kind*/)
{
    return std::make_unique<KIROCodecTileCache>();
}

std::unique_ptr<extended::LinkIdAttributeList<extended::Lanes>> KIRORoutingQuery::getLaneInformation(
    const routing::GlobalLinkId& /*linkId*/, mwq::tools::routing::ICodecTileCache* /*cache*/)
{
    return nullptr;
}

std::unique_ptr<extended::LinkIdAttributeList<extended::SpeedLimit>> KIRORoutingQuery::getSpeedInformation(
    const routing::GlobalLinkId& /*linkId*/, mwq::tools::routing::ICodecTileCache* /*cache*/)
{
    return nullptr;
}

std::unique_ptr<extended::LinkIdAttributeList<unsigned char>> KIRORoutingQuery::getZLevelInformation(
    const routing::GlobalLinkId& /*linkId*/, mwq::tools::routing::ICodecTileCache* /*cache*/)
{
    return nullptr;
}

mwq::types::lane::LinkLaneInfo::SharedPtr KIROLaneQuery::getLaneInfo(
    const mwq::types::common::DirectedRoadFeatureId& /*roadFeatureId*/, mwq::types::lane::HDLaneType* /*hdType*/)
{
    return nullptr;
}

std::vector<mwq::types::lane::LinkLaneInfo::SharedPtr> KIROLaneQuery::getLaneInfos(
    const mwq::types::common::DirectedRoadFeatureId& /*directedLinkId*/, mwq::types::lane::HDLaneType* /*hdType*/)
{
    return {};
}

}  // namespace hybridmap
