// The lane query: lane records of stored links through the lifetime check, and the conversions of
// road-feature ids into the link id, tile number and short number the engine keeps.
#include "hybridmap/plugin/KIROQueries.h"

#include "hybridmap/query/LaneReads.h"

namespace hybridmap {

namespace {

namespace common = mwq::types::common;

constexpr std::uint32_t kSimpleRoadFeaturePart = 3;
constexpr std::uint16_t kInvalidNumber = 0xEEEE;
constexpr std::uint32_t kInvalidTile = 0xEEEEEEEE;
constexpr std::size_t kLinkIdBytes = 6;

/// The lane records of the link, or none; a query built without a lifetime answers none.
std::vector<LinkLaneInfo::SharedPtr> lookUp(Lifetime* lifetime, const GlobalLinkId& id)
{
    if (lifetime == nullptr) {
        return {};
    }
    auto infos = getLinkLaneInfos(*lifetime, id);
    return infos ? std::move(*infos) : std::vector<LinkLaneInfo::SharedPtr>{};
}

}  // namespace

LinkLaneInfo::SharedPtr KIROLaneQuery::getLaneInfo(const common::DirectedRoadFeatureId& roadFeatureId,
                                                   mwq::types::lane::HDLaneType* /*hdType*/)
{
    const GlobalLinkId linkId = getLinkId(roadFeatureId.roadFeatureId);
    for (auto& info : lookUp(m_lifetime, linkId)) {
        if (info->direction == roadFeatureId.direction && info->domainId == roadFeatureId.roadFeatureId.domainId &&
            info->roadFeatureId.bytes() == roadFeatureId.roadFeatureId.roadFeatureId.bytes()) {
            return info;
        }
    }
    return nullptr;
}

std::vector<LinkLaneInfo::SharedPtr> KIROLaneQuery::getLaneInfos(const common::DirectedRoadFeatureId& directedLinkId,
                                                                 mwq::types::lane::HDLaneType* /*hdType*/)
{
    // The road feature taken as the link id directly: its domain and its six bytes.
    GlobalLinkId linkId;
    linkId.domainId = directedLinkId.roadFeatureId.domainId;
    for (std::size_t i = 0; i < kLinkIdBytes; ++i) {
        linkId.linkId[i] = directedLinkId.roadFeatureId.roadFeatureId[i];
    }
    return lookUp(m_lifetime, linkId);
}

common::SimpleRoadFeatureId KIROLaneQuery::transformGlobalRoadFeatureId(const common::GlobalRoadFeatureId& id)
{
    common::SimpleRoadFeatureId simple;
    simple.part = kSimpleRoadFeaturePart;
    simple.number = id.domainId.isValid()
                        ? static_cast<std::uint16_t>(id.roadFeatureId[4] | id.roadFeatureId[5] << 8)
                        : kInvalidNumber;
    return simple;
}

std::uint32_t KIROLaneQuery::getTileIdFromGlobalRoadFeatureID(const common::GlobalRoadFeatureId& id)
{
    if (!id.domainId.isValid()) {
        return kInvalidTile;
    }
    std::uint32_t tile = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        tile |= static_cast<std::uint32_t>(id.roadFeatureId[i]) << (8 * i);
    }
    return tile;
}

GlobalLinkId KIROLaneQuery::getLinkId(const common::GlobalRoadFeatureId& rfId)
{
    GlobalLinkId id;
    if (!rfId.domainId.isValid()) {
        return id;
    }
    id.domainId = rfId.domainId;
    for (std::size_t i = 0; i < kLinkIdBytes; ++i) {
        id.linkId[i] = rfId.roadFeatureId[i];
    }
    return id;
}

}  // namespace hybridmap
