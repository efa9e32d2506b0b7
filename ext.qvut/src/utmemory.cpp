/* Memory objects: raw blocks from the owner's functions or a heap, small-cell pages and large blocks. */
#include "utmemory.h"

#include <stdlib.h>
#include <string.h>

#include "uterr.h"
#include "utheap.h"
#include "utsem.h"

// Serves memory requests from a heap or an owner's function pair and counts what it takes.
// Requests of up to 400 bytes come from 4096-byte pages cut into equal cells, provided their class
// already owns a page; other requests become separately linked blocks with a 24-byte header. On
// release the address alone decides: the page table is searched first, and an address in no page
// is treated as a linked block. Allocation and release check the signature, take the semaphore's
// object lock, then change the shared lists and counters.
#define UT_MEM_PAGE_HEADER 56u
#define UT_MEM_PAGE_CELL_SPACE (UT_MEM_PAGE_BYTES - UT_MEM_PAGE_HEADER)
#define UT_MEM_TABLE_FIRST_BUCKETS 256u
// Bucket counts must stay powers of two, because the mask is the count minus 1. From 256 the table
// can double five times before it reaches this cap.
#define UT_MEM_TABLE_MAX_BUCKETS 8192u
// A large block keeps its size in the low 24 bits of a word and the tag in the high 8, so a block
// must stay below 16,777,216 bytes.
#define UT_MEM_SIZE_FIELD_LIMIT (1u << 24)
#define UT_MEM_SIZE_MASK 0x00FFFFFFu
#define UT_MEM_TAG_SHIFT 24u
/* The smallest class whose cells hold the 8-byte free-cell link. */
#define UT_MEM_FIRST_USABLE_CLASS 2u

// Header at the start of a page. Two double-linked lists run through it: pNext and pPrev join the
// pages of one class, pBucketNext and pBucketPrev those of one hash bucket.
struct utMemPage_s {
    utMemPage_t *pNext;
    utMemPage_t *pPrev;
    utMemPage_t *pBucketNext;
    utMemPage_t *pBucketPrev;
    // Head of the chain of free cells, which is threaded through the cells themselves; NULL once
    // the page is full.
    unsigned char *pFirstFree;
    utMemClass_t *pClass;
    uint32_t ui32Free;
    uint32_t ui32Used;
};

// Header placed directly before the caller's bytes, so release reaches it by stepping back one
// header.
struct utMemLarge_s {
    uint32_t ui32SizeTag;
    uint32_t ui32Unused;
    utMemLarge_t *pPrev;
    utMemLarge_t *pNext;
};

// Cells start right behind the header and their number is derived from the constant 56, so a new
// field needs a new constant. Six 8-byte pointers and two 4-byte counts make 56.
static_assert(sizeof(utMemPage_t) == UT_MEM_PAGE_HEADER, "page header layout");
static_assert(sizeof(utMemLarge_t) == UT_MEM_LARGE_HEADER, "large block header layout");
// The object is allocated and charged as UT_MEM_OBJECT_BYTES whatever its real size, so a larger
// struct would overrun its own block.
static_assert(sizeof(utMem_o) <= UT_MEM_OBJECT_BYTES, "memory object fits its charged size");

/* ---- locking ---------------------------------------------------------------------------- */

/* Takes the object lock; returns 0 (locked), 1 (no semaphore) or a failure. */
static int32_t utMemTakeLock(utMem_o *hMem)
{
    return utSemObjectLock(hMem->utilities.hSem);
}

/* Releases the object lock when it was taken; a failed release replaces a successful result. */
static int32_t utMemDropLock(utSem_o *hSem, int32_t i32Lock, int32_t i32Result)
{
    // The semaphore is passed in rather than read from the object, because utMemDestroy has
    // already freed the object when it gets here.
    return utSemRelease(hSem, i32Lock, utSemObjectUnlock, i32Result);
}

static int utMemIsValid(const utMem_o *hMem)
{
    // The signature is set as the last step of utMemCreate and cleared early in utMemDestroy, so
    // an object under construction or teardown is refused.
    return hMem != NULL && hMem->ui16Signature == UT_MEM_SIGNATURE;
}

static int32_t utMemBadHandle(void)
{
    return UT_ERR(NULL, UT_MEM_BAD_HANDLE, NULL);
}

/* ---- raw blocks --------------------------------------------------------------------------- */

static int32_t utMemRawFail(uint32_t ui32Number, int iReport)
{
    // With iReport 0 only a code is built and no error is raised, for failures the caller can
    // absorb, such as a page that a large block can replace.
    return iReport ? UT_ERR(NULL, ui32Number, NULL)
                   : utErrMakeCode(UT_ERR_TYPE_QUORVANE, UT_ERR_SEV_ERROR, UT_ERR_SEQ_UNRECORDED, ui32Number);
}

