// Gyro angular-velocity message of the engine (message type 6).
#pragma once

#include <cstdint>

struct AngVelMsg_t {
    uint32_t ui32TimeStamp = 0;
    uint32_t ui32Value = 0;        ///< angular-velocity value
    uint32_t ui32Status = 0;       ///< 0 valid
    uint32_t ui32Reason = 0;       ///< reason code handed on with a failure report
    uint32_t aui32Reserved[2] = {};
};

static_assert(sizeof(AngVelMsg_t) == 24, "layout of the angular-velocity message");

#include "zel/pos/vp/records/vpmsgtypes.h"
#include "zel/pos/vp/vpsensorclass.h"

using AngVelMsg = TSensorMsg<AngVelMsg_t, VP_MSG_ANGULAR_VELOCITY>;

/// VPAngVel: the gyro's sensor object (signature 10).
class VPAngVel : public VPFramedSensor<AngVelMsg, VP_SIG_ANGVEL> {
public:
    explicit VPAngVel(VPObject* pParentObject = nullptr);
};
