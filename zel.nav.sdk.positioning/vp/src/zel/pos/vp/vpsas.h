// Steering-angle message of the engine (message type 13) and its sensor object VPSteerAngleSensor.
#pragma once

#include <cstdint>

#include "zel/pos/vp/records/vpmsgtypes.h"
#include "zel/pos/vp/vpsensorclass.h"

/// Values of a steering-angle message after its time stamp.
constexpr unsigned VP_STEERANGLE_VALUES = 10;

struct SteerAngleMsg_t {
    uint32_t ui32TimeStamp = 0;
    uint32_t aui32Values[VP_STEERANGLE_VALUES] = {};  ///< handed on unchanged to the processors
};

using SteerAngleMsg = TSensorMsg<SteerAngleMsg_t, VP_MSG_STEERING_ANGLE>;

/// VPSteerAngleSensor: the steering angle's sensor object (signature 15).
class VPSteerAngleSensor : public VPFramedSensor<SteerAngleMsg, VP_SIG_STEERANGLE> {
public:
    explicit VPSteerAngleSensor(VPObject* pParentObject = nullptr);
};
