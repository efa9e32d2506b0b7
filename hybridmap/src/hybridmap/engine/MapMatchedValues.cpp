/*
 * Turns one SDK position candidate into the plain record that the output conversions take.
 * Position, motion and time are copied in any case, while the link and the lane are filled only
 * when the candidate marks them as valid. The link's attribute flags are the one value that comes
 * from the lifetime structure.
 */
#include "hybridmap/engine/MapMatchedValues.h"

#include "hybridmap/lifetime/LifetimeLink.h"

#include <algorithm>

using pos::output::MapMatchedLane;
using pos::output::MapMatchedLink;
using pos::output::MapMatchedCandidate;

namespace hybridmap {

namespace {

template <std::size_t N, typename Id>
std::array<std::uint8_t, N> firstBytes(const Id& id)
{
    // Reads N elements from the start of the id, which must hold at least that many.
    std::array<std::uint8_t, N> bytes{};
    std::copy_n(id.data(), N, bytes.begin());
    return bytes;
}

}  // namespace

MapMatchedCandidate mapMatchedValues(const zel::nav::sdk::positioning::PositionCandidate& candidate, Lifetime& lifetime)
{
    MapMatchedCandidate values;
    values.latitudeDegrees = candidate.position.getLatitudeInDegrees();
    values.longitudeDegrees = candidate.position.getLongitudeInDegrees();
    values.speedCmS = candidate.speed.getCount();
    values.headingMillidegrees = candidate.heading.getCount();
    values.timeStampMs = candidate.timeStamp;
    values.onRoad = candidate.onRoad != 0;
    // Without a valid domain id neither the link nor the lookup happens, and `values.link` stays
    // as constructed.
    if (candidate.linkId.domainId.isValid()) {
        MapMatchedLink link;
        link.linkId = firstBytes<6>(candidate.linkId.linkId);
        link.domainId = firstBytes<4>(candidate.linkId.domainId);
        link.startToEnd = candidate.startToEnd != 0;
        link.distFromStartCm = candidate.distFromStartOfLink.getCount();
        // A link that is not found is still handed on, with its attribute flags left as
        // constructed.
        if (const auto stored = lookupLifetimeLink(lifetime, candidate.linkId)) {
            link.attributeFlags = stored->attributeFlags;
        }
        values.link = link;
    }
    const CandidateLaneData& lane = candidate.laneData;
    if (lane.laneDataValid != 0) {
        // The values are matched by position, so their order must follow that of `MapMatchedLane`.
        values.lane = MapMatchedLane{lane.LaneIndex,
                                     lane.NumberOfLanes,
                                     lane.probability,
                                     lane.LaneGroupId,
                                     lane.firstDistance.getCount(),
                                     lane.secondDistance.getCount(),
                                     lane.firstElementType,
                                     lane.secondElementType};
    }
    return values;
}

}  // namespace hybridmap
