/* Heap over a caller's buffer: best fit from a size-sorted free list, splitting, merging with both neighbours. */
#include "utheap.h"

#include <string.h>

#include "uterr.h"
#include "utsem.h"

// This power of two governs the buffer's start and every block size, and lets the code round with
// the mask ~(UT_HEAP_ALIGN - 1).
#define UT_HEAP_ALIGN 8u
// The top bit of the size word marks a free block, which leaves 31 bits for the size: a free block
// of 40 bytes is stored as 0x80000028.
#define UT_HEAP_FREE_BIT 0x80000000u
#define UT_HEAP_SIZE_MASK 0x7FFFFFFFu

/* Offsets inside a block: the tag (preceding block, size word), then in a free block its size and links. */
#define UT_HEAP_OFF_PREV 0u
#define UT_HEAP_OFF_SIZE 8u
// The free-block fields begin at offset 16, where the caller's data begins once the block is
// handed out, so they hold meaning only while the block is free.
#define UT_HEAP_OFF_FREE_SIZE 16u
#define UT_HEAP_OFF_FREE_PREV 24u
#define UT_HEAP_OFF_FREE_NEXT 32u

static_assert(sizeof(utHeap_o) <= UT_HEAP_HEADER_BYTES, "heap header fits its 80 bytes");

typedef unsigned char utHeapBlock_t;

/* Block fields are copied: the tag and the free-list words are read and written bytewise. */
static utHeapBlock_t *utHeapGetPtr(const utHeapBlock_t *pBlock, uint32_t ui32Offset)
{
    utHeapBlock_t *p = NULL;
    memcpy(&p, pBlock + ui32Offset, sizeof(p));
    return p;
}

static void utHeapSetPtr(utHeapBlock_t *pBlock, uint32_t ui32Offset, utHeapBlock_t *p)
{
    memcpy(pBlock + ui32Offset, &p, sizeof(p));
}

static uint32_t utHeapWord(const utHeapBlock_t *pBlock)
{
    uint32_t ui32Word = 0;
    memcpy(&ui32Word, pBlock + UT_HEAP_OFF_SIZE, sizeof(ui32Word));
    return ui32Word;
}

static uint32_t utHeapSize(const utHeapBlock_t *pBlock)
{
    return utHeapWord(pBlock) & UT_HEAP_SIZE_MASK;
}

static int utHeapIsFree(const utHeapBlock_t *pBlock)
{
    return (utHeapWord(pBlock) & UT_HEAP_FREE_BIT) != 0;
}

// Size and state share one word, so a caller that changes one of them has to pass the other again.
// With iFree set, the write also reaches offset 16, inside the caller's area, so a block must not
// be marked free while its data is still needed.
static void utHeapSetWord(utHeapBlock_t *pBlock, uint32_t ui32Size, int iFree)
{
    uint32_t ui32Word = (ui32Size & UT_HEAP_SIZE_MASK) | (iFree ? UT_HEAP_FREE_BIT : 0u);
    memcpy(pBlock + UT_HEAP_OFF_SIZE, &ui32Word, sizeof(ui32Word));
    if (iFree) {
        memcpy(pBlock + UT_HEAP_OFF_FREE_SIZE, &ui32Size, sizeof(ui32Size));
    }
}

// The NULL test has to come before the signature is read. utHeapDestroy zeroes the signature, so a
// destroyed heap is refused here while its header bytes stay as they were left.
static int utHeapIsValid(const utHeap_o *hHeap)
{
    return hHeap != NULL && hHeap->ui16Signature == UT_HEAP_SIGNATURE;
}

// utHeap_o holds no error list, so heap errors are raised with NULL in that place.
static int32_t utHeapFail(uint32_t ui32Number)
{
    return UT_ERR(NULL, ui32Number, NULL);
}

/* ---- free list ---------------------------------------------------------------------------- */

