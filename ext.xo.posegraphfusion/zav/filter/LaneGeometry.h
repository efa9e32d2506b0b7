// Small planar geometry on local coordinates for the lane model.
#pragma once

#include <Eigen/Core>

namespace ZAV_Filter::lanegeometry {

double length(const Eigen::Vector2d& v);
Eigen::Vector2d normalized(const Eigen::Vector2d& v);
/// Degrees: atan2(x, y) / (pi / 180).
double bearing(const Eigen::Vector2d& v);
double bearing(const Eigen::Vector2d& from, const Eigen::Vector2d& to);
/// Degrees in [0, 360]: bearing + 90.
double heading(const Eigen::Vector2d& v);
double distance(const Eigen::Vector2d& a, const Eigen::Vector2d& b);

/// The line through two points: unit normal (-dy, dx) / length and offset normal . a.
struct Line {
    Eigen::Vector2d normal;
    double offset;
};
Line lineThrough(const Eigen::Vector2d& a, const Eigen::Vector2d& b);
double signedDistance(const Line& line, const Eigen::Vector2d& p);
double distanceFromSegment(const Eigen::Vector2d& a, const Eigen::Vector2d& b, const Eigen::Vector2d& p);
Eigen::Vector2d closestPointOfSegment(const Eigen::Vector2d& a, const Eigen::Vector2d& b, const Eigen::Vector2d& p);

}  // namespace ZAV_Filter::lanegeometry
