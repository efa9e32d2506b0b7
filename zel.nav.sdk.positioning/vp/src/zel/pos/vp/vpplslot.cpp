// PLSlot: creation, initialisation and destruction of slots.
#include "zel/pos/vp/vpplslot.h"

#include <new>

#include "utmemory.h"
#include "zel/pos/vp/geometry/vpgeometry.h"
#include "zel/pos/vp/vperrorhandling.h"
#include "zel/pos/vp/vpplslotids.h"

namespace {

// The fields every create and init sets.
void initUpdateFields(PLSlot* s)
{
    // Probability, distance, position, id and type are not touched here; each caller sets those it
    // needs.
    s->timeStamp = 0;
    s->transferCount = 0;
    s->probability3D = 1024;
    s->flHeightStart = s->flHeight = s->mapRelativeHeight = s->mapHeading = s->flHeading = VP_INVALID_VALUE;
    s->gradeType = 0;
    s->curveMetric = 0;
    s->lastHdgProb = s->lastPosProb = s->lastCMProb = s->probDeduct = s->probPercentOfLastMax = 0.0f;
}

int compareDistances(const void* ppA, const void* ppB)
{
    // The arguments point to slot pointers, not to slots. Comparing instead of subtracting avoids
    // an overflow with distances of opposite sign.
    const PLSlot* a = *static_cast<PLSlot* const*>(ppA);
    const PLSlot* b = *static_cast<PLSlot* const*>(ppB);
    return a->distance < b->distance ? -1 : (a->distance > b->distance ? 1 : 0);
}

}  // namespace

// The slot is built in memory from hMem and has to be given back through vpPLSlotDestroy with the
// same hMem. On failure *ppSlot is not written, so callers must check the result first.
int vpPLSlotCreate(utMem_o* hMem, PLSlot** ppSlot, int32_t i32Probability, int32_t i32Distance, uint32_t ui32Type)
{
    void* pMemory = nullptr;
    const int32_t i32Result = utMemAlloc(hMem, 1, sizeof(PLSlot), &pMemory);
    if (i32Result < 0) {
        return VP_ERR_TRACE(nullptr, i32Result, "SlotCreate failed (utMemAlloc failed)");
    }
    auto* pSlot = new (pMemory) PLSlot();
    pSlot->probability = i32Probability;
    pSlot->distance = i32Distance;
    vpPLSlotInitIds(pSlot, ui32Type, 1);
    *ppSlot = pSlot;
    return 0;
}

int vpPLSlotDestroy(utMem_o* hMem, PLSlot* pSlot)
{
    // The slot was made with placement new, so its destructor is called by hand before the memory
    // is returned. pSlot must not be null.
    pSlot->~PLSlot();
    const int32_t i32Result = utMemFree(hMem, pSlot);
    return i32Result < 0 ? VP_ERR_TRACE(nullptr, i32Result, "SlotDestroy failed (utMemFree failed)") : 0;
}

int vpPLSlotDestroy_CB(utList_o*, utMem_o* hMem, void* pItem, void*)
{
    return vpPLSlotDestroy(hMem, static_cast<PLSlot*>(pItem));
}

// With iNewId 0 the slot gets id 0 and the id sequence does not advance, which suits temporary
// slots. Probability and distance keep their values.
void vpPLSlotInitIds(PLSlot* pSlot, uint32_t ui32Type, int iNewId)
{
    pSlot->slotId = iNewId != 0 ? vpPLSlotNextId() : 0;
    pSlot->slotType = ui32Type;
    initUpdateFields(pSlot);
}

void vpPLSlotPosInit(PLSlot* pSlot, int iFlag)
{
    pSlot->probability = 0;
    pSlot->position[0] = pSlot->position[1] = VP_INVALID_VALUE;
    pSlot->posHeading = VP_INVALID_VALUE;
    pSlot->distance = 0;
    pSlot->slotType = SLOT_SLOTZEL;
    // The flag works the other way round from vpPLSlotInitIds: here 0 draws a new id and any other
    // value gives id 0.
    pSlot->slotId = iFlag == 0 ? vpPLSlotNextId() : 0;
    initUpdateFields(pSlot);
}

int vpPLSlotCompareDistances_CB(const void* ppA, const void* ppB)
{
    return compareDistances(ppA, ppB);
}

// Swapping the arguments reverses the order, so the largest distance comes first.
int vpPLSlotCompareDistancesDesc(const void* ppA, const void* ppB)
{
    return compareDistances(ppB, ppA);
}

int vpPLSlotCreateAndCopy(utMem_o* hMem, PLSlot** ppSlot, const PLSlot* pSource)
{
    void* pMemory = nullptr;
    const int32_t i32Result = utMemAlloc(hMem, 1, sizeof(PLSlot), &pMemory);
    if (i32Result < 0) {
        return VP_ERR_TRACE(nullptr, i32Result, "SlotCreate failed (utMemAlloc failed)");
    }
    // The copy keeps the id, type, time stamp, position and headings of the source, so two slots
    // then share one id. Only the values left by earlier ratings are cleared.
    auto* pSlot = new (pMemory) PLSlot(*pSource);
    pSlot->curveMetric = 0;
    pSlot->lastHdgProb = pSlot->lastPosProb = pSlot->lastCMProb = pSlot->probDeduct = 0.0f;
    pSlot->probPercentOfLastMax = 0.0f;
    *ppSlot = pSlot;
    return 0;
}

void vpPLSlotSetPos(PLSlot* pSlot, const PLSlot* pRecord)
{
    pSlot->position[0] = pRecord->position[0];
    pSlot->position[1] = pRecord->position[1];
    pSlot->posHeading = pRecord->posHeading;
}

// Mean distance weighted by probability: 100 with weight 300 and 200 with weight 100 give 50000 /
// 400 = 125. The 64-bit products keep large values from overflowing, and a sum of 0 returns 0
// instead of dividing.
int32_t vpPLSlotMergeDist(const PLSlot* pRecord, int32_t i32Distance, int32_t i32Probability)
{
    const int64_t sum = static_cast<int64_t>(pRecord->probability) + i32Probability;
    if (sum == 0) {
        return 0;
    }
    return static_cast<int32_t>((static_cast<int64_t>(pRecord->distance) * pRecord->probability +
                                 static_cast<int64_t>(i32Distance) * i32Probability) /
                                sum);
}

// Appends to the line without ending it, so the caller can add more.
void vpPLSlotDump(const PLSlot* pSlot, std::ostream& line)
{
    line << " Probability: " << pSlot->probability << " Distance: " << pSlot->distance << " SlotID: " << pSlot->slotId
         << " SlotType: " << pSlot->slotType << " TS: " << pSlot->timeStamp << " TransferRecCount: "
         << pSlot->transferCount << " MapHeading: " << pSlot->mapHeading << " FLHeading: " << pSlot->flHeading
         << " CurveMetric: " << pSlot->curveMetric << " LastHdgProb: " << pSlot->lastHdgProb
         << " LastPosProb: " << pSlot->lastPosProb << " LastCMProb: " << pSlot->lastCMProb
         << " ProbDeduct: " << pSlot->probDeduct << " ProbPercentofLastMax: " << pSlot->probPercentOfLastMax;
}
