// Why the diagnostic manager initialises a monitor again: one byte on the wire.
#pragma once

#include <cstdint>

namespace vo::dm::types {

enum class InitMonitorReasonType : std::uint8_t {
    kClear = 0,
    kRestart = 1,
    kReenabled = 2,
};

}  // namespace vo::dm::types
