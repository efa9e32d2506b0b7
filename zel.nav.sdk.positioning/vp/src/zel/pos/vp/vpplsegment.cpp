// PLSegment: creation from the map's segment accessor and shape points, destruction, the node
// statistics, turn angles and the small accessors.
#include "zel/pos/vp/vpplsegment.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>
#include <sstream>
#include <vector>

#include "utlist.h"
#include "utmemory.h"
#include "zel/pos/vp/geometry/vpgeometry.h"
#include "zel/pos/vp/pl/ishapepointquery.h"
#include "zel/pos/vp/vperrorhandling.h"
#include "zel/pos/vp/vplistview.h"
#include "zel/pos/vp/vppl.h"
#include "zel/pos/vp/vpplitems.h"
#include "zel/pos/vp/vpplpool.h"
#include "zel/pos/vp/vpplutil.h"
#include "zel/pos/vp/vpplxslt.h"
#include "zel/pos/vp/vpsignatures.h"

namespace mwi = zel::nav::middleware::interface::types;

namespace {

const char* const kTxtSamePositions = "vpHeadingfromLongLat both Pos. are equal";
const char* const kTxtLengthDiffers = "Segment length differs with last SubSeg";
const char* const kTxtNoCommonNode = "Seg. no common node";
const char* const kTxtTooFewPoints = "Link has fewer than two shape points";

// Severity of the segment's warnings.
constexpr uint32_t kSegmentTraceSeverity = UT_ERR_SEV_ERROR;
constexpr double kSegmentEpsilon = 2.2e-16;
// The variances are squares of thousandths of a degree: 60° is 60000 and gives 3.6e9, 30° gives
// 9.0e8, and this default corresponds to 20°.
constexpr float kDefaultMapHeadingVar = 4.0e8f;
constexpr float kTypeACVar = 3.6e9f;  // (60°)²
constexpr float kType1Var = 9.0e8f;   // (30°)²

// Hands back the error list's result so that a caller can pass it straight on to VP_ERR_TRACE.
int warn(utErrList_o* hErr, const char* pszText)
{
    return VP_ERR_SET(hErr, kSegmentTraceSeverity, VP_ERR_VALUE, pszText);
}

// Copies the road properties of the accessor, in the accessor's order of reading.
void readAccessor(PLSegment* s, const PL* pPL, const IVPSegmentAccessor& a)
{
    s->linkId = a.getSegmentId();
    std::ostringstream text;
    text << s->linkId;
    s->linkIdText = text.str();
    s->nodeId[PL_NODE_LEFT] = a.getNode1Id();
    s->nodeId[PL_NODE_RIGHT] = a.getNode2Id();
    s->node1IsLinkStart = a.isNode1LinkStart() ? 1 : 0;
    s->roadCategory = a.getRoadCategory();
    // Categories selected by the PL's mask get the fixed weight 1024 and the map's own weight is
    // not read. For the others the accessor decides.
    s->matchWeight = (s->roadCategory & pPL->categoryMask) != 0 ? 1024 : a.getMatchWeight();
    s->laneCount = a.getNumLanes();
    // A null pointer means that the accessor has no ranges. The segment's list then keeps its
    // constructed state, and the same holds for the lane group infos.
    if (const LaneCountRangeList* pRanges = a.getLaneCountRanges()) {
        s->laneCountRanges = *pRanges;
    }
    if (const LaneGroupInfoList* pInfos = a.getLaneGroupInfos()) {
        s->laneInfoList = *pInfos;
    }
    s->allowedLeftToRight = a.isPassableFromNode1() ? 1 : 0;
    s->allowedRightToLeft = a.isPassableFromNode2() ? 1 : 0;
    s->roadWidth = a.getRoadWidth();
    s->typeA = a.isLinkType2() ? 1 : 0;
    s->typeB = a.hasAttribute15() ? 1 : 0;
    s->typeC = a.isLinkType6Or11() ? 1 : 0;
    s->isType1 = a.isLinkType1() ? 1 : 0;
    s->attr26 = a.hasAttribute2() ? 1 : 0;
    s->attr27 = a.hasAttribute4() ? 1 : 0;
    s->attr28 = a.hasAttribute3() ? 1 : 0;
    s->flag30 = a.hasAttribute17() ? 1 : 0;
    s->attr24 = a.hasAttribute9() ? 1 : 0;
    s->attr25 = a.hasAttribute9Or17() ? 1 : 0;
    s->attr23 = a.getSpareFlag3() ? 1 : 0;
    s->attr22 = a.getSpareFlag2() ? 1 : 0;
    s->attr29 = a.hasAttribute27() ? 1 : 0;
    s->elevationType3 = a.isElevationType3() ? 1 : 0;
    s->flag12 = a.getSpareFlag1() ? 1 : 0;
    s->speedClass = a.getSpeedClass();
    s->length = a.getLength();
    s->classValue1 = a.getLowClassValue();
    s->classValue2 = a.getHighClassValue();
}

// Sums of lengths and heights saturate instead of wrapping on absurd map data.
int32_t saturated(int64_t v)
{
    return static_cast<int32_t>(std::max<int64_t>(INT32_MIN, std::min<int64_t>(INT32_MAX, v)));
}

int32_t zLevelOf(uint32_t attributes)
{
    return static_cast<int32_t>((attributes >> VP_SHAPE_ZLEVEL_SHIFT) & VP_SHAPE_ZLEVEL_MASK);
}

// Accepts a handle that is already null and clears it even when the destruction failed, so the
// creation cleanup and the destructor path can call it for lists that were not created.
void destroySegmentList(utErrList_o* hErr, utList_o** phList, const char* pszText)
{
    if (*phList == nullptr) {
        return;
    }
    const int32_t i32Result = utListDestroy(*phList);
    if (i32Result < 0) {
        (void)VP_ERR_TRACE(hErr, i32Result, pszText);
    }
    *phList = nullptr;
}

// firstSubSeg points at a record owned by the list, so it has to be cleared together with the
// list.
void freeSubSegs(PLSegment* s, PL* pPL)
{
    utErrList_o* hErr = pPL->utilities.hErrList;
    destroySegmentList(hErr, &s->subSegList, "utListDestroy failed");
    s->firstSubSeg = nullptr;
}

// The shape of a link as the sub-segment builder walks it: the accepted points so far.
struct ShapeWalk {
    // listPos is the 1-based position that the next accepted point will take, and prev is the last
    // accepted point. A skipped point changes neither of them, so distances and headings run from
    // the last accepted point.
    PLSegment* s;
    utErrList_o* hErr;
    int32_t n;
    int32_t cumulated = 0;
    int32_t prevSlope = 0;
    int32_t prevHeading = -1000000;
    int32_t zMax = 0;
    int32_t listPos = 1;
    PLSubSeg* prev = nullptr;
};

// Adds point i (already read into `cur`) to the walk; 0 or a list error.
int acceptPoint(ShapeWalk& w, PLSubSeg* cur)
{
    const VPFixedLatLon_t a{w.prev->latitude, w.prev->longitude};
    VPFixedLatLon_t b{cur->latitude, cur->longitude};
    // Cosine of the starting point's latitude, by which a longitude difference shrinks when it is
    // turned into an east component.
    const float c = static_cast<float>(vpCos(static_cast<float>(a.i32Lat * VP_FIXED_TO_RAD)));
    const int32_t heading = vpHeadingfromLongLat(c, &a, &b, 0, nullptr);
    w.zMax = std::max(w.zMax, zLevelOf(cur->attributes));
    if (heading == VP_INVALID_VALUE) {
        (void)VP_ERR_TRACE(w.hErr, warn(w.hErr, kTxtSamePositions), "vpHeadingfromLongLat");
        // A repeated point can be dropped while others remain to form the shape. With only two
        // points it has to be kept, since otherwise the segment would have no piece; it is moved
        // by one unit and takes the map's length as its distance.
        if (w.n > 2) {
            return 0;  // skipped: takes no list position
        }
        // Nudge the repeated point one unit inwards so that the extreme coordinates cannot overflow.
        cur->longitude += cur->longitude < INT32_MAX ? 1 : -1;
        cur->latitude += cur->latitude < INT32_MAX ? 1 : -1;
        cur->endDist = w.s->length;
        cur->heading = 0;
        w.cumulated = w.s->length;
    } else {
        const int32_t d = vpGeoDistanceLatLon(&a, &b);
        w.cumulated = saturated(static_cast<int64_t>(w.cumulated) + d);
        cur->endDist = w.cumulated;
        cur->heading = heading;
        // The slope stored at a point applies to the piece that follows it, hence prevSlope. It
        // counts in thousandths: a slope of 20 over 5000 cm raises the height by 100 cm.
        cur->height = saturated(w.prev->height + static_cast<int64_t>(d) * w.prevSlope / 1000);
    }
    if (w.prevHeading != VP_INVALID_VALUE && cur->heading != VP_INVALID_VALUE) {
        // Adds absolute changes, so bends to opposite sides do not cancel: 10° to one side
        // followed by 10° to the other adds 20°.
        w.s->headingChangeSum += std::abs(vpplHeadingDiffSigned(w.prevHeading, cur->heading));
    }
    w.prevHeading = cur->heading;
    w.prevSlope = vpShapePointSlope(cur->attributes);
    // From a successful insertion on the list owns the record. prev is moved only after that, and
    // buildSubSegs compares prev with its record to learn whether it was taken.
    const int32_t i32Result = utListInsertHandle(w.s->subSegList, w.listPos, cur);
    if (i32Result < 0) {
        return VP_ERR_TRACE(w.hErr, i32Result, "utListInsertHandle Failed");
    }
    ++w.listPos;
    w.prev = cur;
    return 0;
}

// A sub-segment record from the memory object; the sub-segment list owns and frees it.
int allocSubSeg(PL* pPL, PLSubSeg** ppRecord)
{
    void* pMemory = nullptr;
    // The memory comes from the PL's memory object and the record is constructed in place. It has
    // to go back through utMemFree, either by way of the list or through freeSubSeg.
    const int32_t i32Result = utMemAlloc(pPL->utilities.hMem, 1, sizeof(PLSubSeg), &pMemory);
    if (i32Result < 0) {
        return VP_ERR_TRACE(pPL->utilities.hErrList, i32Result, "utMemAlloc failed");
    }
    *ppRecord = new (pMemory) PLSubSeg();
    return 0;
}

// Meant for a record that did not get into the list. Null is accepted because buildSubSegs calls
// it after the loop whether or not a record is left over.
void freeSubSeg(PL* pPL, PLSubSeg* pRecord)
{
    if (pRecord != nullptr && utMemFree(pPL->utilities.hMem, pRecord) < 0) {
        (void)VP_ERR_TRACE(pPL->utilities.hErrList, -1, "utMemFree failed");
    }
}

int buildSubSegs(PLSegment* s, PL* pPL, IShapePointQuery& query, int32_t n)
{
    utErrList_o* hErr = pPL->utilities.hErrList;
    int32_t i32Result =
        utListCreate(&s->subSegList, &pPL->poolUtilities, n, 0, nullptr, nullptr, nullptr, nullptr, nullptr);
    if (i32Result < 0) {
        // Clears the handle so that the cleanup in vpSubSegListCreate does not try to destroy a
        // list that was not created.
        s->subSegList = nullptr;
        return VP_ERR_TRACE(hErr, i32Result, "utListCreate Failed");
    }
    // The attribute word of point i is at i + 1 on a link digitised from its right node; the
    // last point's is then the query's last.
    const int32_t offset = s->node1IsLinkStart != 0 ? 0 : 1;
    auto readPoint = [&](int32_t i, PLSubSeg* rec) {
        VPShapePoint point{0, 0};
        (void)query.getShapePoint(point, i);
        rec->longitude = point.first;
        rec->latitude = point.second;
        // With n = 4 and offset 1, points 0 to 3 read the attribute words 1, 2, 3 and 3.
        rec->attributes = query.getPackedAttributes(std::min(i + offset, n - 1));
    };
    PLSubSeg* first = nullptr;
    i32Result = allocSubSeg(pPL, &first);
    if (i32Result < 0) {
        return i32Result;
    }
    readPoint(0, first);
    // Each record describes the piece that ends at its point: endDist is the distance from the
    // left node and heading is the direction of that piece. No piece ends at the first point, so
    // it has distance 0 and no heading.
    first->endDist = 0;
    first->heading = VP_INVALID_VALUE;
    first->height = 0;
    i32Result = utListInsertHandle(s->subSegList, 1, first);
    if (i32Result < 0) {
        freeSubSeg(pPL, first);
        return VP_ERR_TRACE(hErr, i32Result, "utListInsertHandle Failed");
    }
    ShapeWalk w{s, hErr, n};
    w.listPos = 2;
    w.prev = first;
    w.zMax = zLevelOf(first->attributes);
    w.prevSlope = vpShapePointSlope(first->attributes);
    PLSubSeg* cur = nullptr;  // a record not yet in the list (a skipped point's is reused)
    for (int32_t i = 1; i < n && i32Result >= 0; ++i) {
        if (cur == nullptr) {
            i32Result = allocSubSeg(pPL, &cur);
            if (i32Result < 0) {
                break;
            }
        }
        *cur = PLSubSeg();
        readPoint(i, cur);
        i32Result = acceptPoint(w, cur);
        // The list has taken the record, so the next point needs a new one. After a skip or a
        // failed insertion cur stays set, and it is either reused or freed below the loop.
        if (i32Result >= 0 && w.prev == cur) {
            cur = nullptr;
        }
    }
    freeSubSeg(pPL, cur);
    if (i32Result < 0) {
        return i32Result;
    }
    // listPos is the next free position, so one less is the number of records in the list.
    if (w.listPos - 1 < 2) {
        // Every point after the first repeated it: no piece to match on.
        return VP_ERR_FAIL(hErr, VP_ERR_VALUE, kTxtTooFewPoints);
    }
    // The last accepted point decides the length (a repeated last point takes no record).
    if (s->length == VP_INVALID_VALUE) {
        s->length = w.cumulated;
    } else if (w.prev->endDist != s->length) {
        s->length = w.prev->endDist;
        (void)warn(hErr, kTxtLengthDiffers);
    }
    // The key holds a low and a high level. The low one is fixed at 0 and the high one is the
    // largest z-level among the points read, including skipped repeats.
    s->zKey[0] = 0;
    s->zKey[1] = static_cast<uint16_t>(w.zMax);
    return 0;
}

// Flow mask of a link at one of its nodes: bit 0 traffic into the node, bit 1 out of it.
int flowMask(const PLSegment* s, int node)
{
    // On a one-way link open from left to right this gives 1 at the right node, where traffic
    // arrives, and 2 at the left node, where it departs. A link open both ways gives 3 at either
    // node.
    const int into = node == PL_NODE_RIGHT ? s->allowedLeftToRight : s->allowedRightToLeft;
    const int out = node == PL_NODE_RIGHT ? s->allowedRightToLeft : s->allowedLeftToRight;
    return (into != 0 ? 1 : 0) | (out != 0 ? 2 : 0);
}

}  // namespace

