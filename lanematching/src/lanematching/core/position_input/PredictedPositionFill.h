// Initialisers and setters of a PredictedPosition, each value with a form that marks it as not
// known (NaN), and the movement pair (bearing, distance) they take.
#pragma once

#include <cstdint>

#include <geos/geom/Coordinate.h>

#include "lanematching/LaneMatchRecords.h"
#include "lanematching/core/position_input/SourcePosition.h"

namespace zel::nav::sdk::positioning::lanematching::core::position_input {

/// A movement: where to and how far.
struct Movement {
    double bearing = kNaN;   ///< compass degrees
    double distance = kNaN;  ///< metres (the dead-reckoned displacement where a source-3 step gives it)
};

/// A position of the time only: heading, position and movement not known.
PredictedPosition predictedPositionAt(int64_t timestamp);
/// The sample's time, heading and position; the movement not known.
PredictedPosition predictedPositionFrom(const SourcePosition& sample);
/// The sample's time, heading and position with a movement.
PredictedPosition predictedPositionFrom(const SourcePosition& sample, const Movement& movement);

void setTimestamp(PredictedPosition& position, int64_t timestamp);
/// The timestamp, with every other value marked not known (an integer time has no NaN of its own).
void setTimestampOnly(PredictedPosition& position, int64_t timestamp);
void setHeading(PredictedPosition& position, double heading);
/// Marks the heading not known, which makes the record one without a position.
void clearHeading(PredictedPosition& position);
void setPoint(PredictedPosition& position, const geos::geom::Coordinate& point);
void clearPoint(PredictedPosition& position);
void setMovement(PredictedPosition& position, const Movement& movement);
void clearMovement(PredictedPosition& position);

}  // namespace zel::nav::sdk::positioning::lanematching::core::position_input
