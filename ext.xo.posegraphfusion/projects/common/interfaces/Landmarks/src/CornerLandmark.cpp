/*
 * Implements the corner's point access, its record conversion and the rule that ties leg points to
 * the corner. A leg counts as absent while its point sits on the corner, so a corner built from
 * one point has no legs until a leg point is moved away.
 */
#include "CornerLandmark.h"

#include "LandmarkChecks.h"

namespace TavinInterfaces {

namespace {
constexpr double kLegTolerance = 1e-7;

bool samePosition(const LandmarkPoint& a, const LandmarkPoint& b) { return a.x() == b.x() && a.y() == b.y(); }
}  // namespace

CornerLandmark::CornerLandmark(const LandmarkPoint& point) : CornerLandmark(point, point, point) {}

CornerLandmark::CornerLandmark(const LandmarkPoint& corner, const LandmarkPoint& firstPoint,
                               const LandmarkPoint& secondPoint)
    : m_corner(corner), m_firstPoint(firstPoint), m_secondPoint(secondPoint)
{
}

CornerLandmark::CornerLandmark(const CornerLandmarkPlainStruct& record)
    : Landmark(record.landmark),
      m_corner(LandmarkPoint::fromRecord(record.corner)),
      m_firstPoint(LandmarkPoint::fromRecord(record.firstPoint)),
      m_secondPoint(LandmarkPoint::fromRecord(record.secondPoint))
{
}

LandmarkPoint& CornerLandmark::getLandmarkPoint(std::uint32_t index)
{
    // The check has to come first, since the vector's operator[] does no bounds check.
    checkPointIndex(index, 3);
    return *getLandmarkPoints()[index];
}

const LandmarkPoint& CornerLandmark::getLandmarkPoint(std::uint32_t index) const
{
    // The cast is needed because getLandmarkPoints() is non-const; nothing is modified and the
    // caller gets a const reference.
    return const_cast<CornerLandmark*>(this)->getLandmarkPoint(index);
}

void CornerLandmark::setCorner(const LandmarkPoint& corner)
{
    // Both comparisons need the old corner, so m_corner is overwritten last. With corner and first
    // point at (1, 2), moving the corner to (5, 5) takes the first point along, covariance
    // included.
    if (samePosition(m_firstPoint, m_corner)) {
        m_firstPoint = corner;
    }
    if (samePosition(m_secondPoint, m_corner)) {
        m_secondPoint = corner;
    }
    m_corner = corner;
}

bool CornerLandmark::hasFirstLeg() const { return m_firstPoint.distanceTo(m_corner) > kLegTolerance; }

bool CornerLandmark::hasSecondLeg() const { return m_secondPoint.distanceTo(m_corner) > kLegTolerance; }

CornerLandmarkPlainStruct CornerLandmark::toPlainStruct() const
{
    return {toLandmarkPlainStruct(), m_corner.toRecord(), m_firstPoint.toRecord(), m_secondPoint.toRecord()};
}

}  // namespace TavinInterfaces
