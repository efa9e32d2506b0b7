// The three log texts of a GNSS message on its way to the SDK: header, data and satellite summary.
#pragma once

#include "zel/nav/sdk/positioning/frontend/SensorRecords.h"

#include <array>
#include <string>

namespace hybridmap::gnssmessage {

std::array<std::string, 3> traceTexts(const zel::nav::sdk::positioning::GNSSMessage& message);

}  // namespace hybridmap::gnssmessage
