// The operations of a PL segment: creation and destruction, the sub-segments, the successors at
// its nodes, the slots and their ratings, headings, turn angles and the map heading variance.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "uttypes.h"
#include "zel/nav/middleware/interface/types/routing/GlobalIntersectionId.h"
#include "zel/nav/middleware/interface/types/routing/GlobalLinkId.h"
#include "zel/pos/vp/pl/idbnodequery.h"
#include "zel/pos/vp/pl/ivpsegmentaccessor.h"
#include "zel/pos/vp/segment/vpplsegmentrecord.h"
#include "zel/pos/vp/vpplfwd.h"
#include "zel/pos/vp/vpplslot.h"
#include "zel/pos/vp/vpplslotupdate.h"

/// A new live segment from a segment accessor, or null with the status of the failure.
int vpPLSegCreate(PL* pPL, const IVPSegmentAccessor* pAccessor, PLSegment** ppSegment);
/// Counts the segment out of the PL, destroys its lists and frees it.
int vpPLSegDestroy(utMem_o* hMem, PLSegment* pSegment, PL* pPL);
/// Builds the sub-segment list from the map's shape points.
int vpSubSegListCreate(PLSegment* pSegment, PL* pPL);
/// Fills the successor information of a node and its statistics.
int vpPLSegGetNodeId(PLSegment* pSegment, PL* pPL, int iNode, SuccessorInfoList* pSuccessors);
/// The successor information of the left node (flag 0) or the right node.
const SuccessorInfoList& vpPLSegGetSlotList(const PLSegment* pSegment, int iFlag);
/// Every slot destroyed and the per-cycle sums cleared; with the full flag also the
/// evaluations' integrals and counts.
int vpPLSegClearProbItems(PLSegment* pSegment, PL* pPL, int iFull);
/// No best slot of the cycle.
void vpPLSegClearBestSlot(PLSegment* pSegment);
/// Takes the slot as the cycle's best when it beats the one held; copies the context when given.
void vpPLSegUpdateBestSlot(PLSegment* pSegment, PLSlot* pSlot, const SlotUpdateCtx* pCtx);
/// The copy of the cycle's best slot (null when none) and its context.
void vpPLSegGetBestSlot(PLSegment* pSegment, PLSlot** ppSlot, SlotUpdateCtx** ppCtx);
/// Sum of the absolute heading changes between consecutive sub-segments whose end lies in
/// [distance, distance + span] (direction 0) or [distance - span, distance] (direction 1).
int32_t vpPLSegHeadingChangeInRange(const PLSegment* pSegment, int32_t i32Distance, int32_t i32Span,
                                    int32_t i32Direction);
/// Sub-segment n (1-based, -1 the last); false and the output untouched beyond the list.
bool vpPLSegGetSubSeg(const PLSegment* pSegment, int32_t i32Index, PLSubSeg** ppSubSeg);
int32_t vpPLSubSegGetEndDist(const PLSubSeg* pSubSeg);
int32_t vpPLSubSegGetSlope(const PLSubSeg* pSubSeg);
int32_t vpPLSubSegGetZLevel(const PLSubSeg* pSubSeg);
int32_t vpPLSubSegGetGradeType(const PLSubSeg* pSubSeg);
LaneGroupInfoList* vpPLSegGetLaneInfoList(PLSegment* pSegment);
SegmentLaneGroupList* vpPLSegGetLaneGroupList(PLSegment* pSegment);
uint16_t vpPLSegGetLaneCount(const PLSegment* pSegment);
/// Signed turn angle (millidegrees, right positive) from the segment into a successor.
int vpPLSegGetTurnAngleToSucc(PLSegment* pSegment, PL* pPL, PLSegment* pSuccessor, int32_t* pAngle);
/// The turn angle between the two links' headings at their common node, and the three values
/// of the angle record (smoothed heading, 0, crossing width); `bSearched` marks the segment
/// whose successors are being searched.
int vpPLSegRefineTurnAngle(PLSegment* pSegment, PL* pPL, PLSegment* pSuccessor, bool bSearched, int32_t* pAngle,
                           int32_t* pAngleRecord);
/// Entering the segment from the node drives against its allowed direction.
bool vpPLSegIsWrongWayFromNode(const PLSegment* pSegment,
                               const zel::nav::middleware::interface::types::routing::GlobalIntersectionId& node);
/// The segment may be left towards the node.
bool vpPLSegCanLeaveTowardsNode(const PLSegment* pSegment,
                                const zel::nav::middleware::interface::types::routing::GlobalIntersectionId& node);
/// Both links let traffic into, or both out of, their common node; false without one.
bool vpPLSegSameFlowAtNode(utErrList_o* hErr, const PLSegment* pSegment, const PLSegment* pSuccessor);
/// Heading of the first sub-segment whose end lies beyond the distance; INVALID when none.
int vpPLSegHeadingAtDist(const PLSegment* pSegment, int32_t i32Distance, int32_t* pHeading);
/// The PL's map heading variance, or 4e8 without a PL.
float vpPLDefaultMapHeadingVar(const PL* pPL);
/// Recomputes the segment's map heading variance; probSum 0.
void vpPLSegSetMapHeadingVar(PLSegment* pSegment, const PL* pPL);
/// The map heading variance, less 60°² for a type-1 link when the flag is set.
float vpPLSegGetMapHeadingVar(const PLSegment* pSegment, int iFlag);
/// The link id equals the given one.
bool vpPLSegIdEquals(const PLSegment* pSegment, const zel::nav::middleware::interface::types::routing::GlobalLinkId& id);
/// The empty evaluation record.
void vpPLSegEvalInit(PLSegPosEval* pEval);
