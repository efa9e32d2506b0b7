/*
 * Holds the covariance check and the point operations built on it. The constructors and
 * setCovariance() report a refused matrix, while fromRecord() drops it silently; in each case the
 * position is kept.
 */
#include "LandmarkPoint.h"

#include "LandmarkReport.h"

#include <cmath>

namespace TavinInterfaces {

namespace {
constexpr double kSymmetryTolerance = 1e-7;
constexpr const char* kInvalidCovariance = "Covariance is invalid.";
constexpr const char* kConstructorCovariance = "Constructor called with invalid covariance. Covariance is not set.";
}  // namespace

bool isValidCovariance(const Covariance2D& c)
{
    // NaN has to be caught here, because every comparison below is false for it and the matrix
    // would pass.
    for (double value : c) {
        if (!std::isfinite(value)) {
            return false;
        }
    }
    // For {0.04, 0.01, 0.01, 0.09} the determinant is 0.0036 - 0.0001 = 0.0035, so it is valid.
    // The default all-zero matrix has determinant 0 and is not.
    return !(std::fabs(c[1] - c[2]) > kSymmetryTolerance || c[0] < 0.0 || c[3] < 0.0 ||
             c[0] * c[3] - c[1] * c[2] <= 0.0);
}

LandmarkPoint::LandmarkPoint(double x, double y, const Covariance2D& covariance) : m_x(x), m_y(y)
{
    if (!setCovariance(covariance)) {
        LANDMARK_REPORT(kConstructorCovariance);
    }
}

LandmarkPoint::LandmarkPoint(const point2DWithCov& record)
    : LandmarkPoint(record.x, record.y, {record.cov[0], record.cov[1], record.cov[2], record.cov[3]})
{
}

bool LandmarkPoint::setCovariance(const Covariance2D& covariance)
{
    if (!isValidCovariance(covariance)) {
        LANDMARK_REPORT(kInvalidCovariance);
        return false;
    }
    m_covariance = covariance;
    return true;
}

void LandmarkPoint::transform(double theta, double tx, double ty)
{
    const double c = std::cos(theta);
    const double s = std::sin(theta);
    // Both results are computed before either is stored, since y still needs the old m_x. Turning
    // (1, 0) by 90 degrees and moving it by (2, 3) gives (2, 4).
    const double x = m_x * c - m_y * s + tx;
    const double y = m_x * s + m_y * c + ty;
    m_x = x;
    m_y = y;
}

point2DWithCov LandmarkPoint::toRecord() const
{
    return {m_x, m_y, {m_covariance[0], m_covariance[1], m_covariance[2], m_covariance[3]}};
}

LandmarkPoint LandmarkPoint::fromRecord(const point2DWithCov& record)
{
    LandmarkPoint point(record.x, record.y);
    const Covariance2D covariance = {record.cov[0], record.cov[1], record.cov[2], record.cov[3]};
    // A point whose covariance was never set is written with zeros, which fail this check;
    // skipping them leaves the same zeros without a report.
    if (isValidCovariance(covariance)) {
        point.m_covariance = covariance;
    }
    return point;
}

double LandmarkPoint::distanceTo(const LandmarkPoint& other) const { return std::hypot(m_x - other.m_x, m_y - other.m_y); }

}  // namespace TavinInterfaces
