// The plain predictions of a position: the movement of two samples or of one sample over a time,
// and where a movement leads.
#pragma once

#include <cstdint>

#include <geos/geom/Coordinate.h>

#include "lanematching/core/position_input/PredictedPositionFill.h"
#include "lanematching/core/position_input/SourcePosition.h"

namespace zel::nav::sdk::positioning::lanematching::core::position_input {

/// Sample timestamps are milliseconds.
inline constexpr double kTimestampsPerSecond = 1000.0;

/// The movement from `earlier` to `later`: their mean heading, their mean speed over the time
/// between them.
Movement meanMovement(const SourcePosition& earlier, const SourcePosition& later);
/// The movement of a sample's heading and speed over `elapsed` (timestamp units).
Movement movementOver(const SourcePosition& sample, int64_t elapsed);
/// Where the movement leads from `from`.
geos::geom::Coordinate destinationOf(const geos::geom::Coordinate& from, const Movement& movement);

}  // namespace zel::nav::sdk::positioning::lanematching::core::position_input
