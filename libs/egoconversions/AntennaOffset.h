// The GNSS antenna correction: moves a sample from the antenna back to the vehicle's reference
// point.
#pragma once

#include "egodata/TEgoData.h"
#include "xog/services/diagnosticdatadistribution/client/AdaptationRecords.h"

namespace pos::egoconversions {

/// Moves X and Y back along the yaw (counter-clockwise from east) by the x offset plus the axle
/// distance and lowers `height` by the z offset; the y offset plays no part.
egodata::TEgoData applyAntennaOffset(const egodata::TEgoData& e, const diagDataDistClient::AntennaOffset& o);

}  // namespace pos::egoconversions
