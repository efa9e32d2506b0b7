/*
 * Keeps a plane as two points and copies them to and from a plain record together with the common
 * landmark fields. It has no width or other value of its own to check, so the constructors only
 * fill the members.
 */
#include "PlaneLandmark.h"

#include "LandmarkChecks.h"

namespace TavinInterfaces {

PlaneLandmark::PlaneLandmark(const LandmarkPoint& firstPoint, const LandmarkPoint& secondPoint)
    : m_firstPoint(firstPoint), m_secondPoint(secondPoint)
{
}

PlaneLandmark::PlaneLandmark(const PlaneLandmarkPlainStruct& record)
    : Landmark(record.landmark),
      m_firstPoint(LandmarkPoint::fromRecord(record.firstPoint)),
      m_secondPoint(LandmarkPoint::fromRecord(record.secondPoint))
{
}

LandmarkPoint& PlaneLandmark::getLandmarkPoint(std::uint32_t index)
{
    // Must precede the choice below, which would answer the second point for any index but 0.
    checkPointIndex(index, 2);
    return index == 0 ? m_firstPoint : m_secondPoint;
}

const LandmarkPoint& PlaneLandmark::getLandmarkPoint(std::uint32_t index) const
{
    checkPointIndex(index, 2);
    return index == 0 ? m_firstPoint : m_secondPoint;
}

void PlaneLandmark::setLandmarkPoints(const LandmarkPoint& firstPoint, const LandmarkPoint& secondPoint)
{
    m_firstPoint = firstPoint;
    m_secondPoint = secondPoint;
}

PlaneLandmarkPlainStruct PlaneLandmark::toPlainStruct() const
{
    return {toLandmarkPlainStruct(), m_firstPoint.toRecord(), m_secondPoint.toRecord()};
}

}  // namespace TavinInterfaces
