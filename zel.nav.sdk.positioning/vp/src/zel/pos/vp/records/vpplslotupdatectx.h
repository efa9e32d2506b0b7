// SlotUpdateCtx: the context of one slot update, with the flags of what the update rates.
#pragma once

#include <cstdint>

struct PL;
struct PLSegment;

/// Flags of an update: rate height and grade, apply the road-class rating.
constexpr uint32_t PL_UPDATE_RATE_3D = 0x2;
constexpr uint32_t PL_UPDATE_ROAD_CLASS = 0x8;
/// What every caller passes.
constexpr uint32_t PL_UPDATE_FLAGS = 0xB;

/// The context of one update, on the caller's stack.
struct SlotUpdateCtx {
    PL* pl = nullptr;
    PLSegment* segment = nullptr;
    int32_t headingTolerance = 0;
    int32_t direction = 0;
    int32_t span = 0;
    int32_t bestProb = 0;
    int32_t bestDist = 0;
    int32_t bestHeading = 0;
    int32_t position[2] = {};  ///< {lon, lat}: input, and the best piece's position
    PLSegment* candSegment = nullptr;
    int32_t candDirection = 0;
    int32_t lastHdgProb = -1;
    int32_t lastPosProb = -1;
    int32_t cmFactor = -1;
    uint32_t flags = PL_UPDATE_FLAGS;
};