// Loads the shape points of the segment's link into the PL's shared query and builds the
// sub-segment list from them. Fewer than two points is an error, and a partly built list is freed
// before the error is returned.
int vpSubSegListCreate(PLSegment* pSegment, PL* pPL)
{
    utErrList_o* hErr = pPL->utilities.hErrList;
    IShapePointQuery* pQuery = vpPLGetShapePointQuery(pPL);
    if (pQuery == nullptr) {
        return VP_ERR_FAIL(hErr, VP_ERR_VALUE, "queryShapePoints failed");
    }
    const int32_t i32Result = pQuery->queryShapePoints(pSegment->linkId);
    if (i32Result < 0) {
        return VP_ERR_TRACE(hErr, i32Result, "queryShapePoints failed");
    }
    pSegment->hasSlopeData = pQuery->hasSlopeData() ? 1 : 0;
    const int32_t n = pQuery->getNumShapePoints();
    if (n < 2) {
        return VP_ERR_FAIL(hErr, VP_ERR_VALUE, kTxtTooFewPoints);
    }
    const int iResult = buildSubSegs(pSegment, pPL, *pQuery, n);
    if (iResult < 0) {
        freeSubSegs(pSegment, pPL);
    }
    return iResult;
}

// Despite its name it fills the successor list of one node and derives the node's statistics from
// it. The counts and the width are written even when the query fails, and the error is returned
// afterwards.
int vpPLSegGetNodeId(PLSegment* pSegment, PL* pPL, int iNode, SuccessorInfoList* pSuccessors)
{
    // The graph generation is raised wherever segments are created, destroyed or given new
    // successor lists.
    ++pPL->graphGeneration;
    pSuccessors->clear();
    const int iResult = vpPLGetSuccessorInfo(pPL, pSegment->nodeId[iNode], pSuccessors);
    const mwi::routing::GlobalIntersectionId& node = pSegment->nodeId[iNode];
    int32_t exits = 0;
    int32_t width = VP_INVALID_VALUE;
    for (const SuccessorInfo& entry : *pSuccessors) {
        // The side on which an entry touches this node decides which direction leaves the node: an
        // entry whose second node is here is an exit if it is passable from node 2. An entry with
        // both ends here is judged by node 2 alone.
        const bool bEndsHere = entry.node2Id == node;
        exits += (bEndsHere ? entry.passableFromNode2 : entry.passableFromNode1) != 0 ? 1 : 0;
        width = std::max(width, entry.width);
    }
    pSegment->succCount[iNode] = static_cast<int32_t>(pSuccessors->size());
    pSegment->exitCount[iNode] = exits;
    // Widest road at the node, or VP_INVALID_VALUE if there are no successors.
    pSegment->junctionWidth[iNode] = width;
    return iResult < 0 ? iResult : 0;
}