static void utHeapUnlinkFree(utHeap_o *hHeap, utHeapBlock_t *pBlock)
{
    utHeapBlock_t *pPrev = utHeapGetPtr(pBlock, UT_HEAP_OFF_FREE_PREV);
    utHeapBlock_t *pNext = utHeapGetPtr(pBlock, UT_HEAP_OFF_FREE_NEXT);
    // A block without a predecessor is the list head, so pFree itself has to move on to the next
    // block.
    if (pPrev != NULL) {
        utHeapSetPtr(pPrev, UT_HEAP_OFF_FREE_NEXT, pNext);
    } else {
        hHeap->pFree = pNext;
    }
    if (pNext != NULL) {
        utHeapSetPtr(pNext, UT_HEAP_OFF_FREE_PREV, pPrev);
    }
}

/* Places a free block after all smaller ones and before the first of equal or larger size. */
static void utHeapInsertFree(utHeap_o *hHeap, utHeapBlock_t *pBlock)
{
    uint32_t ui32Size = utHeapSize(pBlock);
    utHeapBlock_t *pPrev = NULL;
    utHeapBlock_t *pNext = hHeap->pFree;
    // The strict comparison stops at the first block of equal size, so among equals the latest one
    // inserted comes first and is the first that utHeapAlloc finds.
    while (pNext != NULL && utHeapSize(pNext) < ui32Size) {
        pPrev = pNext;
        pNext = utHeapGetPtr(pNext, UT_HEAP_OFF_FREE_NEXT);
    }
    utHeapSetPtr(pBlock, UT_HEAP_OFF_FREE_PREV, pPrev);
    utHeapSetPtr(pBlock, UT_HEAP_OFF_FREE_NEXT, pNext);
    if (pPrev != NULL) {
        utHeapSetPtr(pPrev, UT_HEAP_OFF_FREE_NEXT, pBlock);
    } else {
        hHeap->pFree = pBlock;
    }
    if (pNext != NULL) {
        utHeapSetPtr(pNext, UT_HEAP_OFF_FREE_PREV, pBlock);
    }
}

// Follows the list to its end and returns 0 when no block is free, which makes the size check in
// utHeapAlloc fail for every request.
static uint32_t utHeapLargestFree(const utHeap_o *hHeap)
{
    uint32_t ui32Largest = 0;
    for (utHeapBlock_t *p = hHeap->pFree; p != NULL; p = utHeapGetPtr(p, UT_HEAP_OFF_FREE_NEXT)) {
        ui32Largest = utHeapSize(p); /* ascending: the last is the largest */
    }
    return ui32Largest;
}

/* ---- operations --------------------------------------------------------------------------- */

