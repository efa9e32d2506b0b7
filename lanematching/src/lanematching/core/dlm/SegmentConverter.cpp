// Conversion of lane groups into model segments, lanes and boundaries.
#include "lanematching/core/dlm/SegmentConverter.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>

#include "lanematching/Geodesy.h"
#include "lanematching/GeometryFactory.h"
#include "lanematching/LmLoggers.h"

namespace zel::nav::sdk::positioning::lanematching::core::dlm {

namespace {

const char* const kTxtStartAfterEnd = "convertlaneGeometryPosToLaneGeometryLM startPoint>endPoint";
const char* const kTxtPointOutOfRange = "lane geometry point index out of range";

// The limit works in two ways: convertLaneGeometry makes no line above it, while the conversion by
// index range cuts the line to its first 100 points.
constexpr std::size_t kMaxLinePoints = 100;
// The full circle is divided into 2^32 units, so 1073741824 units are 90 degrees.
constexpr double kGeoUnitToDeg = 360.0 / 4294967296.0;
// Negative, so it cannot be confused with a measured distance, which may be 0.
constexpr double kNoWidth = -1.0;

constexpr uint64_t kTileFactor = 100000000;
constexpr uint64_t kRoadFeatureFactor = 100000;
constexpr uint64_t kVariantFactor = 10000;
// The last two decimal digits stay free for the lane index that buildLanes adds to the segment id.
constexpr uint64_t kLaneGroupFactor = 100;

/// Model lane type by map lane type.
constexpr std::array<int32_t, 4> kLaneTypes = {1, 3, 2, 4};
/// Model marking type by map marking type 0 to 25; 26 above.
constexpr std::array<int32_t, 26> kMarkingTypes = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 13, 20,
                                                   21, 16, 17, 15, 19, 18, 14, 23, 22, 24, 26, 25, 0};
// Shared by all map marking types beyond the table, so they stay distinct from the 0 of type 25.
constexpr int32_t kMarkingTypeAbove = 26;

constexpr float kFullPercent = 100.0f;

// Longitude becomes x and latitude y. The NaN height is how GEOS marks a coordinate without z.
geos::geom::Coordinate toCoordinate(const LMGeometryPoint& point)
{
    return {point.position.getLongitude() * kGeoUnitToDeg, point.position.getLatitude() * kGeoUnitToDeg,
            std::numeric_limits<double>::quiet_NaN()};
}

// Both ends are included, and first must not exceed last or the reserved size would wrap around.
// Callers also rule out a single point, which GEOS rejects as a line; an index past the end
// throws.
LinePtr lineOfPoints(const std::vector<LMGeometryPoint>& points, std::size_t first, std::size_t last)
{
    std::vector<geos::geom::Coordinate> coordinates;
    coordinates.reserve(last - first + 1);
    for (std::size_t i = first; i <= last; ++i) {
        coordinates.push_back(toCoordinate(points.at(i)));
    }
    return geometryFactory().createLineString(std::move(coordinates));
}

/// The start point of the first boundary line of a group, or null.
const geos::geom::Coordinate* firstBoundaryStart(const LaneBoundaryGroup& group)
{
    // The order matters: front() needs a non-empty list and isEmpty() an existing line.
    if (group.boundaries.empty() || !group.boundaries.front()->line || group.boundaries.front()->line->isEmpty()) {
        return nullptr;
    }
    return &group.boundaries.front()->line->getCoordinatesRO()->getAt(0);
}

// Measures only between the starting points of the first line on each side, so it is the width at
// that place and not an average along the lane.
double laneWidth(const LaneBoundaryGroup& left, const LaneBoundaryGroup& right)
{
    const geos::geom::Coordinate* a = firstBoundaryStart(left);
    const geos::geom::Coordinate* b = firstBoundaryStart(right);
    if (a == nullptr || b == nullptr) {
        return kNoWidth;
    }
    return geodesicDistance(*a, *b);
}

int32_t roundIndex(float percent, int32_t lastIndex)
{
    // Halves round away from zero: 50 percent of last index 5 is 2.5 and gives 3.
    return static_cast<int32_t>(std::lround(percent / kFullPercent * static_cast<float>(lastIndex)));
}

// Road feature and group number together identify a converted lane group; the computed segment id
// is not consulted.
bool sameLaneGroup(const Segment& segment, uint16_t laneGroupNumber, const GlobalRoadFeatureId& roadFeature)
{
    return segment.laneGroupNumber == laneGroupNumber && segment.roadFeatureId == roadFeature;
}

}  // namespace

