// The trace texts of a received GNSS position record and of a position-quality record, read by
// log tools.
#pragma once

#include "xog/services/gnss/datatypes/DT_positionsQuality_struct.h"
#include "xog/services/gnss/datatypes/DT_positions_struct.h"

#include <cstdint>
#include <string>

namespace gnssClient {

/// The value part of a position, then, when both time-stamp members are present, its age at
/// `arrivalUs` (microseconds on the platform's precise local time base).
std::string positionText(const xog::services::gnss::datatypes::DT_positions_struct& position,
                         std::uint64_t arrivalUs);

std::string positionsQualityText(const xog::services::gnss::datatypes::DT_positionsQuality_struct& quality);

}  // namespace gnssClient
