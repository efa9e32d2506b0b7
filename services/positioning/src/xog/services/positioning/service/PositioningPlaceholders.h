// The fixed records of the Positioning service: the placeholder position of given coordinates,
// the map records that accompany placeholder and dead-reckoned positions, and the latency of a
// record at sending.
#pragma once

#include "xog/services/positioning/datatypes/DT_posMapInfo_struct.h"
#include "xog/services/positioning/datatypes/DT_positions_struct.h"

#include <cstdint>

namespace posService {

/// A map-matched placeholder at (latitude, longitude) with fixed accuracies and `counter`; no time.
xog::services::positioning::datatypes::DT_positions_struct coordinatePlaceholder(double latitude, double longitude,
                                                                                 std::uint32_t counter);
/// The map record of a placeholder position: off road, link state 3, status 25 = 1, its time.
xog::services::positioning::datatypes::DT_posMapInfo_struct coordinateMapInfoPlaceholder(
    const xog::services::positioning::datatypes::DT_positions_struct& position);
/// The map record of a dead-reckoned position sent as map-matched: as above with status 25 = 4;
/// the time members where the position has them.
xog::services::positioning::datatypes::DT_posMapInfo_struct drMapInfoPlaceholder(
    const xog::services::positioning::datatypes::DT_positions_struct& position);
/// |record time - now| in microseconds, kept to its low 32 bits; the record has both time members.
std::uint32_t latencyUs(const xog::services::positioning::datatypes::DT_positions_struct& position,
                        std::int64_t nowUs);

}  // namespace posService
