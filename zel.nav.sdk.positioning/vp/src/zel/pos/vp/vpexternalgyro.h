// External-gyro message of the engine (message type 14) and its sensor object VPExternalGyro.
// Only the time stamp is interpreted; the rest is carried and recorded.
#pragma once

#include <cstdint>

#include "zel/pos/vp/records/vpmsgtypes.h"
#include "zel/pos/vp/vpsensorclass.h"

struct ExternalGyroMsg_t {
    uint32_t ui32TimeStamp = 0;
    uint32_t ui32Value1 = 0;
    uint32_t ui32Value2 = 0;
    uint32_t ui32Value3 = 0;
    uint32_t ui32Value4 = 0;
    uint16_t ui16Value5 = 0;
};

using ExternalGyroMsg = TSensorMsg<ExternalGyroMsg_t, VP_MSG_EXTERNAL_GYRO>;

/// VPExternalGyro: the external gyro's sensor object (signature 16).
class VPExternalGyro : public VPFramedSensor<ExternalGyroMsg, VP_SIG_EXTERNALGYRO> {
public:
    explicit VPExternalGyro(VPObject* pParentObject = nullptr);
};
