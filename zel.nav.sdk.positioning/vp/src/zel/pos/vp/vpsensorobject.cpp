// The sensor objects' message ring and the "VPBUFFERSIZE" conversions.
#include "zel/pos/vp/vpsensorobject.h"

#include <cstddef>
#include <cstdlib>

#include "utmemory.h"

namespace {

// Messages are constructed in place in the slots, so the first slot needs this alignment; the
// later ones follow at multiples of sizeof(MsgT).
constexpr uintptr_t kSlotAlignment = alignof(std::max_align_t);
// Extra room in the allocation only: pEnd lies before it, so no position ever enters it. 140
// entries allocate 142 elements.
constexpr uint32_t kSpareElements = 2;
// Twice the largest masked value is 65534, which still fits ui16Entries.
constexpr uint32_t kBufferSizeMask = 0x7FFF;

uint8_t* nextSlot(const vpBuffer* pBuffer, uint8_t* pSlot)
{
    pSlot += pBuffer->ui16ElementSize;
    // Equality is enough for the wrap because positions always lie on slot boundaries.
    return pSlot == pBuffer->pEnd ? pBuffer->pFirst : pSlot;
}

// Slots from pFrom forward to pTo (0 when equal).
uint32_t slotsBetween(const vpBuffer* pBuffer, const uint8_t* pFrom, const uint8_t* pTo)
{
    const auto size = static_cast<ptrdiff_t>(pBuffer->ui16ElementSize);
    const ptrdiff_t diff = pTo - pFrom;
    const ptrdiff_t ring = static_cast<ptrdiff_t>(pBuffer->ui16Entries) * size;
    // Adding the ring length turns a negative remainder positive. With 4 slots of 8 bytes, from
    // slot 3 to slot 1 is -16, then 16 after adding 32, so 2 slots.
    return static_cast<uint32_t>(((diff % ring) + ring) % ring / size);
}

}  // namespace

int vpBufferInit(vpBuffer* pBuffer, utMem_o* hMemory, uint32_t ui32Entries)
{
    // A ring that already has storage keeps its size whatever ui32Entries says and is only
    // emptied. Zero entries succeed without storage.
    if (pBuffer->pFirst == nullptr && ui32Entries > 0) {
        const uint64_t ui64Bytes =
            static_cast<uint64_t>(ui32Entries + kSpareElements) * pBuffer->ui16ElementSize + kSlotAlignment;
        void* pBlock = nullptr;
        if (ui32Entries > UINT16_MAX || ui64Bytes > UINT32_MAX ||
            utMemAlloc(hMemory, 1, static_cast<uint32_t>(ui64Bytes), &pBlock) < 0) {
            return -1;
        }
        pBuffer->pAlloc = static_cast<uint8_t*>(pBlock);
        const uintptr_t address = reinterpret_cast<uintptr_t>(pBlock);
        // The outer modulo makes the shift 0 for an aligned block; with alignment 16, an address
        // ending in 8 is shifted by 8. pAlloc keeps the original address for vpBufferFree.
        pBuffer->pFirst = pBuffer->pAlloc + ((kSlotAlignment - address % kSlotAlignment) % kSlotAlignment);
        pBuffer->pEnd = pBuffer->pFirst + static_cast<size_t>(ui32Entries) * pBuffer->ui16ElementSize;
        pBuffer->ui16Entries = static_cast<uint16_t>(ui32Entries);
    }
    vpBufferReset(pBuffer);
    return 0;
}

int vpBufferFree(vpBuffer* pBuffer, utMem_o* hMemory)
{
    if (pBuffer->pAlloc != nullptr && utMemFree(hMemory, pBuffer->pAlloc) < 0) {
        return -1;
    }
    // The element size is set only by the sensor object's constructor, and a later vpBufferInit
    // multiplies by it, so it must survive the clearing.
    const uint16_t ui16ElementSize = pBuffer->ui16ElementSize;
    *pBuffer = vpBuffer{};
    pBuffer->ui16ElementSize = ui16ElementSize;
    return 0;
}

int vpBufferChangeBufferSize(vpBuffer* pBuffer, utMem_o* hMemory, uint32_t ui32Entries)
{
    if (vpBufferFree(pBuffer, hMemory) < 0) {
        return -1;
    }
    // After -1 the old ring is intact; after -2 its messages are gone and the ring has no storage.
    return vpBufferInit(pBuffer, hMemory, ui32Entries) < 0 ? -2 : 0;
}

void vpBufferReset(vpBuffer* pBuffer)
{
    pBuffer->pWrite = pBuffer->pProtect = pBuffer->pRead = pBuffer->pVeskEnd = pBuffer->pVeskBegin = pBuffer->pFirst;
    pBuffer->ui16PutCount = 0;
    pBuffer->ui8Overflow = 0;
    pBuffer->ui32Stored = pBuffer->ui32Window = pBuffer->ui32Protected = pBuffer->ui32Unread = 0;
}

uint8_t* vpBufferPutSlot(vpBuffer* pBuffer)
{
    if (pBuffer->pFirst == nullptr) {
        // Without storage the first put of an interval is dropped unflagged; from the second on,
        // the count kept by vpBufferPutDone raises the overflow.
        if (pBuffer->ui16PutCount != 0) {
            pBuffer->ui8Overflow = 1;
        }
        return nullptr;
    }
    // Full: the messages of this interval are given up, never the unconsumed ones from P to E.
    if (pBuffer->ui32Stored + pBuffer->ui32Protected >= pBuffer->ui16Entries) {
        // With 4 entries, 1 protected and 3 stored, the next put drops those 3 and writes at E, so
        // the interval restarts with the newest message.
        pBuffer->pWrite = pBuffer->pVeskEnd;
        pBuffer->ui32Stored = 0;
        pBuffer->ui8Overflow = 1;
        if (pBuffer->ui32Protected >= pBuffer->ui16Entries) {
            return nullptr;  // every slot holds an unconsumed message
        }
    }
    return pBuffer->pWrite;
}