// Builds a segment in the order road properties, successor lists, shape, slot lists. The successor
// results are ignored, so a segment can exist without successors, whereas a failure in the shape
// or slot lists undoes everything and leaves *ppSegment null.
int vpPLSegCreate(PL* pPL, const IVPSegmentAccessor* pAccessor, PLSegment** ppSegment)
{
    *ppSegment = nullptr;
    utErrList_o* hErr = pPL->utilities.hErrList;
    void* pMemory = nullptr;
    int32_t i32Result = utMemAlloc(pPL->utilities.hMem, 1, sizeof(PLSegment), &pMemory);
    if (i32Result < 0) {
        return VP_ERR_TRACE(hErr, i32Result, "utMemAlloc failed");
    }
    auto* s = new (pMemory) PLSegment();
    ++pPL->graphGeneration;
    vpPLSlotPosInit(&s->bestSlotCopy, 0);
    vpPLSegEvalInit(&s->drEvalRecord);
    vpPLSegEvalInit(&s->gpsEvalRecord);
    // vpPLSegEvalInit preserves the kind, so setting it once here is enough for later resets of
    // the two records.
    s->drEvalRecord.kind = PL_EVAL_DR;
    s->gpsEvalRecord.kind = PL_EVAL_GPS;
    readAccessor(s, pPL, *pAccessor);
    (void)vpPLSegGetNodeId(s, pPL, PL_NODE_LEFT, &s->succInfo[PL_NODE_LEFT]);
    (void)vpPLSegGetNodeId(s, pPL, PL_NODE_RIGHT, &s->succInfo[PL_NODE_RIGHT]);
    s->cycleStamp = pPL->cycleCounter;
    // Has to follow readAccessor, which supplies the link id for the shape query, the digitising
    // direction for the attribute offset and the map length to compare with.
    i32Result = vpSubSegListCreate(s, pPL);
    if (i32Result < 0) {
        i32Result = VP_ERR_TRACE(hErr, i32Result, "vpSubSegListCreate failed");
    } else {
        s->firstSubSeg = vpplSubSegAt(s, 1);
        for (utList_o*& hSlots : s->slotList) {
            // Once one list has failed, the remaining one is not attempted and i32Result keeps the
            // first error.
            if (i32Result >= 0) {
                i32Result = utListCreate(&hSlots, &pPL->poolUtilities, 0, 0, nullptr, nullptr, nullptr, nullptr,
                                         vpPLSlotDestroy_CB);
                if (i32Result < 0) {
                    hSlots = nullptr;
                    i32Result = VP_ERR_TRACE(hErr, i32Result, "utListCreate failed");
                }
            }
        }
    }
    // Undoes the creation by hand. vpPLSegDestroy would be wrong here, since it also lowers the
    // live segment count and removes the key, and the count has not been raised yet.
    if (i32Result < 0) {
        destroySegmentList(hErr, &s->slotList[0], "utListDestroy failed");
        destroySegmentList(hErr, &s->slotList[1], "utListDestroy failed");
        freeSubSegs(s, pPL);
        s->state = PL_SEG_DESTROYED;
        // The segment was constructed in raw memory, so its destructor has to be called explicitly
        // to release members such as the link id text before the memory goes back.
        s->~PLSegment();
        if (utMemFree(pPL->utilities.hMem, s) < 0) {
            (void)VP_ERR_TRACE(hErr, i32Result, "utMemFree failed");
        }
        return i32Result;
    }
    s->state = PL_SEG_LIVE;
    ++pPL->liveSegmentCount;
    s->bestSlot = nullptr;
    *ppSegment = s;
    return 0;
}

