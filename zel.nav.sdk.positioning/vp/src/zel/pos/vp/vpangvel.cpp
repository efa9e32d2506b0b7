// VPAngVel: constants, texts and frame form of the gyro's sensor object.
#include "zel/pos/vp/vpangvel.h"

namespace {

const VPFrameField kFields[] = {
    VP_FRAME_FIELD(AngVelMsg_t, ui32TimeStamp),
    VP_FRAME_FIELD(AngVelMsg_t, ui32Value),
    VP_FRAME_FIELD(AngVelMsg_t, ui32Status),
};

const VPSensorClassInfo kInfo = {
    "vpangvel.cpp", VP_NAME_ANGVEL, VP_SENSOR_DEFAULT_ENTRIES, "Name", "Value", "pValue", "pNumBytes", nullptr,
    "VPAngVel::readMessage Invalid MsgType in file", "Invalid AngVel Runtime Version", kFields,
    sizeof kFields / sizeof kFields[0],
};

}  // namespace

VPAngVel::VPAngVel(VPObject* pParentObject) : VPFramedSensor(pParentObject, kInfo) {}
