// Segment evaluation: the projection of a position onto a segment's shape, its rating, and the
// two probe slots that rate the segment in each driving direction.
#pragma once

#include <cstdint>

#include "zel/pos/vp/geometry/vpgeometry.h"
#include "zel/pos/vp/vpflcb.h"

struct PL;
struct PLFLData;
struct PLSegment;
struct PLSegPosEval;
struct PLSlot;
struct SlotUpdateCtx;

/// Number of the warnings of the projection.
constexpr uint32_t VP_ERR_LOCUS = 0x400C;

/// Distance (cm) of P from its foot point on the piece A-B; the along-distance on the piece (not
/// limited) and the piece length are handed out. Positions {lat, lon}.
int32_t vpplProjectOnPiece(const VPFixedLatLon_t* pP, const VPFixedLatLon_t* pA, const VPFixedLatLon_t* pB,
                           int32_t* pAlong, int32_t* pLength, VPFixedLatLon_t* pFoot);
/// Foot point of P on the nearest piece of the segment's shape, lateral and along-distance.
int vpplDistanceToLocus(const PLSegment* pSegment, const VPFixedLatLon_t* pP, VPFixedLatLon_t* pFoot,
                        int32_t* pLateral, utErrList_o* hErr, int32_t* pAlong, int32_t* pIndex);
/// Projects the position onto the segment and rates it.
int vpplEvaluateSegment(PL* pPL, const FLPositionInfo* pPosition, const PLSegment* pSegment, PLSegPosEval* pEval);
/// The two probe slots of an evaluation: left to right and right to left, and their span.
void vpplProbeSlots(const PL* pPL, const PLSegment* pSegment, const PLSegPosEval* pEval, PLSlot* pLeftToRight,
                    PLSlot* pRightToLeft, int32_t* pSpan);
/// Rates both probes and keeps the better one in the evaluation; 0.
int calcSegProb(PL* pPL, PLSegment* pSegment, PLSegPosEval* pEval, const PLFLData* pData);
/// Copies the results of a probe's update into an evaluation.
void vpPLSegEvalFromCtx(PLSegPosEval* pEval, const SlotUpdateCtx* pCtx, const PLSlot* pProbe);
