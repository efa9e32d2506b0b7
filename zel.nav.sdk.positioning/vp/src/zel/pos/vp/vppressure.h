// Barometric pressure message of the engine (message type 15).
#pragma once

#include <cstdint>

struct PressureMsg_t {
    uint32_t ui32TimeStamp = 0;
    uint32_t ui32Status = 0;       ///< 0 valid
    uint32_t ui32Value = 0;
    uint16_t ui16Value1 = 0;
    uint16_t ui16Value2 = 0;
    uint32_t ui32Pressure = 0;     ///< first measured value, when its source flag is set
    int32_t i32Altitude = 0;       ///< second measured value, cm, when its source flag is set
    uint16_t ui16Value3 = 0;       ///< third measured value, when its source flag is set
};

static_assert(sizeof(PressureMsg_t) == 28, "layout of the pressure message");

#include "zel/pos/vp/records/vpmsgtypes.h"
#include "zel/pos/vp/vpsensorclass.h"

using PressureMsg = TSensorMsg<PressureMsg_t, VP_MSG_PRESSURE>;

/// VPPressureSensor: the barometer's sensor object (signature 17).
class VPPressureSensor : public VPFramedSensor<PressureMsg, VP_SIG_PRESSURE> {
public:
    explicit VPPressureSensor(VPObject* pParentObject = nullptr);
};
