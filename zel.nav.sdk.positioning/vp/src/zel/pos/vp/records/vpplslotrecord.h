// PLSlot: a piece of probability at a place of a PL segment in one driving direction, with the
// ratings of its last update.
#pragma once

#include <cstdint>

/// Kinds of slot.
enum SlotType : uint32_t {
    SLOT_INVALID = 0,
    SLOT_TEMP = 1,
    SLOT_SLOT = 2,
    SLOT_SLOTTMP = 3,
    SLOT_SLOTZEL = 4,
    SLOT_XFERFOR = 5,
    SLOT_XFER_P1 = 6,
    SLOT_XFER_P2 = 7,
};

struct PLSlot {
    int32_t probability = 0;
    int32_t position[2] = {-1000000, -1000000};  ///< {lon, lat} of a position record
    int32_t posHeading = -1000000;
    int32_t distance = 0;  ///< cm from the left node: span start (direction 0) or end (direction 1)
    uint32_t slotId = 0;
    uint32_t slotType = SLOT_INVALID;
    uint32_t timeStamp = 0;
    uint32_t transferCount = 0;
    int32_t probability3D = 1024;
    int32_t flHeightStart = -1000000;
    int32_t flHeight = -1000000;
    int32_t mapRelativeHeight = -1000000;
    int32_t mapHeading = -1000000;
    int32_t flHeading = -1000000;
    uint8_t gradeType = 0;
    int32_t curveMetric = 0;
    float lastHdgProb = 0.0f;
    float lastPosProb = 0.0f;
    float lastCMProb = 0.0f;
    float probDeduct = 0.0f;
    float probPercentOfLastMax = 0.0f;
};
