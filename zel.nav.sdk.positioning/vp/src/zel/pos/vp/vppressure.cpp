// VPPressureSensor: constants, texts and frame form of the barometer's sensor object. Values are
// read back as recorded.
#include "zel/pos/vp/vppressure.h"

namespace {

// Describes the pressure message to the generic framed sensor as a table of its fields plus a set
// of texts, so the class needs nothing but a constructor.
const VPFrameField kPressureFields[] = {
    VP_FRAME_FIELD(PressureMsg_t, ui32TimeStamp), VP_FRAME_FIELD(PressureMsg_t, ui32Status),
    VP_FRAME_FIELD(PressureMsg_t, ui32Value),     VP_FRAME_FIELD(PressureMsg_t, ui16Value1),
    VP_FRAME_FIELD(PressureMsg_t, ui16Value2),    VP_FRAME_FIELD(PressureMsg_t, ui32Pressure),
    VP_FRAME_FIELD(PressureMsg_t, i32Altitude),   VP_FRAME_FIELD(PressureMsg_t, ui16Value3),
};

// The initialisers are positional and mostly strings, so two swapped texts would still compile.
// The field count is computed from the table and follows any added entry.
const VPSensorClassInfo kPressureInfo = {
    "vppressure.cpp", "VPPressureSensor Object", VP_SENSOR_DEFAULT_ENTRIES, "pName", "pValue", "pValue", "pNumBytes",
    nullptr, "VPPressureSensor::readMessage Invalid MsgType in file", "Invalid VPPressure Runtime Version", kPressureFields,
    sizeof kPressureFields / sizeof kPressureFields[0],
};

}  // namespace

VPPressureSensor::VPPressureSensor(VPObject* pParentObject) : VPFramedSensor(pParentObject, kPressureInfo) {}
