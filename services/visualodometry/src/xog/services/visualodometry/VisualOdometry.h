// The required service VisualOdometry (interface version 2.0): anchor points and visual positions.
#pragma once

#include "xog/services/visualodometry/datatypes/VisualOdometryTags.h"

#include "xog/services/common/event/TlvField.h"
#include "xog/services/common/tlv/TlvInstances.h"

#include <cstdint>

namespace xog::services::visualodometry {

struct VisualOdometry {
    static constexpr const char* kName = "xog::services::visualodometry::VisualOdometry";
    static constexpr std::uint16_t kEventCount = 2;
    static constexpr std::uint16_t kMethodCount = 2;

    struct anchorPoints : common::TlvField<datatypes::DT_anchorPoints_struct, datatypes::kAnchorPointsEventIndex,
                                              datatypes::kAnchorPointsEventIndex> {};
    struct visualPositions
        : common::TlvField<datatypes::DT_visualPositions_struct, datatypes::kVisualPositionsEventIndex,
                              datatypes::kVisualPositionsEventIndex> {};
};

}  // namespace xog::services::visualodometry

// The codec of their elements is generated once, in VisualOdometry.cpp.
XOG_TLV_EXTERN_ELEMENT(xog::services::visualodometry::datatypes::DT_anchorPoints_struct);
XOG_TLV_EXTERN_ELEMENT(xog::services::visualodometry::datatypes::DT_visualPositions_struct);
