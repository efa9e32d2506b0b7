// Camera lane-marking message of the engine (message type 17): a frame header and four line records.
#pragma once

#include <cstdint>

#include "zel/pos/vp/records/vpmsgtypes.h"
#include "zel/pos/vp/records/vpsensormessage.h"

namespace zel::pos::vp {

constexpr unsigned CAMERA_LINES = 4;
/// Line codes of a line the source did not fill.
constexpr uint8_t CAMERA_CODE1_NONE = 5;
constexpr uint8_t CAMERA_CODE2_NONE = 7;

struct CameraLine_t {
    uint16_t ui16Value1 = 0;
    uint16_t ui16Value2 = 0;
    uint16_t ui16Value3 = 0;
    uint32_t ui32Value4 = 0;
    uint32_t ui32Value5 = 0;
    uint8_t ui8Value6 = 255;
    uint32_t ui32Value7 = 0;
    uint8_t ui8Code1 = CAMERA_CODE1_NONE;  ///< 1 to 4 from the source
    uint8_t ui8Code2 = CAMERA_CODE2_NONE;  ///< 0 to 6 from the source
};

struct CameraSensorMsg_t {
    uint32_t ui32TimeStamp = 0;
    uint32_t ui32StatusCode = 0;   ///< 0 good
    uint32_t ui32Value3 = 0;
    uint16_t ui16Value4 = 0;
    uint16_t ui16Value5 = 0;
    CameraLine_t aLines[CAMERA_LINES];
};

static_assert(sizeof(CameraLine_t) == 28, "layout of a camera line record");
static_assert(sizeof(CameraSensorMsg_t) == 128, "layout of the camera message");

/// A camera message as the sensor object, the camera processor and SD lane matching keep it.
using CameraSensorMessage = ::TSensorMsg<CameraSensorMsg_t, VP_MSG_CAMERA>;

}  // namespace zel::pos::vp
