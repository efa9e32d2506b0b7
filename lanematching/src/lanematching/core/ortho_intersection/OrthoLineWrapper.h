// OrthoLineWrapper: the geometry of a cycle's ortho line (the cross-section just ahead of the
// vehicle): lateral offsets along it, points at an offset and its crossings with other lines.
#pragma once

#include <memory>

#include <geos/geom/Coordinate.h>
#include <geos/geom/Geometry.h>
#include <geos/geom/LineString.h>

#include "lanematching/CoordinateBuffer.h"
#include "lanematching/LaneMatchRecords.h"
#include "lanematching/core/central/CoreFunctionParams.h"

namespace zel::nav::sdk::positioning::lanematching::core::ortho_intersection {

/// Fills the line: its centre `offset` metres ahead of p along the compass heading, its ends
/// length / 2 to the left and to the right of it.
void makeOrthoLine(OrthoLine& line, const geos::geom::Coordinate& p, double heading, double length, double offset);

class OrthoLineWrapper {
public:
    /// Refers to the line (not owned).
    explicit OrthoLineWrapper(OrthoLine& line);
    /// makeOrthoLine into the line, then refers to it.
    OrthoLineWrapper(OrthoLine& line, const geos::geom::Coordinate& p, double heading, double length, double offset);
    /// Refers to the same line; the line string is built anew.
    OrthoLineWrapper(const OrthoLineWrapper& other);
    OrthoLineWrapper& operator=(const OrthoLineWrapper&) = delete;
    virtual ~OrthoLineWrapper() = default;

    const OrthoLine& orthoLine() const { return *m_line; }
    /// The line from the left to the right end, built on first use.
    const geos::geom::LineString& lineString() const;

    /// Metres from the centre of a point on the line, negative to the left.
    double lateralOffsetOf(const geos::geom::Coordinate& point) const;
    /// The point of lateral offset s on the line.
    geos::geom::Coordinate pointAt(double s) const;
    /// The point of lateral offset s on the parallel through the vehicle position.
    geos::geom::Coordinate pointAtVehicle(double s) const;
    /// The point moved back by the line's offset.
    geos::geom::Coordinate backToVehicle(const geos::geom::Coordinate& point) const;

    /// The first coordinate of the crossing with the geometry; false when they do not cross.
    bool intersectionPoint(const geos::geom::Geometry& geometry, geos::geom::Coordinate& point) const;
    bool intersectPolyline(const CoordinateBuffer& points, geos::geom::Coordinate& point) const;
    bool intersectSegment(const geos::geom::Coordinate& start, const geos::geom::Coordinate& end,
                          geos::geom::Coordinate& point) const;
    /// The crossing of a camera line with its offset, the line's codes and its heading there.
    bool intersectBvLine(const BvLine& line, geos::geom::Coordinate& point, BvLineIntersection& crossing) const;
    bool intersectBvLine(const BvLine& line, BvLineIntersection& crossing) const;

    /// Lateral offset of the point's nearest point on the line, which goes to `projected`.
    double projectPoint(const geos::geom::Coordinate& point, geos::geom::Coordinate& projected) const;
    double lateralOffsetOfProjection(const geos::geom::Coordinate& point) const;

private:
    geos::geom::Coordinate leftEnd() const;
    geos::geom::Coordinate rightEnd() const;

    OrthoLine* m_line;
    mutable std::unique_ptr<geos::geom::LineString> m_lineString;
};

/// The wrapper of the cycle's line at the predicted position (length and offset of the params).
OrthoLineWrapper orthoLineForPosition(const central::CoreFunctionParams& params, const PredictedPosition& position,
                                      OrthoLine& line);
OrthoLineWrapper orthoLineAt(const central::CoreFunctionParams& params, const geos::geom::Coordinate& point,
                             double heading, OrthoLine& line);

}  // namespace zel::nav::sdk::positioning::lanematching::core::ortho_intersection
