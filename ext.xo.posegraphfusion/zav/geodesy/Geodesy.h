// WGS-84 geodetic, earth-centred (ECEF) and local east-north-up frames of the pose-graph inputs
// and outputs, with the planar frame transform and the covariance check.
#pragma once

#include <Eigen/Core>

namespace ZAV::geodesy {

struct GeodeticPoint {
    double latitude = 0.0;   // degrees
    double longitude = 0.0;  // degrees
    double height = 0.0;     // metres
};

using Transform = Eigen::Matrix4d;

/// The WGS-84 values of these frames beside the semi-major axis (GeographicLib's, in
/// geo/GeoConstants.h).
namespace wgs84 {
constexpr double kA2 = 40680631590769.0;
constexpr double kB2 = 40408299984087.055;
constexpr double kOneMinusE2 = 0.9933056199957392;
constexpr double kE2 = 0.006694380004260827;
}  // namespace wgs84

Eigen::Vector3d geodeticToEcef(const GeodeticPoint& p);
/// A fixed eight-step iteration; not meaningful at the earth's centre.
GeodeticPoint ecefToGeodetic(const Eigen::Vector3d& ecef);

Eigen::Vector3d applyTransform(const Transform& t, const Eigen::Vector2d& point);
Eigen::Vector3d applyTransform(const Transform& t, const Eigen::Vector3d& point);
Eigen::Vector3d applyTransformToDirection(const Transform& t, const Eigen::Vector3d& direction);

/// Local frame at the reference, turned by the heading (radians; with the heading convention a
/// heading clockwise from north, else the angle from east).
Transform localToEcefTransform(const GeodeticPoint& reference, double heading, bool headingConvention);
Transform ecefToLocalTransform(const GeodeticPoint& reference, double heading, bool headingConvention);

GeodeticPoint localToGeodetic(const Eigen::Vector3d& local, const GeodeticPoint& reference);

struct LocalPoint {
    Eigen::Vector3d local;
    GeodeticPoint point;  // the reference (first form) or the converted point (second form)
};
LocalPoint geodeticToLocal(const GeodeticPoint& point, const GeodeticPoint& reference);
LocalPoint geodeticToLocal(const GeodeticPoint& point, const Transform& ecefToLocal);

Transform frameToFrameTransform(const GeodeticPoint& a, double headingA, const GeodeticPoint& b,
                                double headingB, bool headingConvention);
/// Frame B without heading.
Transform frameToFrameTransform(const GeodeticPoint& a, double headingA, bool headingConvention,
                                const GeodeticPoint& b);
/// Frame A without heading.
Transform frameToFrameTransform(const GeodeticPoint& a, const GeodeticPoint& b, double headingB,
                                bool headingConvention);

/// Pose A's frame to pose B's frame; poses are (x, y, heading).
Transform planarFrameTransform(const Eigen::Vector3d& a, const Eigen::Vector3d& b, bool headingConvention);

/// Throws std::invalid_argument "Invalid covariance" (after printing the error line) when the
/// covariance turned by the transform's upper-left block is not a valid 2 by 2 covariance.
void checkCovariance(const Eigen::Matrix2d& covariance, const Transform& transform);

extern const char* const kInvalidCovarianceText;

}  // namespace ZAV::geodesy
