// SlotUpdate: the rating of one slot against the fusion layer's position, heading and pitch
// along the shape under the slot's span, with the position and heading probabilities it uses.
#pragma once

#include <cstdint>

struct PL;
struct PLFLData;
struct PLSegment;
struct PLSlot;

/// Flags of an update: rate height and grade, apply the road-class rating.
constexpr uint32_t PL_UPDATE_RATE_3D = 0x2;
constexpr uint32_t PL_UPDATE_ROAD_CLASS = 0x8;
/// What every caller passes.
constexpr uint32_t PL_UPDATE_FLAGS = 0xB;

/// Dead band of the heading ratings (millidegrees²: 5°) and of the pitch rating.
constexpr double PL_HEADING_THRESHOLD = 2.5e7;
constexpr double PL_PITCH_THRESHOLD = 2.5e5;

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

/// The FL's position as the ratings read it: valid flag, {lon, lat}, information terms {a, b, c}.
struct PLFLPositionRecord {
    uint8_t valid = 0;
    int32_t position[2] = {};
    float info[3] = {};
};
/// An FL heading (or pitch) with its variance.
struct PLFLHeadingRecord {
    uint8_t valid = 0;
    int32_t heading = 0;
    double variance = 0.0;
};

PLFLPositionRecord vpPLFLPositionOf(const PLFLData* pData);
PLFLHeadingRecord vpPLFLHeadingOf(const PLFLData* pData);

/// Position probability 0..1024 of a {lon, lat} position.
int32_t vpPLPosProb(const int32_t* pPosition, const PL* pPL, const PLFLPositionRecord* pFL);
/// Heading probability 0..1024 of a map heading against the FL heading.
int32_t vpPLHdgProb(int32_t i32MapHeading, int32_t i32Tolerance, float fPosVar, float fNegVar, const PL* pPL,
                    float fSegVar, const PLFLHeadingRecord* pFL, bool bSubtract, double dThreshold);
/// Extends the most-left and most-right turn at a node through successors that end within
/// 15 m of it (the PL's visited set keeps each link once).
int vpPLFindMaxAngles(PL* pPL, PLSegment* pSegment, int iNode, int32_t i32Distance, int32_t* pLeft, int32_t* pRight);
/// The slot's span lies inside the segment: direction 0 length ≥ span + distance, direction 1
/// distance - span ≥ 0.
bool vpPLSlotFitsInSeg(const PLSlot* pSlot, const PLSegment* pSegment, int32_t i32Span, int32_t i32Direction);
/// Rates and rescales the slot; fills the context outputs. 0 or an error (slot unchanged).
int SlotUpdate(PLSlot* pSlot, SlotUpdateCtx* pCtx, const PLFLData* pData, bool bPerPiece);
