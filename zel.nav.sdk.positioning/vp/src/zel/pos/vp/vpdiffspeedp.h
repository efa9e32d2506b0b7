// Differential wheel-pulse message of the engine (message type 12): one wheel's sample.
#pragma once

#include <cstdint>

/// Wheel index of a sample.
constexpr uint32_t VP_DWS_WHEEL_UNKNOWN = 0;
constexpr uint32_t VP_DWS_WHEEL_LEFT_FRONT = 1;
constexpr uint32_t VP_DWS_WHEEL_RIGHT_FRONT = 2;
constexpr uint32_t VP_DWS_WHEEL_LEFT_REAR = 3;
constexpr uint32_t VP_DWS_WHEEL_RIGHT_REAR = 4;

struct DiffSpeedPulseMsg_t {
    uint32_t ui32TimeStamp = 0;
    int32_t i32PulseCount = 0;     ///< 0 when the source marks the count invalid
    uint8_t ui8Direction = 0;      ///< non-zero: the wheel reports driving backwards
    uint32_t ui32StatusCode = 0;   ///< 0 good
    uint32_t ui32StatusBits = 0;   ///< bit 0: sample invalid
    uint32_t ui32WheelIndex = 0;   ///< 1 to 4, 0 unknown
};

static_assert(sizeof(DiffSpeedPulseMsg_t) == 24, "layout of the differential wheel-pulse message");
