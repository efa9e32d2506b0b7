// VPAngVel: constants, texts and frame form of the gyro's sensor object.
#include "zel/pos/vp/vpangvel.h"

namespace {

// Lists three members of the message. ui32Reason and aui32Reserved have no entry here.
const VPFrameField kAngVelFields[] = {
    VP_FRAME_FIELD(AngVelMsg_t, ui32TimeStamp),
    VP_FRAME_FIELD(AngVelMsg_t, ui32Value),
    VP_FRAME_FIELD(AngVelMsg_t, ui32Status),
};

// Positional as well: the four short name strings are told apart only by their place in the list.
const VPSensorClassInfo kAngVelInfo = {
    "vpangvel.cpp", VP_NAME_ANGVEL, VP_SENSOR_DEFAULT_ENTRIES, "Name", "Value", "pValue", "pNumBytes", nullptr,
    "VPAngVel::readMessage Invalid MsgType in file", "Invalid AngVel Runtime Version", kAngVelFields,
    sizeof kAngVelFields / sizeof kAngVelFields[0],
};

}  // namespace

VPAngVel::VPAngVel(VPObject* pParentObject) : VPFramedSensor(pParentObject, kAngVelInfo) {}
