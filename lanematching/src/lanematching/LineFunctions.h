// Line operations of lane matching over GEOS line strings of the global factory. A fraction is a
// share of a line's length in degree units, as the length-indexed line measures it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include <geos/geom/Coordinate.h>
#include <geos/geom/Geometry.h>
#include <geos/geom/LineString.h>

#include "lanematching/CoordinateBuffer.h"

namespace zel::nav::sdk::positioning::lanematching {

/// A line through the first `count` points; no points when the count is below 2.
std::unique_ptr<geos::geom::LineString> lineFromCoordinates(const CoordinateBuffer& buffer);
std::unique_ptr<geos::geom::LineString> lineFromTwoPoints(const geos::geom::Coordinate& p1,
                                                          const geos::geom::Coordinate& p2);

/// Length index of the point's projection divided by the line's length.
double projectFraction(const geos::geom::LineString& line, const geos::geom::Coordinate& point);
/// The coordinate at a fraction of the length, clamped to the ends.
geos::geom::Coordinate pointAtFraction(const geos::geom::LineString& line, double fraction);
geos::geom::Coordinate closestPoint(const geos::geom::LineString& line, const geos::geom::Coordinate& point);

/// Direction of the line at a fraction of its length, in `kind`.
double headingAlong(const geos::geom::LineString& line, int32_t kind, double fraction);
double headingAtPoint(const geos::geom::LineString& line, const geos::geom::Coordinate& point, int32_t kind);
/// The compass heading in degrees at a vertex of a geometry's points: the mean of the bearing in
/// from the nearest earlier vertex and the bearing out to the nearest later one that differ from
/// it, the one side alone at an end; a signalling NaN without a neighbour or index.
double headingAtVertex(const geos::geom::Geometry& geometry, std::size_t vertex);
/// Absolute difference between the line's bearing around a fraction and a heading in degrees.
double headingDifferenceAt(const geos::geom::LineString& line, double fraction, double heading);

/// The line's buffer by `distance` degree units, 8 segments per quadrant, round caps.
std::unique_ptr<geos::geom::Geometry> bufferLine(const geos::geom::Geometry& line, double distance);

/// Where the line across p0 (heading plus a quarter turn) meets the line along the heading
/// through p1; (0, 0) when the lines do not meet.
geos::geom::Coordinate perpendicularFoot(const geos::geom::Coordinate& p0, const geos::geom::Coordinate& p1,
                                         int32_t kind, double heading);

/// headingAlong of the buffer's line; a signalling NaN for a single point.
double headingAlongCoordinates(const CoordinateBuffer& buffer, int32_t kind, double fraction);
/// projectFraction on the buffer's line; 0 for a single point.
double fractionOnCoordinates(const CoordinateBuffer& buffer, const geos::geom::Coordinate& point);
/// headingAtPoint on the buffer's line; 0 for a single point.
double headingAtPointOnCoordinates(const CoordinateBuffer& buffer, const geos::geom::Coordinate& point, int32_t kind);

}  // namespace zel::nav::sdk::positioning::lanematching
