// The status members 26 to 32 of an output position, from the context's codes.
#pragma once

#include "xog/services/positioning/datatypes/DT_positions_struct.h"

#include <array>
#include <cstdint>

namespace pos::output {

/// `positionStatus27` to `positionStatus32` = codes[0..5], `positionStatus26` = the direction code.
void setPositionStatuses(xog::services::positioning::datatypes::DT_positions_struct& p,
                         const std::array<std::uint32_t, 6>& codes, std::uint32_t drivingDirectionCode);

}  // namespace pos::output