static int32_t utMemRawAllocEx(utMem_o *hMem, uint32_t ui32Size, void **ppOut, int iReport)
{
    // A limit of 0 means unlimited. The sum is made in 64 bits so that it cannot wrap: with a
    // limit of 5000 and 3816 bytes in use, 1184 more bytes pass and 1185 fail.
    if (hMem->ui32Limit != 0 && (uint64_t)hMem->ui32Limit < (uint64_t)hMem->ui32BytesInUse + ui32Size) {
        return utMemRawFail(UT_MEM_OVER_LIMIT, iReport);
    }
    void *p = NULL;
    if (hMem->hHeap != NULL) {
        int32_t i32Result = utHeapAlloc(hMem->hHeap, ui32Size, &p);
        if (i32Result < 0) {
            return i32Result;
        }
    } else {
        p = hMem->pfAlloc(ui32Size);
    }
    if (p == NULL) {
        return utMemRawFail(UT_MEM_ALLOC_FAILED, iReport);
    }
    // Counters move only after the block is in hand, so a failed request leaves them as they were.
    hMem->ui32BytesInUse += ui32Size;
    hMem->ui32BlocksInUse += 1;
    if (hMem->ui32BytesInUse > hMem->ui32MaxInUse) {
        hMem->ui32MaxInUse = hMem->ui32BytesInUse;
    }
    *ppOut = p;
    return 0;
}

static int32_t utMemRawAlloc(utMem_o *hMem, uint32_t ui32Size, void **ppOut)
{
    return utMemRawAllocEx(hMem, ui32Size, ppOut, 1);
}

// The size must be the one given at allocation, since the byte counter is lowered by it. If the
// heap refuses the release, the counters stay unchanged.
static int32_t utMemRawFree(utMem_o *hMem, void *p, uint32_t ui32Size)
{
    if (hMem->hHeap != NULL) {
        int32_t i32Result = utHeapFree(hMem->hHeap, p);
        if (i32Result < 0) {
            return i32Result;
        }
    } else {
        hMem->pfRelease(p);
    }
    hMem->ui32BytesInUse -= ui32Size;
    hMem->ui32BlocksInUse -= 1;
    return 0;
}

/* ---- page table --------------------------------------------------------------------------- */

static uint32_t utMemBucketOf(const utMem_o *hMem, uintptr_t address)
{
    // Uses the frame number of the address. With 256 buckets, 0x12345678 gives frame 0x12345 and
    // bucket 0x45.
    return (uint32_t)(address >> hMem->ui32PageShift) & hMem->ui32Mask;
}

static void utMemHashInsert(utMem_o *hMem, utMemPage_t *pPage)
{
    utMemPage_t **ppHead = &hMem->ppTable[utMemBucketOf(hMem, reinterpret_cast<uintptr_t>(pPage))];
    // ui32EmptyBuckets counts buckets without a page; utMemNewPage uses it to judge when the table
    // is crowded.
    if (*ppHead == NULL) {
        hMem->ui32EmptyBuckets -= 1;
    } else {
        (*ppHead)->pBucketPrev = pPage;
    }
    pPage->pBucketPrev = NULL;
    pPage->pBucketNext = *ppHead;
    *ppHead = pPage;
    hMem->ui32PagesHashed += 1;
}

static void utMemHashRemove(utMem_o *hMem, utMemPage_t *pPage)
{
    utMemPage_t **ppHead = &hMem->ppTable[utMemBucketOf(hMem, reinterpret_cast<uintptr_t>(pPage))];
    if (pPage->pBucketPrev != NULL) {
        pPage->pBucketPrev->pBucketNext = pPage->pBucketNext;
    } else {
        *ppHead = pPage->pBucketNext;
    }
    if (pPage->pBucketNext != NULL) {
        pPage->pBucketNext->pBucketPrev = pPage->pBucketPrev;
    }
    // The bucket held this page until now, so a NULL head means that it has just become empty.
    if (*ppHead == NULL) {
        hMem->ui32EmptyBuckets += 1;
    }
    hMem->ui32PagesHashed -= 1;
}

/* Creates the first table, or doubles it; a failed growth keeps the old table. */
static int32_t utMemRehash(utMem_o *hMem)
{
    if (hMem->ppTable == NULL) {
        void *p = NULL;
        int32_t i32Result =
            utMemRawAlloc(hMem, UT_MEM_TABLE_FIRST_BUCKETS * (uint32_t)sizeof(utMemPage_t *), &p);
        if (i32Result < 0) {
            return i32Result;
        }
        memset(p, 0, UT_MEM_TABLE_FIRST_BUCKETS * sizeof(utMemPage_t *));
        hMem->ppTable = static_cast<utMemPage_t **>(p);
        hMem->ui32Buckets = UT_MEM_TABLE_FIRST_BUCKETS;
        hMem->ui32Mask = UT_MEM_TABLE_FIRST_BUCKETS - 1;
        hMem->ui32PageShift = UT_MEM_PAGE_SHIFT;
        hMem->ui32EmptyBuckets = UT_MEM_TABLE_FIRST_BUCKETS;
        hMem->ui32PagesHashed = 0;
        return 0;
    }
    // At the cap the table stays as it is and the bucket chains simply grow longer.
    if (hMem->ui32Buckets >= UT_MEM_TABLE_MAX_BUCKETS) {
        return 0;
    }
    uint32_t ui32NewBuckets = hMem->ui32Buckets * 2;
    void *p = NULL;
    // Old and new table exist side by side until the end, so the limit must have room for both.
    // Going from 256 to 512 buckets needs another 4096 bytes while the old 2048 are still charged.
    if (utMemRawAllocEx(hMem, ui32NewBuckets * (uint32_t)sizeof(utMemPage_t *), &p, 0) < 0) {
        return 0;
    }
    memset(p, 0, ui32NewBuckets * sizeof(utMemPage_t *));
    utMemPage_t **ppOld = hMem->ppTable;
    uint32_t ui32OldBuckets = hMem->ui32Buckets;
    // The new table and mask must be in place before the pages are inserted again, because
    // utMemHashInsert takes its bucket from them. It also rebuilds both counters, which start here
    // as for an empty table.
    hMem->ppTable = static_cast<utMemPage_t **>(p);
    hMem->ui32Buckets = ui32NewBuckets;
    hMem->ui32Mask = ui32NewBuckets - 1;
    hMem->ui32EmptyBuckets = ui32NewBuckets;
    hMem->ui32PagesHashed = 0;
    for (uint32_t i = 0; i < ui32OldBuckets; ++i) {
        utMemPage_t *pPage = ppOld[i];
        while (pPage != NULL) {
            // Inserting overwrites pBucketNext, so the rest of the old chain is saved first.
            utMemPage_t *pNext = pPage->pBucketNext;
            utMemHashInsert(hMem, pPage);
            pPage = pNext;
        }
    }
    return utMemRawFree(hMem, ppOld, ui32OldBuckets * (uint32_t)sizeof(utMemPage_t *));
}

