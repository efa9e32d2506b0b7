// Slot list operations on one PL segment: shift, padding around the position, link-based
// update and culling, merging, convolution and re-spacing.
#pragma once

#include <cstdint>

#include "uttypes.h"
#include "zel/pos/vp/vpplfwd.h"

/// Argument of the shift pass.
struct PLShiftRequest {
    PL* pl = nullptr;
    PLSegment* segment = nullptr;
    int32_t shift = 0;  ///< cm, negative while reversing
};

/// Argument of the padding pass.
struct PLPadRequest {
    PL* pl = nullptr;
    bool forward = true;
};

/// Shifts both slot lists and the pending slots of both nodes ({PL, segment, shift}).
int vpPLSegShift_CB(utList_o* hPool, void* pItem, void* pArgument, void* pAppData);
int vpPLSegShiftSlotAndTransLists(PLSegment* pSegment, const PLShiftRequest* pRequest);
/// Pads slots around the padding centre ({PL, forward}).
int vpPadAllCandidates(utList_o* hPool, void* pItem, void* pArgument, void* pAppData);
/// Rates and culls both slot lists (argument: the PL).
int vpPLSegUpdateLinkBasedProb(utList_o* hPool, void* pItem, void* pArgument, void* pAppData);
/// Merges slots closer than one slot length.
int vpPLSegCombineLToRSlots(PL* pPL, PLSegment* pSegment);
int vpPLSegCombineRToLSlots(PL* pPL, PLSegment* pSegment);
/// Convolution of both slot lists (argument: the PL).
int vpPLSegConvolve_CB(utList_o* hPool, void* pItem, void* pArgument, void* pAppData);
/// Re-spacing around the most probable slot of each list (argument: the PL).
int vpPLSegRespaceSlots(utList_o* hPool, void* pItem, void* pArgument, void* pAppData);
/// Destroys every slot of a list.
int vpPLSegDestroySlotList(PLSegment* pSegment, PL* pPL, utList_o* hList);

/// The interval [lo, hi] of the piece k-1 → k inside the search circle; false when empty.
bool vpFindLowBoundAndUpBound(PL* pPL, const PLSegment* pSegment, int32_t k, int32_t* pLo, int32_t* pHi,
                              bool* pAlignEnd);
/// Pads the list between lo and hi from position *pPos on.
int vpPadBetweenLowerAndUpperBound(PL* pPL, utList_o* hList, int32_t* pPos, int32_t i32Lo, int32_t i32Hi,
                                   bool bAlignEnd, int32_t i32Direction);
