// CameraSensor: constants, texts and frame form of the camera's sensor object: the frame header,
// then each of the four line records in its own field order.
#include "zel/pos/vp/camerasensor.h"

namespace zel::pos::vp {

namespace {

// A field of line record k.
#define VP_CAMERA_LINE_FIELD(k, member)                                                                           \
    VPFrameField                                                                                                  \
    {                                                                                                             \
        static_cast<uint16_t>(offsetof(CameraSensorMsg_t, aLines) + (k) * sizeof(CameraLine_t) +                  \
                              offsetof(CameraLine_t, member)),                                                    \
            static_cast<uint8_t>(sizeof(CameraLine_t::member)), static_cast<uint8_t>(sizeof(CameraLine_t::member)) \
    }

// Expands to the nine fields of line record k in frame order, each offset being the start of
// aLines plus k records plus the member's own offset. There is no trailing comma, so each use in
// the table supplies one.
#define VP_CAMERA_LINE(k)                                                                                \
    VP_CAMERA_LINE_FIELD(k, ui16Value1), VP_CAMERA_LINE_FIELD(k, ui16Value2), VP_CAMERA_LINE_FIELD(k, ui8Code1), \
        VP_CAMERA_LINE_FIELD(k, ui16Value3), VP_CAMERA_LINE_FIELD(k, ui32Value4),                        \
        VP_CAMERA_LINE_FIELD(k, ui32Value5), VP_CAMERA_LINE_FIELD(k, ui8Value6),                         \
        VP_CAMERA_LINE_FIELD(k, ui8Code2), VP_CAMERA_LINE_FIELD(k, ui32Value7)

const VPFrameField kFields[] = {
    VP_FRAME_FIELD(CameraSensorMsg_t, ui32TimeStamp),
    VP_FRAME_FIELD(CameraSensorMsg_t, ui32StatusCode),
    VP_FRAME_FIELD(CameraSensorMsg_t, ui32Value3),
    VP_FRAME_FIELD(CameraSensorMsg_t, ui16Value4),
    VP_FRAME_FIELD(CameraSensorMsg_t, ui16Value5),
    VP_CAMERA_LINE(0),
    VP_CAMERA_LINE(1),
    VP_CAMERA_LINE(2),
    VP_CAMERA_LINE(3),
};

// With four lines this is 5 + 4 * 9 = 41 entries. A changed CAMERA_LINES or a dropped field stops
// the build, but the check only counts: a swapped or repeated field still passes.
static_assert(sizeof kFields / sizeof kFields[0] == 5 + CAMERA_LINES * 9, "header and four line records");

// Initialised by position, so the order must follow the members of VPSensorClassInfo. The field
// count is derived from kFields and follows the table by itself.
const VPSensorClassInfo kInfo = {
    "camerasensor.cpp", "CameraSensor Object", CAMERA_SENSOR_ENTRIES, "pName", "pValue", "pValue", "pNumBytes",
    nullptr, "CameraSensor::readMessage Invalid MsgType in file", "Invalid Camera Runtime Version", kFields,
    sizeof kFields / sizeof kFields[0],
};

}  // namespace

// Adds no behaviour of its own: the texts, ring size and frame layout reach the template base
// through kInfo, which has static storage and so outlives the constructor call.
CameraSensor::CameraSensor(VPObject* pParentObject) : VPFramedSensor(pParentObject, kInfo) {}

}  // namespace zel::pos::vp