/* The page that holds p: it starts in p's 4096-byte frame or in the frame before. */
static utMemPage_t *utMemFindPage(const utMem_o *hMem, const void *p)
{
    uintptr_t address = reinterpret_cast<uintptr_t>(p);
    uintptr_t frame = address >> hMem->ui32PageShift;
    // Pages need not start on a frame boundary and are hashed by their start. A page at 0x10800
    // runs to 0x117FF, so a cell at 0x11010 lies in frame 0x11 while its page is listed under
    // 0x10.
    const uint32_t aui32Buckets[2] = {(uint32_t)(frame - 1) & hMem->ui32Mask, (uint32_t)frame & hMem->ui32Mask};
    for (int i = 0; i < 2; ++i) {
        for (utMemPage_t *pPage = hMem->ppTable[aui32Buckets[i]]; pPage != NULL; pPage = pPage->pBucketNext) {
            uintptr_t start = reinterpret_cast<uintptr_t>(pPage);
            // Different frames can share a bucket, so the address range has to confirm the match.
            if (start <= address && address < start + UT_MEM_PAGE_BYTES) {
                return pPage;
            }
        }
    }
    // No match means that the address is not in a page; utMemFree then takes it for a large block.
    return NULL;
}

/* ---- pages and cells ---------------------------------------------------------------------- */

static uint32_t utMemClassOf(uint32_t ui32Size)
{
    // Rounds up to 4-byte units: 10 bytes give class 3 with 12-byte cells, and 400 bytes give
    // class 100. One byte would give class 1, whose cell cannot hold a link, so it is raised to
    // class 2.
    uint32_t ui32Class = (ui32Size + 3) / 4;
    return ui32Class < UT_MEM_FIRST_USABLE_CLASS ? UT_MEM_FIRST_USABLE_CLASS : ui32Class;
}

static uint32_t utMemCellSize(const utMem_o *hMem, const utMemClass_t *pClass)
{
    // The class number is the position in the array, so the fourth entry, index 3, stands for
    // 12-byte cells.
    return (uint32_t)(pClass - hMem->classes) * 4u;
}

/* Free-cell links may sit at 4-byte boundaries, so they are copied, not dereferenced. */
static unsigned char *utMemCellNext(const unsigned char *pCell)
{
    unsigned char *pNext = NULL;
    memcpy(&pNext, pCell, sizeof(pNext));
    return pNext;
}

static void utMemCellSetNext(unsigned char *pCell, unsigned char *pNext)
{
    memcpy(pCell, &pNext, sizeof(pNext));
}

static int32_t utMemNewPage(utMem_o *hMem, uint32_t ui32Class, utMemPage_t **ppPage)
{
    // Growth needs both signs of crowding: at 256 buckets, fewer than 16 empty ones and more than
    // 512 pages. The result is ignored because the page can still be added to the old table.
    if (hMem->ui32EmptyBuckets < hMem->ui32Buckets / 16 && hMem->ui32PagesHashed > 2 * hMem->ui32Buckets) {
        utMemRehash(hMem);
    }
    void *p = NULL;
    // Not reported, since utMemTakeCell can fall back to a large block that needs far less than a
    // whole page.
    int32_t i32Result = utMemRawAllocEx(hMem, UT_MEM_PAGE_BYTES, &p, 0);
    if (i32Result < 0) {
        return i32Result;
    }
    utMemPage_t *pPage = static_cast<utMemPage_t *>(p);
    utMemClass_t *pClass = &hMem->classes[ui32Class];
    uint32_t ui32Cell = ui32Class * 4u;
    // The 4040 bytes behind the header give 336 cells of 12 bytes, with 8 bytes left over at the
    // end.
    uint32_t ui32Cells = UT_MEM_PAGE_CELL_SPACE / ui32Cell;
    unsigned char *pCells = static_cast<unsigned char *>(p) + UT_MEM_PAGE_HEADER;
    for (uint32_t i = 0; i < ui32Cells; ++i) {
        // Chains the cells in address order; the last one gets NULL, which ends the chain.
        utMemCellSetNext(pCells + i * ui32Cell, i + 1 < ui32Cells ? pCells + (i + 1) * ui32Cell : NULL);
    }
    pPage->pFirstFree = pCells;
    pPage->pClass = pClass;
    pPage->ui32Free = ui32Cells;
    pPage->ui32Used = 0;
    pPage->pPrev = NULL;
    // The new page goes to the front, where the next search for a free cell begins.
    pPage->pNext = pClass->pFirst;
    if (pClass->pFirst != NULL) {
        pClass->pFirst->pPrev = pPage;
    } else {
        pClass->pLast = pPage;
    }
    pClass->pFirst = pPage;
    // Without this entry utMemFree could not find the page and would read a large block header in
    // front of a cell.
    utMemHashInsert(hMem, pPage);
    *ppPage = pPage;
    return 0;
}

