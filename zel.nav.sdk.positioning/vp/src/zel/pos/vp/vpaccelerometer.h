// Accelerometer message of the engine (message type 16) and its sensor object
// VPAccelerometerSensor. Only the time stamp is interpreted; the rest is carried and recorded.
#pragma once

#include <cstdint>

#include "zel/pos/vp/records/vpmsgtypes.h"
#include "zel/pos/vp/vpsensorclass.h"

struct AccelerometerMsg_t {
    uint32_t ui32TimeStamp = 0;
    uint32_t ui32Value1 = 0;
    uint32_t ui32Value2 = 0;
    uint16_t ui16Value3 = 0;
    uint16_t ui16Value4 = 0;
    uint32_t ui32Value5 = 0;
    uint32_t ui32Value6 = 0;
    uint32_t ui32Value7 = 0;
    uint16_t ui16Value8 = 0;
};

using AccelerometerMsg = TSensorMsg<AccelerometerMsg_t, VP_MSG_ACCELEROMETER>;

/// VPAccelerometerSensor: the accelerometer's sensor object (signature 18).
class VPAccelerometerSensor : public VPFramedSensor<AccelerometerMsg, VP_SIG_ACCELEROMETER> {
public:
    explicit VPAccelerometerSensor(VPObject* pParentObject = nullptr);
};
