// Temperature message of the engine (message type 9).
#pragma once

#include <cstdint>

/// Low 16 bits of the temperature word when there is no value.
constexpr uint16_t VP_TEMPERATURE_NONE = 0x8000;

struct TemperatureMsg_t {
    uint32_t ui32TimeStamp = 0;
    uint32_t ui32Temperature = 0;  ///< low 16 bits, signed, are the temperature
    uint32_t ui32Value = 0;        ///< carried and recorded, not interpreted
};

static_assert(sizeof(TemperatureMsg_t) == 12, "layout of the temperature message");