// Takes the page out of its class list only; its hash entry is separate and is removed by
// utMemHashRemove.
static void utMemClassUnlink(utMemClass_t *pClass, utMemPage_t *pPage)
{
    if (pPage->pPrev != NULL) {
        pPage->pPrev->pNext = pPage->pNext;
    } else {
        pClass->pFirst = pPage->pNext;
    }
    if (pPage->pNext != NULL) {
        pPage->pNext->pPrev = pPage->pPrev;
    } else {
        pClass->pLast = pPage->pPrev;
    }
    pPage->pNext = NULL;
    pPage->pPrev = NULL;
}

// Expects a page that is in no class list, as utMemClassUnlink leaves it.
static void utMemClassAppend(utMemClass_t *pClass, utMemPage_t *pPage)
{
    pPage->pNext = NULL;
    pPage->pPrev = pClass->pLast;
    if (pClass->pLast != NULL) {
        pClass->pLast->pNext = pPage;
    } else {
        pClass->pFirst = pPage;
    }
    pClass->pLast = pPage;
}

/* Serves a request from its class's pages; returns 1 when the class cannot serve it. */
static int utMemTakeCell(utMem_o *hMem, uint32_t ui32Size, void **ppResult)
{
    uint32_t ui32Class = utMemClassOf(ui32Size);
    utMemClass_t *pClass = &hMem->classes[ui32Class];
    // A class without a page is not opened here. Until utMemPreallocate has given it one, its
    // requests go to large blocks.
    if (pClass->pFirst == NULL) {
        return 1;
    }
    utMemPage_t *pPage = pClass->pFirst;
    // Skips full pages; reaching the end means that the class needs another page.
    while (pPage != NULL && pPage->ui32Free == 0) {
        pPage = pPage->pNext;
    }
    if (pPage == NULL && utMemNewPage(hMem, ui32Class, &pPage) < 0) {
        return 1;
    }
    unsigned char *pCell = pPage->pFirstFree;
    // The link has to be read before the caller gets the cell, because it lies in the bytes the
    // caller will overwrite.
    pPage->pFirstFree = utMemCellNext(pCell);
    pPage->ui32Free -= 1;
    pPage->ui32Used += 1;
    utMemPage_t *pFirst = pClass->pFirst;
    // A full first page moves to the tail, so that later searches do not begin with it. A lone
    // page stays where it is.
    if (pFirst->ui32Free == 0 && pFirst->pNext != NULL) {
        utMemClassUnlink(pClass, pFirst);
        utMemClassAppend(pClass, pFirst);
    }
    // Counts the cell size, not the request: 10 bytes requested add 12.
    hMem->ui32CellBytes += ui32Class * 4u;
    *ppResult = pCell;
    return 0;
}

static int32_t utMemGiveCell(utMem_o *hMem, utMemPage_t *pPage, void *p)
{
    utMemClass_t *pClass = pPage->pClass;
    uint32_t ui32Cell = utMemCellSize(hMem, pClass);
    unsigned char *pCell = static_cast<unsigned char *>(p);
    // The freed cell becomes the new head of the chain, so it is the next one this page hands out.
    utMemCellSetNext(pCell, pPage->pFirstFree);
    pPage->pFirstFree = pCell;
    pPage->ui32Free += 1;
    pPage->ui32Used -= 1;
    hMem->ui32CellBytes -= ui32Cell;
    // An empty page goes back unless it is the only one of its class. Keeping that one matters, as
    // utMemTakeCell turns requests away from a class without pages.
    if (pPage->ui32Used == 0 && pClass->pFirst != pClass->pLast) {
        // Both lists must let go of the page before its memory is released, since their links lie
        // inside it.
        utMemHashRemove(hMem, pPage);
        utMemClassUnlink(pClass, pPage);
        int32_t i32Result = utMemRawFree(hMem, pPage, UT_MEM_PAGE_BYTES);
        if (i32Result < 0) {
            return i32Result;
        }
    }
    return (int32_t)ui32Cell;
}

/* ---- large blocks ------------------------------------------------------------------------- */

