// The required time-master service interface: two fields with getter and setter, indices in byte
// order of the names ("timeSettings" before "times").
#pragma once

#include "xog/services/time/datatypes/DT_timeSettings_struct.h"
#include "xog/services/time/datatypes/DT_times_struct.h"

#include "xog/services/common/event/TlvField.h"
#include "xog/services/common/tlv/TlvInstances.h"

#include <cstdint>

namespace xog::services::time {

struct Time {
    static constexpr const char* kName = "xog::services::time::Time";
    static constexpr std::uint16_t kEventCount = 2;
    static constexpr std::uint16_t kMethodCount = 4;

    struct timeSettings : common::TlvSettableField<datatypes::DT_timeSettings_struct, 0, 0> {};
    struct times : common::TlvSettableField<datatypes::DT_times_struct, 1, 2> {};
};

}  // namespace xog::services::time

// The codec of their elements is generated once, in Time.cpp.
XOG_TLV_EXTERN_ELEMENT(xog::services::time::datatypes::DT_timeSettings_struct);
XOG_TLV_EXTERN_ELEMENT(xog::services::time::datatypes::DT_times_struct);
