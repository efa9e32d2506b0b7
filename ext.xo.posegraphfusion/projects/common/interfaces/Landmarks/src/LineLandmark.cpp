/*
 * Keeps a line as two points and a width and converts it to and from a plain record. Both
 * constructors send the width through setWidth, so a negative one is reported and the width stays
 * 0. Index 0 means the start and index 1 the end.
 */
#include "LineLandmark.h"

#include "LandmarkChecks.h"

namespace TavinInterfaces {

LineLandmark::LineLandmark(const LandmarkPoint& start, const LandmarkPoint& end, double width)
    : m_start(start), m_end(end)
{
    setWidth(width);
}

LineLandmark::LineLandmark(const LineLandmarkPlainStruct& record)
    : Landmark(record.landmark),
      m_start(LandmarkPoint::fromRecord(record.start)),
      m_end(LandmarkPoint::fromRecord(record.end))
{
    setWidth(record.width);
}

LandmarkPoint& LineLandmark::getLandmarkPoint(std::uint32_t index)
{
    // The check has to come first, because the choice below takes any index other than 0 as the
    // end.
    checkPointIndex(index, 2);
    return index == 0 ? m_start : m_end;
}

const LandmarkPoint& LineLandmark::getLandmarkPoint(std::uint32_t index) const
{
    checkPointIndex(index, 2);
    return index == 0 ? m_start : m_end;
}

void LineLandmark::setPositions(double x1, double y1, double x2, double y2)
{
    m_start.setPosition(x1, y1);
    m_end.setPosition(x2, y2);
}

void LineLandmark::setLandmarkPoints(const LandmarkPoint& start, const LandmarkPoint& end)
{
    m_start = start;
    m_end = end;
}

std::array<double, 8> LineLandmark::getCovariances() const
{
    const Covariance2D& a = m_start.getCovariance();
    const Covariance2D& b = m_end.getCovariance();
    return {a[0], a[1], a[2], a[3], b[0], b[1], b[2], b[3]};
}

bool LineLandmark::setCovariances(const Covariance2D& start, const Covariance2D& end)
{
    // Two separate calls, since joining them directly with && would leave the end untried once the
    // start is refused.
    const bool startSet = m_start.setCovariance(start);
    const bool endSet = m_end.setCovariance(end);
    return startSet && endSet;
}

bool LineLandmark::setWidth(double width) { return setCheckedWidth(m_width, width); }

LineLandmarkPlainStruct LineLandmark::toPlainStruct() const
{
    return {toLandmarkPlainStruct(), m_start.toRecord(), m_end.toRecord(), m_width};
}

}  // namespace TavinInterfaces
