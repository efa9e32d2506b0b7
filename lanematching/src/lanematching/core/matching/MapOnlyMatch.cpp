// The map-only match: unique lane, tracking of the previous lane, dead reckoning.
#include "lanematching/core/matching/MapOnlyMatch.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>

#include "lanematching/Geodesy.h"
#include "lanematching/LineFunctions.h"
#include "lanematching/core/ortho_intersection/OrthoLineWrapper.h"

namespace zel::nav::sdk::positioning::lanematching::core::matching {

namespace {

constexpr double kOppositeHeading = 180.0;
constexpr double kUniqueLaneProbability = 0.75;
constexpr double kHalfLengthFactor = 1.5;
constexpr double kHalfLengthMargin = 2.0;
// Also ends the walk when successors form a loop.
constexpr int kMaxFollowedLanes = 6;
constexpr double kNarrowLane = 1.0;
constexpr int32_t kByVehiclePosition = 1;
constexpr int32_t kByLaneSearch = 2;

// Markings that may be crossed in either mode; the second list counts only when `strict` is 0.
constexpr std::array<int32_t, 9> kCrossable = {1, 2, 5, 6, 7, 9, 10, 11, 14};
constexpr std::array<int32_t, 4> kCrossableUnlessStrict = {3, 4, 8, 13};

template <std::size_t N>
bool contains(const std::array<int32_t, N>& values, int32_t value)
{
    return std::find(values.begin(), values.end(), value) != values.end();
}

geos::geom::Coordinate positionOf(const PredictedPosition& p) { return {p.longitude, p.latitude}; }

// Fills only the lane part; state and probability are left to the caller.
void takeLane(LaneMatchResult& result, const dlm::Lane& lane, const geos::geom::Coordinate& point)
{
    result.index = 0;
    result.laneLongitude = point.x;
    result.laneLatitude = point.y;
    result.laneInfo = lane.getLaneInfo();
}

// Covers both a missing and an empty line, and has to hold before the geometry functions are given
// the centre line.
bool hasLine(const dlm::Lane& lane) { return lane.centreLine && !lane.centreLine->isEmpty(); }

}  // namespace

bool MapOnlyMatch::usableLaneType(int32_t laneType) const
{
    // Types 5 to 7 are let in only when `strict` is 0.
    return dlm::isDrivableLaneType(laneType) != 0 || (m_params.strict == 0 && laneType >= 5 && laneType <= 7);
}

bool MapOnlyMatch::crossableMarking(int32_t boundaryType) const
{
    return contains(kCrossable, boundaryType) || (m_params.strict == 0 && contains(kCrossableUnlessStrict, boundaryType));
}

// With reverse headings accepted, 10 and 185 degrees differ by 175 and fit if the tolerance is
// above 5; otherwise they fit only if it is above 175.
bool MapOnlyMatch::headingsFit(double a, double b) const
{
    const double d = std::fabs(angleDifferenceDeg(a, b));
    return d < m_params.uniqueLaneHeadingTolerance ||
           (m_params.acceptReverseHeading != 0 && kOppositeHeading - d < m_params.uniqueLaneHeadingTolerance);
}

// Differs from headingsFit in its limits: the reverse direction is held to headingTolerance, and
// so is the forward direction when reverse headings are not accepted.
bool MapOnlyMatch::crossingFits(double vehicleHeading, double laneHeading) const
{
    const double d = std::fabs(angleDifferenceDeg(vehicleHeading, laneHeading));
    if (m_params.acceptReverseHeading != 0) {
        return d < m_params.uniqueLaneHeadingTolerance || kOppositeHeading - d < m_params.headingTolerance;
    }
    return d < m_params.headingTolerance;
}

// Starts at the given lane and walks along its successors until one crosses a line laid through
// the vehicle at right angles to the road ahead, with a fitting heading. Returns that lane with
// the crossing point, or nothing.
std::optional<MapOnlyMatch::Found> MapOnlyMatch::followLane(uint64_t laneId, double halfLength,
                                                            const LaneMatchDetails& details) const
{
    OrthoLine line;
    const ortho_intersection::OrthoLineWrapper across(line, positionOf(details.position), details.position.heading,
                                                      2.0 * halfLength, 0.0);
    uint64_t id = laneId;
    for (int i = 0; i < kMaxFollowedLanes; ++i) {
        const dlm::Lane* lane = m_provider.findLane(id);
        if (lane == nullptr) {
            return std::nullopt;
        }
        geos::geom::Coordinate point;
        // The intersection test must come before the heading test, as it fills the point at which
        // the lane's heading is taken.
        if (hasLine(*lane) && across.intersectionPoint(*lane->centreLine, point) &&
            crossingFits(details.position.heading, headingAtPoint(*lane->centreLine, point, kCompassDeg))) {
            return Found{lane, point};
        }
        const std::vector<dlm::Lane*> successors = m_provider.getSuccessorLanes(*lane);
        // At a fork or a dead end the walk gives up instead of picking a branch.
        if (successors.size() != 1) {
            return std::nullopt;
        }
        id = successors.front()->id;
    }
    return std::nullopt;
}

// Walks from a centre line to one side, with `side` being -1 or 1. The first centre line met
// decides, and a marking that may not be crossed before it ends the walk; running off the list
// means no neighbour.
bool MapOnlyMatch::reachableNeighbour(const ortho_intersection::MapCrossings& list, int32_t entry, int32_t side) const
{
    for (int32_t i = entry + side; i >= 0 && i < list.count; i += side) {
        const MapIntersectionInfo& crossing = list[i];
        if (crossing.kind == MapIntersectionInfo::kBoundary) {
            if (!crossableMarking(crossing.boundaryType)) {
                return false;
            }
        } else if (crossing.kind == MapIntersectionInfo::kCentreLine) {
            // The neighbour is compared with the lane at `entry`, not with the vehicle's heading.
            return usableLaneType(crossing.laneInfo.laneType) && headingsFit(crossing.lineHeading, list[entry].lineHeading);
        }
    }
    return false;
}

// Tries three ways in turn: the only lane on the cross line that fits the vehicle, the previous
// lane followed forward, then dead reckoning. The last two need a matched previous lane, so
// without one an ambiguous scene ends as a bad fit.
LaneMatchResult MapOnlyMatch::match(const LaneMatchDetails& details) const
{
    LaneMatchResult result;
    result.state = 0;
    result.probability = kNaN;
    clearLanePart(result);
    result.vehiclePosition = details.position;
    const LaneMatchResult& previous = details.result;
    const bool hasLane = isMatchState(previous.state);
    const ortho_intersection::MapCrossings list = ortho_intersection::mapCrossingsOf(details);

    const MapIntersectionInfo* unique = nullptr;
    int32_t fitting = 0;
    for (const MapIntersectionInfo& crossing : list) {
        if (crossing.kind == MapIntersectionInfo::kCentreLine && usableLaneType(crossing.laneInfo.laneType) &&
            headingsFit(crossing.lineHeading, details.position.heading)) {
            // Ends up at the last fitting crossing and is used only when exactly one was counted.
            // It points into `list`, which therefore has to stay unchanged.
            unique = &crossing;
            ++fitting;
        }
    }
    std::optional<Found> found;
    double probability = kNaN;
    if (fitting == 1) {
        // Makes the cross line long enough to reach the lane with some room: an offset of -4 gives
        // 1.5 x 4 + 2 = 8 to each side.
        const double halfLength = kHalfLengthFactor * std::fabs(unique->lateralOffset) + kHalfLengthMargin;
        found = followLane(unique->laneInfo.laneId, halfLength, details);
        // A known lane hands on its probability; a first match starts at 0.75.
        probability = hasLane ? previous.probability : kUniqueLaneProbability;
        // If the unique lane cannot be followed to the vehicle, the previous lane gets a try with
        // the same cross line.
        if (!found && hasLane) {
            found = followLane(previous.laneInfo.laneId, halfLength, details);
            probability = previous.probability;
        }
    } else if (hasLane) {
        // Reached when no lane or several lanes fit, so the previous lane has to settle it.
        found = followLane(previous.laneInfo.laneId, details.orthoLine.length / 2.0, details);
        if (found) {
            OrthoLine copy = details.orthoLine;
            const ortho_intersection::OrthoLineWrapper wrapper(copy);
            const MapIntersectionInfo* entry =
                ortho_intersection::laneEntryAtOffset(list, wrapper.lateralOffsetOfProjection(found->point));
            const auto index = static_cast<int32_t>(entry - list.begin());
            // The previous lane is kept only if the vehicle could not have changed to a lane on
            // either side; otherwise dead reckoning takes over. The end test comes first because
            // the index would otherwise point past the list.
            if (entry == list.end() || reachableNeighbour(list, index, -1) || reachableNeighbour(list, index, 1)) {
                found.reset();
            }
        }
        probability = previous.probability;
    }
    if (found) {
        result.state = MAP_ONLY_MATCH;
        result.probability = probability;
        takeLane(result, *found->lane, found->point);
    } else if (!hasLane) {
        // The probability stays NaN and the lane part cleared.
        result.state = NO_MATCH_BAD_FIT;
        return result;
    } else {
        deadReckon(result, details);
        // Dead reckoning without a lane has already set its own state and a NaN probability, so
        // the threshold below is skipped.
        if (result.state != MAP_ONLY_MATCH) {
            return result;
        }
    }
    // Only the state changes here; the lane and the low probability remain in the result.
    if (result.probability < m_params.minimumProbability) {
        result.state = NO_MATCH_POOR_PROB;
    }
    return result;
}

// Keeps a result going from the previous lane when nothing on the cross line settles it. The mode
// picks the source of the lane, and each way to fail clears the lane part and sets the probability
// to NaN.
void MapOnlyMatch::deadReckon(LaneMatchResult& result, const LaneMatchDetails& details) const
{
    result.state = MAP_ONLY_MATCH;
    // Lowers the confidence for a lane that was not confirmed: 0.5 with a decay of 0.1 becomes
    // 0.4, and it never drops below 0.
    result.probability = std::max(details.result.probability - m_params.probabilityDecay, 0.0);
    // The vehicle position itself becomes the lane point without being moved onto a centre line;
    // only the lane information comes from the map.
    if (m_params.deadReckoningMode == kByVehiclePosition) {
        result.laneLongitude = details.position.longitude;
        result.laneLatitude = details.position.latitude;
        OrthoLine copy = details.orthoLine;
        const ortho_intersection::OrthoLineWrapper wrapper(copy);
        const ortho_intersection::MapCrossings list = ortho_intersection::mapCrossingsOf(details);
        const int32_t lane =
            ortho_intersection::laneAtOffset(list, 0, 1, wrapper.lateralOffsetOfProjection(positionOf(details.position)));
        if (lane < 0) {
            result.state = FAILED_NO_MAP;
            result.probability = kNaN;
            clearLanePart(result);
            return;
        }
        // No hypothesis stands behind this lane, so the index is -1.
        result.index = -1;
        result.laneInfo = list[lane].laneInfo;
    } else if (m_params.deadReckoningMode == kByLaneSearch) {
        // The searches hand back their lane by overwriting the hypotheses, so they work on a copy
        // and the caller's details stay as they are.
        auto copy = std::make_unique<LaneMatchDetails>(details);
        // The carried search runs only if the near search fails, and a failed near search has
        // written nothing to the copy.
        if (nearLaneSearch(*copy) || carriedLaneSearch(*copy)) {
            const PossibleCarPosition& found = copy->pcps[0];
            result.index = found.index;
            result.laneLongitude = found.longitude;
            result.laneLatitude = found.latitude;
            result.laneInfo = found.laneInfo;
        } else {
            result.state = NO_MATCH_BAD_FIT;
            result.probability = kNaN;
            clearLanePart(result);
        }
    } else {
        result.state = 0;
        result.probability = kNaN;
        clearLanePart(result);
    }
}

// Looks among the drivable lanes of the previous segment and of the first successor's segment for
// those close to the vehicle with a fitting heading. One such lane is taken at once; several are
// told apart by carrying the previous point forward along each.
bool MapOnlyMatch::nearLaneSearch(LaneMatchDetails& details) const
{
    const dlm::Lane* previous = m_provider.findLane(details.result.laneInfo.laneId);
    const dlm::Segment* segment = m_provider.findSegment(details.result.laneInfo.segmentId);
    std::vector<const dlm::Lane*> candidates;
    auto addDrivable = [&candidates](const dlm::Segment* from) {
        if (from == nullptr) {
            return;
        }
        for (const dlm::Lane* lane : from->lanes) {
            if (dlm::isDrivableLaneType(lane->laneType) != 0) {
                candidates.push_back(lane);
            }
        }
    };
    // The segment may be unknown; the lambda accepts null, so the successor's lanes can still be
    // candidates.
    addDrivable(segment);
    if (previous != nullptr) {
        const std::vector<dlm::Lane*> successors = m_provider.getSuccessorLanes(*previous);
        if (!successors.empty()) {
            addDrivable(successors.front()->segment);
        }
    }
    const geos::geom::Coordinate vehicle = positionOf(details.position);
    std::vector<Found> near;
    for (const dlm::Lane* lane : candidates) {
        if (!hasLine(*lane)) {
            continue;
        }
        const geos::geom::Coordinate projected = closestPoint(*lane->centreLine, vehicle);
        // Both limits are strict, and the heading is taken at the spot on the lane nearest to the
        // vehicle.
        if (geodesicDistance(projected, vehicle) < m_params.laneSearchDistance &&
            headingDifferenceAt(*lane->centreLine, projectFraction(*lane->centreLine, vehicle), details.position.heading) <
                m_params.headingTolerance) {
            near.push_back({lane, projected});
        }
    }
    if (near.empty()) {
        return false;
    }
    if (near.size() == 1) {
        writeHypothesis(*near.front().lane, near.front().point, details);
        return true;
    }
    std::vector<Predicted> predicted;
    for (const Found& lane : near) {
        // Each lane is tried as a sequence of its own, so it drops out if the carried point would
        // run past its end. The cast only satisfies the parameter type, as predict does not change
        // the lanes.
        if (const std::optional<Predicted> point = predict({const_cast<dlm::Lane*>(lane.lane)}, details)) {
            predicted.push_back(*point);
        }
    }
    return choose(std::move(predicted), details);
}

// Carries the previous point forward along the lane sequences that start at the previous lane and
// at the other lanes of its segment, then lets choose pick among the end points. Needs the
// previous lane to be found.
bool MapOnlyMatch::carriedLaneSearch(LaneMatchDetails& details) const
{
    const dlm::Lane* previous = m_provider.findLane(details.result.laneInfo.laneId);
    if (previous == nullptr) {
        return false;
    }
    std::vector<std::vector<dlm::Lane*>> sequences = m_provider.getLaneSequences(*previous, m_params.lookAheadLength);
    if (previous->segment != nullptr) {
        for (const dlm::Lane* other : previous->segment->lanes) {
            if (other == previous) {
                continue;
            }
            // Taken by value because the non-drivable lanes are removed from it. A sequence left
            // empty is harmless, since predict returns nothing for it.
            for (std::vector<dlm::Lane*> sequence : m_provider.getLaneSequences(*other, m_params.lookAheadLength)) {
                sequence.erase(std::remove_if(sequence.begin(), sequence.end(),
                                              [](const dlm::Lane* lane) {
                                                  return dlm::isDrivableLaneType(lane->laneType) == 0;
                                              }),
                               sequence.end());
                sequences.push_back(std::move(sequence));
            }
        }
    }
    std::vector<Predicted> predicted;
    for (const std::vector<dlm::Lane*>& sequence : sequences) {
        if (const std::optional<Predicted> point = predict(sequence, details)) {
            predicted.push_back(*point);
        }
    }
    return choose(std::move(predicted), details);
}

// Finds where the previous lane point ends up after the movement along the sequence. Returns
// nothing if the first lane is not drivable or has no line, or if the movement goes beyond the
// last lane.
std::optional<MapOnlyMatch::Predicted> MapOnlyMatch::predict(const std::vector<dlm::Lane*>& sequence,
                                                             const LaneMatchDetails& details) const
{
    if (sequence.empty() || dlm::isDrivableLaneType(sequence.front()->laneType) == 0 || !hasLine(*sequence.front())) {
        return std::nullopt;
    }
    const dlm::Lane& first = *sequence.front();
    const geos::geom::Coordinate previousPoint(details.result.laneLongitude, details.result.laneLatitude);
    // Without a known movement the previous point is not carried on.
    const double moved = std::isnan(details.position.movementDistance) ? 0.0 : details.position.movementDistance;
    // The distance from the start of the first lane. With a lane of length 100, a previous point
    // at 0.8 of it and a movement of 30, c is 110; the first lane uses up 100, and the point lies
    // 10 into the next lane, at fraction 0.2 if that is 50 long.
    double c = lineGeodesicLength(*first.centreLine->getCoordinatesRO()) *
                   projectFraction(*first.centreLine, previousPoint) +
               moved;
    for (const dlm::Lane* lane : sequence) {
        // Written as a negation so that a NaN width is skipped as well. A skipped lane takes
        // nothing off c.
        if (!(lane->width > kNarrowLane) || !hasLine(*lane)) {
            continue;
        }
        const double length = lineGeodesicLength(*lane->centreLine->getCoordinatesRO());
        // With c equal to the length the point stays on this lane, at its end.
        if (length < c) {
            c -= length;
            continue;
        }
        // Avoids dividing zero by zero on a lane without length.
        const double fraction = length > 0.0 ? c / length : 0.0;
        Predicted point;
        point.lane = lane;
        point.point = pointAtFraction(*lane->centreLine, fraction);
        point.distance = geodesicDistance(positionOf(details.position), point.point);
        point.headingDifference = headingDifferenceAt(*lane->centreLine, fraction, details.position.heading);
        return point;
    }
    return std::nullopt;
}

// Takes the prediction nearest to the vehicle unless another one, almost as near, has a better
// heading. The vector is passed by value because it is sorted here.
bool MapOnlyMatch::choose(std::vector<Predicted> predicted, LaneMatchDetails& details) const
{
    if (predicted.empty()) {
        return false;
    }
    // A stable sort keeps candidates at equal distance in the order they were found, so the
    // outcome is repeatable.
    std::stable_sort(predicted.begin(), predicted.end(),
                     [](const Predicted& a, const Predicted& b) { return a.distance < b.distance; });
    const Predicted* chosen = &predicted.front();
    for (const Predicted& point : predicted) {
        // Measured from the nearest point, not from the one before; thanks to the sorting, the
        // rest can be skipped. With distances 1.0, 1.4 and 3.0 and a tolerance of 1, only the
        // first two compete by heading.
        if (std::fabs(point.distance - predicted.front().distance) >= m_params.distanceTolerance) {
            break;
        }
        if (point.headingDifference < chosen->headingDifference) {
            chosen = &point;
        }
    }
    const dlm::Lane& lane = *chosen->lane;
    if (!hasLine(lane)) {
        return false;
    }
    // The predicted point serves only to choose the lane; what is written is the vehicle's own
    // position projected onto it.
    writeHypothesis(lane, closestPoint(*lane.centreLine, positionOf(details.position)), details);
    return true;
}

void MapOnlyMatch::writeHypothesis(const dlm::Lane& lane, const geos::geom::Coordinate& point,
                                   LaneMatchDetails& details)
{
    // The chosen lane becomes the only valid hypothesis; entries after the first are left in place
    // but no longer counted.
    details.pcpCount = 1;
    PossibleCarPosition& pcp = details.pcps[0];
    pcp = PossibleCarPosition();
    pcp.index = 0;
    // No score or lateral position is worked out on this path, and NaN marks both as unknown.
    pcp.score = kNaN;
    pcp.longitude = point.x;
    pcp.latitude = point.y;
    pcp.lateralPosition = kNaN;
    pcp.laneInfo = lane.getLaneInfo();
}

}  // namespace zel::nav::sdk::positioning::lanematching::core::matching
