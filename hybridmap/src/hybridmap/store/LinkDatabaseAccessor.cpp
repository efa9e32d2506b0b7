/*
 * Copies stored link data into values that no longer depend on the stored object. The two member
 * lookups go through the database, which takes its own mutex. The static conversions lock nothing,
 * so the link or list passed in must stay alive until they return.
 */
#include "hybridmap/store/LinkDatabaseAccessor.h"

namespace hybridmap {

std::optional<GlobalLinkId> LinkDatabaseAccessor::getLinkIdOfSlot(std::size_t slot) const
{
    return m_database->readSlot(slot, [](const LinkObject& link) { return link.basicLink.linkId().get(); });
}

std::optional<Intersection> LinkDatabaseAccessor::getIntersection(const GlobalIntersectionId& id) const
{
    return m_database->findIntersection(id);
}

GeoPositionList LinkDatabaseAccessor::getShapePoints(const LinkObject& link)
{
    GeoPositionList points(link.shapePoints.size());
    std::copy(link.shapePoints.begin(), link.shapePoints.end(), points.begin());
    return points;
}

SlopeData LinkDatabaseAccessor::getSlopeData(const LinkObject& link)
{
    SlopeData data;
    data.slopeCodes.assign(link.slopeCodes.begin(), link.slopeCodes.end());
    data.slopePositions.assign(link.slopePositions.begin(), link.slopePositions.end());
    return data;
}

GeoLine LinkDatabaseAccessor::makeGeoLine(const LinkObject& link)
{
    GeoLine line;
    // An upper bound: `append` skips a position equal to the one before, so the line may end up
    // shorter.
    line.reserve(link.shapePoints.size());
    for (const GeoPosition& position : link.shapePoints) {
        line.append(position);
    }
    return line;
}

LinkLaneInfoPtrs LinkDatabaseAccessor::copyLaneInfos(const LinkLaneInfoList& list)
{
    LinkLaneInfoPtrs copies;
    copies.reserve(list.infos.size());
    for (const LinkLaneInfo& info : list.infos) {
        copies.push_back(std::make_shared<LinkLaneInfo>(info));
    }
    return copies;
}

std::optional<BasicLink> findBasicLink(const LinkDatabaseAccessor& accessor, const GlobalLinkId& id)
{
    // Lookup and copy share one hold of the mutex; a separate `findLink` would let a purge release
    // the object in between.
    return accessor.database()->readLink(id, &LinkDatabaseAccessor::makeBasicLink);
}

}  // namespace hybridmap
