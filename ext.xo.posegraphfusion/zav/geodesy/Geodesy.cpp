/*
 * Converts points and directions between geodetic coordinates, the earth-centred frame and local
 * frames, using 4 by 4 rigid transforms. Every local frame is built from localRotation and
 * geodeticToEcef, and two local frames are linked by going through the earth-centred one. The
 * planar transform needs no reference on the earth and works on x, y and heading alone. Latitudes
 * and longitudes are in degrees, headings in radians.
 */
#include "zav/geodesy/Geodesy.h"

#include "geo/GeoConstants.h"

#include <Eigen/Geometry>

#include <cmath>
#include <cstdio>
#include <stdexcept>

namespace ZAV::geodesy {

const char* const kInvalidCovarianceText = "Invalid covariance";

namespace {

using pos::geo::kPi;
const double kDeg = pos::geo::kRadiansPerDegree;
// Fixed parts of the message that checkCovariance prints; they do not follow the place of the
// check in the code.
constexpr int kCovarianceErrorLine = 260;
constexpr const char* kCovarianceErrorFile = "interfaces/Tavin_interfaces/basic_types";

// Turns a clockwise angle from north into a counter-clockwise one from east: north, 0, becomes pi
// / 2, and east, pi / 2, becomes 0.
double mathematicalAngle(double heading, bool headingConvention)
{
    return headingConvention ? kPi / 2 - heading : heading;
}

// The columns are the local axes in earth-centred coordinates. At latitude 0, longitude 0 and
// angle 0 they are east = +Y, north = +Z and up = +X. The heading turn stands rightmost, so it
// acts first, about the local vertical.
Eigen::Matrix3d localRotation(const GeodeticPoint& reference, double heading, bool headingConvention)
{
    const double phi = reference.latitude * kDeg;
    const double lambda = reference.longitude * kDeg;
    using Eigen::AngleAxisd;
    using Eigen::Vector3d;
    return (AngleAxisd(lambda + kPi / 2, Vector3d::UnitZ()) *
            AngleAxisd(kPi / 2 - phi, Vector3d::UnitX()) *
            AngleAxisd(mathematicalAngle(heading, headingConvention), Vector3d::UnitZ()))
        .toRotationMatrix();
}

}  // namespace

Eigen::Vector3d geodeticToEcef(const GeodeticPoint& p)
{
    using namespace wgs84;
    const double phi = p.latitude * kDeg;
    const double lambda = p.longitude * kDeg;
    const double c = std::cos(phi);
    const double s = std::sin(phi);
    // Radius of curvature across the meridian; at the equator it equals the semi-major axis,
    // 6378137 m. The z coordinate uses it shortened by 1 - e2 because of the flattening.
    const double n = kA2 / std::sqrt(kA2 * c * c + kB2 * s * s);
    return {(n + p.height) * c * std::cos(lambda), (n + p.height) * c * std::sin(lambda),
            (n * kOneMinusE2 + p.height) * s};
}

GeodeticPoint ecefToGeodetic(const Eigen::Vector3d& ecef)
{
    using namespace wgs84;
    const double lambda = std::atan2(ecef.y(), ecef.x());
    const double p = std::hypot(ecef.x(), ecef.y());
    double sinPhi = 0.0;
    double n = pos::geo::kWgs84EquatorialRadiusM;
    double phi = 0.0;
    // Latitude and n depend on each other, so they are refined in turn. The first round has sinPhi
    // = 0 and starts from atan(z / p); the longitude needs no iteration.
    for (int i = 0; i < 8; ++i) {
        phi = std::atan((ecef.z() + kE2 * n * sinPhi) / p);
        sinPhi = std::sin(phi);
        n = pos::geo::kWgs84EquatorialRadiusM / std::sqrt(1.0 - kE2 * sinPhi * sinPhi);
    }
    // The height follows from p = (n + h) * cos(phi).
    return {phi / kDeg, lambda / kDeg, p / std::cos(phi) - n};
}

// Places the point in the plane z = 0; the fourth component 1 lets the translation act.
Eigen::Vector3d applyTransform(const Transform& t, const Eigen::Vector2d& point)
{
    return (t * Eigen::Vector4d(point.x(), point.y(), 0.0, 1.0)).head<3>();
}

Eigen::Vector3d applyTransform(const Transform& t, const Eigen::Vector3d& point)
{
    return (t * point.homogeneous()).head<3>();
}

// The fourth component 0 cancels the translation, so a direction is only rotated.
Eigen::Vector3d applyTransformToDirection(const Transform& t, const Eigen::Vector3d& direction)
{
    return (t * Eigen::Vector4d(direction.x(), direction.y(), direction.z(), 0.0)).head<3>();
}

Transform localToEcefTransform(const GeodeticPoint& reference, double heading, bool headingConvention)
{
    Transform t = Transform::Identity();
    t.topLeftCorner<3, 3>() = localRotation(reference, heading, headingConvention);
    t.topRightCorner<3, 1>() = geodeticToEcef(reference);
    return t;
}

// Inverse of localToEcefTransform, formed from the transposed rotation. This holds only while both
// take the same localRotation and that matrix stays orthonormal.
Transform ecefToLocalTransform(const GeodeticPoint& reference, double heading, bool headingConvention)
{
    const Eigen::Matrix3d r = localRotation(reference, heading, headingConvention);
    Transform t = Transform::Identity();
    t.topLeftCorner<3, 3>() = r.transpose();
    t.topRightCorner<3, 1>() = -r.transpose() * geodeticToEcef(reference);
    return t;
}

// Heading 0.0 without the heading convention gives plain east-north-up axes; with the convention
// the same 0.0 would point x north.
GeodeticPoint localToGeodetic(const Eigen::Vector3d& local, const GeodeticPoint& reference)
{
    return ecefToGeodetic(applyTransform(localToEcefTransform(reference, 0.0, false), local));
}

LocalPoint geodeticToLocal(const GeodeticPoint& point, const GeodeticPoint& reference)
{
    return {applyTransform(ecefToLocalTransform(reference, 0.0, false), geodeticToEcef(point)), reference};
}

LocalPoint geodeticToLocal(const GeodeticPoint& point, const Transform& ecefToLocal)
{
    return {applyTransform(ecefToLocal, geodeticToEcef(point)), point};
}

// Read from right to left: out of frame A to earth-centred coordinates, then into frame B.
Transform frameToFrameTransform(const GeodeticPoint& a, double headingA, const GeodeticPoint& b,
                                double headingB, bool headingConvention)
{
    return ecefToLocalTransform(b, headingB, headingConvention) *
           localToEcefTransform(a, headingA, headingConvention);
}

Transform frameToFrameTransform(const GeodeticPoint& a, double headingA, bool headingConvention,
                                const GeodeticPoint& b)
{
    return ecefToLocalTransform(b, 0.0, false) * localToEcefTransform(a, headingA, headingConvention);
}

Transform frameToFrameTransform(const GeodeticPoint& a, const GeodeticPoint& b, double headingB,
                                bool headingConvention)
{
    return ecefToLocalTransform(b, headingB, headingConvention) * localToEcefTransform(a, 0.0, false);
}

// A point q of A's frame lies at R(A) * q + a, and B sees it after subtracting b and turning by
// -B. For a = (1, 0, 0) and b = (0, 0, pi / 2) without the heading convention, the offset (1, 0)
// becomes (0, -1). The z coordinate is unchanged.
Transform planarFrameTransform(const Eigen::Vector3d& a, const Eigen::Vector3d& b, bool headingConvention)
{
    const double angleA = mathematicalAngle(a.z(), headingConvention);
    const double angleB = mathematicalAngle(b.z(), headingConvention);
    Transform t = Transform::Identity();
    t.topLeftCorner<3, 3>() = Eigen::AngleAxisd(angleA - angleB, Eigen::Vector3d::UnitZ()).toRotationMatrix();
    const Eigen::Vector3d offset(a.x() - b.x(), a.y() - b.y(), 0.0);
    t.topRightCorner<3, 1>() = Eigen::AngleAxisd(-angleB, Eigen::Vector3d::UnitZ()) * offset;
    return t;
}

void checkCovariance(const Eigen::Matrix2d& covariance, const Transform& transform)
{
    const Eigen::Matrix2d r = transform.topLeftCorner<2, 2>();
    const Eigen::Matrix2d s = r * covariance * r.transpose();
    // The determinant must be strictly positive, so a singular matrix such as diag(1, 0) is
    // refused. NaN fails the comparisons and is refused too.
    const bool valid = std::abs(s(0, 1) - s(1, 0)) <= 1e-7 && s(0, 0) >= 0.0 && s(1, 1) >= 0.0 &&
                       s(0, 0) * s(1, 1) - s(0, 1) * s(1, 0) > 0.0;
    if (!valid) {
        std::printf("Error in line %i of file %s: Invalid covariance.\n", kCovarianceErrorLine,
                    kCovarianceErrorFile);
        // Flushed before the throw so that the message is out even if the exception ends the
        // program.
        std::fflush(stdout);
        throw std::invalid_argument(kInvalidCovarianceText);
    }
}

}  // namespace ZAV::geodesy
