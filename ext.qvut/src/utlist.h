/* Lists: growable arrays of owned item pointers with 1-based (and negative, from the end) indices. */
#ifndef UTLIST_H
#define UTLIST_H

#include "uttypes.h"

#define UT_LIST_SIGNATURE 0xBB01u
#define UT_LIST_FIRST_GROWTH 2
#define UT_LIST_MAX_GROWTH 32
#define UT_LIST_BASE_INDEX 1

#define UT_LIST_BAD_HANDLE 0x4300u
#define UT_LIST_NULL_ITEM 0x4302u
#define UT_LIST_BAD_INDEX 0x4303u
#define UT_LIST_NULL_BUFFER 0x4304u
#define UT_LIST_NULL_INFO 0x4305u
#define UT_LIST_NULL_TARGET 0x4306u

/* Code of utListTryGetItem for an index past the end (number 0x4303, never recorded). */
#define UT_LIST_PAST_END ((int32_t)0xD800BCFD)

typedef int (*utListSizeFunc_t)(utList_o *hList, const void *pItem, void *pAppData);
typedef void (*utListCopyFunc_t)(utList_o *hList, const void *pItem, void *pDest, void *pAppData);
typedef int (*utListAllocFunc_t)(utList_o *hList, utMem_o *hMem, uint32_t ui32Size, void **ppResult,
                                 void *pAppData);
typedef int (*utListDestroyFunc_t)(utList_o *hList, utMem_o *hMem, void *pItem, void *pAppData);
typedef int (*utListProcessFunc_t)(utList_o *hList, void *pItem, void *pArgument, void *pAppData);
typedef int (*utListMatchFunc_t)(utList_o *hList, const void *pItem, const void *pKey, void *pAppData);
typedef int (*utListCompareFunc_t)(const void *ppItemA, const void *ppItemB);

struct utList_s {
    uint16_t ui16Signature;
    int32_t i32Capacity;
    int32_t i32InitialCapacity;
    int32_t i32ItemSize;
    uint16_t ui16Flags;
    int16_t i16Growth;
    int32_t i32Count;
    int32_t i32Cursor;
    void **ppItems;
    utUtilities_t utilities;
    void *pAppData;
    utListSizeFunc_t pfSize;
    utListCopyFunc_t pfCopy;
    utListAllocFunc_t pfAlloc;
    utListDestroyFunc_t pfDestroy;
    int32_t ai32Reserved[2];
    int32_t i32BaseIndex;
    int32_t i32UserValue;
};

typedef struct utListInfo_s {
    int32_t i32Capacity;
    int32_t i32ItemSize;
    int32_t i32Count;
    int32_t i32BaseIndex;
    int32_t i32Cursor;
    int32_t ai32Reserved[2];
    int32_t i32Flags;
    int32_t i32UserValue;
} utListInfo_t;

/* utlsinit: life cycle */
int32_t utListCreate(utList_o **phList, const utUtilities_t *pUtilities, int32_t i32Capacity, int32_t i32ItemSize,
                     void *pAppData, utListSizeFunc_t pfSize, utListCopyFunc_t pfCopy, utListAllocFunc_t pfAlloc,
                     utListDestroyFunc_t pfDestroy);
int32_t utListValidate(utList_o *hList);
int32_t utListDestroy(utList_o *hList);
int32_t utListClear(utList_o *hList);
int32_t utListReset(utList_o *hList, int32_t i32ItemSize, utListSizeFunc_t pfSize, utListCopyFunc_t pfCopy);
int32_t utListSetCapacity(utList_o *hList, int32_t i32Capacity);
int32_t utListCopy(utList_o *hSource, utList_o **phTarget, const utUtilities_t *pUtilities);

/* utlsget: reading */
int32_t utListSize(utList_o *hList);
int32_t utListGetItem(utList_o *hList, int32_t i32Index, void **ppItem);
int32_t utListTryGetItem(utList_o *hList, int32_t i32Index, void **ppItem);
int32_t utListGetItemSize(utList_o *hList, int32_t i32Index);
int32_t utListGetTotalSize(utList_o *hList);
int32_t utListReadItems(utList_o *hList, int32_t i32Count, void *pDest);
int32_t utListProcess(utList_o *hList, utListProcessFunc_t pfProcess, void *pArgument);
int32_t utListFindItem(utList_o *hList, int32_t i32Start, const void *pKey, utListMatchFunc_t pfMatch);
int32_t utListFindHandle(utList_o *hList, const void *pItem);
int32_t utListGetCursor(utList_o *hList);
int32_t utListGetAppData(utList_o *hList, void **ppAppData);
int32_t utListGetInfo(utList_o *hList, utListInfo_t *pInfo);
/* The item count and, for a list without a semaphore, its item pointers in one call: *pppItems the
   first of them, valid until the list is next changed. NULL for an empty list, and for a list with
   a semaphore, whose items are read one at a time under its lock. */
int32_t utListGetItems(utList_o *hList, void *const **pppItems);

/* utlsset: changing */
int32_t utListInsertHandle(utList_o *hList, int32_t i32Index, void *pItem);
int32_t utListInsertItem(utList_o *hList, int32_t i32Index, const void *pItem);
int32_t utListRemoveItem(utList_o *hList, int32_t i32Index, void **ppItem);
int32_t utListDestroyItems(utList_o *hList, int32_t i32Index, int32_t i32Count);
int32_t utListCull(utList_o *hList, utListProcessFunc_t pfPredicate, void *pArgument);
int32_t utListSort(utList_o *hList, utListCompareFunc_t pfCompare);
int32_t utListReverse(utList_o *hList);
int32_t utListInsertList(utList_o *hTarget, utList_o *hSource, int32_t i32Index);
int32_t utListSetCursor(utList_o *hList, int32_t i32Index);
int32_t utListSetAppData(utList_o *hList, void *pAppData);
int32_t utListSetUserValue(utList_o *hList, int32_t i32Value);

/* utlsutl: locks held over a series of operations */
int32_t utListLock(utList_o *hList);
int32_t utListUnlock(utList_o *hList);

#endif
