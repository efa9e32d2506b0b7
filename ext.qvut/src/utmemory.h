/* Memory objects: tagged allocator with a byte limit, statistics, small-cell pages and large blocks. */
#ifndef UTMEMORY_H
#define UTMEMORY_H

#include "uttypes.h"

/* Defines the allocator object with its sizes, failure numbers and statistics. The object holds
   one page list per cell size, a hash table that leads from an address to its page, a list of
   large blocks, and the counters a limit is checked against. utMemCreate comes first and
   utMemDestroy last; utMemPreallocate opens cell sizes in between. */
#define UT_MEM_SIGNATURE 0xC67Eu
#define UT_MEM_OBJECT_BYTES 1768u
/* The index times 4 is the cell size, so 400-byte cells need index 100. */
#define UT_MEM_CLASSES 101u
#define UT_MEM_MAX_CELL_REQUEST 400u
#define UT_MEM_PAGE_BYTES 4096u
#define UT_MEM_PAGE_SHIFT 12u
#define UT_MEM_LARGE_HEADER 24u
#define UT_MEM_BAD_TAG 255

#define UT_MEM_BAD_HANDLE 0x4600u
#define UT_MEM_NULL_OUT 0x4601u
#define UT_MEM_BAD_LIMIT 0x4602u
#define UT_MEM_TAG_INVALID 0x4604u
#define UT_MEM_NULL_STATS 0x4605u
#define UT_MEM_ALLOC_FAILED 0x4606u
#define UT_MEM_TOO_LARGE 0x4607u
#define UT_MEM_OVER_LIMIT 0x4608u
#define UT_MEM_BAD_PREALLOC 0x460Au

typedef void *(*utMemAllocFunc_t)(size_t size);
typedef void (*utMemReleaseFunc_t)(void *p);
typedef int (*utMemInUseFunc_t)(char tag);

typedef struct utMemPage_s utMemPage_t;
typedef struct utMemLarge_s utMemLarge_t;

typedef struct utMemClass_s {
    utMemPage_t *pFirst;
    utMemPage_t *pLast;
} utMemClass_t;

struct utMem_s {
    uint16_t ui16Signature;
    utUtilities_t utilities;
    void *pAppData;
    utHeap_o *hHeap;
    utMemClass_t classes[UT_MEM_CLASSES];
    /* Buckets of pages, chosen by frame number and ui32Mask. */
    utMemPage_t **ppTable;
    uint32_t ui32Mask;
    uint32_t ui32PageShift;
    uint32_t ui32Buckets;
    uint32_t ui32EmptyBuckets;
    uint32_t ui32PagesHashed;
    utMemLarge_t *pLarge;
    utMemAllocFunc_t pfAlloc;
    utMemReleaseFunc_t pfRelease;
    utMemInUseFunc_t pfInUse;
    char tag;
    uint32_t ui32Limit;
    uint32_t ui32BytesInUse;
    /* Counts raw blocks: the object, the table, pages and large blocks, but not single cells. */
    uint32_t ui32BlocksInUse;
    uint32_t ui32MaxInUse;
    /* Sum of the cell sizes handed out; it falls again when cells are freed. */
    uint32_t ui32CellBytes;
    /* Running total of requested bytes before rounding; freeing does not lower it. */
    uint32_t ui32BytesRequested;
};

typedef struct utMemStats_s {
    uint32_t ui32Tag; /* the tag character in the first byte */
    uint32_t ui32Limit;
    uint32_t ui32BytesInUse;
    uint32_t ui32BlocksInUse;
    uint32_t ui32MaxInUse;
    uint32_t ui32CellBytes;
    uint32_t ui32BytesRequested;
    uint32_t ui32Reserved;
} utMemStats_t;

int32_t utMemCreate(utMem_o **phMem, const utUtilities_t *pUtilities, utHeap_o *hHeap, char tag,
                    uint32_t ui32Limit, utMemAllocFunc_t pfAlloc, utMemReleaseFunc_t pfRelease,
                    utMemInUseFunc_t pfInUse, void *pAppData);
int32_t utMemDestroy(utMem_o *hMem);
int32_t utMemPreallocate(utMem_o *hMem, const uint32_t *pui32Sizes, uint32_t ui32Count);
int32_t utMemAlloc(utMem_o *hMem, uint32_t ui32Count, uint32_t ui32Size, void **ppResult);
/* Returns the bytes released, 0 for NULL, or a negative failure. */
int32_t utMemFree(utMem_o *hMem, void *p);
int32_t utMemSetLimit(utMem_o *hMem, uint32_t ui32Limit);
int32_t utMemGetStats(utMem_o *hMem, utMemStats_t *pStats);
int32_t utMemGetTag(utMem_o *hMem);
int32_t utMemGetSemaphore(utMem_o *hMem, utSem_o **phSem);
int32_t utMemSetSemaphore(utMem_o *hMem, utSem_o *hSem);
int32_t utMemSetAppData(utMem_o *hMem, void *pAppData);
int32_t utMemGetAppData(utMem_o *hMem, void **ppAppData);
int32_t utMemLock(utMem_o *hMem);
int32_t utMemUnlock(utMem_o *hMem);
void *utMemDefaultAlloc(size_t size);
void utMemDefaultFree(void *p);

#endif
