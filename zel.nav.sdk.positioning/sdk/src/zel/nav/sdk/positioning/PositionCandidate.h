// PositionCandidate: one map-matched position candidate as the SDK hands it to its listeners.
#pragma once

#include <cstdint>

#include "sdlm/CandidateLaneData.h"
#include "zel/common/units/Angle.h"
#include "zel/common/units/Distance.h"
#include "zel/common/units/Speed.h"
#include "zel/nav/middleware/interface/types/geo/GeoPosition.h"
#include "zel/nav/middleware/interface/types/routing/GlobalLinkId.h"

namespace zel::nav::sdk::positioning {

struct PositionCandidate {
    zel::common::units::Distance distFromStartOfLink;
    /// The lane result of the engine candidate, whole.
    CandidateLaneData laneData;
    std::uint8_t onRoad = 0;
    std::uint8_t probabilityValid = 0;
    /// 1 when the candidate travels the link from its start to its end.
    std::uint8_t startToEnd = 1;
    zel::nav::middleware::interface::types::routing::GlobalLinkId linkId;
    std::uint8_t linkAttribute = 0;
    zel::common::units::Angle linkHeading;
    std::uint8_t positionValid = 0;
    zel::nav::middleware::interface::types::GeoPosition position;
    zel::common::units::Angle heading;
    zel::common::units::Distance altitude;
    std::uint16_t probability = 0;
    zel::common::units::Speed speed;
    /// The engine's 31-bit milliseconds, widened; 0 means none.
    std::uint64_t timeStamp = 0;
    zel::common::units::Distance reservedDistance;
};

}  // namespace zel::nav::sdk::positioning
