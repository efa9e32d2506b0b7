// The ortho line's construction, offsets and crossings.
#include "lanematching/core/ortho_intersection/OrthoLineWrapper.h"

#include <limits>

#include "lanematching/Geodesy.h"
#include "lanematching/LineFunctions.h"

namespace zel::nav::sdk::positioning::lanematching::core::ortho_intersection {

namespace {

// Places a line across the road ahead of a position and converts between points and signed offsets
// on it. The end points, length, offset and heading live in an OrthoLine owned by the caller; the
// wrapper holds a pointer to it and a lazily built line string for intersections. Offsets are
// measured from the left end and shifted by half the length, so zero is the centre. The line must
// be filled before any geometry is asked for.
constexpr double kQuarter = 90.0;

geos::geom::Coordinate lonLat(double lon, double lat)
{
    // NaN is the GEOS convention for a coordinate without a height.
    return {lon, lat, std::numeric_limits<double>::quiet_NaN()};
}

}  // namespace

void makeOrthoLine(OrthoLine& line, const geos::geom::Coordinate& p, double heading, double length, double offset)
{
    const geos::geom::Coordinate centre = destinationPoint(p, heading, offset);
    // For heading 0 and length 20, the ends lie 10 m from the centre on bearings -90 and 90.
    const geos::geom::Coordinate left = destinationPoint(centre, heading - kQuarter, length / 2.0);
    const geos::geom::Coordinate right = destinationPoint(centre, heading + kQuarter, length / 2.0);
    line.leftLongitude = left.x;
    line.leftLatitude = left.y;
    line.rightLongitude = right.x;
    line.rightLatitude = right.y;
    line.length = length;
    line.offset = offset;
    line.heading = heading;
}

OrthoLineWrapper::OrthoLineWrapper(OrthoLine& line) : m_line(&line) {}

OrthoLineWrapper::OrthoLineWrapper(OrthoLine& line, const geos::geom::Coordinate& p, double heading, double length,
                                   double offset)
    : m_line(&line)
{
    makeOrthoLine(line, p, heading, length, offset);
}

// The line string has a single owner and cannot be shared, so the copy starts without one and
// builds its own on demand.
OrthoLineWrapper::OrthoLineWrapper(const OrthoLineWrapper& other) : m_line(other.m_line) {}

geos::geom::Coordinate OrthoLineWrapper::leftEnd() const { return lonLat(m_line->leftLongitude, m_line->leftLatitude); }

geos::geom::Coordinate OrthoLineWrapper::rightEnd() const
{
    return lonLat(m_line->rightLongitude, m_line->rightLatitude);
}

const geos::geom::LineString& OrthoLineWrapper::lineString() const
{
    // Once built, the string is not refreshed, so later changes to the OrthoLine do not reach
    // intersections made through this wrapper.
    if (!m_lineString) {
        m_lineString = lineFromTwoPoints(leftEnd(), rightEnd());
    }
    return *m_lineString;
}

double OrthoLineWrapper::lateralOffsetOf(const geos::geom::Coordinate& point) const
{
    // On a line of length 20, a point 7 m from the left end gets -3. The distance is unsigned, so
    // this holds only for points on the line; others have to be projected first.
    return geodesicDistance(leftEnd(), point) - m_line->length / 2.0;
}

geos::geom::Coordinate OrthoLineWrapper::pointAt(double s) const
{
    // This reverses lateralOffsetOf: -3 on a line of length 20 is 7 m from the left end.
    return destinationPoint(leftEnd(), m_line->heading + kQuarter, m_line->length / 2.0 + s);
}

geos::geom::Coordinate OrthoLineWrapper::pointAtVehicle(double s) const { return backToVehicle(pointAt(s)); }

geos::geom::Coordinate OrthoLineWrapper::backToVehicle(const geos::geom::Coordinate& point) const
{
    // The negative distance undoes the forward shift made by makeOrthoLine.
    return destinationPoint(point, m_line->heading, -m_line->offset);
}

bool OrthoLineWrapper::intersectionPoint(const geos::geom::Geometry& geometry, geos::geom::Coordinate& point) const
{
    const std::unique_ptr<geos::geom::Geometry> crossing = lineString().intersection(&geometry);
    if (!crossing || crossing->isEmpty()) {
        return false;
    }
    // A line that crosses more than once still yields a single point. The empty check above
    // ensures there is a coordinate to read.
    point = *crossing->getCoordinate();
    return true;
}

bool OrthoLineWrapper::intersectPolyline(const CoordinateBuffer& points, geos::geom::Coordinate& point) const
{
    // The temporary line lives until the full expression ends, so the reference stays valid
    // throughout the call.
    return intersectionPoint(*lineFromCoordinates(points), point);
}

bool OrthoLineWrapper::intersectSegment(const geos::geom::Coordinate& start, const geos::geom::Coordinate& end,
                                        geos::geom::Coordinate& point) const
{
    return intersectionPoint(*lineFromTwoPoints(start, end), point);
}

bool OrthoLineWrapper::intersectBvLine(const BvLine& line, geos::geom::Coordinate& point,
                                       BvLineIntersection& crossing) const
{
    if (!intersectPolyline(line, point)) {
        return false;
    }
    crossing.lateralOffset = lateralOffsetOf(point);
    // Squaring removes the side, so crossings at -2 and 2 rank as equally near when sorted.
    crossing.squaredOffset = crossing.lateralOffset * crossing.lateralOffset;
    crossing.markingType = line.markingType;
    crossing.colour = line.colour;
    crossing.quality = line.quality;
    crossing.lineHeading = headingAtPointOnCoordinates(line, point, kCompassDeg);
    return true;
}

bool OrthoLineWrapper::intersectBvLine(const BvLine& line, BvLineIntersection& crossing) const
{
    geos::geom::Coordinate point;
    return intersectBvLine(line, point, crossing);
}

double OrthoLineWrapper::projectPoint(const geos::geom::Coordinate& point, geos::geom::Coordinate& projected) const
{
    // A new line is built from the current end points, independent of the cached string.
    const std::unique_ptr<geos::geom::LineString> fresh = lineFromTwoPoints(leftEnd(), rightEnd());
    projected = closestPoint(*fresh, point);
    return lateralOffsetOf(projected);
}

double OrthoLineWrapper::lateralOffsetOfProjection(const geos::geom::Coordinate& point) const
{
    geos::geom::Coordinate projected;
    return projectPoint(point, projected);
}

OrthoLineWrapper orthoLineForPosition(const central::CoreFunctionParams& params, const PredictedPosition& position,
                                      OrthoLine& line)
{
    return orthoLineAt(params, lonLat(position.longitude, position.latitude), position.heading, line);
}

OrthoLineWrapper orthoLineAt(const central::CoreFunctionParams& params, const geos::geom::Coordinate& point,
                             double heading, OrthoLine& line)
{
    // The returned wrapper points at the caller's line, which must outlive it.
    return OrthoLineWrapper(line, point, heading, params.orthoLength, params.orthoOffset);
}

}  // namespace zel::nav::sdk::positioning::lanematching::core::ortho_intersection
