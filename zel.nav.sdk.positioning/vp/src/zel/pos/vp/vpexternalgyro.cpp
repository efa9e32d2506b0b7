// VPExternalGyro: constants, texts and frame form of the external gyro's sensor object.
#include "zel/pos/vp/vpexternalgyro.h"

namespace {

// Describes the external gyro's message to the shared framed-sensor base: a field table in struct
// order and a set of texts, which the constructor passes on without adding behaviour of its own.
const VPFrameField kExternalGyroFields[] = {
    VP_FRAME_FIELD(ExternalGyroMsg_t, ui32TimeStamp), VP_FRAME_FIELD(ExternalGyroMsg_t, ui32Value1),
    VP_FRAME_FIELD(ExternalGyroMsg_t, ui32Value2),    VP_FRAME_FIELD(ExternalGyroMsg_t, ui32Value3),
    VP_FRAME_FIELD(ExternalGyroMsg_t, ui32Value4),    VP_FRAME_FIELD(ExternalGyroMsg_t, ui16Value5),
};

// The field count comes from the table's size, so a new row is counted without an edit here.
const VPSensorClassInfo kExternalGyroInfo = {
    "vpexternalgyro.cpp", "VPExternalGyro Object", VP_SENSOR_DEFAULT_ENTRIES, "pName", "pValue", "pValue",
    "pNumBytes", nullptr, "VPExternalGyro::readMessage Invalid MsgType in file",
    "Invalid VPExternalGyro Runtime Version", kExternalGyroFields, sizeof kExternalGyroFields / sizeof kExternalGyroFields[0],
};

}  // namespace

VPExternalGyro::VPExternalGyro(VPObject* pParentObject) : VPFramedSensor(pParentObject, kExternalGyroInfo) {}
