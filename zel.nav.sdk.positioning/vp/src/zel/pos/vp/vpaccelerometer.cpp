// VPAccelerometerSensor: constants, texts and frame form of the accelerometer's sensor object.
#include "zel/pos/vp/vpaccelerometer.h"

namespace {

// Covers all nine members in declaration order. The entry count handed on below is computed from
// this array, so adding a row needs no second edit.
const VPFrameField kAccelerometerFields[] = {
    VP_FRAME_FIELD(AccelerometerMsg_t, ui32TimeStamp), VP_FRAME_FIELD(AccelerometerMsg_t, ui32Value1),
    VP_FRAME_FIELD(AccelerometerMsg_t, ui32Value2),    VP_FRAME_FIELD(AccelerometerMsg_t, ui16Value3),
    VP_FRAME_FIELD(AccelerometerMsg_t, ui16Value4),    VP_FRAME_FIELD(AccelerometerMsg_t, ui32Value5),
    VP_FRAME_FIELD(AccelerometerMsg_t, ui32Value6),    VP_FRAME_FIELD(AccelerometerMsg_t, ui32Value7),
    VP_FRAME_FIELD(AccelerometerMsg_t, ui16Value8),
};

// The initialisers are positional and several neighbours are plain strings, so two swapped texts
// would still compile. Keep the order of the members of VPSensorClassInfo.
const VPSensorClassInfo kAccelerometerInfo = {
    "vpaccelerometer.cpp", "VPAccelerometerSensor Object", VP_SENSOR_DEFAULT_ENTRIES, "pName", "pValue", "pValue",
    "pNumBytes", nullptr, "VPAccelerometerSensor::readMessage Invalid MsgType in file",
    "Invalid VPAccelerometer Runtime Version", kAccelerometerFields, sizeof kAccelerometerFields / sizeof kAccelerometerFields[0],
};

}  // namespace

// The info has static storage duration and therefore outlives the sensors constructed with it.
VPAccelerometerSensor::VPAccelerometerSensor(VPObject* pParentObject) : VPFramedSensor(pParentObject, kAccelerometerInfo) {}