uint64_t SegmentConverter::segmentId(const LMSegment& lmSegment, uint16_t laneGroupNumber)
{
    // Tile 2, road feature 3, variant 1, lane group 4 and direction 1 give 200000000 + 300000 +
    // 10000 + 400 + 1000 = 200311400.
    return kTileFactor * lmSegment.tileId + kRoadFeatureFactor * lmSegment.simpleRoadFeatureId +
           kVariantFactor * lmSegment.variant + kLaneGroupFactor * laneGroupNumber +
           directionIdTerm(lmSegment.direction);
}

int32_t SegmentConverter::laneTypeOf(int32_t mapLaneType)
{
    // Unknown map types become 0, which isDrivableLaneType rejects. Of the known ones, map type 1
    // becomes 3 and counts as drivable, while 3 becomes 4 and does not.
    if (mapLaneType < 0 || mapLaneType >= static_cast<int32_t>(kLaneTypes.size())) {
        return 0;
    }
    return kLaneTypes[static_cast<std::size_t>(mapLaneType)];
}

int32_t SegmentConverter::markingTypeOf(uint8_t mapMarkingType)
{
    return mapMarkingType < kMarkingTypes.size() ? kMarkingTypes[mapMarkingType] : kMarkingTypeAbove;
}

// The flags are meant as 0 or 1. A flag set on one side only gives 1 or 2, and the orientation
// flag swaps the two: first 1, second 0 gives 2 with orientation 0 and 1 otherwise. Both set give
// 3, neither gives 0.
int32_t SegmentConverter::crossingOf(uint8_t first, uint8_t second, uint8_t orientationFlag)
{
    const bool firstOnly = (first & (second ^ 1U)) != 0;
    const bool secondOnly = (second & (first ^ 1U)) != 0;
    if (firstOnly) {
        return orientationFlag != 0 ? 1 : 2;
    }
    if (secondOnly) {
        return orientationFlag != 0 ? 2 : 1;
    }
    if ((first & second) != 0) {
        return 3;
    }
    // The unknown value is left for flags outside 0 and 1, such as first 2 with second 0.
    return first == 0 && second == 0 ? 0 : LaneBoundary::kCrossingUnknown;
}

uint8_t SegmentConverter::transformSegments(const std::vector<LMSegment>& pool, std::vector<Segment*>& segments,
                                            uint32_t flags, uint32_t timeStamp)
{
    // The snapshot limits the search below to segments present before this call. Lane groups
    // appended during the call are not in it, so a group that occurs twice in the pool is
    // converted twice.
    const std::vector<Segment*> earlier = segments;
    uint8_t result = 0;
    for (const LMSegment& lmSegment : pool) {
        // buildLanes and fillBoundaryGroup read the pool segment from this member instead of a
        // parameter, so it has to be set before any lane group is converted.
        m_working = lmSegment;
        for (const LMLaneGroup& laneGroup : m_working.laneGroups) {
            const bool known = std::any_of(earlier.begin(), earlier.end(), [&](const Segment* segment) {
                return sameLaneGroup(*segment, laneGroup.laneGroupNumber, m_working.roadFeatureId);
            });
            // A known group keeps its existing segment, including the time stamp from when it was
            // converted.
            if (known) {
                continue;
            }
            // Each level is tested for being empty before its front() is read. Only the first
            // geometry of the first item decides.
            if (laneGroup.boundaryItems.empty() || laneGroup.boundaryItems.front().geometries.empty() ||
                laneGroup.boundaryItems.front().geometries.front().present == 0) {
                continue;
            }
            SegmentPtr segment(new Segment(Segment::kDefaultCapacity));
            segment->timeStamp = timeStamp;
            result = convertLaneGroup(std::move(segment), segments, m_working, laneGroup);
        }
    }
    // On a first call with an empty vector there is nothing older to maintain, so the upkeep is
    // skipped even with the flag set. The snapshot is not read after this, as the upkeep may
    // delete segments it names.
    if (!earlier.empty() && (flags & kFlagUpdate) != 0) {
        (void)updateSegments(pool, segments, timeStamp);
        result = 1;
    }
    return result;
}