// Frees the segment with its slot, transfer and sub-segment lists. The PL is required because it
// holds the error list, the counters and the references to the segment. The pointer is invalid
// afterwards.
int vpPLSegDestroy(utMem_o* hMem, PLSegment* pSegment, PL* pPL)
{
    if (pPL == nullptr) {
        return VP_ERR_FAIL(nullptr, VP_ERR_NULL_ARG, "pPL is NULL");
    }
    utErrList_o* hErr = pPL->utilities.hErrList;
    if (pSegment == nullptr) {
        return VP_ERR_FAIL(hErr, VP_ERR_NULL_ARG, "pPLSeg is NULL");
    }
    // The PL is asked to drop its references only while its signature is intact. It has to happen
    // before the lists and the segment itself are released.
    if (pPL->GetSignature() == VP_SIG_PL) {
        vpPLForgetSegment(pPL, pSegment);
    }
    ++pPL->graphGeneration;
    --pPL->liveSegmentCount;
    // Uses the z-level key stored in the segment, so it has to run before the memory is freed, and
    // the key must be the one under which the segment was counted.
    vpPLKeyCountRemove(&pPL->keyCount, static_cast<int16_t>(pSegment->zKey[0]),
                       static_cast<int16_t>(pSegment->zKey[1]));
    pSegment->state = PL_SEG_DESTROYED;
    destroySegmentList(hErr, &pSegment->slotList[0], "utListDestroy Failed");
    destroySegmentList(hErr, &pSegment->slotList[1], "utListDestroy Failed");
    destroySegmentList(hErr, &pSegment->xferList[0], "utListDestroy Failed");
    destroySegmentList(hErr, &pSegment->xferList[1], "utListDestroy Failed");
    freeSubSegs(pSegment, pPL);
    pSegment->~PLSegment();
    const int32_t i32Result = utMemFree(hMem, pSegment);
    return i32Result < 0 ? VP_ERR_TRACE(hErr, i32Result, "utMemFree failed") : 0;
}

