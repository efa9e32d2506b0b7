/*
 * Gives the lane model lengths, angles and distances for 2D points, holding no state. The segment
 * functions use the projection parameter to choose between an end point and the line itself. Where
 * a length is divided by, callers must pass distinct points or a non-zero vector.
 */
#include "zav/filter/LaneGeometry.h"

#include "geo/GeoConstants.h"

#include <cmath>

namespace ZAV_Filter::lanegeometry {

namespace {
const double kDeg = pos::geo::kRadiansPerDegree;
constexpr double kDegenerateSquaredLength = 1e-7;

// The projection parameter of p on a->b; outside [0, 1] the nearer end point is closest.
double projection(const Eigen::Vector2d& a, const Eigen::Vector2d& b, const Eigen::Vector2d& p)
{
    const Eigen::Vector2d d = b - a;
    return (p - a).dot(d) / d.squaredNorm();
}
}  // namespace

double length(const Eigen::Vector2d& v) { return v.norm(); }
Eigen::Vector2d normalized(const Eigen::Vector2d& v) { return v / v.norm(); }
double bearing(const Eigen::Vector2d& v) { return std::atan2(v.x(), v.y()) / kDeg; }
double bearing(const Eigen::Vector2d& from, const Eigen::Vector2d& to) { return bearing(to - from); }

double heading(const Eigen::Vector2d& v)
{
    // Bearing runs clockwise from the y axis, so (0, 1) gives 90 here and (-1, -1) gives -135 + 90
    // = -45, wrapped to 315.
    double h = bearing(v) + 90.0;
    while (h < 0.0) {
        h += 360.0;
    }
    while (h > 360.0) {
        h -= 360.0;
    }
    return h;
}

double distance(const Eigen::Vector2d& a, const Eigen::Vector2d& b) { return (b - a).norm(); }

Line lineThrough(const Eigen::Vector2d& a, const Eigen::Vector2d& b)
{
    const Eigen::Vector2d d = b - a;
    // The normal points left of a->b: for (0, 0) to (2, 0) it is (0, 1), so the point (1, 3) has
    // signed distance 3.
    const Eigen::Vector2d normal = Eigen::Vector2d(-d.y(), d.x()) / d.norm();
    return {normal, normal.dot(a)};
}

double signedDistance(const Line& line, const Eigen::Vector2d& p) { return line.normal.dot(p) - line.offset; }

double distanceFromSegment(const Eigen::Vector2d& a, const Eigen::Vector2d& b, const Eigen::Vector2d& p)
{
    const double t = projection(a, b, p);
    if (t < 0.0) {
        return distance(a, p);
    }
    if (t > 1.0) {
        return distance(b, p);
    }
    return std::abs(signedDistance(lineThrough(a, b), p));
}

Eigen::Vector2d closestPointOfSegment(const Eigen::Vector2d& a, const Eigen::Vector2d& b, const Eigen::Vector2d& p)
{
    // Below a length of about 0.0003 the projection would divide by almost nothing, so a stands
    // for the whole segment.
    if ((b - a).squaredNorm() < kDegenerateSquaredLength) {
        return a;
    }
    const double t = projection(a, b, p);
    if (t < 0.0) {
        return a;
    }
    if (t > 1.0) {
        return b;
    }
    return a + t * (b - a);
}

}  // namespace ZAV_Filter::lanegeometry
