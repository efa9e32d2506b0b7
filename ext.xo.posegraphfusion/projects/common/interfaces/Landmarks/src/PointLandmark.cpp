/*
 * Keeps one point with a radius, both changed through setters that can refuse a value. The
 * coordinate constructors build a LandmarkPoint and delegate to the one that takes a point, so the
 * radius rule is applied in one place for them; the record constructor calls setRadius itself. A
 * refused radius leaves the 0.0 the member starts with.
 */
#include "PointLandmark.h"

#include "LandmarkChecks.h"
#include "LandmarkReport.h"

namespace TavinInterfaces {

namespace {
constexpr const char* kCannotSetCovariance = "Can not set covariance matrix.";
constexpr const char* kCannotSetRadius = "Can not set radius.";
}  // namespace

PointLandmark::PointLandmark(double x, double y, double radius) : PointLandmark(LandmarkPoint(x, y), radius) {}

PointLandmark::PointLandmark(double x, double y, const Covariance2D& covariance, double radius)
    : PointLandmark(LandmarkPoint(x, y, covariance), radius)
{
}

PointLandmark::PointLandmark(const LandmarkPoint& point, double radius) : m_point(point) { setRadius(radius); }

PointLandmark::PointLandmark(const PointLandmarkPlainStruct& record)
    : Landmark(record.landmark), m_point(LandmarkPoint::fromRecord(record.point))
{
    setRadius(record.radius);
}

LandmarkPoint& PointLandmark::getLandmarkPoint(std::uint32_t index)
{
    // The only valid index is 0, as there is a single point.
    checkPointIndex(index, 1);
    return m_point;
}

const LandmarkPoint& PointLandmark::getLandmarkPoint(std::uint32_t index) const
{
    checkPointIndex(index, 1);
    return m_point;
}

bool PointLandmark::setCovariance(const Covariance2D& covariance)
{
    // The point decides whether the matrix is accepted; this method only adds its own message and
    // passes the refusal on.
    if (!m_point.setCovariance(covariance)) {
        LANDMARK_REPORT(kCannotSetCovariance);
        return false;
    }
    return true;
}

bool PointLandmark::setRadius(double radius)
{
    if (radius < 0.0) {
        LANDMARK_REPORT(kCannotSetRadius);
        return false;
    }
    m_radius = radius;
    return true;
}

PointLandmarkPlainStruct PointLandmark::toPlainStruct() const
{
    return {toLandmarkPlainStruct(), m_point.toRecord(), m_radius};
}

}  // namespace TavinInterfaces