// Returns the successor list of a node, not slots: flag 0 selects the left node and any other
// value the right one. The reference points into the segment and ends with it.
const SuccessorInfoList& vpPLSegGetSlotList(const PLSegment* pSegment, int iFlag)
{
    return pSegment->succInfo[iFlag == 0 ? PL_NODE_LEFT : PL_NODE_RIGHT];
}

// The index starts at 1. On false *ppSubSeg is left as it was, so callers have to check the result
// before using it.
bool vpPLSegGetSubSeg(const PLSegment* pSegment, int32_t i32Index, PLSubSeg** ppSubSeg)
{
    VPListView subSegs;
    if (pSegment->subSegList == nullptr || vpListViewOf(pSegment->subSegList, &subSegs) <= 0) {
        return false;
    }
    void* pItem = vpListViewAt(subSegs, i32Index);
    if (pItem == nullptr) {
        return false;
    }
    *ppSubSeg = static_cast<PLSubSeg*>(pItem);
    return true;
}

int32_t vpPLSubSegGetEndDist(const PLSubSeg* pSubSeg)
{
    return pSubSeg->endDist;
}

int32_t vpPLSubSegGetSlope(const PLSubSeg* pSubSeg)
{
    return vpShapePointSlope(pSubSeg->attributes);
}

int32_t vpPLSubSegGetZLevel(const PLSubSeg* pSubSeg)
{
    return zLevelOf(pSubSeg->attributes);
}

int32_t vpPLSubSegGetGradeType(const PLSubSeg* pSubSeg)
{
    return vpShapePointElevationType(pSubSeg->attributes);
}

LaneGroupInfoList* vpPLSegGetLaneInfoList(PLSegment* pSegment)
{
    return &pSegment->laneInfoList;
}

SegmentLaneGroupList* vpPLSegGetLaneGroupList(PLSegment* pSegment)
{
    return &pSegment->laneGroupList;
}

uint16_t vpPLSegGetLaneCount(const PLSegment* pSegment)
{
    return pSegment->laneCount;
}

// Angle between the last piece before the common node and the first piece after it, positive to
// the right. Without a common node it returns the traced warning and does not touch *pAngle; with
// too few points or a piece without length it returns 0 and an invalid angle.
int vpPLSegGetTurnAngleToSucc(PLSegment* pSegment, PL* pPL, PLSegment* pSuccessor, int32_t* pAngle)
{
    utErrList_o* hErr = pPL->utilities.hErrList;
    int nodeA = 0;
    int nodeB = 0;
    if (vpDBSegGetCommonNode(pSegment, pSuccessor, &nodeA, &nodeB) == 0) {
        return VP_ERR_TRACE(hErr, warn(hErr, kTxtNoCommonNode), "vpDBSegGetCommonNode failed");
    }
    // p1 is the shape point at the common node, p0 its neighbour on this segment and p2 its
    // neighbour on the successor. Negative positions count from the end of the list, so a segment
    // that meets the node with its right end uses -1 and -2.
    const PLSubSeg* p1 = vpplSubSegAt(pSegment, nodeA == PL_NODE_RIGHT ? -1 : 1);
    const PLSubSeg* p0 = vpplSubSegAt(pSegment, nodeA == PL_NODE_RIGHT ? -2 : 2);
    const PLSubSeg* p2 = vpplSubSegAt(pSuccessor, nodeB == PL_NODE_RIGHT ? -2 : 2);
    if (p0 == nullptr || p1 == nullptr || p2 == nullptr) {
        *pAngle = VP_INVALID_VALUE;
        return 0;
    }
    // One cosine from the PL scales the longitude differences of both pieces, which brings them to
    // the same scale as the latitude differences.
    const double s = pPL->cosLat;
    auto diff = [](int32_t a, int32_t b) { return static_cast<double>(static_cast<int64_t>(a) - b); };
    const double inEast = vpRoundHalfAway(diff(p1->longitude, p0->longitude) * s);
    const double inNorth = diff(p1->latitude, p0->latitude);
    const double outEast = vpRoundHalfAway(diff(p2->longitude, p1->longitude) * s);
    const double outNorth = diff(p2->latitude, p1->latitude);
    const double lengths = std::sqrt(inEast * inEast + inNorth * inNorth) * std::sqrt(outEast * outEast + outNorth * outNorth);
    // If either piece has no length the product vanishes. There is no direction to compare, and
    // the division below would fail.
    if (std::fabs(lengths) <= kSegmentEpsilon) {
        *pAngle = VP_INVALID_VALUE;
        return 0;
    }
    // Rounding can push the quotient slightly past 1 or -1, where acos gives no number.
    const double cosine = std::max(-1.0, std::min(1.0, (inEast * outEast + inNorth * outNorth) / lengths));
    const auto angle = static_cast<int32_t>(std::acos(cosine) * VP_RAD_TO_HEADING + 0.5);
    // The sign of the cross product tells the side. Arriving north (0, 10) and leaving east (10,
    // 0) gives 0 * 0 - 10 * 10 = -100, a right turn of +90°. Straight on and a full reversal give
    // 0 and count as right.
    const bool bRight = inEast * outNorth - inNorth * outEast <= 0.0;
    *pAngle = bRight ? angle : -angle;
    return 0;
}

