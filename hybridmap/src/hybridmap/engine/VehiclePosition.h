// Which of the SDK's map-matched candidates stand for a position of the vehicle.
#pragma once

#include "zel/nav/sdk/positioning/PositionCandidate.h"

#include <vector>

namespace hybridmap {

/// False at latitude and longitude 0: the SDK hands its results on there while its engine has no
/// position yet, and they are no position of the vehicle.
bool hasVehiclePosition(const zel::nav::middleware::interface::types::GeoPosition& position);
bool hasVehiclePosition(const zel::nav::sdk::positioning::PositionCandidate& candidate);

/// The first candidate with a position of the vehicle, the best one; null when none has.
const zel::nav::sdk::positioning::PositionCandidate*
bestWithVehiclePosition(const std::vector<zel::nav::sdk::positioning::PositionCandidate>& candidates);

}  // namespace hybridmap
