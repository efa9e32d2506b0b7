// PLXfer: the record operations of a transfer and its pending slot.
#include "zel/pos/vp/vpplxslt.h"

#include <new>

#include "utlist.h"
#include "utmemory.h"
#include "zel/pos/vp/geometry/vpgeometry.h"
#include "zel/pos/vp/vperrorhandling.h"
#include "zel/pos/vp/vplistview.h"
#include "zel/pos/vp/vpplprob.h"
#include "zel/pos/vp/vpplsegment.h"

namespace {


}  // namespace

// Keeps the records that carry probability from one link to the next through a node. A record is
// cleared or filled for an owner and target, its pending slot is then scaled, shifted and merged,
// and finally a separate slot can be created from it. Factors are fixed-point numbers with
// PL_PROB_ONE as one, and products are formed in 64 bits before the division. The list functions
// address transfers from position 1.
void vpplXferClear(PLXfer* pXfer)
{
    pXfer->ownerId = {};
    pXfer->targetId = {};
    vpPLSlotPosInit(&pXfer->pending, 0);
    pXfer->entryFactor = 0;
    pXfer->advanceFactor = PL_PROB_ONE;
    pXfer->turnAngle = 0;
    pXfer->angleRecord[0] = pXfer->angleRecord[1] = pXfer->angleRecord[2] = VP_INVALID_VALUE;
    pXfer->poolIndex = 0;
    pXfer->turnTenth = 0;
    pXfer->backFlow = 0;
    pXfer->probFlow = 0;
    vpPLSlotPosInit(&pXfer->positionRecords[0], 0);
    vpPLSlotPosInit(&pXfer->positionRecords[1], 0);
    pXfer->pending.probability = 0;
    pXfer->pending.distance = 0;
    pXfer->skipCount = 0;
    vpPLSlotInitIds(&pXfer->pending, SLOT_XFER_P1, 0);
    pXfer->pending.slotId = 0;
}

// Fills the link ids, factors, turn data and an empty pending slot, but leaves positionRecords as
// they are. The angle record must point to three values; unlike the record and the owner, it is
// not checked for null.
int XferInit(PLXfer* pXfer, const PLSegment* pOwner,
             const zel::nav::middleware::interface::types::routing::GlobalLinkId& targetId, int32_t i32EntryFactor,
             int32_t i32TurnAngle, const int32_t* pAngleRecord)
{
    if (pXfer == nullptr || pOwner == nullptr) {
        return VP_ERR_FAIL(nullptr, VP_ERR_NULL_ARG, "XferInit");
    }
    pXfer->ownerId = pOwner->linkId;
    pXfer->targetId = targetId;
    pXfer->pending.probability = 0;
    pXfer->pending.distance = 0;
    vpPLSlotInitIds(&pXfer->pending, SLOT_XFER_P1, 1);
    pXfer->entryFactor = i32EntryFactor;
    pXfer->turnAngle = i32TurnAngle;
    for (int i = 0; i < 3; ++i) {
        pXfer->angleRecord[i] = pAngleRecord[i];
    }
    pXfer->advanceFactor = PL_PROB_ONE;
    pXfer->poolIndex = 0;
    pXfer->backFlow = 0;
    pXfer->probFlow = 0;
    // Hundredths of a degree with the sign reversed, truncated toward zero: 90000 becomes -9000
    // and 12345 becomes -1234.
    pXfer->turnTenth = -i32TurnAngle / 10;
    pXfer->skipCount = 0;
    return 0;
}

void vpPLXferScale(PLXfer* pXfer, int32_t i32Factor)
{
    // The division truncates: probability 301 with factor 512 gives 150.
    pXfer->pending.probability =
        static_cast<int32_t>(static_cast<int64_t>(pXfer->pending.probability) * i32Factor / PL_PROB_ONE);
}

void vpPLXferShift(PLXfer* pXfer, int32_t i32Shift)
{
    if (pXfer->pending.probability <= 0) {
        pXfer->pending.distance = 0;
    } else {
        // The shift is weighted by the advance factor first, so 300 at factor 512 moves the slot
        // by 150.
        pXfer->pending.distance +=
            static_cast<int32_t>(static_cast<int64_t>(i32Shift) * pXfer->advanceFactor / PL_PROB_ONE);
    }
}

void vpPLXferMergeSlot(PLXfer* pXfer, int32_t i32Distance, int32_t i32Probability)
{
    // The distance is merged first, while the slot still holds its old probability; raising the
    // probability before this call would hand the merge a changed slot.
    pXfer->pending.distance = vpPLSlotMergeDist(&pXfer->pending, i32Distance, i32Probability);
    if (i32Probability > pXfer->pending.probability) {
        pXfer->pending.probability = i32Probability;
    }
}

PLXfer* vpPLXferAt(utList_o* hXfers, int32_t n)
{
    VPListView xfers;
    if (hXfers == nullptr || vpListViewOf(hXfers, &xfers) < 0) {
        return nullptr;
    }
    void* pItem = vpListViewAt(xfers, n);
    // Only index 0 and negative indices beyond the list length take this route: with 3 items, -4
    // does and -3 does not.
    if (n == 0 || n + xfers.count < 0) {
        (void)utListTryGetItem(hXfers, n, &pItem);  // the list records the bad index
    }
    return static_cast<PLXfer*>(pItem);
}

int vpPLXferListAddProb(utErrList_o* hErr, utList_o* hXfers, int32_t i32Amount)
{
    // A null list counts as empty and succeeds. The sum below is not limited to any range.
    const int32_t n = hXfers != nullptr ? utListSize(hXfers) : 0;
    if (n < 0) {
        return VP_ERR_TRACE(hErr, n, "utListSize failed");
    }
    for (int32_t i = 1; i <= n; ++i) {
        if (PLXfer* x = vpPLXferAt(hXfers, i)) {
            x->pending.probability += i32Amount;
        }
    }
    return 0;
}

int vpPLSlotCreateByXfer(utMem_o* hMem, PLSlot** ppSlot, const PLXfer* pXfer)
{
    void* pMemory = nullptr;
    const int32_t i32Result = utMemAlloc(hMem, 1, sizeof(PLSlot), &pMemory);
    if (i32Result < 0) {
        return VP_ERR_TRACE(nullptr, i32Result, "SlotCreate failed (utMemAlloc failed)");
    }
    // The copy would otherwise carry the pending slot's own id, so the ids are set afresh right
    // after it. The transfer keeps its pending slot unchanged.
    auto* pSlot = new (pMemory) PLSlot(pXfer->pending);
    vpPLSlotInitIds(pSlot, SLOT_SLOTTMP, 1);
    *ppSlot = pSlot;
    return 0;
}
