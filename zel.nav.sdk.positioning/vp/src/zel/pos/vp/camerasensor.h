// CameraSensor: the sensor object of the camera lane-marking frames.
#pragma once

#include <cstdint>

#include "zel/pos/vp/records/camerasensormsg.h"
#include "zel/pos/vp/vpsensorclass.h"

namespace zel::pos::vp {

/// Ring entries of the camera object at Create.
constexpr uint32_t CAMERA_SENSOR_ENTRIES = 30;

/// CameraSensor: the sensor object of the camera lane-marking frames (signature 19).
class CameraSensor : public VPFramedSensor<CameraSensorMessage, VP_SIG_CAMERA> {
public:
    explicit CameraSensor(VPObject* pParentObject = nullptr);
};

}  // namespace zel::pos::vp