void vpBufferPutDone(vpBuffer* pBuffer, bool bStored)
{
    if (bStored) {
        pBuffer->pWrite = nextSlot(pBuffer, pBuffer->pWrite);
        ++pBuffer->ui32Stored;
    }
    // Dropped puts count too.
    pBuffer->ui16PutCount = static_cast<uint16_t>(pBuffer->ui16PutCount + 1);
}

// The order of the assignments matters: B takes the old E before E moves to W, and the counts are
// taken from ui32Stored and ui32Unread before these are overwritten. Moving P up to R releases the
// consumed slots for new puts.
bool vpBufferCloseWindow(vpBuffer* pBuffer)
{
    pBuffer->pProtect = pBuffer->pRead;
    pBuffer->pVeskBegin = pBuffer->pVeskEnd;
    pBuffer->pVeskEnd = pBuffer->pWrite;
    pBuffer->ui32Window = pBuffer->ui32Stored;
    // Unread messages carry over: 2 unread and 3 stored give a window of 3, but 5 protected and 5
    // unread.
    pBuffer->ui32Protected = pBuffer->ui32Unread + pBuffer->ui32Window;
    pBuffer->ui32Unread = pBuffer->ui32Protected;
    pBuffer->ui32Stored = 0;
    pBuffer->ui16PutCount = 0;
    const bool bOverflow = pBuffer->ui8Overflow != 0;
    pBuffer->ui8Overflow = 0;
    return bOverflow;
}

uint8_t* vpBufferPeek(vpBuffer* pBuffer, bool bAdvance)
{
    if (pBuffer->ui32Unread == 0) {
        return nullptr;
    }
    // Puts do not overwrite the returned slot before the next vpBufferCloseWindow, since it stays
    // between P and E even when R moves on.
    uint8_t* pSlot = pBuffer->pRead;
    if (bAdvance) {
        pBuffer->pRead = nextSlot(pBuffer, pSlot);
        --pBuffer->ui32Unread;
    }
    return pSlot;
}

int vpBufferRewind(vpBuffer* pBuffer, const void* pSlot)
{
    const auto* p = static_cast<const uint8_t*>(pSlot);
    if (pBuffer->pFirst == nullptr || p < pBuffer->pFirst || p >= pBuffer->pEnd ||
        (p - pBuffer->pFirst) % pBuffer->ui16ElementSize != 0) {
        return -1;
    }
    // The number of slots from P to R, which is as far as R may go back.
    const uint32_t ui32Consumed = pBuffer->ui32Protected - pBuffer->ui32Unread;
    uint32_t ui32Back = slotsBetween(pBuffer, p, pBuffer->pRead);
    if (ui32Back == 0 && p == pBuffer->pRead && ui32Consumed == pBuffer->ui16Entries) {
        ui32Back = ui32Consumed;  // the whole ring was consumed: R came round to the slot
    }
    // A slot ahead of R shows up as too far back: with 4 slots, R at slot 1 and 1 consumed, slot 2
    // is 3 steps back and is refused.
    if (ui32Back > ui32Consumed) {
        return -1;
    }
    pBuffer->pRead = const_cast<uint8_t*>(p);
    pBuffer->ui32Unread += ui32Back;
    return 0;
}

vpBufferCursor vpBufferStart(const vpBuffer* pBuffer)
{
    // The cursor is a snapshot that leaves R alone; it has to be fetched again once the window is
    // closed or the ring is reset or resized.
    return vpBufferCursor{pBuffer->pProtect, pBuffer->ui32Protected};
}

vpBufferCursor vpBufferWindow(const vpBuffer* pBuffer)
{
    // Covers only the messages of the last closed interval, while vpBufferStart also includes
    // those left unread from before.
    return vpBufferCursor{pBuffer->pVeskBegin, pBuffer->ui32Window};
}

uint8_t* vpBufferCursorNext(const vpBuffer* pBuffer, vpBufferCursor* pCursor)
{
    // The count ends the walk, because in a full ring the end position equals the start.
    if (pCursor->ui32Left == 0 || pCursor->pSlot == nullptr) {
        return nullptr;
    }
    uint8_t* pSlot = pCursor->pSlot;
    pCursor->pSlot = nextSlot(pBuffer, pSlot);
    --pCursor->ui32Left;
    return pSlot;
}

uint32_t vpSensorEntriesFromText(const char* pszValue)
{
    // Text without a leading number gives 0, which ResizeRing refuses. A negative number turns
    // into a large unsigned one and is capped: "-1" yields 65534 entries.
    const auto value = static_cast<uint32_t>(std::strtol(pszValue, nullptr, 10));
    return 2 * (value > VP_SENSOR_MAX_BUFFERSIZE ? VP_SENSOR_MAX_BUFFERSIZE : value);
}

uint32_t vpSensorEntriesFromValue(uint16_t ui16Value)
{
    // The top bit is ignored: 0x8001 gives 2 entries, and 0x8000 gives 0.
    return 2 * (ui16Value & kBufferSizeMask);
}