int32_t utHeapCreate(utHeap_o **phHeap, void *pBuffer, uint32_t ui32Size)
{
    if (phHeap == NULL) {
        return utHeapFail(UT_HEAP_NULL_OUT);
    }
    if (pBuffer == NULL) {
        return utHeapFail(UT_HEAP_NULL_BUFFER);
    }
    // The minimum also keeps the subtractions below from wrapping: 167 bytes less a shift of 7
    // leave 160, which is 80 for the header, 40 for the closing block and 40 for one smallest
    // block.
    if (ui32Size < UT_HEAP_MIN_SIZE) {
        return utHeapFail(UT_HEAP_TOO_SMALL);
    }
    uintptr_t start = reinterpret_cast<uintptr_t>(pBuffer);
    // Bytes to skip to reach an 8-aligned address: a start with remainder 3 gives 5. The outer
    // remainder turns the 8 of an already aligned start into 0.
    uint32_t ui32Shift = (uint32_t)((UT_HEAP_ALIGN - start % UT_HEAP_ALIGN) % UT_HEAP_ALIGN);
    uint32_t ui32Aligned = (ui32Size - ui32Shift) & ~(UT_HEAP_ALIGN - 1u);
    utHeapBlock_t *pBase = static_cast<utHeapBlock_t *>(pBuffer) + ui32Shift;
    utHeap_o *hHeap = reinterpret_cast<utHeap_o *>(pBase);
    memset(hHeap, 0, UT_HEAP_HEADER_BYTES);
    hHeap->pBuffer = pBuffer;
    // The capacity is the offset of the closing block from the header, and utHeapOwnsBlock uses it
    // as the end of its walk.
    hHeap->ui32Capacity = ui32Aligned - UT_HEAP_CLOSING_BYTES;
    hHeap->ui32BytesInUse = UT_HEAP_HEADER_BYTES;
    hHeap->ui32MaxInUse = UT_HEAP_HEADER_BYTES;
    hHeap->ui32MinBlock = UT_HEAP_MIN_BLOCK;
    utHeapBlock_t *pFirst = pBase + UT_HEAP_HEADER_BYTES;
    uint32_t ui32FirstSize = ui32Aligned - UT_HEAP_HEADER_BYTES - UT_HEAP_CLOSING_BYTES;
    utHeapBlock_t *pClosing = pFirst + ui32FirstSize;
    memset(pFirst, 0, ui32FirstSize + UT_HEAP_CLOSING_BYTES);
    // NULL means there is no block before this one, which stops the backward merge in utHeapFree
    // at the start of the heap.
    utHeapSetPtr(pFirst, UT_HEAP_OFF_PREV, NULL);
    utHeapSetWord(pFirst, ui32FirstSize, 1);
    utHeapSetPtr(pClosing, UT_HEAP_OFF_PREV, pBase + ui32Aligned);
    // The closing block counts as in use for good, so utHeapFree can look at the block after the
    // last real one and will not merge past the end.
    utHeapSetWord(pClosing, UT_HEAP_CLOSING_BYTES, 0);
    hHeap->pFree = NULL;
    utHeapInsertFree(hHeap, pFirst);
    hHeap->ui32LargestFree = ui32FirstSize;
    // The signature is written last, so the header passes utHeapIsValid only once the list and the
    // counters are set up.
    hHeap->ui16Signature = UT_HEAP_SIGNATURE;
    *phHeap = hHeap;
    return 0;
}

// Takes the smallest free block that fits and, if enough is left over, cuts the request from its
// high end. In a fresh heap of 1024 aligned bytes the free block has 904; a request for 100 needs
// (100 + 16 + 7) rounded down to 120, so 784 stay free and the new block starts 784 bytes into the
// old one.
int32_t utHeapAlloc(utHeap_o *hHeap, uint32_t ui32Size, void **ppResult)
{
    if (!utHeapIsValid(hHeap) || ppResult == NULL) {
        return utHeapFail(UT_HEAP_BAD_HANDLE);
    }
    // The semaphore is kept in a local so that the unlock goes to the same one that was locked.
    utSem_o *hSem = hHeap->hSem;
    int32_t i32Lock = utSemWriteLock(hSem);
    if (i32Lock < 0) {
        return i32Lock;
    }
    // Added before the search, so requests that fail with UT_HEAP_NO_BLOCK are counted too, and
    // utHeapFree does not take it back.
    hHeap->ui32BytesRequested += ui32Size;
    /* Every block size is a multiple of 8, so every block and every address handed out stays 8-aligned. */
    uint64_t ui64Need = ((uint64_t)ui32Size + UT_HEAP_TAG_BYTES + (UT_HEAP_ALIGN - 1u)) & ~(uint64_t)(UT_HEAP_ALIGN - 1u);
    if (ui64Need < hHeap->ui32MinBlock) {
        ui64Need = hHeap->ui32MinBlock;
    }
    // The need is held in 64 bits so that a request near 4 GB cannot wrap to a small number. Once
    // this test has passed, the need is no larger than a 32-bit block size, and the cast below
    // loses nothing.
    if (hHeap->ui32LargestFree < ui64Need) {
        *ppResult = NULL;
        return utSemRelease(hSem, i32Lock, utSemWriteUnlock, utHeapFail(UT_HEAP_NO_BLOCK));
    }
    uint32_t ui32Need = (uint32_t)ui64Need;
    utHeapBlock_t *pBlock = hHeap->pFree;
    // No end-of-list test is needed: ui32LargestFree is the size of the last block in the list and
    // was just found large enough. This depends on that field being kept exact.
    while (utHeapSize(pBlock) < ui32Need) {
        pBlock = utHeapGetPtr(pBlock, UT_HEAP_OFF_FREE_NEXT);
    }
    // The block leaves the list before its size changes, because its place in the list depends on
    // its size.
    utHeapUnlinkFree(hHeap, pBlock);
    uint32_t ui32Have = utHeapSize(pBlock);
    utHeapBlock_t *pTaken = pBlock;
    // A remainder below the minimum block could not stand alone, so the caller gets the whole
    // block: with a minimum of 40, a need of 120 takes a block of 152 whole but splits one of 160.
    if ((uint64_t)ui32Have < ui64Need + hHeap->ui32MinBlock) {
        utHeapSetWord(pTaken, ui32Have, 0);
    } else {
        utHeapSetWord(pBlock, ui32Have - ui32Need, 1);
        utHeapInsertFree(hHeap, pBlock);
        // The free remainder keeps its start and its back pointer, so the block before it needs no
        // change.
        pTaken = pBlock + (ui32Have - ui32Need);
        utHeapSetPtr(pTaken, UT_HEAP_OFF_PREV, pBlock);
        utHeapSetWord(pTaken, ui32Need, 0);
        // The following block, possibly the closing one, must now point back to the taken part; a
        // later utHeapFree relies on that pointer to merge.
        utHeapSetPtr(pTaken + ui32Need, UT_HEAP_OFF_PREV, pTaken);
    }
    // Only taking a block of the largest size can lower the maximum, so other allocations skip the
    // walk through the list.
    if (ui32Have == hHeap->ui32LargestFree) {
        hHeap->ui32LargestFree = utHeapLargestFree(hHeap);
    }
    hHeap->ui32BytesInUse += utHeapSize(pTaken);
    hHeap->ui32BlocksInUse += 1;
    if (hHeap->ui32BytesInUse > hHeap->ui32MaxInUse) {
        hHeap->ui32MaxInUse = hHeap->ui32BytesInUse;
    }
    *ppResult = pTaken + UT_HEAP_TAG_BYTES;
    return utSemRelease(hSem, i32Lock, utSemWriteUnlock, 0);
}

