// VPSteerAngleSensor: constants, texts and frame form of the steering angle's sensor object.
#include "zel/pos/vp/vpsas.h"

namespace {

// Describes the steering-angle message to the shared framed-sensor base as a table of a time stamp
// and ten 32-bit values, and passes that table with the object's texts to the base constructor.
#define VP_SAS_VALUE(i)                                                                               \
    VPFrameField                                                                                      \
    {                                                                                                 \
        static_cast<uint16_t>(offsetof(SteerAngleMsg_t, aui32Values) + (i) * sizeof(uint32_t)), 4, 4 \
    }

// The array is listed value by value, so a change of VP_STEERANGLE_VALUES needs the same change
// here.
const VPFrameField kSteerAngleFields[] = {
    VP_FRAME_FIELD(SteerAngleMsg_t, ui32TimeStamp),
    VP_SAS_VALUE(0), VP_SAS_VALUE(1), VP_SAS_VALUE(2), VP_SAS_VALUE(3), VP_SAS_VALUE(4),
    VP_SAS_VALUE(5), VP_SAS_VALUE(6), VP_SAS_VALUE(7), VP_SAS_VALUE(8), VP_SAS_VALUE(9),
};

// Positional initialisers; the field count follows the table, 11 at present.
const VPSensorClassInfo kSteerAngleInfo = {
    "vpsas.cpp", "SteerAngleSensor Object", VP_SENSOR_DEFAULT_ENTRIES, "pName", "pValue", "pValue", "pNumBytes",
    nullptr, "VPSteerAngleSensor::readMessage Invalid MsgType in file", "Invalid SteerAngle Runtime Version",
    kSteerAngleFields, sizeof kSteerAngleFields / sizeof kSteerAngleFields[0],
};

}  // namespace

VPSteerAngleSensor::VPSteerAngleSensor(VPObject* pParentObject) : VPFramedSensor(pParentObject, kSteerAngleInfo) {}