bool vpPLSegIsWrongWayFromNode(const PLSegment* pSegment, const mwi::routing::GlobalIntersectionId& node)
{
    // A node that is not the left one is taken for the right one without a check, so callers must
    // pass a node of this segment. vpPLSegCanLeaveTowardsNode works the same way.
    if (node == pSegment->nodeId[PL_NODE_LEFT]) {
        return pSegment->allowedLeftToRight == 0;
    }
    return pSegment->allowedRightToLeft == 0;
}

bool vpPLSegCanLeaveTowardsNode(const PLSegment* pSegment, const mwi::routing::GlobalIntersectionId& node)
{
    return (node == pSegment->nodeId[PL_NODE_LEFT] ? pSegment->allowedRightToLeft : pSegment->allowedLeftToRight) != 0;
}

bool vpPLSegSameFlowAtNode(utErrList_o* hErr, const PLSegment* pSegment, const PLSegment* pSuccessor)
{
    int nodeA = 0;
    int nodeB = 0;
    if (vpDBSegGetCommonNode(pSegment, pSuccessor, &nodeA, &nodeB) == 0) {
        (void)warn(hErr, kTxtNoCommonNode);
        return false;
    }
    // True if both segments bring traffic into the node or both take it out. Two one-way links
    // that both arrive give 1 & 1, while one arriving and one departing give 1 & 2 = 0. A link
    // open both ways matches any link that is not closed.
    return (flowMask(pSegment, nodeA) & flowMask(pSuccessor, nodeB)) != 0;
}

int vpPLSegHeadingAtDist(const PLSegment* pSegment, int32_t i32Distance, int32_t* pHeading)
{
    *pHeading = VP_INVALID_VALUE;
    const int32_t n = vpplSubSegCount(pSegment);
    for (int32_t i = 1; i <= n; ++i) {
        const PLSubSeg* p = vpplSubSegAt(pSegment, i);
        // The first record ending strictly beyond the distance holds the heading of the piece
        // there. Distance 0 passes over the first point, whose endDist is 0, and a distance at or
        // past the end leaves the heading invalid.
        if (p != nullptr && p->endDist > i32Distance) {
            *pHeading = p->heading;
            break;
        }
    }
    return 0;
}

float vpPLDefaultMapHeadingVar(const PL* pPL)
{
    return pPL != nullptr ? pPL->mapHeadingVarParam * pPL->headingVarMapWeightSq : kDefaultMapHeadingVar;
}

void vpPLSegSetMapHeadingVar(PLSegment* pSegment, const PL* pPL)
{
    float var = pPL->mapHeadingVarParam * pPL->headingVarMapWeightSq;
    // The additions are independent of each other: a segment with typeA or typeC gets (60°)² once,
    // and one that is also isType1 gets (30°)² on top.
    if (pSegment->typeA != 0 || pSegment->typeC != 0) {
        var += kTypeACVar;
    }
    if (pSegment->isType1 != 0) {
        var += kType1Var;
    }
    pSegment->mapHeadingVar = var;
    pSegment->probSum = 0;
}

float vpPLSegGetMapHeadingVar(const PLSegment* pSegment, int iFlag)
{
    return iFlag != 0 && pSegment->isType1 != 0 ? pSegment->mapHeadingVar - kTypeACVar : pSegment->mapHeadingVar;
}

bool vpPLSegIdEquals(const PLSegment* pSegment, const mwi::routing::GlobalLinkId& id)
{
    return pSegment->linkId == id;
}

void vpPLSegEvalInit(PLSegPosEval* pEval)
{
    // The whole record is overwritten with defaults, so the kind is saved and put back. It tells
    // the DR record from the GPS record.
    const int32_t kind = pEval->kind;
    *pEval = PLSegPosEval();
    pEval->kind = kind;
}

