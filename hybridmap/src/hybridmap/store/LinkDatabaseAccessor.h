// The handle on the link database that the lifetime structure, the spatial index and the lane
// store hold, with the reads that copy a stored link into the middleware types.
#pragma once

#include "hybridmap/store/LinkDatabase.h"

#include <memory>
#include <optional>
#include <vector>

namespace hybridmap {

/// The slope codes of a link and the position of each.
struct SlopeData {
    std::vector<std::int8_t> slopeCodes;
    GeoPositionList slopePositions;
};

using LinkLaneInfoPtrs = std::vector<std::shared_ptr<LinkLaneInfo>>;

/// Every read returns a copy sized to the stored data, which the caller may keep after the link
/// is purged. The reads of a LinkObject run inside `LinkDatabase::readLink` or `readSlot` on
/// threads other than the map-data thread.
class LinkDatabaseAccessor {
public:
    explicit LinkDatabaseAccessor(LinkDatabase* database) : m_database(database) {}

    LinkDatabase* database() const { return m_database; }

    /// The id of the link in a slot; nothing for a free slot or one past the table.
    std::optional<GlobalLinkId> getLinkIdOfSlot(std::size_t slot) const;
    /// A copy of an intersection that a stored link produced.
    std::optional<Intersection> getIntersection(const GlobalIntersectionId& id) const;

    static BasicLink makeBasicLink(const LinkObject& link) { return link.basicLink.get(); }
    static LinkIdAttributeList<Lanes> getLanes(const LinkObject& link) { return link.lanes.get(); }
    static LinkIdAttributeList<SpeedLimit> getSpeedLimits(const LinkObject& link) { return link.speedLimits.get(); }
    static LinkIdAttributeList<unsigned char> getZLevels(const LinkObject& link) { return link.zLevels.get(); }
    static GeoPositionList getShapePoints(const LinkObject& link);
    static SlopeData getSlopeData(const LinkObject& link);
    /// The shape as a line; a position equal to the one before is not repeated.
    static GeoLine makeGeoLine(const LinkObject& link);
    /// Deep copies, each in a shared pointer of its own; conditions held by shared pointer are shared.
    static LinkLaneInfoPtrs copyLaneInfos(const LinkLaneInfoList& list);

private:
    LinkDatabase* m_database;
};

/// The BasicLink of a stored link, looked up and copied in one locked step; nothing when the
/// database does not hold the id.
std::optional<BasicLink> findBasicLink(const LinkDatabaseAccessor& accessor, const GlobalLinkId& id);

}  // namespace hybridmap
