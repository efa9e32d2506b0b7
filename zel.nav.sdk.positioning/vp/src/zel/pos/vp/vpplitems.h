// Typed access to the items of the map matcher's lists: the size of a list that may be absent,
// the slot, segment and candidate at an index, a segment's sub-segments and the end at a node.
#pragma once

#include <cstdint>

#include "utlist.h"
#include "zel/pos/vp/vppl.h"
#include "zel/pos/vp/vpplsegment.h"

/// The item count of a list; 0 for no list.
inline int32_t vpplListSize(utList_o* hList)
{
    return hList != nullptr ? utListSize(hList) : 0;
}

/// The slot at a 1-based index; null outside the list.
inline PLSlot* vpplSlotAt(utList_o* hList, int32_t i)
{
    void* p = nullptr;
    return utListTryGetItem(hList, i, &p) < 0 ? nullptr : static_cast<PLSlot*>(p);
}

/// The segment at a 1-based index; null outside the list.
inline PLSegment* vpplSegmentAt(utList_o* hList, int32_t i)
{
    void* p = nullptr;
    return utListTryGetItem(hList, i, &p) < 0 ? nullptr : static_cast<PLSegment*>(p);
}

/// The candidate at a 1-based index of a candidate list; null for no list or outside it.
inline PLOutCandidate* vpplListCandidateAt(utList_o* hList, int32_t i)
{
    void* p = nullptr;
    return hList == nullptr || utListTryGetItem(hList, i, &p) < 0 ? nullptr : static_cast<PLOutCandidate*>(p);
}

/// The PL's output candidate at a 1-based index; null when it cannot be read.
inline PLOutCandidate* vpplCandidateAt(PL* pPL, int32_t i)
{
    void* pItem = nullptr;
    if (utListGetItem(pPL->hPOCandidates, i, &pItem) < 0) {
        return nullptr;
    }
    return static_cast<PLOutCandidate*>(pItem);
}

/// The sub-segment at an index of a segment; null when it has none there.
inline PLSubSeg* vpplSubSegAt(const PLSegment* s, int32_t index)
{
    PLSubSeg* p = nullptr;
    return vpPLSegGetSubSeg(s, index, &p) ? p : nullptr;
}

/// The sub-segment count of a segment; 0 without a sub-segment list.
inline int32_t vpplSubSegCount(const PLSegment* s)
{
    return s->subSegList != nullptr ? utListSize(s->subSegList) : 0;
}

/// The end of the segment at a node id: its left node when that is the id, else its right node.
inline int vpplEndAt(const PLSegment* s, const zel::nav::middleware::interface::types::routing::GlobalIntersectionId& node)
{
    return s->nodeId[PL_NODE_LEFT] == node ? PL_NODE_LEFT : PL_NODE_RIGHT;
}
