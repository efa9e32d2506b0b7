// The pose-graph estimate's UTM position back to WGS-84 latitude and longitude.
#pragma once

#include "egodata/TEgoData.h"

#include <cstdint>

namespace pos::output {

/// Fills "LAT" and "LON" of `e` from its "X" (easting) and "Y" (northing) in `zone` (1 to 60) of
/// the hemisphere `north`, and marks them valid when neither is zero. False, with LAT and LON 0
/// and their masks cleared, when X or Y is not set, the zone or a coordinate is out of range, or
/// the projection fails.
bool convertUtmToWgs84(egodata::TEgoData& e, std::int32_t zone, bool north);

}  // namespace pos::output