static int32_t utMemTakeLarge(utMem_o *hMem, uint32_t ui32Rounded, void **ppResult)
{
    uint32_t ui32Block = ui32Rounded + UT_MEM_LARGE_HEADER;
    void *p = NULL;
    int32_t i32Result = utMemRawAlloc(hMem, ui32Block, &p);
    if (i32Result < 0) {
        return i32Result;
    }
    utMemLarge_t *pLarge = static_cast<utMemLarge_t *>(p);
    // The tag goes through unsigned char so that a negative char cannot spread sign bits over the
    // size. With tag 'A' (0x41) and a block of 124 bytes the word is 0x4100007C.
    pLarge->ui32SizeTag = ui32Block | ((uint32_t)(unsigned char)hMem->tag << UT_MEM_TAG_SHIFT);
    pLarge->ui32Unused = 0;
    pLarge->pPrev = NULL;
    // New blocks go to the front of the list, which utMemDestroy walks to release what callers
    // left behind.
    pLarge->pNext = hMem->pLarge;
    if (hMem->pLarge != NULL) {
        hMem->pLarge->pPrev = pLarge;
    }
    hMem->pLarge = pLarge;
    *ppResult = pLarge + 1;
    return 0;
}

static int32_t utMemGiveLarge(utMem_o *hMem, void *p)
{
    utMemLarge_t *pLarge = static_cast<utMemLarge_t *>(p) - 1;
    // The top byte must match this object's tag before any link is followed; on a mismatch the
    // list and the counters stay untouched.
    if ((pLarge->ui32SizeTag >> UT_MEM_TAG_SHIFT) != (uint32_t)(unsigned char)hMem->tag) {
        return UT_ERR(NULL, UT_MEM_TAG_INVALID, NULL);
    }
    if (pLarge->pPrev != NULL) {
        pLarge->pPrev->pNext = pLarge->pNext;
    } else {
        hMem->pLarge = pLarge->pNext;
    }
    if (pLarge->pNext != NULL) {
        pLarge->pNext->pPrev = pLarge->pPrev;
    }
    uint32_t ui32Block = pLarge->ui32SizeTag & UT_MEM_SIZE_MASK;
    int32_t i32Result = utMemRawFree(hMem, pLarge, ui32Block);
    // Reports the whole block with its header, so a 100-byte request gives 124 on release.
    return i32Result < 0 ? i32Result : (int32_t)ui32Block;
}

/* ---- operations --------------------------------------------------------------------------- */

int32_t utMemAlloc(utMem_o *hMem, uint32_t ui32Count, uint32_t ui32Size, void **ppResult)
{
    if (!utMemIsValid(hMem)) {
        return utMemBadHandle();
    }
    if (ppResult == NULL) {
        return UT_ERR(NULL, UT_ERR_NULL_APPDATA_OUT, "Result pointer is NULL");
    }
    // Two 32-bit factors always fit in a 64-bit product, so a wrapped count cannot pass as a small
    // request.
    uint64_t ui64Bytes = (uint64_t)ui32Count * ui32Size;
    // A zero request succeeds with a NULL result, which utMemFree accepts in turn.
    if (ui64Bytes == 0) {
        *ppResult = NULL;
        return 0;
    }
    uint64_t ui64Rounded = (ui64Bytes + 3u) & ~(uint64_t)3u;
    // Leaves room for the header within the 24-bit size field. The largest rounded request that
    // passes is 16,777,184 bytes: with 24 and 7 added it is 16,777,215, one below the limit.
    if (ui64Bytes > UINT32_MAX || ui64Rounded + UT_MEM_LARGE_HEADER + 7u >= UT_MEM_SIZE_FIELD_LIMIT) {
        return UT_ERR(NULL, UT_MEM_TOO_LARGE, "Request does not fit a memory block");
    }
    uint32_t ui32Bytes = (uint32_t)ui64Bytes;
    utSem_o *hSem = hMem->utilities.hSem;
    int32_t i32Lock = utMemTakeLock(hMem);
    if (i32Lock < 0) {
        return i32Lock;
    }
    // Counts the exact request before the outcome is known, so a request that then fails for lack
    // of memory is included.
    hMem->ui32BytesRequested += ui32Bytes;
    int32_t i32Result = 0;
    // Cells are tried first for small sizes. If the class has no page, or cannot get another, the
    // same request is served as a large block.
    if (ui32Bytes > UT_MEM_MAX_CELL_REQUEST || utMemTakeCell(hMem, ui32Bytes, ppResult) != 0) {
        i32Result = utMemTakeLarge(hMem, (uint32_t)ui64Rounded, ppResult);
    }
    return utMemDropLock(hSem, i32Lock, i32Result);
}

int32_t utMemFree(utMem_o *hMem, void *p)
{
    if (!utMemIsValid(hMem)) {
        return utMemBadHandle();
    }
    // NULL is no error here, but the handle has already been checked, so a bad handle still fails.
    if (p == NULL) {
        return 0;
    }
    utSem_o *hSem = hMem->utilities.hSem;
    int32_t i32Lock = utMemTakeLock(hMem);
    if (i32Lock < 0) {
        return i32Lock;
    }
    utMemPage_t *pPage = utMemFindPage(hMem, p);
    // Success gives the number of bytes released, not 0: the cell size, or a large block with its
    // header. Callers must test for a negative value.
    int32_t i32Result = pPage != NULL ? utMemGiveCell(hMem, pPage, p) : utMemGiveLarge(hMem, p);
    return utMemDropLock(hSem, i32Lock, i32Result);
}

