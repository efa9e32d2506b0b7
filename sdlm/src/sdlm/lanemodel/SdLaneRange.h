// SdLaneRange: a stretch along a segment's geometry, as a lane group or a boundary element covers it.
#pragma once

#include <cstdint>

#include "zel/common/units/Distance.h"
#include "zel/nav/middleware/interface/types/geo/GeoPosition.h"

struct SdLaneRange {
    zel::nav::middleware::interface::types::GeoPosition startPosition;
    zel::nav::middleware::interface::types::GeoPosition endPosition;
    zel::common::units::Distance startDistance;
    zel::common::units::Distance endDistance;
    zel::common::units::Distance length;
    /// Lane group: the first position number of its validity range (0 in fillers); boundary
    /// element: the range kind in the low byte.
    uint16_t firstIndex = 0;
    /// The second position number; 0xFFFF in fillers.
    uint16_t secondIndex = 0;
    /// Direction value of the lane information: 1 or 2.
    uint32_t direction = 0;
};