/* A block handed out by this heap: the start of one of its blocks, and not free. */
static int utHeapOwnsBlock(const utHeap_o *hHeap, const utHeapBlock_t *pBlock)
{
    // Walks from block to block by size, so the cost of each utHeapFree grows with the number of
    // blocks lying before the one freed.
    const utHeapBlock_t *pWalk = reinterpret_cast<const utHeapBlock_t *>(hHeap) + UT_HEAP_HEADER_BYTES;
    const utHeapBlock_t *pEnd = reinterpret_cast<const utHeapBlock_t *>(hHeap) + hHeap->ui32Capacity;
    while (pWalk < pBlock && pWalk < pEnd) {
        pWalk += utHeapSize(pWalk);
    }
    // An address inside a block is stepped over and fails the comparison, and a block already
    // freed fails the free test, so a second free of the same pointer is reported instead of
    // corrupting the list.
    return pWalk == pBlock && pWalk < pEnd && !utHeapIsFree(pWalk);
}

// Freeing NULL succeeds without taking the lock. Otherwise the block is joined with its free
// neighbours, so two free blocks do not stay side by side.
int32_t utHeapFree(utHeap_o *hHeap, void *p)
{
    if (!utHeapIsValid(hHeap)) {
        return utHeapFail(UT_HEAP_BAD_HANDLE);
    }
    if (p == NULL) {
        return 0;
    }
    utSem_o *hSem = hHeap->hSem;
    int32_t i32Lock = utSemWriteLock(hSem);
    if (i32Lock < 0) {
        return i32Lock;
    }
    utHeapBlock_t *pBlock = static_cast<utHeapBlock_t *>(p) - UT_HEAP_TAG_BYTES;
    if (!utHeapOwnsBlock(hHeap, pBlock)) {
        return utSemRelease(hSem, i32Lock, utSemWriteUnlock, utHeapFail(UT_HEAP_BAD_HANDLE));
    }
    // Noted before merging, since the statistics must drop by this block alone and not by
    // neighbours that were free already.
    uint32_t ui32Freed = utHeapSize(pBlock);
    utHeapBlock_t *pPrev = utHeapGetPtr(pBlock, UT_HEAP_OFF_PREV);
    if (pPrev != NULL && utHeapIsFree(pPrev)) {
        utHeapUnlinkFree(hHeap, pPrev);
        // The joined block is marked in use for now and becomes free once, below, when its final
        // size is known.
        utHeapSetWord(pPrev, utHeapSize(pPrev) + utHeapSize(pBlock), 0);
        pBlock = pPrev;
        // The block behind must point to the new start, or the back-pointer test of the forward
        // merge would fail.
        utHeapSetPtr(pBlock + utHeapSize(pBlock), UT_HEAP_OFF_PREV, pBlock);
    }
    utHeapBlock_t *pNext = pBlock + utHeapSize(pBlock);
    if (utHeapIsFree(pNext) && utHeapGetPtr(pNext, UT_HEAP_OFF_PREV) == pBlock) {
        utHeapUnlinkFree(hHeap, pNext);
        utHeapSetWord(pBlock, utHeapSize(pBlock) + utHeapSize(pNext), 0);
        utHeapSetPtr(pBlock + utHeapSize(pBlock), UT_HEAP_OFF_PREV, pBlock);
    }
    utHeapSetWord(pBlock, utHeapSize(pBlock), 1);
    utHeapInsertFree(hHeap, pBlock);
    // Freeing can only raise the maximum: a former largest block that was merged is now part of a
    // still larger one.
    if (utHeapSize(pBlock) > hHeap->ui32LargestFree) {
        hHeap->ui32LargestFree = utHeapSize(pBlock);
    }
    hHeap->ui32BytesInUse -= ui32Freed;
    hHeap->ui32BlocksInUse -= 1;
    return utSemRelease(hSem, i32Lock, utSemWriteUnlock, 0);
}