int vpPLSegClearProbItems(PLSegment* pSegment, PL* pPL, int iFull)
{
    utErrList_o* hErr = pPL->utilities.hErrList;
    int iResult = 0;
    for (utList_o* hSlots : pSegment->slotList) {
        const int32_t n = hSlots != nullptr ? utListSize(hSlots) : 0;
        if (n > 0) {
            // Empties the lists but keeps them for new slots.
            const int32_t i32Result = utListDestroyItems(hSlots, 1, n);
            // The first error is the one returned. The remaining lists and fields are cleared
            // regardless.
            if (i32Result < 0 && iResult >= 0) {
                iResult = VP_ERR_TRACE(hErr, i32Result, "utListDestroyItems Failed");
            }
        }
    }
    if (iFull != 0) {
        for (PLSegPosEval* pEval : {&pSegment->drEvalRecord, &pSegment->gpsEvalRecord}) {
            pEval->m_ProbSegment = 0;
            pEval->positiveSlots = 0;
        }
    }
    for (auto& leftover : pSegment->convLeftover) {
        leftover[0] = leftover[1] = 0;
    }
    for (utList_o* hXfers : pSegment->xferList) {
        const int32_t n = hXfers != nullptr ? utListSize(hXfers) : 0;
        for (int32_t i = 1; i <= n; ++i) {
            // Transfers stay in their lists. Only their pending slot is reset, to probability 0
            // and type SLOT_XFER_P1.
            if (PLXfer* x = vpPLXferAt(hXfers, i)) {
                x->pending.probability = 0;
                x->pending.slotType = SLOT_XFER_P1;
            }
        }
    }
    pSegment->probSum = 0;
    // The pointer refers to a slot in the lists emptied above and would dangle. With it cleared,
    // vpPLSegGetBestSlot reports no slot and the next update accepts any candidate.
    pSegment->bestSlot = nullptr;
    return iResult;
}

void vpPLSegClearBestSlot(PLSegment* pSegment)
{
    pSegment->bestSlot = nullptr;
}

void vpPLSegUpdateBestSlot(PLSegment* pSegment, PLSlot* pSlot, const SlotUpdateCtx* pCtx)
{
    // On equal probability the earlier slot stays. The live slot is compared rather than the copy,
    // so a change to its probability since it was chosen counts.
    if (pSegment->bestSlot == nullptr || pSegment->bestSlot->probability < pSlot->probability) {
        pSegment->bestSlot = pSlot;
        pSegment->bestSlotCopy = *pSlot;
        // Without a context the one stored earlier remains, so bestSlotCtx may then belong to a
        // previous best slot.
        if (pCtx != nullptr) {
            pSegment->bestSlotCtx = *pCtx;
        }
    }
}

// Hands out the copy made when the slot was chosen, not the slot in the list. The context pointer
// is set even without a best slot and has a meaning only when *ppSlot is not null.
void vpPLSegGetBestSlot(PLSegment* pSegment, PLSlot** ppSlot, SlotUpdateCtx** ppCtx)
{
    *ppSlot = pSegment->bestSlot != nullptr ? &pSegment->bestSlotCopy : nullptr;
    *ppCtx = &pSegment->bestSlotCtx;
}

int32_t vpPLSegHeadingChangeInRange(const PLSegment* pSegment, int32_t i32Distance, int32_t i32Span,
                                    int32_t i32Direction)
{
    // The window runs in driving direction from the distance: 500 with a span of 300 covers 500 to
    // 800 left to right, and 200 to 500 otherwise.
    const int32_t lo = i32Direction == VP_LEFT_TO_RIGHT ? i32Distance : i32Distance - i32Span;
    const int32_t hi = i32Direction == VP_LEFT_TO_RIGHT ? i32Distance + i32Span : i32Distance;
    const int32_t n = vpplSubSegCount(pSegment);
    int32_t sum = 0;
    int32_t prevHeading = VP_INVALID_VALUE;
    for (int32_t i = 1; i <= n; ++i) {
        const PLSubSeg* p = vpplSubSegAt(pSegment, i);
        if (p == nullptr || p->endDist < lo || p->endDist > hi) {
            // Forgets the heading outside the window, so the first record inside has nothing to be
            // compared with. With ends at 400, 600, 700 and 900 and a window of 500 to 800, just
            // the change between the pieces ending at 600 and 700 counts.
            prevHeading = VP_INVALID_VALUE;
            continue;
        }
        if (prevHeading != VP_INVALID_VALUE && p->heading != VP_INVALID_VALUE) {
            sum += std::abs(vpplHeadingDiffSigned(prevHeading, p->heading));
        }
        prevHeading = p->heading;
    }
    return sum;
}

namespace {

constexpr int32_t kSmoothLength = 10000;  // cm of the successor's shape that the mean covers
constexpr int32_t kMaxWidthFactor = 5;

// The length-weighted mean heading of the successor's shape walked away from the node, and the
// sub-segments it visited.
int32_t meanHeadingAway(PLSegment* s, bool bFromLeft, std::vector<PLSubSeg*>* pVisited)
{
    const int32_t n = vpplSubSegCount(s);
    int64_t weighted = 0;
    int64_t summed = 0;
    int64_t mean = 0;
    int32_t prevHeading = VP_INVALID_VALUE;
    for (int32_t k = 0; k < n - 1; ++k) {
        // A piece is found through the point that ends it, so the walk covers positions 2 to n
        // from the left node and n down to 2 from the right one.
        const int32_t i = bFromLeft ? 2 + k : n - k;
        PLSubSeg* p = vpplSubSegAt(s, i);
        PLSubSeg* q = vpplSubSegAt(s, i - 1);
        if (p == nullptr || q == nullptr) {
            break;
        }
        int64_t heading = p->heading;
        bool bLastPiece = false;
        // Brings the heading to the same turn as the previous one so that the mean does not jump
        // across north: 10° after 350° counts as 370°. A piece adjusted in this way is the last
        // one included.
        if (prevHeading != VP_INVALID_VALUE && std::abs(heading - prevHeading) > VP_HEADING_HALF) {
            heading += heading < prevHeading ? VP_HEADING_FULL : -VP_HEADING_FULL;
            bLastPiece = true;
        }
        int64_t length = std::abs(static_cast<int64_t>(p->endDist) - q->endDist);
        pVisited->push_back(p);
        if (summed + length > kSmoothLength) {
            // Takes just the part that fills the limit: with 8000 cm summed and a piece of 5000
            // cm, 2000 cm are counted.
            length = kSmoothLength - summed;
            weighted += length * heading;
            mean = weighted / (kSmoothLength + 1);
            break;
        }
        weighted += length * heading;
        summed += length;
        // The added 1 avoids a division by zero when the pieces so far have no length. It pulls
        // the mean slightly towards 0: 1000 cm at 90000 gives 89910.
        mean = weighted / (summed + 1);
        prevHeading = static_cast<int32_t>(heading);
        if (bLastPiece || summed >= kSmoothLength) {
            break;
        }
    }
    return static_cast<int32_t>(mean);
}

}  // namespace