uint8_t SegmentConverter::convertLaneGroup(SegmentPtr segment, std::vector<Segment*>& segments,
                                           const LMSegment& lmSegment, const LMLaneGroup& laneGroup)
{
    // The id must be set before buildLanes, which derives the lane ids from it.
    segment->id = segmentId(lmSegment, laneGroup.laneGroupNumber);
    if (segment->roadFeatureId != lmSegment.roadFeatureId) {
        segment->roadFeatureId = lmSegment.roadFeatureId;
    }
    segment->direction = lmSegment.direction;
    if (buildLanes(laneGroup, *segment) == 0) {
        return 0;  // the segment goes with its groups and boundaries
    }
    // Reduced to 0 or 1, whatever non-zero value the map uses.
    segment->orientationFlag = lmSegment.orientationFlag != 0 ? 1 : 0;
    segment->startToEnd = lmSegment.startToEnd;
    segment->passableNode1 = lmSegment.passableNode1;
    segment->passableNode2 = lmSegment.passableNode2;
    for (const LMConnectedRoadFeature& connected : laneGroup.connectedRoadFeatures) {
        segment->addConnectedId(connected.roadFeatureId);
    }
    // Ownership passes to the vector here. Until this point the smart pointer frees the segment on
    // an early return or an exception.
    segments.push_back(segment.release());
    return 1;
}

// Pairs the boundary groups in order: group 2k is the right side of lane k and group 2k + 1 the
// left. Four groups give lanes 0 and 1; with an odd number the last group gets no lane but still
// belongs to the segment.
uint8_t SegmentConverter::buildLanes(const LMLaneGroup& laneGroup, Segment& segment)
{
    segment.laneGroupNumber = laneGroup.laneGroupNumber;
    std::vector<BoundaryGroupPtr> owned;
    if (buildBoundaryGroups(laneGroup, owned)) {
        for (BoundaryGroupPtr& group : owned) {
            // The groups move into the segment before any lane is built, so a later failure frees
            // them together with it.
            segment.addBoundaryGroups({group.release()});
        }
    }
    const std::vector<LaneBoundaryGroup*>& groups = segment.boundaryGroups;
    if (groups.size() < 2) {
        return 0;
    }
    // Finished lanes are owned here until all are built. If a later one throws, they are freed and
    // the segment has not yet listed any of them.
    std::vector<std::unique_ptr<Lane>> built;
    for (std::size_t k = 0; 2 * k + 1 < groups.size(); ++k) {
        // Throws when the map has fewer lanes than there are pairs of boundary groups.
        const LMLane& mapLane = laneGroup.lanes.at(k);
        LaneBoundaryGroup* right = groups[2 * k];
        LaneBoundaryGroup* left = groups[2 * k + 1];
        auto lane = std::make_unique<Lane>();
        lane->firstBoundaryGroup = left;
        lane->secondBoundaryGroup = right;
        // The pointer stays valid after conversion, because releasing the segment to the vector
        // does not move the object.
        lane->segment = &segment;
        lane->fromConnection = mapLane.fromConnection;
        lane->toConnection = mapLane.toConnection;
        lane->laneType = laneTypeOf(mapLane.laneType);
        lane->width = laneWidth(*right, *left);
        lane->length = 0.0;
        if (mapLane.centreLine.absent == 0) {
            LinePtr centre;
            convertLaneGeometry(mapLane.centreLine, centre);
            // The centre line stays null for fewer than 2 or more than 100 points; the lane is
            // then kept with length 0.
            if (centre) {
                lane->length = lineGeodesicLength(*centre->getCoordinatesRO());
                lane->centreLine = std::move(centre);
            }
        }
        // Lane 1 of segment 200311400 gets the id 200311401.
        lane->id = static_cast<uint8_t>(k) + segment.id;
        // Takes the connected lane to have the same index in the lane group named by toConnection,
        // on the same road feature. With k = 1 and connection 5, segment 200311400 leads to lane
        // 200311501.
        lane->connectedLaneIds.push_back(k + segmentId(m_working, mapLane.toConnection));
        built.push_back(std::move(lane));
    }
    std::vector<Lane*> lanes;
    // With the room reserved beforehand, push_back cannot fail between releasing a lane and
    // storing its pointer.
    lanes.reserve(built.size());
    for (std::unique_ptr<Lane>& lane : built) {
        lanes.push_back(lane.release());
    }
    segment.addLanes(lanes);
    return 1;
}

// Adds exactly one group per item, empty if the item has neither known type, so that the pairing
// by position in buildLanes stays aligned.
bool SegmentConverter::buildBoundaryGroups(const LMLaneGroup& laneGroup, std::vector<BoundaryGroupPtr>& groups) const
{
    const std::vector<LMBoundaryItem>& items = laneGroup.boundaryItems;
    for (std::size_t i = 0; i < items.size(); ++i) {
        BoundaryGroupPtr group(new LaneBoundaryGroup());
        if (items[i].type == LMBoundaryItem::kOwnBoundaries) {
            fillBoundaryGroup(items[i], *group);
        } else if (items[i].type == LMBoundaryItem::kNextItemBoundaries) {
            // Builds separate boundary objects from the following item instead of sharing them, so
            // deleteSegment can free each group on its own. A last item of this type throws, as
            // nothing follows it.
            fillBoundaryGroup(items.at(i + 1), *group);
        }
        groups.push_back(std::move(group));
    }
    return !items.empty();
}

