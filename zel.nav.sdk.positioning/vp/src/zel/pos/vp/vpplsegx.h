// Transfers across nodes: building a node's transfer list from its successors, handing slots
// that passed a node to the links there, rating the pending probability on both sides of the
// node, and the convolution across nodes.
#pragma once

#include <cstdint>

#include "uttypes.h"
#include "zel/pos/vp/vpplfwd.h"

struct PLSlot;
struct PLXfer;
struct SlotUpdateCtx;

/// Builds the node's transfer list when missing, else makes sure its targets are in the pool;
/// marks the back flow on the successors unless `iNoMark` is set.
int vpPLSegGetSuccessors(PL* pPL, PLSegment* pSegment, int iNode, int iNoMark);
/// Sets the back-flow mark of the node's transfer towards the other segment.
int vpPLSegMarkBackProbFlow(PLSegment* pSegment, PL* pPL, int iNode, const PLSegment* pOther);
/// 1 when a transfer of the node has pending probability.
int vpPLSegIsXferProb(PL* pPL, const PLSegment* pSegment, int iNode);
/// The transfer of the list whose target is the segment.
int vpplFindSuccessorXferBySegID(PL* pPL, utList_o* hXfers, const PLSegment* pSegment, PLXfer** ppXfer);

/// Pool pass: hands the slots that passed a node over, in both directions.
int vpPLSegTransferAll_CB(utList_o* hPool, void* pItem, void* pArgument, void* pAppData);
int vpPLSegTransferAllPerDirection(PL* pPL, PLSegment* pSegment, int32_t i32Direction, int32_t i32Turn, bool bForward);
/// Hands the slots first..last of a direction's list to every transfer of the node they passed.
int vpPLSegTransferPerRangeAndDir(PL* pPL, PLSegment* pSegment, int32_t i32Direction, int32_t i32First,
                                  int32_t i32Last, int32_t i32Turn, bool bForward);
/// Pending probability that came fully back into the segment becomes slots again.
int vpplZELCreateSlotByXferReverse(PL* pPL, PLSegment* pSegment, utList_o* hXfers, utList_o* hSlots,
                                   int32_t i32Direction);
/// Rating hook of a slot that crosses a node; without a route it leaves the slot unchanged.
int vpTraverseNodeProbability(PL* pPL, PLSlot* pSlot, const PLSegment* pLeft, int iNode, const PLSegment* pEntered,
                              int32_t i32Direction);

/// Pool pass: rates the pending probability on both sides of each node.
int UpdateCandidatesByXfer_CB(utList_o* hPool, void* pItem, void* pArgument, void* pAppData);
/// Rates a slot whose span may pass the far end of its segment and hands the overflow on.
int vpPLXferOverflowProbToSuccessors(PLSlot* pSlot, SlotUpdateCtx* pCtx);
/// Records a transfer's pending probability as a candidate of the side that rated better.
int UpdateCandidateByXfer(PL* pPL, PLXfer* pXfer, int iNode, SlotUpdateCtx* pOwn, SlotUpdateCtx* pSucc);

/// Pool pass: the convolution across both nodes.
int vpPLSegConvolveXfer_CB(utList_o* hPool, void* pItem, void* pArgument, void* pAppData);
