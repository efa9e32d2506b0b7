/*
 * Tells real vehicle positions from the 0/0 placeholder and picks the first real one from a
 * candidate list.
 */
#include "hybridmap/engine/VehiclePosition.h"

#include <algorithm>

namespace hybridmap {

bool hasVehiclePosition(const zel::nav::middleware::interface::types::GeoPosition& position)
{
    // One coordinate other than 0 is enough: latitude 0 with longitude 11.2 is a position on the
    // equator.
    return position.getLatitudeInDegrees() != 0.0 || position.getLongitudeInDegrees() != 0.0;
}

bool hasVehiclePosition(const zel::nav::sdk::positioning::PositionCandidate& candidate)
{
    return hasVehiclePosition(candidate.position);
}

const zel::nav::sdk::positioning::PositionCandidate*
bestWithVehiclePosition(const std::vector<zel::nav::sdk::positioning::PositionCandidate>& candidates)
{
    const auto best = std::find_if(candidates.begin(), candidates.end(),
                                   [](const auto& candidate) { return hasVehiclePosition(candidate); });
    // Points into the caller's vector, so it holds only until that vector changes or goes away.
    return best == candidates.end() ? nullptr : &*best;
}

}  // namespace hybridmap
