// The segment pools of the map matcher: lists of PL segments, their creation, look-up and
// clearing, the ordered insertion of the candidate list, and shared shape operations.
#pragma once

#include <cstdint>

#include "uttypes.h"
#include "zel/nav/middleware/interface/types/routing/GlobalLinkId.h"
#include "zel/pos/vp/records/vpdbid.h"
#include "zel/pos/vp/vpplfwd.h"

struct PLSubSeg;

/// A new empty pool: its items are PL segments that the list destroys with `vpPLSegDestroy`.
int vpPLPoolCreate(PL* pPL, utList_o** phPool);
/// Destroys the list and its segments.
int vpPLPoolDestroy(PL* pPL, utList_o* hPool);
/// Destroys every segment of the pool; an empty pool gives 0.
int vpPLPoolClear(PL* pPL, utList_o* hPool);

/// Index (1-based) of the segment with that link id, 0 when absent.
int vpPoolFindPLSeg(PL* pPL, utList_o* hPool, const VPDBId& id);
/// Searches the L pool backwards from the hint, then forwards; the segment and its index, or
/// null and hint 0.
int vpPLPoolFindSegFromIndex(PL* pPL, const VPDBId& id, PLSegment** ppSegment, int32_t* pHint);
/// Finds the link in the L pool or creates its segment and appends it; hint := its index.
int vpPoolFindOrAddPLSeg(PL* pPL, int32_t* pHint, PLSegment** ppSegment, const VPDBId& id);
/// Adds the link's segment to the pool given as context (a `utList_o*`) unless present; the
/// adder of `vpPLPoolAddPLSegsInRect`.
int32_t vpPLPoolAddPLSeg(PL* pPL, const zel::nav::middleware::interface::types::routing::GlobalLinkId& id,
                         void* pPoolContext);
/// The segment takes the sequence number of the last L-pool link at its node (0 or 1).
void vpPLSegInheritSequence(PL* pPL, int iNode, PLSegment* pSegment);
/// Every reference of the PL to the segment becomes absent.
void vpPLForgetSegment(PL* pPL, const PLSegment* pSegment);

/// Compare function of an ordered list: > 0 when the item goes before the element.
using PLOrderFunc = int (*)(const void* pItem, const void* pElement);
/// Inserts the item by bisection; an equal element met at a probe gets the item before it.
int vpInsertInOrderedList(utErrList_o* hErr, void* pItem, utList_o* hList, PLOrderFunc pfCompare);

/// Destroys the items a to b of a list.
int vpPLListDestroyRange(utErrList_o* hErr, utList_o* hList, int32_t a, int32_t b);
/// Start distance of a slot around a matched distance.
int32_t vpPLSlotStartDist(int32_t d, int32_t i32Direction, int32_t i32SlotLength, int32_t i32Length);
/// Number of transfers of the list with positive pending probability (0 for none).
int vpPLXferCountPositive(utErrList_o* hErr, utList_o* hXfers);
/// Clears the segment's evaluation results of the cycle.
void vpPLSegResetCycle(PLSegment* pSegment);
int vpPLSegResetCycle_CB(utList_o* hList, void* pItem, void* pArgument, void* pAppData);

/// Indices (1-based) of the sub-segments around [lo, hi]; 0 or the error.
int vpFindEnclosingShapePts(utErrList_o* hErr, utList_o* hSubSegs, int32_t* pStart, int32_t* pEnd, int32_t i32Lo,
                            int32_t i32Hi);
/// The point x cm from A towards B (x limited to the piece), carrying B's heading; 0 or the
/// error of a piece of length 0.
int vpFindCoordinatesAndDist(utErrList_o* hErr, const PLSubSeg* pA, const PLSubSeg* pB, int32_t i32X,
                             PLSubSeg* pOut);

// --- pool passes and the probability model --------------------------------------------------

/// Shifts every slot of the L pool by the driven distance.
int vpPLPoolShift(PL* pPL, int32_t i32Distance);
/// Hands the slots that passed a node over.
int vpPLPoolTransfer(PL* pPL, utList_o* hPool);
/// Merges close slots of every segment.
int vpPLPoolCombineSlots(PL* pPL, utList_o* hPool);
/// Convolution of the slot lists and across the nodes.
int vpPLPoolConvolution(PL* pPL, utList_o* hPool);
/// Padding around the position.
int vpPLPoolPad(PL* pPL, const PLFLData* pData, utList_o* hPool);
int vpPLPoolUpdateHeadingVariances(PL* pPL, utList_o* hPool);
/// Re-spacing of every segment.
int vpPLPoolCheckSlots(PL* pPL, utList_o* hPool);
int vpPLPoolClearProbItems(PL* pPL, utList_o* hPool);
/// The probability update of the L pool: rates every slot and pending slot, keeps the best.
int vpPLPoolUpdateProbsAndPLOut(PL* pPL);
/// Rates every L-pool segment against the DR and GPS positions; maintains the GPS pool.
int vpPLPoolUpdateSegmentProbs(PL* pPL, uint8_t ui8WithGps);
int vpPLPoolRemoveLowProbPLSegs(PL* pPL, const int32_t* pThreshold);
int vpPLPoolRemoveLowProbPLSegsNotInRect(PL* pPL, const int32_t* pThreshold);
int vpPLPoolPurgeGPSPool(PL* pPL);
/// Rebuilds the candidate list from the best slot of every L-pool segment.
int PoolUpdateToCandidates(PL* pPL);
/// Normalises the L pool to 65536 and removes what falls below the floor.
int vpPLPoolCalcTotalProbAndNormalize(PL* pPL);
int vpPLPoolRescaleOrDeleteSlotsAndTrans(PL* pPL, int32_t i32Factor);
/// Best-GPS-segment tracking.
void CheckGPSegments(PL* pPL, PLSegment* pSegment);
/// After a position was set: one slot per evaluated segment at its DR match and a new candidate
/// list from those matches; `ui8Keep` (set-position mode not 3) keeps the candidate states.
int vpPLPoolDeleteSlotsAndXferAndReplaceByZEL(PL* pPL, uint8_t ui8Keep);
