// The camera-line history: lines passed, moved with the vehicle, and replaced by current ones.
#include "lanematching/CameraLineHistory.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include <geos/operation/distance/DistanceOp.h>

#include "lanematching/Geodesy.h"
#include "lanematching/GeometryFactory.h"
#include "lanematching/LineFunctions.h"

namespace zel::nav::sdk::positioning::lanematching {

namespace {

/// The line's points with the longitudes scaled by `scale` (the cosine of the latitude), where
/// the nearest points of two lines are those on the ground; null for a line without points.
std::unique_ptr<geos::geom::Geometry> groundGeometry(const BvLine& line, double scale)
{
    // Keeps the loop inside the fixed buffer if the count is too large; a negative count gives no
    // points and so null.
    const int32_t count = std::min(line.count, CoordinateBuffer::kCapacity);
    std::vector<geos::geom::Coordinate> points;
    for (int32_t i = 0; i < count; ++i) {
        const LonLat& p = line.points[static_cast<std::size_t>(i)];
        // At latitude 60 the cosine is 0.5, so 0.0002 degrees of longitude become 0.0001, the same
        // length on the ground as 0.0001 degrees of latitude.
        points.emplace_back(p.longitude * scale, p.latitude);
    }
    if (points.empty()) {
        return nullptr;
    }
    // GEOS refuses a line string of a single point, so such a line becomes a point geometry.
    if (points.size() == 1) {
        return std::unique_ptr<geos::geom::Geometry>(geometryFactory().createPoint(points.front()));
    }
    return geometryFactory().createLineString(std::move(points));
}

/// Metres between the nearest points of two ground geometries.
double separation(const geos::geom::Geometry& a, const geos::geom::Geometry& b, double scale)
{
    const std::unique_ptr<geos::geom::CoordinateSequence> nearest =
        geos::operation::distance::DistanceOp::nearestPoints(&a, &b);
    geos::geom::Coordinate p = nearest->getAt(0);
    geos::geom::Coordinate q = nearest->getAt(1);
    // The scaling served the search for the nearest points. The geodesic distance needs true
    // longitudes, so it is undone first.
    p.x /= scale;
    q.x /= scale;
    return geodesicDistance(p, q);
}

}  // namespace

bool CameraLineHistory::update(const LaneMatchFrame& frame)
{
    // Leaves before anything is touched, so a frame without a heading changes neither the lines
    // nor the reference position.
    if (std::isnan(frame.position.heading)) {
        return false;
    }
    const geos::geom::Coordinate vehicle(frame.position.longitude, frame.position.latitude);
    // The order matters: old lines are moved to the new position before they are compared with the
    // current ones, and the current ones are added last. Added earlier, they would be found at
    // distance 0 from themselves and dropped.
    dropPassed(vehicle);
    follow(vehicle);
    dropNearCurrent(frame);
    const auto current = static_cast<std::size_t>(
        std::clamp<int32_t>(frame.lineCount, 0, static_cast<int32_t>(LaneMatchFrame::kLines)));
    m_lines.insert(m_lines.end(), frame.lines.begin(), frame.lines.begin() + static_cast<std::ptrdiff_t>(current));
    if (m_lines.size() > LaneMatchFrame::kLines) {
        // The newest lines stand at the end, so the oldest go first. With a limit of 8, 6 kept and
        // 4 current lines would lose the 2 oldest.
        m_lines.erase(m_lines.begin(), m_lines.end() - static_cast<std::ptrdiff_t>(LaneMatchFrame::kLines));
    }
    return true;
}

void CameraLineHistory::dropPassed(const geos::geom::Coordinate& vehicle)
{
    m_lines.erase(std::remove_if(m_lines.begin(), m_lines.end(),
                                 [&](const BvLine& line) {
                                     // A line with a single point has no length to measure a
                                     // fraction on, so it is never counted as passed.
                                     return line.count > 1 &&
                                            fractionOnCoordinates(line, vehicle) > kPassedFraction;
                                 }),
                  m_lines.end());
}

void CameraLineHistory::follow(const geos::geom::Coordinate& vehicle)
{
    // The first position just sets the reference, as there is no movement to apply yet.
    if (std::isnan(m_reference.x)) {
        m_reference = vehicle;
        return;
    }
    const double distance = geodesicDistance(m_reference, vehicle);
    // Written as a negation so that a NaN distance also leaves the lines alone. The reference
    // stays where it is, so small steps add up: with a minimum of 1 m and steps of 0.4 m straight
    // ahead, the third call moves the lines by 1.2 m.
    if (!(distance >= kMinMovement)) {
        return;
    }
    const double bearing = initialBearingDeg(m_reference, vehicle);
    for (BvLine& line : m_lines) {
        for (int32_t i = 0; i < line.count && i < CoordinateBuffer::kCapacity; ++i) {
            LonLat& p = line.points[static_cast<std::size_t>(i)];
            // Each point gets the same bearing and distance as the vehicle, so the lines keep
            // their place relative to it.
            const geos::geom::Coordinate moved = destinationPoint({p.longitude, p.latitude}, bearing, distance);
            p = {moved.x, moved.y};
        }
    }
    // Set only after the lines have moved, so the same stretch is not applied twice.
    m_reference = vehicle;
}

void CameraLineHistory::dropNearCurrent(const LaneMatchFrame& frame)
{
    const double scale = std::cos(frame.position.latitude * kRadiansPerDegree);
    std::vector<std::unique_ptr<geos::geom::Geometry>> current;
    for (int32_t i = 0; i < frame.lineCount && i < static_cast<int32_t>(LaneMatchFrame::kLines); ++i) {
        // Current lines without points are left out here, so the comparison below can use each
        // entry without a null check.
        if (auto geometry = groundGeometry(frame.lines[static_cast<std::size_t>(i)], scale)) {
            current.push_back(std::move(geometry));
        }
    }
    m_lines.erase(std::remove_if(m_lines.begin(), m_lines.end(),
                                 [&](const BvLine& line) {
                                     const auto kept = groundGeometry(line, scale);
                                     // A kept line without points is dropped too; testing this
                                     // first also protects the dereference that follows.
                                     return kept == nullptr ||
                                            std::any_of(current.begin(), current.end(), [&](const auto& now) {
                                                return separation(*kept, *now, scale) < kMinSeparation;
                                            });
                                 }),
                  m_lines.end());
}

void CameraLineHistory::writeTo(LaneMatchFrame& frame) const
{
    // Entries of the frame beyond this count keep their old content; lineCount tells the reader
    // where the valid ones end.
    const std::size_t count = std::min(m_lines.size(), LaneMatchFrame::kLines);
    std::copy_n(m_lines.begin(), count, frame.lines.begin());
    frame.lineCount = static_cast<int32_t>(count);
}

}  // namespace zel::nav::sdk::positioning::lanematching