// Ends the heap by clearing its signature; the buffer stays with the caller. While users are
// registered the heap is left intact and UT_HEAP_IN_USE is returned.
int32_t utHeapDestroy(utHeap_o *hHeap)
{
    if (!utHeapIsValid(hHeap)) {
        return utHeapFail(UT_HEAP_BAD_HANDLE);
    }
    utSem_o *hSem = hHeap->hSem;
    int32_t i32Lock = utSemWriteLock(hSem);
    if (i32Lock < 0) {
        return i32Lock;
    }
    int32_t i32Result = 0;
    if (hHeap->ui32Users != 0) {
        i32Result = utHeapFail(UT_HEAP_IN_USE);
    } else {
        hHeap->ui16Signature = 0;
    }
    return utSemRelease(hSem, i32Lock, utSemWriteUnlock, i32Result);
}

// The change is made under the old semaphore, which is also the one released; calls that begin
// afterwards lock the new one.
int32_t utHeapSetSemaphore(utHeap_o *hHeap, utSem_o *hNewSem)
{
    if (!utHeapIsValid(hHeap)) {
        return utHeapFail(UT_HEAP_BAD_HANDLE);
    }
    utSem_o *hSem = hHeap->hSem;
    int32_t i32Lock = utSemWriteLock(hSem);
    if (i32Lock < 0) {
        return i32Lock;
    }
    hHeap->hSem = hNewSem;
    return utSemRelease(hSem, i32Lock, utSemWriteUnlock, 0);
}

/* Changes the user count by +1 or -1 under the write lock. */
static int32_t utHeapChangeUsers(utHeap_o *hHeap, int iAdd)
{
    if (!utHeapIsValid(hHeap)) {
        return utHeapFail(UT_HEAP_BAD_HANDLE);
    }
    utSem_o *hSem = hHeap->hSem;
    int32_t i32Lock = utSemWriteLock(hSem);
    if (i32Lock < 0) {
        return i32Lock;
    }
    int32_t i32Result = 0;
    // iAdd is a flag, not an amount: nonzero adds one user, zero removes one.
    if (iAdd) {
        hHeap->ui32Users += 1;
    } else if (hHeap->ui32Users == 0) {
        // Refusing here keeps the unsigned count from wrapping below 0, which would block
        // utHeapDestroy.
        i32Result = utHeapFail(UT_HEAP_NO_USER);
    } else {
        hHeap->ui32Users -= 1;
    }
    return utSemRelease(hSem, i32Lock, utSemWriteUnlock, i32Result);
}