void SegmentConverter::fillBoundaryGroup(const LMBoundaryItem& item, LaneBoundaryGroup& group) const
{
    for (const LMBoundaryGeometry& geometry : item.geometries) {
        for (const LMMarking& marking : geometry.markings) {
            auto boundary = std::make_unique<LaneBoundary>();
            boundary->crossing = crossingOf(marking.firstCrossing, marking.secondCrossing, m_working.orientationFlag);
            boundary->markingType = markingTypeOf(marking.markingType);
            // A marking without geometry still becomes a boundary, with type and crossing but a
            // null line.
            if (geometry.geometry.absent != 0) {
                // no line
            } else if (marking.wholeGeometry == 1) {
                convertLaneGeometry(geometry.geometry, boundary->line);
            } else {
                const auto n = static_cast<int32_t>(geometry.geometry.points.size());
                const int32_t m = n - 1;
                int32_t first = roundIndex(marking.startPercent, m);
                int32_t last = roundIndex(marking.endPercent, m);
                // A marking that ends at exactly 100 percent must reach the final point. If its
                // start rounds to that point too, the start moves back by one: with 5 points, 90
                // to 100 percent gives 4 to 4 and becomes 3 to 4.
                if (marking.endPercent == kFullPercent) {
                    if (first > last) {
                        std::swap(first, last);
                    } else if (first == last) {
                        first = first - 1;
                    }
                } else if (last == m) {
                    // An end below 100 percent that rounds to the final point steps back by one.
                    // With 5 points, 0 to 90 percent becomes 0 to 3 and so meets the stretch from
                    // 90 percent at point 3.
                    last = n - 2;
                } else if (last == 0) {
                    // An end that rounds to the first point moves on by one: with 5 points, 0 to
                    // 10 percent becomes 0 to 1, enough for a line.
                    last = 1;
                }
                // A stretch that still falls on a single point takes the whole geometry: with 5
                // points, 45 to 55 percent gives 2 to 2.
                if (first == last) {
                    convertLaneGeometry(geometry.geometry, boundary->line);
                } else {
                    convertlaneGeometryPosToLaneGeometryLM(geometry.geometry, boundary->line, first, last);
                }
            }
            // The pointer is stored before it is released, so the boundary is still freed if
            // push_back throws.
            group.boundaries.push_back(boundary.get());
            (void)boundary.release();
        }
    }
}

void SegmentConverter::convertlaneGeometryPosToLaneGeometryLM(const LMGeometry& geometry, LinePtr& line, int32_t first,
                                                              int32_t last)
{
    const std::vector<LMGeometryPoint>& points = geometry.points;
    // Tested first, so for long geometries the requested range is not used at all.
    if (points.size() > kMaxLinePoints) {
        line = lineOfPoints(points, 0, kMaxLinePoints - 1);
        return;
    }
    // Only logged, not thrown: the line stays as the caller passed it and the conversion goes on.
    if (last < first) {
        zel::common::logging::ScopedLogger statement = laneMatchingLogger().log(zel::common::logging::LogLevel::Fatal);
        if (std::ostream* out = statement.getStream()) {
            *out << kTxtStartAfterEnd;
        }
        return;
    }
    if (last == first) {
        return;
    }
    // The negative test comes before the casts, which would turn a negative index into a huge one.
    if (first < 0 || static_cast<std::size_t>(last) >= points.size()) {
        throw std::out_of_range(kTxtPointOutOfRange);
    }
    line = lineOfPoints(points, static_cast<std::size_t>(first), static_cast<std::size_t>(last));
}

void SegmentConverter::convertLaneGeometry(const LMGeometry& geometry, LinePtr& line)
{
    // Leaves the line untouched, so a null pointer passed in tells the caller that none was made.
    // It also keeps the size minus one below from wrapping on an empty list.
    if (geometry.points.size() < 2 || geometry.points.size() > kMaxLinePoints) {
        return;
    }
    line = lineOfPoints(geometry.points, 0, geometry.points.size() - 1);
}

}  // namespace zel::nav::sdk::positioning::lanematching::core::dlm
