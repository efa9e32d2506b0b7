/*
 * Builds an artificial road around a fixed vehicle, for tests that need lanes, boundaries and
 * camera lines at known lateral offsets. The constructor lays the ortho line and measures its
 * scale, which pointAt then uses to turn an offset into a coordinate. Lane centres, boundaries and
 * camera lines all get their geometry from lineAt, and so share that one measure. A segment has to
 * be added before lanes can be attached to it.
 */
#include "roadfixture.h"

#include "lanematching/Geodesy.h"
#include "lanematching/LineFunctions.h"

namespace lmtest {

using core::dlm::Lane;
using core::dlm::LaneBoundary;
using core::dlm::LaneBoundaryGroup;
using core::dlm::Segment;

namespace {
constexpr double kHalfLength = 20.0;
}

Road::Road()
{
    m_wrapper = std::make_unique<core::ortho_intersection::OrthoLineWrapper>(m_line, vehicle, heading, params.orthoLength,
                                                                            params.orthoOffset);
    const double half = params.orthoLength / 2.0;
    const OrthoLine& line = m_wrapper->orthoLine();
    m_scale = geodesicDistance({line.leftLongitude, line.leftLatitude}, m_wrapper->pointAt(0.0)) / half;
    frame->position = PredictedPosition{1000, heading, vehicle.x, vehicle.y, 0.0, 0.0};
}

geos::geom::Coordinate Road::pointAt(double s) const
{
    const double half = params.orthoLength / 2.0;
    // Offsets are scaled from the left end, not the middle. With a half length of 10 and a scale
    // of 1.002, offset 0 becomes 10 / 1.002 - 10, about -0.02.
    return m_wrapper->pointAt((half + s) / m_scale - half);
}

core::dlm::LinePtr Road::lineAt(double s, double angle) const
{
    const geos::geom::Coordinate p = pointAt(s);
    return lineFromTwoPoints(destinationPoint(p, heading + angle, -kHalfLength),
                             destinationPoint(p, heading + angle, kHalfLength));
}

Segment* Road::addSegment(uint64_t id, int32_t state)
{
    auto* segment = new Segment(id, 5, 6);
    segment->state = state;
    segments.list.push_back(segment);
    provider.setSegments(segments.list);
    return segment;
}

LaneBoundaryGroup* Road::group(Segment* segment, const std::vector<BoundaryAt>& boundaries)
{
    auto* made = new LaneBoundaryGroup();
    for (const auto& [offset, type] : boundaries) {
        auto* boundary = new LaneBoundary();
        boundary->line = lineAt(offset);
        boundary->markingType = type;
        made->boundaries.push_back(boundary);
    }
    segment->addBoundaryGroup(made);
    return made;
}

Lane* Road::addLane(Segment* segment, double centre, const std::vector<BoundaryAt>& left,
                    const std::vector<BoundaryAt>& right, double angle, int32_t laneType)
{
    auto* lane = new Lane();
    // The counter runs on across segments: the first lane of segment 1000 gets 1001, and if
    // segment 2000 comes next, its first lane gets 2002.
    lane->id = segment->id + m_nextLaneId++;
    lane->laneType = laneType;
    lane->centreLine = lineAt(centre, angle);
    lane->segment = segment;
    lane->length = 2 * kHalfLength;
    lane->firstBoundaryGroup = group(segment, left);
    lane->secondBoundaryGroup = group(segment, right);
    // Only the first boundary of each side counts: -1.75 and 1.75 give 3.5. A side without
    // boundaries gives -1.0.
    lane->width = right.empty() || left.empty() ? -1.0 : right.front().first - left.front().first;
    segment->addLane(lane);
    return lane;
}

void Road::addRoad(Segment* segment, const std::vector<double>& boundaries)
{
    for (std::size_t i = 0; i + 1 < boundaries.size(); ++i) {
        addLane(segment, (boundaries[i] + boundaries[i + 1]) / 2.0, {{boundaries[i], 1}}, {{boundaries[i + 1], 1}});
    }
}

void Road::addCameraLine(double s, int32_t markingType, double quality)
{
    // Using at() makes a line beyond the frame's 53 throw instead of writing past the array.
    BvLine& line = frame->lines.at(static_cast<std::size_t>(frame->lineCount++));
    const core::dlm::LinePtr through = lineAt(s);
    line.count = 2;
    line.points[0] = {through->getCoordinateN(0).x, through->getCoordinateN(0).y};
    line.points[1] = {through->getCoordinateN(1).x, through->getCoordinateN(1).y};
    line.markingType = markingType;
    line.colour = 0;
    line.quality = quality;
}

}  // namespace lmtest