// Opens classes for cell use by giving them their first page; without this call small requests are
// served as large blocks.
int32_t utMemPreallocate(utMem_o *hMem, const uint32_t *pui32Sizes, uint32_t ui32Count)
{
    if (!utMemIsValid(hMem)) {
        return utMemBadHandle();
    }
    if (pui32Sizes == NULL || ui32Count == 0) {
        return UT_ERR(NULL, UT_MEM_BAD_PREALLOC, NULL);
    }
    utSem_o *hSem = hMem->utilities.hSem;
    int32_t i32Lock = utMemTakeLock(hMem);
    if (i32Lock < 0) {
        return i32Lock;
    }
    int32_t i32Last = 0;
    for (uint32_t i = ui32Count; i-- > 0;) {
        // Larger sizes are passed over silently, since utMemAlloc does not look for cells above
        // this size.
        if (pui32Sizes[i] > UT_MEM_MAX_CELL_REQUEST) {
            continue;
        }
        uint32_t ui32Class = utMemClassOf(pui32Sizes[i]);
        // Sizes that share a class need one page between them: 9 and 12 both give class 3, and the
        // second finds the page already there.
        if (hMem->classes[ui32Class].pFirst == NULL) {
            utMemPage_t *pPage = NULL;
            i32Last = utMemNewPage(hMem, ui32Class, &pPage);
        }
    }
    return utMemDropLock(hSem, i32Lock, i32Last < 0 ? i32Last : 0);
}

static int32_t utMemReleaseObject(utMem_o *hMem)
{
    // The heap handle is copied out first because the object that holds it is about to be freed.
    utHeap_o *hHeap = hMem->hHeap;
    if (hHeap == NULL) {
        hMem->pfRelease(hMem);
        return 0;
    }
    int32_t i32Result = utHeapFree(hHeap, hMem);
    if (i32Result < 0) {
        return i32Result;
    }
    // The heap loses this user only after the object's block went back, matching the utHeapAddUser
    // call in utMemCreate.
    return utHeapRemoveUser(hHeap);
}

int32_t utMemCreate(utMem_o **phMem, const utUtilities_t *pUtilities, utHeap_o *hHeap, char tag,
                    uint32_t ui32Limit, utMemAllocFunc_t pfAlloc, utMemReleaseFunc_t pfRelease,
                    utMemInUseFunc_t pfInUse, void *pAppData)
{
    if (pUtilities == NULL) {
        return UT_ERR(NULL, UT_ERR_NULL_UTILITIES, "Utilities pointer is NULL");
    }
    if (phMem == NULL) {
        return UT_ERR(NULL, UT_MEM_NULL_OUT, NULL);
    }
    // With a heap the function pair may be NULL, because the raw block functions then go to the
    // heap alone.
    if (hHeap == NULL && (pfAlloc == NULL || pfRelease == NULL)) {
        return UT_ERR(NULL, UT_ERR_NULL_FUNCTION, NULL);
    }
    // The object itself is charged against the limit, so a smaller one can never hold. The first
    // table needs 2048 bytes more, so a limit from 1768 to 3815 passes here but fails in
    // utMemRehash.
    if (ui32Limit >= 1 && ui32Limit < UT_MEM_OBJECT_BYTES) {
        return UT_ERR(NULL, UT_MEM_BAD_LIMIT, NULL);
    }
    if ((unsigned char)tag == UT_MEM_BAD_TAG) {
        return UT_ERR(NULL, UT_MEM_TAG_INVALID, NULL);
    }
    *phMem = NULL;
    utSem_o *hSem = pUtilities->hSem;
    // No object exists yet, so the lock comes from the caller's utilities; later calls use the
    // same semaphore from the copied struct.
    int32_t i32Lock = utSemObjectLock(hSem);
    if (i32Lock < 0) {
        return i32Lock;
    }
    void *p = NULL;
    if (hHeap != NULL) {
        int32_t i32Result = utHeapAlloc(hHeap, UT_MEM_OBJECT_BYTES, &p);
        if (i32Result < 0) {
            return utMemDropLock(hSem, i32Lock, i32Result);
        }
    } else {
        p = pfAlloc(UT_MEM_OBJECT_BYTES);
    }
    if (p == NULL) {
        return utMemDropLock(hSem, i32Lock, UT_ERR(NULL, UT_MEM_ALLOC_FAILED, NULL));
    }
    utMem_o *hMem = static_cast<utMem_o *>(p);
    memset(hMem, 0, sizeof(*hMem));
    hMem->utilities = *pUtilities;
    hMem->pAppData = pAppData;
    hMem->hHeap = hHeap;
    hMem->pfAlloc = pfAlloc;
    hMem->pfRelease = pfRelease;
    hMem->pfInUse = pfInUse;
    hMem->tag = tag;
    hMem->ui32Limit = ui32Limit;
    // The counters start with the object's own block, which was obtained before there was anything
    // to count it in.
    hMem->ui32BytesInUse = UT_MEM_OBJECT_BYTES;
    hMem->ui32BlocksInUse = 1;
    hMem->ui32MaxInUse = UT_MEM_OBJECT_BYTES;
    int32_t i32Result = utMemRehash(hMem);
    if (i32Result >= 0 && hHeap != NULL) {
        i32Result = utHeapAddUser(hHeap);
        if (i32Result < 0) {
            // The table goes back while the object still exists, since utMemRawFree reads the
            // release function and counters from it.
            utMemRawFree(hMem, hMem->ppTable, hMem->ui32Buckets * (uint32_t)sizeof(utMemPage_t *));
        }
    }
    if (i32Result < 0) {
        if (hHeap != NULL) {
            utHeapFree(hHeap, hMem);
        } else {
            pfRelease(hMem);
        }
        return utMemDropLock(hSem, i32Lock, i32Result);
    }
    // Set last, so the handle becomes valid only when the table and the heap registration are in
    // place.
    hMem->ui16Signature = UT_MEM_SIGNATURE;
    *phMem = hMem;
    return utMemDropLock(hSem, i32Lock, 0);
}

