// Queries over the lane model: segments and lanes by id, successors and predecessors, the
// segments around the vehicle and lane sequences.
#include "lanematching/LaneDataProvider.h"

#include "lanematching/Geodesy.h"
#include "lanematching/LaneMatchRecords.h"

namespace zel::nav::sdk::positioning::lanematching {

namespace {

/// Metres of margin before the lane's end at which the successors' segments join.
constexpr double kLaneEndMargin = 5.0;

using core::dlm::Lane;
using core::dlm::Segment;

/// The straight distance from the start to the end of the first boundary line of the lane's
/// first boundary group; 0 without one.
double firstBoundarySpan(const Lane& lane)
{
    const core::dlm::LaneBoundaryGroup* group = lane.firstBoundaryGroup;
    if (group == nullptr || group->boundaries.empty() || !group->boundaries.front()->line ||
        group->boundaries.front()->line->isEmpty()) {
        return 0.0;
    }
    const geos::geom::CoordinateSequence& points = *group->boundaries.front()->line->getCoordinatesRO();
    return geodesicDistance(points.getAt(0), points.getAt(points.getSize() - 1));
}

}  // namespace

void LaneDataProvider::clearSegments() { m_segments.clear(); }

Segment* LaneDataProvider::findSegment(uint64_t segmentId) const
{
    for (Segment* segment : m_segments) {
        if (segment->id == segmentId) {
            return segment;
        }
    }
    return nullptr;
}

std::vector<Segment*> LaneDataProvider::getSegmentsAlongLane(const LaneMatchFrame& frame) const
{
    const Lane* lane = findLane(frame.result.laneInfo.laneId);
    if (lane == nullptr || !lane->centreLine || lane->centreLine->isEmpty()) {
        return {};
    }
    const geos::geom::Coordinate& first = lane->centreLine->getCoordinatesRO()->getAt(0);
    const double distance =
        geodesicDistance(frame.result.laneLongitude, frame.result.laneLatitude, first.x, first.y);
    if (!(lane->length > 0.0)) {
        return {};
    }
    std::vector<Segment*> result{lane->segment};
    if (distance + frame.position.movementDistance + kLaneEndMargin < lane->length) {
        return result;
    }
    for (const Lane* successor : getSuccessorLanes(*lane)) {
        result.push_back(successor->segment);
    }
    return result;
}

Lane* LaneDataProvider::findLane(uint64_t laneId) const
{
    Lane* match = nullptr;
    for (const Segment* segment : m_segments) {
        for (Lane* lane : segment->lanes) {
            if (lane->id == laneId) {
                match = lane;
                break;
            }
        }
    }
    return match;
}

std::vector<Segment*> LaneDataProvider::getSegmentsByState(const geos::geom::Geometry* area) const
{
    std::vector<Segment*> result;
    if (area == nullptr || area->isEmpty()) {
        return result;
    }
    for (Segment* segment : m_segments) {
        if (segment->state == Segment::kCurrent) {
            result.insert(result.begin(), segment);
        } else if (segment->state == Segment::kAhead) {
            result.push_back(segment);
        }
    }
    return result;
}

std::vector<Segment*> LaneDataProvider::querySegments(const geos::geom::Envelope&) const { return {}; }

std::vector<Lane*> LaneDataProvider::getLanesByIds(const std::vector<uint64_t>& laneIds) const
{
    std::vector<Lane*> result;
    for (const Segment* segment : m_segments) {
        for (Lane* lane : segment->lanes) {
            for (uint64_t laneId : laneIds) {
                if (lane->id == laneId) {
                    result.push_back(lane);
                }
            }
        }
    }
    return result;
}

template <class Test>
std::vector<Lane*> LaneDataProvider::relatedLanes(uint64_t laneId, const Test& test) const
{
    if (laneId == 0) {
        return {};
    }
    const Lane* found = nullptr;
    const Segment* home = nullptr;
    for (const Segment* segment : m_segments) {
        for (const Lane* lane : segment->lanes) {
            if (lane->id == laneId) {
                found = lane;
                home = segment;
                break;
            }
        }
        if (found != nullptr) {
            break;
        }
    }
    std::vector<Lane*> result;
    if (found == nullptr) {
        return result;
    }
    for (const Segment* segment : m_segments) {
        if (segment == home) {
            continue;
        }
        for (Lane* lane : segment->lanes) {
            if (test(*found, *lane)) {
                result.push_back(lane);
            }
        }
    }
    return result;
}

std::vector<Lane*> LaneDataProvider::getSuccessorLanes(const Lane& lane) const
{
    return lane.id == 0 ? std::vector<Lane*>{} : getSuccessorLanesById(lane.id);
}

std::vector<Lane*> LaneDataProvider::getSuccessorLanesById(uint64_t laneId) const
{
    return relatedLanes(laneId,
                        [](const Lane& found, const Lane& other) { return other.fromConnection == found.toConnection; });
}

std::vector<Lane*> LaneDataProvider::getPredecessorLanes(const Lane& lane) const
{
    return lane.id == 0 ? std::vector<Lane*>{} : getPredecessorLanesById(lane.id);
}

std::vector<Lane*> LaneDataProvider::getPredecessorLanesById(uint64_t laneId) const
{
    return relatedLanes(laneId,
                        [](const Lane& found, const Lane& other) { return other.toConnection == found.fromConnection; });
}

std::vector<std::vector<Lane*>> LaneDataProvider::getLaneSequences(const Lane& lane, double maximumLength) const
{
    std::vector<std::vector<Lane*>> result;
    std::vector<Lane*> running;
    double sum = 0.0;
    for (const Segment* segment : m_segments) {
        for (Lane* candidate : segment->lanes) {
            if (candidate->id != lane.id) {
                continue;
            }
            sum += firstBoundarySpan(*candidate);
            if (sum <= maximumLength) {
                running.push_back(candidate);
            }
        }
        result.push_back(running);
    }
    return result;
}

void LaneDataProvider::setSegments(const std::vector<Segment*>& segments) { m_segments = segments; }

std::vector<Segment*> LaneDataProvider::getSegments() const { return m_segments; }

}  // namespace zel::nav::sdk::positioning::lanematching
