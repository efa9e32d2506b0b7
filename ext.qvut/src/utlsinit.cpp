/* List life cycle: creation, validation, destruction, clearing, reset, capacity and copying. */
#include <string.h>

#include "uterr.h"
#include "utlsutl.h"
#include "utmemory.h"
#include "utsem.h"


// Builds, checks, empties, resizes, copies and frees list objects, which are arrays of item
// pointers with a count, a capacity and optional callbacks. A handle counts as a list only while
// its signature matches, so public calls validate it before touching a lock or field. Work then
// runs between taking and releasing a semaphore, where a lock result of 0 means this call must
// release it, a positive one means it must not, and a negative one is an error. Growth and copying
// share the array and count that the insertion and removal code also changes, so those fields move
// together under a lock.
int32_t utListValidate(utList_o *hList)
{
    if (hList == NULL) {
        return utErrMakeCode(UT_ERR_TYPE_QUORVANE, UT_ERR_SEV_ERROR, UT_ERR_SEQ_UNRECORDED, UT_LIST_BAD_HANDLE);
    }
    if (hList->ui16Signature != UT_LIST_SIGNATURE) {
        // The error goes out with a NULL error list because nothing inside an object without the
        // signature, its utilities included, can be relied on.
        return UT_ERR(NULL, UT_LIST_BAD_HANDLE, NULL);
    }
    return 0;
}

// Builds the list in local pointers and stores it in *phList once both allocations have succeeded,
// so on an allocation failure the caller's handle is unchanged. Success returns the capacity,
// which may be 0. The callbacks are optional: inserting and freeing fall back to i32ItemSize,
// memcpy and the memory object when they are NULL.
int32_t utListCreate(utList_o **phList, const utUtilities_t *pUtilities, int32_t i32Capacity, int32_t i32ItemSize,
                     void *pAppData, utListSizeFunc_t pfSize, utListCopyFunc_t pfCopy, utListAllocFunc_t pfAlloc,
                     utListDestroyFunc_t pfDestroy)
{
    if (pUtilities == NULL) {
        return UT_ERR(NULL, UT_ERR_NULL_UTILITIES, "Utilities pointer is NULL");
    }
    utErrList_o *hErr = pUtilities->hErrList;
    utMem_o *hMem = pUtilities->hMem;
    if (hMem == NULL) {
        return UT_ERR(hErr, UT_ERR_NO_MEMORY_OBJECT, "No Memory object");
    }
    if (phList == NULL) {
        return UT_ERR(hErr, UT_ERR_NULL_HANDLE_OUT, "List handle pointer is NULL");
    }
    if (i32Capacity < 0) {
        return UT_ERR(hErr, UT_LIST_BAD_INDEX, "Capacity is negative");
    }
    int32_t i32Lock = utSemWriteLock(pUtilities->hSem);
    if (i32Lock < 0) {
        return UT_ERR_TRACE(hErr, i32Lock, kListWriteLockText);
    }
    void *pObject = NULL;
    int32_t i32Result = utMemAlloc(hMem, 1, sizeof(utList_o), &pObject);
    if (i32Result < 0) {
        i32Result = UT_ERR_TRACE(hErr, i32Result, "Failed to allocate memory for List object");
    }
    void *pItems = NULL;
    // With capacity 0 no array is allocated and ppItems stays NULL; the first insertion then
    // allocates one.
    if (i32Result >= 0 && i32Capacity > 0) {
        i32Result = utMemAlloc(hMem, (uint32_t)i32Capacity, sizeof(void *), &pItems);
        if (i32Result < 0) {
            // The object has no owner yet, so it must go back here; the negative result then skips
            // the setup below.
            utMemFree(hMem, pObject);
            i32Result = UT_ERR_TRACE(hErr, i32Result, "Failed to allocate memory for item");
        }
    }
    if (i32Result >= 0) {
        utList_o *hList = static_cast<utList_o *>(pObject);
        memset(hList, 0, sizeof(*hList));
        hList->ui16Signature = UT_LIST_SIGNATURE;
        hList->i32Capacity = i32Capacity;
        hList->i32InitialCapacity = i32Capacity;
        hList->i32ItemSize = i32ItemSize;
        hList->i16Growth = UT_LIST_FIRST_GROWTH;
        hList->i32Cursor = 1;
        hList->ppItems = static_cast<void **>(pItems);
        // The structure is copied by value, so the caller's utUtilities_t need not outlive the
        // call, but the objects its handles refer to must outlive the list.
        hList->utilities = *pUtilities;
        hList->pAppData = pAppData;
        hList->pfSize = pfSize;
        hList->pfCopy = pfCopy;
        hList->pfAlloc = pfAlloc;
        hList->pfDestroy = pfDestroy;
        hList->ai32Reserved[0] = -1;
        hList->i32BaseIndex = UT_LIST_BASE_INDEX;
        *phList = hList;
        i32Result = i32Capacity;
    }
    if (i32Lock == 0) {
        int32_t i32Unlock = utSemWriteUnlock(pUtilities->hSem);
        if (i32Unlock < 0) {
            i32Unlock = UT_ERR_TRACE(hErr, i32Unlock, kListWriteUnlockText);
            // An unlock failure replaces a success but not an earlier error, so the caller sees
            // the first thing that went wrong.
            if (i32Result >= 0) {
                i32Result = i32Unlock;
            }
        }
    }
    return i32Result;
}

