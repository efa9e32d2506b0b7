/*
 * Keeps points in an owned array with a count of used slots and a capacity, where count never
 * exceeds capacity after construction. Adding to a full array moves the points to a larger one
 * through reserve, which makes earlier pointers and references to points stale. Copies get an
 * array of their own.
 */
#include "PolylineLandmark.h"

#include "LandmarkChecks.h"

#include <algorithm>
#include <cstdio>
#include <limits>

namespace TavinInterfaces {

namespace {
constexpr const char* kPolylineIndexOutOfRange = "idx out of range.";
}

PolylineLandmark::PolylineLandmark(std::uint32_t capacity)
    : m_points(std::make_unique<LandmarkPoint[]>(capacity)), m_capacity(capacity)
{
}

PolylineLandmark::PolylineLandmark(const PolylineLandmarkPlainStruct& record, const point2DWithCov* points)
    : Landmark(record.landmark)
{
    setWidth(record.width);
    m_capacity = record.numberOfPoints;
    m_count = record.numberOfPoints;
    m_points = std::make_unique<LandmarkPoint[]>(m_capacity);
    // Takes a run out of an array shared by several polylines: with firstPointIndex 3 and 2
    // points, records 3 and 4 are read.
    for (std::uint32_t i = 0; i < m_count; ++i) {
        m_points[i] = LandmarkPoint::fromRecord(points[record.firstPointIndex + i]);
    }
}

// Declaring the copy operations leaves the class without move operations, so a temporary pushed
// into a vector is copied here too.
PolylineLandmark::PolylineLandmark(const PolylineLandmark& other)
    : Landmark(other),
      m_points(std::make_unique<LandmarkPoint[]>(other.m_capacity)),
      m_width(other.m_width),
      m_count(other.m_count),
      m_capacity(other.m_capacity)
{
    // Only the used points are copied; the slots behind them stay default-constructed.
    std::copy(other.m_points.get(), other.m_points.get() + other.m_count, m_points.get());
}

PolylineLandmark& PolylineLandmark::operator=(const PolylineLandmark& other)
{
    if (this != &other) {
        // The new array is allocated before anything here changes, so a failed allocation leaves
        // this landmark as it was.
        PolylineLandmark copy(other);
        Landmark::operator=(copy);
        m_points = std::move(copy.m_points);
        m_width = copy.m_width;
        m_count = copy.m_count;
        m_capacity = copy.m_capacity;
    }
    return *this;
}

std::vector<LandmarkPoint*> PolylineLandmark::getLandmarkPoints()
{
    std::vector<LandmarkPoint*> points;
    points.reserve(m_count);
    for (std::uint32_t i = 0; i < m_count; ++i) {
        points.push_back(&m_points[i]);
    }
    return points;
}

LandmarkPoint& PolylineLandmark::getLandmarkPoint(std::uint32_t index)
{
    // Checked against the count, not the capacity: slots behind the count exist but hold no point
    // of the line.
    checkPointIndex(index, m_count, kPolylineIndexOutOfRange);
    return m_points[index];
}

const LandmarkPoint& PolylineLandmark::getLandmarkPoint(std::uint32_t index) const
{
    checkPointIndex(index, m_count, kPolylineIndexOutOfRange);
    return m_points[index];
}

bool PolylineLandmark::addPoint(const LandmarkPoint& point)
{
    if (m_count >= m_capacity) {
        // Computed in 64 bits so that the doubling cannot wrap. Starting from 0, the capacity goes
        // 1, 2, 4, 8.
        const std::uint64_t doubled = 2ULL * m_capacity;
        reserve(doubled > 0 && doubled <= static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())
                    ? static_cast<std::uint32_t>(doubled)
                    : 1U);
    }
    m_points[m_count++] = point;
    return true;
}

bool PolylineLandmark::addPoint(double x, double y) { return addPoint(LandmarkPoint(x, y)); }

bool PolylineLandmark::addPoint(double x, double y, const Covariance2D& covariance)
{
    return addPoint(LandmarkPoint(x, y, covariance));
}

void PolylineLandmark::reserve(std::uint32_t n)
{
    auto points = std::make_unique<LandmarkPoint[]>(n);
    const std::uint32_t kept = std::min(n, m_count);
    std::copy(m_points.get(), m_points.get() + kept, points.get());
    m_points = std::move(points);
    m_count = kept;
    m_capacity = n;
}

bool PolylineLandmark::setWidth(double width) { return setCheckedWidth(m_width, width); }

double PolylineLandmark::getLength() const
{
    double length = 0.0;
    // Starts at the second point, so a line of no point or one point has length 0.
    for (std::uint32_t i = 1; i < m_count; ++i) {
        length += m_points[i - 1].distanceTo(m_points[i]);
    }
    return length;
}

std::uint32_t PolylineLandmark::printSize() const
{
    // After three points added to a line made with capacity 0, this prints 4.
    std::printf("Polyline size is %i\n", static_cast<int>(m_capacity));
    std::fflush(stdout);
    return m_capacity;
}

PolylineLandmarkPlainStruct PolylineLandmark::toPlainStruct() const
{
    return {toLandmarkPlainStruct(), m_width, m_count, 0};
}

}  // namespace TavinInterfaces
