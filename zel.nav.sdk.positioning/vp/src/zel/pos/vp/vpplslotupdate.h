// SlotUpdate: the rating of one slot against the fusion layer's position, heading and pitch
// along the shape under the slot's span, with the position and heading probabilities it uses.
#pragma once

#include <cstdint>

#include "zel/pos/vp/records/vpplslotupdatectx.h"

struct PL;
struct PLFLData;
struct PLSegment;
struct PLSlot;

/// Dead band of the heading ratings (millidegrees²: 5°) and of the pitch rating.
constexpr double PL_HEADING_THRESHOLD = 2.5e7;
constexpr double PL_PITCH_THRESHOLD = 2.5e5;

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