int32_t utMemDestroy(utMem_o *hMem)
{
    if (!utMemIsValid(hMem)) {
        return utMemBadHandle();
    }
    // Kept in a local because the lock must still be released after the object is gone.
    utSem_o *hSem = hMem->utilities.hSem;
    int32_t i32Lock = utMemTakeLock(hMem);
    if (i32Lock < 0) {
        return i32Lock;
    }
    hMem->ui16Signature = 0;
    // Starts from the bytes in use, taken from pfInUse if there is one, and subtracts the object,
    // the pages and the table. By the object's own counter this leaves the large blocks not freed:
    // one forgotten 100-byte request gives 124. Cells still in use do not show, as their pages are
    // subtracted whole.
    int64_t i64Left = (int64_t)(hMem->pfInUse != NULL ? hMem->pfInUse(hMem->tag) : (int)hMem->ui32BytesInUse) -
                      (int64_t)UT_MEM_OBJECT_BYTES;
    int32_t i32First = 0;
    for (uint32_t k = 0; k < UT_MEM_CLASSES; ++k) {
        utMemPage_t *pPage = hMem->classes[k].pFirst;
        while (pPage != NULL) {
            // Read before the release, because the link is part of the page being freed.
            utMemPage_t *pNext = pPage->pNext;
            int32_t i32Result = utMemRawFree(hMem, pPage, UT_MEM_PAGE_BYTES);
            // A failure does not stop the teardown; the first one is kept and returned at the end.
            if (i32Result < 0 && i32First == 0) {
                i32First = i32Result;
            }
            i64Left -= UT_MEM_PAGE_BYTES;
            pPage = pNext;
        }
    }
    utMemLarge_t *pLarge = hMem->pLarge;
    while (pLarge != NULL) {
        utMemLarge_t *pNext = pLarge->pNext;
        // Unlike the pages, these bytes are not taken from i64Left, so they remain in the result.
        int32_t i32Result = utMemRawFree(hMem, pLarge, pLarge->ui32SizeTag & UT_MEM_SIZE_MASK);
        if (i32Result < 0 && i32First == 0) {
            i32First = i32Result;
        }
        pLarge = pNext;
    }
    if (hMem->ppTable != NULL) {
        uint32_t ui32TableBytes = hMem->ui32Buckets * (uint32_t)sizeof(utMemPage_t *);
        int32_t i32Result = utMemRawFree(hMem, hMem->ppTable, ui32TableBytes);
        if (i32Result < 0 && i32First == 0) {
            i32First = i32Result;
        }
        i64Left -= ui32TableBytes;
    }
    int32_t i32Result = utMemReleaseObject(hMem);
    if (i32Result < 0 && i32First == 0) {
        i32First = i32Result;
    }
    return utMemDropLock(hSem, i32Lock, i32First < 0 ? i32First : (int32_t)i64Left);
}

int32_t utMemSetLimit(utMem_o *hMem, uint32_t ui32Limit)
{
    if (!utMemIsValid(hMem)) {
        return utMemBadHandle();
    }
    utSem_o *hSem = hMem->utilities.hSem;
    int32_t i32Lock = utMemTakeLock(hMem);
    if (i32Lock < 0) {
        return i32Lock;
    }
    // A limit can be changed but not introduced: an object without one refuses the call. Setting 0
    // removes it, after which further calls end here.
    if (hMem->ui32Limit == 0) {
        return utMemDropLock(hSem, i32Lock, UT_ERR(NULL, UT_ERR_NO_LIMIT, NULL));
    }
    hMem->ui32Limit = ui32Limit;
    // Gives the room left under the new limit: 10000 with 3816 in use gives 6184. A limit below
    // the current use gives 0 and frees nothing; new raw blocks then fail, while free cells in
    // existing pages can still be handed out.
    int64_t i64Room = (int64_t)ui32Limit - (int64_t)hMem->ui32BytesInUse;
    if (i64Room < 0) {
        i64Room = 0;
    }
    return utMemDropLock(hSem, i32Lock, i64Room > INT32_MAX ? INT32_MAX : (int32_t)i64Room);
}

/* Runs a read under the semaphore's shared lock. */
static int32_t utMemReadLocked(utMem_o *hMem, utSem_o **phSem)
{
    *phSem = hMem->utilities.hSem;
    return utSemReadLock(*phSem);
}