int32_t utHeapAddUser(utHeap_o *hHeap)
{
    return utHeapChangeUsers(hHeap, 1);
}

int32_t utHeapRemoveUser(utHeap_o *hHeap)
{
    return utHeapChangeUsers(hHeap, 0);
}

int32_t utHeapGetStats(utHeap_o *hHeap, utHeapStats_t *pStats)
{
    if (!utHeapIsValid(hHeap) || pStats == NULL) {
        return utHeapFail(UT_HEAP_BAD_HANDLE);
    }
    utSem_o *hSem = hHeap->hSem;
    int32_t i32Lock = utSemReadLock(hSem);
    if (i32Lock < 0) {
        return i32Lock;
    }
    memset(pStats, 0, sizeof(*pStats));
    pStats->ui32Capacity = hHeap->ui32Capacity;
    pStats->ui32BytesInUse = hHeap->ui32BytesInUse;
    pStats->ui32BlocksInUse = hHeap->ui32BlocksInUse;
    pStats->ui32MaxInUse = hHeap->ui32MaxInUse;
    pStats->ui32BytesRequested = hHeap->ui32BytesRequested;
    pStats->ui32LargestFree = hHeap->ui32LargestFree;
    pStats->ui32Users = hHeap->ui32Users;
    return utSemRelease(hSem, i32Lock, utSemReadUnlock, 0);
}

// Reports the free sizes from smallest to largest. If fewer than ui32Count blocks are free, the
// remaining entries are set to 0; if more are free, the largest ones are left out.
int32_t utHeapGetFreeSizes(utHeap_o *hHeap, uint32_t *pui32Sizes, uint32_t ui32Count)
{
    if (!utHeapIsValid(hHeap) || pui32Sizes == NULL) {
        return utHeapFail(UT_HEAP_BAD_HANDLE);
    }
    utSem_o *hSem = hHeap->hSem;
    int32_t i32Lock = utSemReadLock(hSem);
    if (i32Lock < 0) {
        return i32Lock;
    }
    utHeapBlock_t *pBlock = hHeap->pFree;
    for (uint32_t i = 0; i < ui32Count; ++i) {
        pui32Sizes[i] = pBlock != NULL ? utHeapSize(pBlock) : 0u;
        if (pBlock != NULL) {
            pBlock = utHeapGetPtr(pBlock, UT_HEAP_OFF_FREE_NEXT);
        }
    }
    return utSemRelease(hSem, i32Lock, utSemReadUnlock, 0);
}

// Sets both the smallest block handed out and the smallest remainder worth splitting off, for
// later allocations; existing blocks keep their sizes. On success the former minimum is returned,
// which is 40 for a new heap.
int32_t utHeapSetMinBlock(utHeap_o *hHeap, uint32_t ui32Size)
{
    if (!utHeapIsValid(hHeap)) {
        return utHeapFail(UT_HEAP_BAD_HANDLE);
    }
    // Below 40 bytes a free block could not hold its links, and a size that is not a multiple of 8
    // would break the alignment of the blocks cut afterwards.
    if (ui32Size < UT_HEAP_MIN_BLOCK || ui32Size % UT_HEAP_ALIGN != 0) {
        return utHeapFail(UT_HEAP_BAD_MIN_BLOCK);
    }
    utSem_o *hSem = hHeap->hSem;
    int32_t i32Lock = utSemWriteLock(hSem);
    if (i32Lock < 0) {
        return i32Lock;
    }
    int32_t i32Former = (int32_t)hHeap->ui32MinBlock;
    hHeap->ui32MinBlock = ui32Size;
    return utSemRelease(hSem, i32Lock, utSemWriteUnlock, i32Former);
}
