// The required service LaneMarkings (interface version 1.3): the camera's lines and scenarios.
#pragma once

#include "xog/services/lanemarkings/datatypes/LaneMarkingsTags.h"

#include "xog/services/common/event/TlvField.h"
#include "xog/services/common/tlv/TlvInstances.h"

#include <cstdint>

namespace xog::services::lanemarkings {

struct LaneMarkings {
    static constexpr const char* kName = "xog::services::lanemarkings::LaneMarkings";
    static constexpr std::uint16_t kEventCount = 2;
    static constexpr std::uint16_t kMethodCount = 2;

    struct lines
        : common::TlvField<datatypes::DT_lines_struct, datatypes::kLinesEventIndex, datatypes::kLinesEventIndex> {};
    struct scenarios : common::TlvField<datatypes::DT_scenarios_struct, datatypes::kScenariosEventIndex,
                                           datatypes::kScenariosEventIndex> {};
};

}  // namespace xog::services::lanemarkings

// The codec of their elements is generated once, in LaneMarkings.cpp.
XOG_TLV_EXTERN_ELEMENT(xog::services::lanemarkings::datatypes::DT_lines_struct);
XOG_TLV_EXTERN_ELEMENT(xog::services::lanemarkings::datatypes::DT_scenarios_struct);