/* Frees the items from slot 0 on; on a failure the freed ones leave the array, the failed one stays. */
static int32_t utListFreeAll(utList_o *hList)
{
    for (int32_t i = 0; i < hList->i32Count; ++i) {
        int32_t i32Result = utListFreeItem(hList, hList->ppItems[i]);
        if (i32Result < 0) {
            // Slots 0 to i - 1 hold freed pointers. Dropping them makes the failed item the new
            // slot 0, so a later attempt resumes there without freeing anything twice.
            utListDropSlots(hList, 0, i);
            return i32Result;
        }
    }
    hList->i32Count = 0;
    return 0;
}

// Frees the items first, then the array, then the object. If an item can't be freed, the call
// stops with the signature intact, so the list stays usable with its remaining items and may be
// destroyed again.
int32_t utListDestroy(utList_o *hList)
{
    int32_t i32Result = utListValidate(hList);
    if (i32Result < 0) {
        return i32Result;
    }
    // These handles are copied out because the list that holds them is freed before the last error
    // report and the unlock.
    utErrList_o *hErr = hList->utilities.hErrList;
    utMem_o *hMem = hList->utilities.hMem;
    utSem_o *hSem = hList->utilities.hSem;
    int32_t i32Lock = utListTake(hList, UT_LIST_LOCK_WRITE, "failed to get write lock");
    if (i32Lock < 0) {
        return i32Lock;
    }
    i32Result = utListFreeAll(hList);
    if (i32Result < 0) {
        return utListGive(hList, UT_LIST_LOCK_WRITE, i32Lock, i32Result, kListWriteUnlockText);
    }
    // Clearing the signature before the memory goes back keeps the object from passing validation
    // as a list from here on.
    hList->ui16Signature = 0;
    int32_t i32Free = utMemFree(hMem, hList->ppItems);
    if (i32Free < 0 && i32Result >= 0) {
        i32Result = UT_ERR_TRACE(hErr, i32Free, kListMemFreeError);
    }
    i32Free = utMemFree(hMem, hList);
    if (i32Free < 0 && i32Result >= 0) {
        i32Result = UT_ERR_TRACE(hErr, i32Free, kListMemFreeError);
    }
    // utListGive can't be used here, since it reads the semaphore from the list that has just been
    // freed.
    if (i32Lock == 0) {
        int32_t i32Unlock = utSemWriteUnlock(hSem);
        if (i32Unlock < 0 && i32Result >= 0) {
            i32Result = UT_ERR_TRACE(hErr, i32Unlock, kListWriteUnlockText);
        }
    }
    return i32Result < 0 ? i32Result : 0;
}

// Only the count and cursor change. No item is released and the array keeps its capacity; the
// return value is the number of items before the call.
int32_t utListClear(utList_o *hList)
{
    int32_t i32Lock = utListEnter(hList, UT_LIST_LOCK_WRITE, kListWriteLockText);
    if (i32Lock < 0) {
        return i32Lock;
    }
    int32_t i32Former = hList->i32Count;
    hList->i32Count = 0;
    hList->i32Cursor = 1;
    return utListGive(hList, UT_LIST_LOCK_WRITE, i32Lock, i32Former, kListWriteUnlockText);
}

// Frees every item and prepares the list for another kind of item. pfAlloc and pfDestroy stay as
// they were, so the new items must suit them. Success returns the initial capacity.
int32_t utListReset(utList_o *hList, int32_t i32ItemSize, utListSizeFunc_t pfSize, utListCopyFunc_t pfCopy)
{
    int32_t i32Lock = utListEnter(hList, UT_LIST_LOCK_OBJECT, "failed to get object lock for List");
    if (i32Lock < 0) {
        return i32Lock;
    }
    int32_t i32Result = 0;
    i32Result = utListFreeAll(hList);
    if (i32Result < 0) {
        i32Result = UT_ERR_TRACE(hList->utilities.hErrList, i32Result, "failed to destroy items");
    } else {
        // The array itself is kept. It was never smaller than the initial capacity, so the lower
        // figure still describes slots that exist.
        hList->i32Capacity = hList->i32InitialCapacity;
        hList->i32Cursor = 1;
        // This must follow the freeing above, because pfDestroy receives pAppData for each item.
        hList->pAppData = NULL;
        hList->i32ItemSize = i32ItemSize;
        hList->pfSize = pfSize;
        hList->pfCopy = pfCopy;
        i32Result = hList->i32InitialCapacity;
    }
    return utListGive(hList, UT_LIST_LOCK_OBJECT, i32Lock, i32Result, "failed to release object lock for list");
}

