// Map crossings of the ortho line: collection per lane, centring of lane entries between their
// boundaries, sorting and the filter of repeated crossings.
#include "lanematching/core/ortho_intersection/MapIntersectionInfoFactory.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "lanematching/Geodesy.h"
#include "lanematching/core/ortho_intersection/CrossingLookups.h"
#include "lanematching/LineFunctions.h"

namespace zel::nav::sdk::positioning::lanematching::core::ortho_intersection {

namespace {

// Builds the cross-section of the map along the ortho line. Segments come from the data provider,
// and each lane contributes the crossings of its first boundary group, its centre line and its
// second group to one working vector. Crossings whose heading is too far from the vehicle's axis
// are dropped at the source. Lane entries are then centred between their boundary spans, the whole
// vector is sorted by lateral offset, and a last pass copies it without repeats into the
// fixed-size list of the details. Centring has to precede sorting because it changes offsets.
constexpr double kHalfTurn = 180.0;
constexpr double kFullTurn = 360.0;
/// Marking types that are two lines and count as two boundaries.
constexpr std::array<int32_t, 4> kDoubleMarkings = {3, 5, 6, 10};

bool isDoubleMarking(int32_t type)
{
    return std::find(kDoubleMarkings.begin(), kDoubleMarkings.end(), type) != kDoubleMarkings.end();
}

/// |a - b| folded into [0, 180].
double foldedDifference(double a, double b)
{
    // Headings 350 and 10 differ by 340, which folds to 20.
    const double d = std::fmod(std::fabs(a - b), kFullTurn);
    return d > kHalfTurn ? kFullTurn - d : d;
}

/// The lane entry moved between its two boundary spans when it lies outside the gap between them.
void centreLaneEntry(MapIntersectionInfo& lane, double minA, double maxA, double minB, double maxB)
{
    const double e = lane.lateralOffset;
    // The two groups may lie in either order across the road, hence the mirrored branches. With
    // spans -1.8 to -1.7 and 1.7 to 1.8, a lane entry at 2.5 is outside the gap and moves to 0,
    // while one at 0.4 stays. Overlapping spans have no gap, so the entry is left alone.
    if (maxA <= minB) {
        if (!(maxA < e && e < minB)) {
            lane.lateralOffset = (maxA + minB) / 2.0;
        }
    } else if (maxB <= minA) {
        if (!(maxB < e && e < minA)) {
            lane.lateralOffset = (maxB + minA) / 2.0;
        }
    }
}

/// Copies the sorted entries into the list without repeats; doubled markings go in twice.
void filterInto(const std::vector<MapIntersectionInfo>& found, LaneMatchDetails& details)
{
    // These point into found, which is not modified during the loop, so they stay valid.
    const MapIntersectionInfo* lastLane = nullptr;
    const MapIntersectionInfo* lastBoundary = nullptr;
    uint32_t& count = details.mapCount;
    auto append = [&](const MapIntersectionInfo& entry) {
        if (count < LaneMatchDetails::kMapCrossings) {
            details.mapCrossings[count++] = entry;
        }
    };
    for (const MapIntersectionInfo& entry : found) {
        if (count >= LaneMatchDetails::kMapCrossings) {
            break;
        }
        if (entry.kind == MapIntersectionInfo::kCentreLine) {
            // The comparison is with the last lane kept, not the last one seen. For equal types at
            // 0, 0.008 and 0.016 the second is dropped, but the third is 0.016 from the first and
            // is kept.
            if (lastLane != nullptr && std::fabs(lastLane->lateralOffset - entry.lateralOffset) <= kSamePlace &&
                lastLane->laneInfo.laneType == entry.laneInfo.laneType) {
                continue;
            }
            lastLane = &entry;
            append(entry);
        } else if (entry.kind == MapIntersectionInfo::kBoundary) {
            if (lastBoundary != nullptr &&
                std::fabs(lastBoundary->lateralOffset - entry.lateralOffset) <= kSamePlace &&
                lastBoundary->boundaryType == entry.boundaryType) {
                continue;
            }
            lastBoundary = &entry;
            append(entry);
            // The second copy goes straight to append, past the repeat test that would otherwise
            // drop it. append checks the capacity again, so a double marking in the last free slot
            // is stored once.
            if (isDoubleMarking(entry.boundaryType)) {
                append(entry);
            }
        } else {
            append(entry);
        }
    }
}

}  // namespace

MapIntersectionInfoFactory::MapIntersectionInfoFactory(const dlm::IDataProvider& provider, double bufferDistance,
                                                       double maxAngle)
    : m_provider(provider), m_bufferDistance(bufferDistance), m_maxAngle(maxAngle)
{
}

bool MapIntersectionInfoFactory::alongCrossing(const geos::geom::LineString* line, const OrthoLineWrapper& wrapper,
                                               double vehicleHeading, MapIntersectionInfo& entry) const
{
    geos::geom::Coordinate point;
    if (line == nullptr || line->isEmpty() || !wrapper.intersectionPoint(*line, point)) {
        return false;
    }
    const double heading = headingAtPoint(*line, point, kCompassDeg);
    const double x = foldedDifference(vehicleHeading, heading);
    // Lines running with or against the vehicle both pass. With a limit of 30, a difference of 170
    // passes because it is 10 from a half turn, while 90 is rejected. The entry is written only
    // after this test, so a rejected line leaves it untouched.
    if (!(m_maxAngle > x || m_maxAngle > kHalfTurn - x)) {
        return false;
    }
    entry.lateralOffset = wrapper.lateralOffsetOf(point);
    entry.lineHeading = heading;
    entry.longitude = point.x;
    entry.latitude = point.y;
    return true;
}

bool MapIntersectionInfoFactory::laneCrossing(const dlm::Lane& lane, const OrthoLineWrapper& wrapper,
                                              double vehicleHeading, MapIntersectionInfo& entry) const
{
    if (!alongCrossing(lane.centreLine.get(), wrapper, vehicleHeading, entry)) {
        return false;
    }
    entry.kind = MapIntersectionInfo::kCentreLine;
    entry.laneInfo = lane.getLaneInfo();
    entry.boundaryType = 0;
    return true;
}

bool MapIntersectionInfoFactory::boundaryCrossing(const dlm::LaneBoundary& boundary, const OrthoLineWrapper& wrapper,
                                                  double vehicleHeading, MapIntersectionInfo& entry) const
{
    if (!alongCrossing(boundary.line.get(), wrapper, vehicleHeading, entry)) {
        return false;
    }
    entry.kind = MapIntersectionInfo::kBoundary;
    // Lane data is cleared so that an entry reused by the caller carries nothing over from an
    // earlier lane crossing.
    entry.laneInfo = dlm::LaneInfo();
    entry.boundaryType = boundary.markingType;
    return true;
}

bool MapIntersectionInfoFactory::addGroup(const dlm::LaneBoundaryGroup* group, const OrthoLineWrapper& wrapper,
                                          double vehicleHeading, std::vector<MapIntersectionInfo>& found, double& low,
                                          double& high) const
{
    // An inverted, infinite span lets the first crossing set both ends. It stays that way when
    // nothing crosses, so the span has meaning only if the result is true.
    low = std::numeric_limits<double>::infinity();
    high = -std::numeric_limits<double>::infinity();
    bool any = false;
    if (group == nullptr) {
        return false;
    }
    for (const dlm::LaneBoundary* boundary : group->boundaries) {
        MapIntersectionInfo entry;
        if (boundary != nullptr && boundaryCrossing(*boundary, wrapper, vehicleHeading, entry)) {
            low = std::min(low, entry.lateralOffset);
            high = std::max(high, entry.lateralOffset);
            found.push_back(entry);
            any = true;
        }
    }
    return any;
}

bool MapIntersectionInfoFactory::calculate(LaneMatchDetails& details, const OrthoLineWrapper& wrapper,
                                           const LaneMatchFrame& frame) const
{
    details.mapCount = 0;
    std::vector<dlm::Segment*> segments;
    {
        // The buffer is needed only for the search by state, yet its failure ends the calculation
        // in a match state too. The block frees it as soon as the segments are known.
        const std::unique_ptr<geos::geom::Geometry> buffer = bufferLine(wrapper.lineString(), m_bufferDistance);
        if (!buffer) {
            return false;
        }
        segments = isMatchState(frame.result.state) ? m_provider.getSegmentsAlongLane(frame)
                                                    : m_provider.getSegmentsByState(buffer.get());
    }
    if (segments.empty()) {
        return false;
    }
    // The sum counts groups, not their boundaries, so it is only a starting capacity and the
    // vector may still grow.
    std::size_t sum = 0;
    for (const dlm::Segment* segment : segments) {
        sum += segment->lanes.size() + segment->boundaryGroups.size();
    }
    if (sum == 0) {
        return false;
    }
    std::vector<MapIntersectionInfo> found;
    found.reserve(sum);
    const double heading = frame.position.heading;
    for (const dlm::Segment* segment : segments) {
        for (const dlm::Lane* lane : segment->lanes) {
            double minA = 0.0;
            double maxA = 0.0;
            double minB = 0.0;
            double maxB = 0.0;
            const bool first = addGroup(lane->firstBoundaryGroup, wrapper, heading, found, minA, maxA);
            MapIntersectionInfo own;
            const bool crossed = laneCrossing(*lane, wrapper, heading, own);
            // An index is kept rather than a pointer, because adding the second group can
            // reallocate the vector.
            std::size_t ownIndex = found.size();
            if (crossed) {
                found.push_back(own);
            }
            const bool second = addGroup(lane->secondBoundaryGroup, wrapper, heading, found, minB, maxB);
            // Without a crossing on both sides there is no gap to centre in, and the lane keeps
            // its measured offset.
            if (crossed && first && second) {
                centreLaneEntry(found[ownIndex], minA, maxA, minB, maxB);
            }
        }
    }
    // Sorting brings repeats next to each other, for example when two lanes refer to the same
    // boundary group, and the filter depends on that.
    std::sort(found.begin(), found.end(), [](const MapIntersectionInfo& a, const MapIntersectionInfo& b) {
        return a.lateralOffset < b.lateralOffset;
    });
    filterInto(found, details);
    return true;
}

}  // namespace zel::nav::sdk::positioning::lanematching::core::ortho_intersection
