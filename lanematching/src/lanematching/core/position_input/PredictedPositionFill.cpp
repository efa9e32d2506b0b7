// Initialisers and setters of a PredictedPosition.
#include "lanematching/core/position_input/PredictedPositionFill.h"

namespace zel::nav::sdk::positioning::lanematching::core::position_input {

// Builds and fills PredictedPosition records, with NaN standing for a value that is not known. The
// builders go through the same setters as callers, and the clear functions pass NaN to those
// setters, so the marking is the same whether a record is new or reused.
PredictedPosition predictedPositionAt(int64_t timestamp)
{
    PredictedPosition position;
    setTimestampOnly(position, timestamp);
    return position;
}

// The empty braces give a Movement with its NaN defaults, not zeros.
PredictedPosition predictedPositionFrom(const SourcePosition& sample) { return predictedPositionFrom(sample, {}); }

PredictedPosition predictedPositionFrom(const SourcePosition& sample, const Movement& movement)
{
    PredictedPosition position;
    setTimestamp(position, sample.timestamp);
    setHeading(position, sample.heading);
    setPoint(position, {sample.longitude, sample.latitude});
    setMovement(position, movement);
    return position;
}

void setTimestamp(PredictedPosition& position, int64_t timestamp) { position.timestamp = timestamp; }

void setTimestampOnly(PredictedPosition& position, int64_t timestamp)
{
    setTimestamp(position, timestamp);
    clearHeading(position);
    clearPoint(position);
    clearMovement(position);
}

void setHeading(PredictedPosition& position, double heading) { position.heading = heading; }

void clearHeading(PredictedPosition& position) { setHeading(position, kNaN); }

void setPoint(PredictedPosition& position, const geos::geom::Coordinate& point)
{
    // Coordinates hold longitude in x and latitude in y; callers must keep that order.
    position.longitude = point.x;
    position.latitude = point.y;
}

void clearPoint(PredictedPosition& position) { setPoint(position, {kNaN, kNaN}); }

void setMovement(PredictedPosition& position, const Movement& movement)
{
    position.movementBearing = movement.bearing;
    position.movementDistance = movement.distance;
}

// NaN keeps an unknown movement apart from a distance of 0, which would mean standing still.
void clearMovement(PredictedPosition& position) { setMovement(position, {}); }

}  // namespace zel::nav::sdk::positioning::lanematching::core::position_input