/* Grows the array to the new capacity; the caller holds the write lock. */
static int32_t utListGrowTo(utList_o *hList, int32_t i32Capacity)
{
    if (i32Capacity <= hList->i32Capacity) {
        return 0;
    }
    utErrList_o *hErr = hList->utilities.hErrList;
    void *pItems = NULL;
    int32_t i32Result = utMemAlloc(hList->utilities.hMem, (uint32_t)i32Capacity, sizeof(void *), &pItems);
    if (i32Result < 0) {
        return UT_ERR_TRACE(hErr, i32Result, "failed to allocate memory for newList");
    }
    if (hList->i32Count > 0) {
        memcpy(pItems, hList->ppItems, (size_t)hList->i32Count * sizeof(void *));
    }
    // The old array is given up only after its pointers are copied. If that fails, the new one is
    // returned and the list keeps its old array and capacity.
    i32Result = utMemFree(hList->utilities.hMem, hList->ppItems);
    if (i32Result < 0) {
        utMemFree(hList->utilities.hMem, pItems);
        return UT_ERR_TRACE(hErr, i32Result, kListMemFreeError);
    }
    hList->ppItems = static_cast<void **>(pItems);
    hList->i32Capacity = i32Capacity;
    return 0;
}

// Grows but never shrinks: a request at or below the current capacity, negative ones included,
// changes nothing. Success returns the free slots, so capacity 10 with 4 items gives 6.
int32_t utListSetCapacity(utList_o *hList, int32_t i32Capacity)
{
    int32_t i32Lock = utListEnter(hList, UT_LIST_LOCK_WRITE, kListWriteLockText);
    if (i32Lock < 0) {
        return i32Lock;
    }
    int32_t i32Result = 0;
    i32Result = utListGrowTo(hList, i32Capacity);
    if (i32Result >= 0) {
        i32Result = hList->i32Capacity - hList->i32Count;
    }
    return utListGive(hList, UT_LIST_LOCK_WRITE, i32Lock, i32Result, kListWriteUnlockText);
}

// Fills the target with copies of the source's items, not with the same pointers. *phTarget is
// read first, so the caller must set it to NULL or to a list beforehand. An existing list keeps
// its own utilities and callbacks, and pUtilities then goes unused; a new one takes over the
// source's sizes and callbacks.
int32_t utListCopy(utList_o *hSource, utList_o **phTarget, const utUtilities_t *pUtilities)
{
    int32_t i32Result = utListValidate(hSource);
    if (i32Result < 0) {
        return i32Result;
    }
    if (phTarget == NULL) {
        return UT_ERR(hSource->utilities.hErrList, UT_LIST_NULL_TARGET, "Pointer to target list handle is NULL");
    }
    utList_o *hTarget = *phTarget;
    if (hTarget == hSource) {
        return utListSize(hSource); /* a list copied onto itself stays as it is */
    }
    if (hTarget != NULL && hTarget->ui16Signature == UT_LIST_SIGNATURE) {
        i32Result = utListClear(hTarget);
    } else {
        i32Result = utListCreate(&hTarget, pUtilities, hSource->i32Capacity, hSource->i32ItemSize,
                                 hSource->pAppData, hSource->pfSize, hSource->pfCopy, hSource->pfAlloc,
                                 hSource->pfDestroy);
        if (i32Result >= 0) {
            *phTarget = hTarget;
        }
    }
    if (i32Result < 0) {
        return UT_ERR_TRACE(hSource->utilities.hErrList, i32Result, NULL);
    }
    /* The object lock, not the shared one: inserting into the target may take the same semaphore exclusively. */
    int32_t i32Lock = utListTake(hSource, UT_LIST_LOCK_OBJECT, "failed to get read lock for List");
    if (i32Lock < 0) {
        return i32Lock;
    }
    for (int32_t i = 0; i < hSource->i32Count && i32Result >= 0; ++i) {
        // Index -1 appends, which keeps the source's order. A failure ends the loop, and the
        // target keeps the copies made so far.
        i32Result = utListInsertItem(hTarget, -1, hSource->ppItems[i]);
        if (i32Result < 0) {
            i32Result = UT_ERR_TRACE(hSource->utilities.hErrList, i32Result, NULL);
        }
    }
    i32Result = utListGive(hSource, UT_LIST_LOCK_OBJECT, i32Lock, i32Result, "failed to unlock List");
    return i32Result < 0 ? i32Result : utListSize(hTarget);
}
