// CameraLineHistory: the camera lines of earlier cycles, carried along with the vehicle, that
// stand in for a line the camera misses for a cycle or two.
#pragma once

#include <cstdint>
#include <vector>

#include <geos/geom/Coordinate.h>

#include "lanematching/LaneMatchRecords.h"

namespace zel::nav::sdk::positioning::lanematching {

class CameraLineHistory {
public:
    /// A line whose projection of the vehicle lies past this share of its length is behind it.
    static constexpr double kPassedFraction = 0.3;
    /// Metres a kept line lies from every current line, at least.
    static constexpr double kMinSeparation = 1.5;
    /// Metres the vehicle moves before the lines follow it.
    static constexpr double kMinMovement = 0.1;

    /// Takes the frame's lines (in map coordinates) at the frame's position: drops the lines the
    /// vehicle has passed, moves the others by the vehicle's movement since the reference point
    /// (the position they were last moved to; 0.1 m at least, below that they stay and the
    /// movement adds up), keeps those at least 1.5 m from every current line and appends the
    /// current lines, the newest 53 in all. False, with nothing changed, when the frame has no
    /// position (its lines are then in vehicle coordinates).
    bool update(const LaneMatchFrame& frame);
    /// Writes the lines, at most 53, into the frame; its line count becomes their number.
    void writeTo(LaneMatchFrame& frame) const;

    const std::vector<BvLine>& lines() const { return m_lines; }

private:
    void dropPassed(const geos::geom::Coordinate& vehicle);
    void follow(const geos::geom::Coordinate& vehicle);
    void dropNearCurrent(const LaneMatchFrame& frame);

    std::vector<BvLine> m_lines;
    geos::geom::Coordinate m_reference{kNaN, kNaN};
};

}  // namespace zel::nav::sdk::positioning::lanematching
