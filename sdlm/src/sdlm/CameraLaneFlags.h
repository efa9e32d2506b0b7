// CameraLaneFlags: what the camera saw in one SD lane-matching step: which lines, solid or dashed,
// how many lanes they bound, a lane change, and the last message that carried a marking.
#pragma once

#include <cstdint>

#include "zel/pos/vp/records/camerasensormsg.h"

struct CameraLaneFlags {
    uint8_t egoLeftPresent = 0;
    uint8_t egoRightPresent = 0;
    uint8_t leftLeftPresent = 0;
    uint8_t rightRightPresent = 0;
    uint8_t shiftLeft = 0;
    uint8_t shiftRight = 0;
    uint8_t egoRightSolid = 0;
    uint8_t egoLeftSolid = 0;
    uint8_t egoRightDashed = 0;
    uint8_t egoLeftDashed = 0;
    uint64_t lanesSeen = 0;
    uint64_t drivableLanes = 0;
    uint64_t outerLeftDashed = 0;
    uint64_t outerRightDashed = 0;
    zel::pos::vp::CameraSensorMsg_t lastMessage;

    /// Flags and counts 0; the message copy stays.
    void clear()
    {
        const zel::pos::vp::CameraSensorMsg_t kept = lastMessage;
        *this = CameraLaneFlags();
        lastMessage = kept;
    }
};