int32_t utMemGetStats(utMem_o *hMem, utMemStats_t *pStats)
{
    if (!utMemIsValid(hMem)) {
        return utMemBadHandle();
    }
    if (pStats == NULL) {
        return UT_ERR(NULL, UT_MEM_NULL_STATS, NULL);
    }
    utSem_o *hSem = NULL;
    int32_t i32Lock = utMemReadLocked(hMem, &hSem);
    if (i32Lock < 0) {
        return i32Lock;
    }
    memset(pStats, 0, sizeof(*pStats));
    pStats->ui32Tag = (unsigned char)hMem->tag;
    pStats->ui32Limit = hMem->ui32Limit;
    pStats->ui32BytesInUse = hMem->ui32BytesInUse;
    pStats->ui32BlocksInUse = hMem->ui32BlocksInUse;
    pStats->ui32MaxInUse = hMem->ui32MaxInUse;
    pStats->ui32CellBytes = hMem->ui32CellBytes;
    pStats->ui32BytesRequested = hMem->ui32BytesRequested;
    int32_t i32Result = 0;
    // The owner's own number replaces the counter in the result. A negative one becomes the return
    // value, with the other fields already filled in.
    if (hMem->pfInUse != NULL) {
        int iInUse = hMem->pfInUse(hMem->tag);
        if (iInUse < 0) {
            i32Result = iInUse;
        } else {
            pStats->ui32BytesInUse = (uint32_t)iInUse;
        }
    }
    return utSemRelease(hSem, i32Lock, utSemReadUnlock, i32Result);
}

int32_t utMemGetTag(utMem_o *hMem)
{
    if (!utMemIsValid(hMem)) {
        return utMemBadHandle();
    }
    utSem_o *hSem = NULL;
    int32_t i32Lock = utMemReadLocked(hMem, &hSem);
    if (i32Lock < 0) {
        return i32Lock;
    }
    // The cast keeps tags above 127 positive, so they cannot be mistaken for a failure code.
    return utSemRelease(hSem, i32Lock, utSemReadUnlock, (int32_t)(unsigned char)hMem->tag);
}

int32_t utMemGetAppData(utMem_o *hMem, void **ppAppData)
{
    if (!utMemIsValid(hMem)) {
        return utMemBadHandle();
    }
    if (ppAppData == NULL) {
        return UT_ERR(NULL, UT_ERR_NULL_APPDATA_OUT, NULL);
    }
    utSem_o *hSem = NULL;
    int32_t i32Lock = utMemReadLocked(hMem, &hSem);
    if (i32Lock < 0) {
        return i32Lock;
    }
    *ppAppData = hMem->pAppData;
    return utSemRelease(hSem, i32Lock, utSemReadUnlock, 0);
}

/* Changes one field under the write lock of the semaphore the object had on entry. */
static int32_t utMemWriteLocked(utMem_o *hMem, utSem_o **phSem)
{
    *phSem = hMem->utilities.hSem;
    // Hands the semaphore back to the caller, which must release this same one even if the
    // object's field has changed meanwhile.
    return utSemWriteLock(*phSem);
}

int32_t utMemSetAppData(utMem_o *hMem, void *pAppData)
{
    if (!utMemIsValid(hMem)) {
        return utMemBadHandle();
    }
    utSem_o *hSem = NULL;
    int32_t i32Lock = utMemWriteLocked(hMem, &hSem);
    if (i32Lock < 0) {
        return i32Lock;
    }
    hMem->pAppData = pAppData;
    return utSemRelease(hSem, i32Lock, utSemWriteUnlock, 0);
}

int32_t utMemSetSemaphore(utMem_o *hMem, utSem_o *hNewSem)
{
    if (!utMemIsValid(hMem)) {
        return utMemBadHandle();
    }
    utSem_o *hSem = NULL;
    int32_t i32Lock = utMemWriteLocked(hMem, &hSem);
    if (i32Lock < 0) {
        return i32Lock;
    }
    // The old semaphore is still locked here and is released through the local handle; the new one
    // is first used by the next call.
    hMem->utilities.hSem = hNewSem;
    return utSemRelease(hSem, i32Lock, utSemWriteUnlock, 0);
}

int32_t utMemGetSemaphore(utMem_o *hMem, utSem_o **phSem)
{
    if (!utMemIsValid(hMem)) {
        return utMemBadHandle();
    }
    if (phSem == NULL) {
        return UT_ERR(NULL, UT_ERR_NULL_APPDATA_OUT, NULL);
    }
    *phSem = hMem->utilities.hSem;
    return 0;
}

// Lets a caller hold the object lock over several calls. utMemAlloc and utMemFree take the same
// lock again, so the semaphore's functions must allow that for the holding thread.
int32_t utMemLock(utMem_o *hMem)
{
    if (!utMemIsValid(hMem)) {
        return utMemBadHandle();
    }
    return utSemObjectLock(hMem->utilities.hSem);
}

int32_t utMemUnlock(utMem_o *hMem)
{
    if (!utMemIsValid(hMem)) {
        return utMemBadHandle();
    }
    return utSemObjectUnlock(hMem->utilities.hSem);
}

// Together with utMemDefaultFree this gives a ready function pair for utMemCreate when no heap is
// used.
void *utMemDefaultAlloc(size_t size)
{
    return malloc(size);
}

void utMemDefaultFree(void *p)
{
    free(p);
}
