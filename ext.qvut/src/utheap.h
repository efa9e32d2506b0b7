/* Heap over a caller's buffer: best-fit allocator with boundary tags, a size-sorted free list and merging. */
#ifndef UTHEAP_H
#define UTHEAP_H

#include "uttypes.h"

#define UT_HEAP_SIGNATURE 0x98AEu
/* A multiple of 8, so the first block behind the header is aligned as well. */
#define UT_HEAP_HEADER_BYTES 80u
#define UT_HEAP_CLOSING_BYTES 40u
#define UT_HEAP_TAG_BYTES 16u
/* The tag takes 16 bytes, then the free size and the two links take 8 each. */
#define UT_HEAP_MIN_BLOCK 40u
/* Worst case: 7 bytes lost to alignment, 80 of header, 40 of closing block and one block of 40. */
#define UT_HEAP_MIN_SIZE 167u

#define UT_HEAP_BAD_HANDLE 0x4C00u
#define UT_HEAP_IN_USE 0x4C01u
#define UT_HEAP_NO_BLOCK 0x4C02u
#define UT_HEAP_NULL_OUT 0x4C03u
#define UT_HEAP_NULL_BUFFER 0x4C04u
#define UT_HEAP_TOO_SMALL 0x4C05u
#define UT_HEAP_NO_USER 0x4C09u
#define UT_HEAP_BAD_MIN_BLOCK 0x4C0Bu

/* Lives in the first aligned bytes of the caller's buffer, so that buffer must outlast the heap. */
struct utHeap_s {
    uint16_t ui16Signature;
    void *pBuffer;          /* as handed to utHeapCreate, before alignment */
    unsigned char *pFree;   /* first free block, ascending sizes */
    utSem_o *hSem;
    uint32_t ui32Capacity;
    /* Counts the header and the block tags too, so an empty heap shows 80. */
    uint32_t ui32BytesInUse;
    uint32_t ui32BlocksInUse;
    uint32_t ui32MaxInUse;
    /* Running total of sizes asked for, before rounding and including failed requests. */
    uint32_t ui32BytesRequested;
    /* Must match the last block of the free list; utHeapAlloc searches without an end test because
       of it. */
    uint32_t ui32LargestFree;
    uint32_t ui32Users;
    uint32_t ui32Reserved;
    uint32_t ui32MinBlock;
};

typedef struct utHeapStats_s {
    uint32_t ui32Capacity;
    uint32_t ui32BytesInUse;
    uint32_t ui32BlocksInUse;
    uint32_t ui32MaxInUse;
    uint32_t ui32BytesRequested;
    uint32_t ui32LargestFree;
    uint32_t ui32Users;
    uint32_t aui32Reserved[2];
} utHeapStats_t;

int32_t utHeapCreate(utHeap_o **phHeap, void *pBuffer, uint32_t ui32Size);
int32_t utHeapDestroy(utHeap_o *hHeap);
int32_t utHeapSetSemaphore(utHeap_o *hHeap, utSem_o *hSem);
int32_t utHeapAddUser(utHeap_o *hHeap);
int32_t utHeapRemoveUser(utHeap_o *hHeap);
int32_t utHeapAlloc(utHeap_o *hHeap, uint32_t ui32Size, void **ppResult);
int32_t utHeapFree(utHeap_o *hHeap, void *p);
int32_t utHeapGetStats(utHeap_o *hHeap, utHeapStats_t *pStats);
int32_t utHeapGetFreeSizes(utHeap_o *hHeap, uint32_t *pui32Sizes, uint32_t ui32Count);
int32_t utHeapSetMinBlock(utHeap_o *hHeap, uint32_t ui32Size);

#endif
