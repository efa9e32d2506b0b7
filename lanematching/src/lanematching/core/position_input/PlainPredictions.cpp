// The plain predictions of a position.
#include "lanematching/core/position_input/PlainPredictions.h"

#include "lanematching/Geodesy.h"

namespace zel::nav::sdk::positioning::lanematching::core::position_input {

namespace {

// Turns headings, speeds and elapsed milliseconds into a bearing and a distance in metres, which
// destinationOf() then lays off from a start point.
double seconds(int64_t elapsed) { return static_cast<double>(elapsed) / kTimestampsPerSecond; }

}  // namespace

Movement meanMovement(const SourcePosition& earlier, const SourcePosition& later)
{
    // Samples 1000 ms apart at 10 and 14 m/s give 1.0 * 24 / 2 = 12 m; swapping the two samples
    // makes the distance negative.
    return {meanHeadingDeg(later.heading, earlier.heading),
            seconds(later.timestamp - earlier.timestamp) * (later.speed + earlier.speed) / 2.0};
}

Movement movementOver(const SourcePosition& sample, int64_t elapsed)
{
    return {sample.heading, seconds(elapsed) * sample.speed};
}

geos::geom::Coordinate destinationOf(const geos::geom::Coordinate& from, const Movement& movement)
{
    return destinationPoint(from, movement.bearing, movement.distance);
}

}  // namespace zel::nav::sdk::positioning::lanematching::core::position_input