// Computes the turn from the stored headings and may record a smoothed heading for a successor
// with isType1 set. *pAngle keeps the unsmoothed turn. The record receives the mean heading, a 0
// beside it and the crossing width; the first two stay invalid if no smoothing applies.
int vpPLSegRefineTurnAngle(PLSegment* pSegment, PL* pPL, PLSegment* pSuccessor, bool bSearched, int32_t* pAngle,
                           int32_t* pAngleRecord)
{
    utErrList_o* hErr = pPL->utilities.hErrList;
    int nodeA = 0;
    int nodeB = 0;
    if (vpDBSegGetCommonNode(pSegment, pSuccessor, &nodeA, &nodeB) == 0) {
        return VP_ERR_TRACE(hErr, warn(hErr, kTxtNoCommonNode), "vpDBSegGetCommonNode failed");
    }
    pAngleRecord[0] = pAngleRecord[1] = pAngleRecord[2] = VP_INVALID_VALUE;
    const PLSubSeg* arriving = vpplSubSegAt(pSegment, nodeA == PL_NODE_RIGHT ? -1 : 2);
    // Heading of travel into the node. At the right node the last piece already points that way;
    // at the left node the first piece is reversed, so a stored 90° becomes 270°. The successor's
    // heading away from the node is formed likewise, with the reversal at its right node.
    const int32_t h1 = nodeA == PL_NODE_RIGHT ? (arriving != nullptr ? arriving->heading : 0)
                                              : (arriving != nullptr ? vpNormalizeHeading360(arriving->heading + VP_HEADING_HALF) % VP_HEADING_FULL : VP_HEADING_HALF);
    const bool bSuccFromLeft = nodeB == PL_NODE_LEFT;
    const PLSubSeg* leaving = vpplSubSegAt(pSuccessor, bSuccFromLeft ? 2 : -1);
    const int32_t h2 = bSuccFromLeft ? (leaving != nullptr ? leaving->heading : 0)
                                     : (leaving != nullptr ? vpNormalizeHeading360(leaving->heading + VP_HEADING_HALF) % VP_HEADING_FULL : VP_HEADING_HALF);
    const int32_t angle = vpplHeadingDiffSigned(h1, h2);
    *pAngle = angle;
    const bool bSuccLeaves = (bSuccFromLeft ? pSuccessor->allowedLeftToRight : pSuccessor->allowedRightToLeft) != 0;
    const bool bSegArrives = (nodeA == PL_NODE_RIGHT ? pSegment->allowedLeftToRight : pSegment->allowedRightToLeft) != 0;
    // Smoothing is limited to a requested search, to the change from a segment without isType1 to
    // one with it, and to a path open in driving direction through the node on both segments.
    if (bSearched && pSegment->isType1 == 0 && pSuccessor->isType1 != 0 && bSuccLeaves && bSegArrives) {
        std::vector<PLSubSeg*> visited;
        const int32_t raw = vpNormalizeHeading360(meanHeadingAway(pSuccessor, bSuccFromLeft, &visited));
        // raw stays in the direction of digitising for the comparison with the stored headings,
        // while mean is turned into the direction of travel for the comparison with h1.
        const int32_t mean = bSuccFromLeft ? raw : vpNormalizeHeading360(raw + VP_HEADING_HALF) % VP_HEADING_FULL;
        // The mean is accepted only if it makes the turn smaller than the one from the first piece
        // alone.
        if (!visited.empty() && std::abs(vpplHeadingDiffSigned(h1, mean)) < std::abs(angle)) {
            const bool bFirstAbove = visited.front()->heading > raw;
            for (PLSubSeg* p : visited) {
                // Marks the visited pieces whose heading lies on the same side of the mean as the
                // first one. Pieces on the other side keep their smoothHeading.
                if ((p->heading > raw) == bFirstAbove) {
                    p->smoothHeading = mean;
                }
            }
            pAngleRecord[0] = mean;
            pAngleRecord[1] = 0;
        }
    }
    const double sine = std::fabs(std::sin(vpHeadingToRad(angle)));
    const int32_t width = pSuccessor->roadWidth;
    // Width of the successor measured along the arriving direction, limited to five times the road
    // width. A width of 700 at 30° gives 1400; at 5° it would be about 8030 and is cut to 3500. A
    // sine of 0 has no crossing and gives the plain width.
    pAngleRecord[2] = sine <= 0.0 ? width
                                  : static_cast<int32_t>(std::min<double>(kMaxWidthFactor * static_cast<double>(width),
                                                                          width / sine));
    return 0;
}
