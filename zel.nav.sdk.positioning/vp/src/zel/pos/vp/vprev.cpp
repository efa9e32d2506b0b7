// VPReverse: constants, texts and frame form of the reverse gear's sensor object. The flag
// travels as the low byte of a u32.
#include "zel/pos/vp/vprev.h"

namespace {

const VPFrameField kReverseFields[] = {
    VP_FRAME_FIELD(ReverseMsg_t, ui32TimeStamp),
    VP_FRAME_FIELD_AS(ReverseMsg_t, ui8Reverse, 4),
    VP_FRAME_FIELD(ReverseMsg_t, ui32Status),
};

const VPSensorClassInfo kReverseInfo = {
    "vprev.cpp", "Reverse Object", VP_SENSOR_DEFAULT_ENTRIES, "Name", "Value", "pValue", "pNumBytes", nullptr,
    "VPReverse::Invalid MsgType in file", "Invalid Reverse Runtime Version", kReverseFields,
    sizeof kReverseFields / sizeof kReverseFields[0],
};

}  // namespace

VPReverse::VPReverse(VPObject* pParentObject) : VPFramedSensor(pParentObject, kReverseInfo) {}
