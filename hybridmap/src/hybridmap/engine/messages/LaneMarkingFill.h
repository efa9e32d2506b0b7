// The filling of the SDK's lane-marking message from one camera lane-marking line.
#pragma once

#include "zel/nav/sdk/positioning/frontend/SensorRecords.h"

#include "xog/services/lanemarkings/datatypes/DT_lines_struct.h"

#include <cstdint>

namespace hybridmap::lanemessage {

/// The message's line kind of the camera's category 1 to 6 (0 otherwise).
std::uint32_t lineKind(std::uint32_t category);
/// The message's line class of the camera's category 0 to 31 (6 beyond).
std::uint8_t lineClass(std::uint32_t category);

/// The eight values of `lines` that are valid, each with its bit of `MsgContentValidInfo`; the
/// header is the caller's. The fifth value fills both of the SDK's fields of its two bits.
void fillLaneMarking(zel::nav::sdk::positioning::OpticalLaneMarkingData& message,
                     const xog::services::lanemarkings::datatypes::DT_lines_struct& lines);

}  // namespace hybridmap::lanemessage
