/* List changes: insertion, removal, destruction of items, cull, sort, reverse, list insertion, cursor. */
#include <stdlib.h>
#include <string.h>

#include "uterr.h"
#include "utlsutl.h"
#include "utmemory.h"

// Changes the contents and order of a list, and its cursor and user fields. Indexes from callers
// are 1-based, with negative ones counting from the end; they are turned into a slot or position
// and range-checked under a lock before the array is touched. Insertions end in one routine that
// shifts or regrows the array, while removals free or hand out items and then close the gap.
// Changes to the array run under the write lock, and the result passes through the unlock step,
// which can replace a success with an unlock error.
static const char kBadRangeText[] = "Incorrect or Out of Range List Index: %d List Size=%d";

/* 0-based insertion slot of an index, or -1 when the index is outside -(count + 1) .. count + 1. */
static int32_t utListInsertSlot(const utList_o *hList, int32_t i32Index)
{
    // Insertion accepts one place more than there are items, so that an item can go after the
    // last. With 3 items, 4 and -1 both give slot 3, 1 and -4 give slot 0, and 0, 5 and -5 are
    // refused.
    if (i32Index == 0 || i32Index > hList->i32Count + 1 || i32Index < -(hList->i32Count + 1)) {
        return -1;
    }
    return i32Index > 0 ? i32Index - 1 : i32Index + hList->i32Count + 1;
}

/* Puts a pointer into a free slot; the caller holds the write lock and checked the slot. */
static int32_t utListPlace(utList_o *hList, int32_t i32Slot, void *pItem)
{
    if (hList->ppItems != NULL && hList->i32Count < hList->i32Capacity) {
        // The ranges overlap, so memcpy would not do. With 4 items and slot 1, three pointers move
        // up by one; when appending, none do.
        memmove(&hList->ppItems[i32Slot + 1], &hList->ppItems[i32Slot],
                (size_t)(hList->i32Count - i32Slot) * sizeof(void *));
    } else {
        // Reached when the array is full or was never allocated. Capacity rises by the current
        // growth step.
        int32_t i32Capacity = hList->i32Capacity + hList->i16Growth;
        void *pItems = NULL;
        int32_t i32Result = utMemAlloc(hList->utilities.hMem, (uint32_t)i32Capacity, sizeof(void *), &pItems);
        if (i32Result < 0) {
            return UT_ERR_TRACE(hList->utilities.hErrList, i32Result, "failed to allocate memory for newlist");
        }
        void **ppNew = static_cast<void **>(pItems);
        if (hList->i32Count > 0) {
            memcpy(ppNew, hList->ppItems, (size_t)i32Slot * sizeof(void *));
            // The two copies leave slot i32Slot open in the new array, so no separate shift is
            // needed afterwards.
            memcpy(&ppNew[i32Slot + 1], &hList->ppItems[i32Slot], (size_t)(hList->i32Count - i32Slot) * sizeof(void *));
        }
        i32Result = utMemFree(hList->utilities.hMem, hList->ppItems);
        if (i32Result < 0) {
            utMemFree(hList->utilities.hMem, ppNew);
            return UT_ERR_TRACE(hList->utilities.hErrList, i32Result, kListMemFreeError);
        }
        hList->ppItems = ppNew;
        hList->i32Capacity = i32Capacity;
        // The step doubles after each successful regrowth until it reaches the limit, so a list
        // that keeps growing is reallocated less and less often.
        if (hList->i16Growth < UT_LIST_MAX_GROWTH) {
            hList->i16Growth = (int16_t)(hList->i16Growth * 2);
        }
    }
    hList->ppItems[i32Slot] = pItem;
    hList->i32Count += 1;
    hList->i32Cursor = i32Slot + 1;
    return i32Slot + 1;
}

// Stores the caller's pointer itself, without copying the item; a NULL pointer is accepted too.
// The list will later release it through pfDestroy or, without that callback, through its memory
// object, so it must come from a matching allocation.
int32_t utListInsertHandle(utList_o *hList, int32_t i32Index, void *pItem)
{
    int32_t i32Lock = utListEnter(hList, UT_LIST_LOCK_WRITE, kListWriteLockText);
    if (i32Lock < 0) {
        return i32Lock;
    }
    int32_t i32Result = 0;
    int32_t i32Slot = utListInsertSlot(hList, i32Index);
    if (i32Slot < 0) {
        i32Result = utListReport(hList, 1, UT_LIST_BAD_INDEX, kListIndexText, i32Index, hList->i32Count);
    } else {
        i32Result = utListPlace(hList, i32Slot, pItem);
    }
    return utListGive(hList, UT_LIST_LOCK_WRITE, i32Lock, i32Result, kListWriteUnlockText);
}

// Copies the item and inserts the copy, so the caller keeps its own. The work has three stages:
// check and measure under the shared lock, allocate and copy without a lock held here, then insert
// through utListInsertHandle under the write lock. Success returns the new 1-based position.
int32_t utListInsertItem(utList_o *hList, int32_t i32Index, const void *pItem)
{
    int32_t i32Result = utListValidate(hList);
    if (i32Result < 0) {
        return i32Result;
    }
    utErrList_o *hErr = hList->utilities.hErrList;
    if (pItem == NULL) {
        return UT_ERR(hErr, UT_LIST_NULL_ITEM, "Item pointer is NULL");
    }
    /* The shared lock covers the checks only: allocating may take the same semaphore exclusively. */
    int32_t i32Lock = utListTake(hList, UT_LIST_LOCK_READ, "failed to get read lock for List");
    if (i32Lock < 0) {
        return i32Lock;
    }
    // The count is saved so that the error text reports the size the index was checked against,
    // even if the list changes after the release.
    int32_t i32Count = hList->i32Count;
    int iValid = utListInsertSlot(hList, i32Index) >= 0;
    int32_t i32Size = hList->pfSize != NULL ? hList->pfSize(hList, pItem, hList->pAppData) : hList->i32ItemSize;
    i32Result = utListGive(hList, UT_LIST_LOCK_READ, i32Lock, 0, "utSemReadUnlock");
    if (i32Result < 0) {
        return i32Result;
    }
    // A bad index is refused before anything is allocated.
    if (!iValid) {
        return utListReport(hList, 1, UT_LIST_BAD_INDEX, kListIndexText, i32Index, i32Count);
    }
    if (i32Size < 0) {
        return UT_ERR_TRACE(hErr, i32Size, NULL);
    }
    void *pCopy = NULL;
    if (hList->pfAlloc != NULL) {
        i32Result = hList->pfAlloc(hList, hList->utilities.hMem, (uint32_t)i32Size, &pCopy, hList->pAppData);
    } else {
        i32Result = utMemAlloc(hList->utilities.hMem, 1, (uint32_t)i32Size, &pCopy);
    }
    // An allocation that reports success but yields no pointer is also an error, because the copy
    // step would write through NULL.
    if (i32Result < 0 || pCopy == NULL) {
        return i32Result < 0 ? UT_ERR_TRACE(hErr, i32Result, "failed to allocate memory for ptr")
                             : UT_ERR(hErr, UT_LIST_NULL_ITEM, "failed to allocate memory for ptr");
    }
    if (hList->pfCopy != NULL) {
        hList->pfCopy(hList, pItem, pCopy, hList->pAppData);
    } else {
        memcpy(pCopy, pItem, (size_t)i32Size);
    }
    // The index is resolved again under the write lock, since the list may have changed after the
    // first check. An index that was valid then can therefore still fail here.
    i32Result = utListInsertHandle(hList, i32Index, pCopy);
    if (i32Result < 0) {
        // The copy never entered the list, so it is released here, by the same route as a stored
        // item.
        utListFreeItem(hList, pCopy);
        return UT_ERR_TRACE(hErr, i32Result, NULL);
    }
    return i32Result;
}

// Hands the item to the caller, who must release it from then on, since the list drops the pointer
// without calling pfDestroy. Success returns the number of items left; on failure *ppItem is not
// written.
int32_t utListRemoveItem(utList_o *hList, int32_t i32Index, void **ppItem)
{
    int32_t i32Result = utListValidate(hList);
    if (i32Result < 0) {
        return i32Result;
    }
    if (ppItem == NULL) {
        return UT_ERR(hList->utilities.hErrList, UT_LIST_NULL_ITEM, "Item pointer is NULL");
    }
    int32_t i32Lock = utListTake(hList, UT_LIST_LOCK_WRITE, kListWriteLockText);
    if (i32Lock < 0) {
        return i32Lock;
    }
    int32_t i32Pos = utListPositive(hList, i32Index);
    // Index 0 stays 0 and a negative index too far back gives 0 or less, so the lower bound
    // catches both.
    if (i32Pos < 1 || i32Pos > hList->i32Count) {
        i32Result = utListReport(hList, 1, UT_LIST_BAD_INDEX, "Bad List Index: %d List Size=%d", i32Index,
                                 hList->i32Count);
    } else {
        *ppItem = hList->ppItems[i32Pos - 1];
        utListDropSlots(hList, i32Pos - 1, 1);
        i32Result = hList->i32Count;
    }
    return utListGive(hList, UT_LIST_LOCK_WRITE, i32Lock, i32Result, kListWriteUnlockText);
}

// Frees a run of items starting at the index and returns how many remain. A count of 0 returns 0
// at once, before the index is checked or the lock taken.
int32_t utListDestroyItems(utList_o *hList, int32_t i32Index, int32_t i32Count)
{
    int32_t i32Result = utListValidate(hList);
    if (i32Result < 0) {
        return i32Result;
    }
    if (i32Count == 0) {
        return 0;
    }
    if (i32Count < 0) {
        return UT_ERR(hList->utilities.hErrList, UT_LIST_BAD_INDEX, "count must be non-negative");
    }
    int32_t i32Lock = utListTake(hList, UT_LIST_LOCK_WRITE, kListWriteLockText);
    if (i32Lock < 0) {
        return i32Lock;
    }
    int32_t i32Pos = utListPositive(hList, i32Index);
    // The end is computed in 64 bits because a huge count would overflow 32. With 5 items, index
    // -2 becomes position 4: a count of 2 ends at 5 and is accepted, a count of 3 ends at 6 and is
    // refused.
    if (i32Pos < 1 || i32Pos > hList->i32Count || (int64_t)i32Pos + i32Count - 1 > hList->i32Count) {
        i32Result = utListReport(hList, 1, UT_LIST_BAD_INDEX, kBadRangeText, i32Index, hList->i32Count);
    } else {
        int32_t i32Freed = 0;
        while (i32Freed < i32Count) {
            i32Result = utListFreeItem(hList, hList->ppItems[i32Pos - 1 + i32Freed]);
            if (i32Result < 0) {
                break;
            }
            ++i32Freed;
        }
        /* Freed items never stay reachable; one whose release failed stays in the list. */
        utListDropSlots(hList, i32Pos - 1, i32Freed);
        if (i32Result >= 0) {
            i32Result = hList->i32Count;
        }
    }
    return utListGive(hList, UT_LIST_LOCK_WRITE, i32Lock, i32Result, kListWriteUnlockText);
}

// Frees the items for which the predicate returns non-zero, drops NULL entries without asking it,
// and returns the number kept. The predicate runs under the write lock while the array is being
// rewritten, so it must not insert or remove items.
int32_t utListCull(utList_o *hList, utListProcessFunc_t pfPredicate, void *pArgument)
{
    int32_t i32Result = utListValidate(hList);
    if (i32Result < 0) {
        return i32Result;
    }
    if (pfPredicate == NULL) {
        return UT_ERR(hList->utilities.hErrList, UT_ERR_NULL_FUNCTION, "NULL process function");
    }
    int32_t i32Lock = utListTake(hList, UT_LIST_LOCK_WRITE, kListWriteLockText);
    if (i32Lock < 0) {
        return i32Lock;
    }
    // i32Kept is the next slot to fill and i32Seen the next to examine. Kept never passes seen, so
    // the array is compacted in place without overwriting an unexamined item.
    int32_t i32Kept = 0;
    int32_t i32Seen = 0;
    for (; i32Seen < hList->i32Count; ++i32Seen) {
        void *pItem = hList->ppItems[i32Seen];
        if (pItem != NULL && pfPredicate(hList, pItem, pArgument, hList->pAppData) == 0) {
            hList->ppItems[i32Kept++] = pItem;
            continue;
        }
        if (pItem != NULL) {
            i32Result = utListFreeItem(hList, pItem);
            if (i32Result < 0) {
                hList->ppItems[i32Kept++] = pItem; /* its release failed: it stays in the list */
                ++i32Seen;
                break;
            }
        }
    }
    // Non-zero only after a failed release. If B and C of A B C D are chosen and C can't be freed,
    // C goes to slot 1, kept is 2 and seen is 3, so D moves to slot 2 and the count becomes 3.
    int32_t i32Rest = hList->i32Count - i32Seen;
    if (i32Rest > 0) {
        memmove(&hList->ppItems[i32Kept], &hList->ppItems[i32Seen], (size_t)i32Rest * sizeof(void *));
    }
    hList->i32Count = i32Kept + i32Rest;
    if (i32Result >= 0) {
        i32Result = hList->i32Count;
    }
    return utListGive(hList, UT_LIST_LOCK_WRITE, i32Lock, i32Result, kListWriteUnlockText);
}

int32_t utListSort(utList_o *hList, utListCompareFunc_t pfCompare)
{
    int32_t i32Result = utListValidate(hList);
    if (i32Result < 0) {
        return i32Result;
    }
    if (pfCompare == NULL) {
        return UT_ERR(hList->utilities.hErrList, UT_ERR_NULL_FUNCTION, "NULL process function");
    }
    int32_t i32Lock = utListTake(hList, UT_LIST_LOCK_WRITE, kListWriteLockText);
    if (i32Lock < 0) {
        return i32Lock;
    }
    if (hList->ppItems != NULL && hList->i32Count > 0) {
        // The array holds pointers, so qsort passes pfCompare the addresses of two slots. The
        // comparison must dereference once to reach the item pointers.
        qsort(hList->ppItems, (size_t)hList->i32Count, sizeof(void *), pfCompare);
    }
    return utListGive(hList, UT_LIST_LOCK_WRITE, i32Lock, 0, kListWriteUnlockText);
}

int32_t utListReverse(utList_o *hList)
{
    int32_t i32Lock = utListEnter(hList, UT_LIST_LOCK_WRITE, kListWriteLockText);
    if (i32Lock < 0) {
        return i32Lock;
    }
    // Half the count, rounded down, is enough: five items need two swaps and the middle one stays
    // put.
    for (int32_t i = 0; i < hList->i32Count / 2; ++i) {
        void *pItem = hList->ppItems[i];
        hList->ppItems[i] = hList->ppItems[hList->i32Count - 1 - i];
        hList->ppItems[hList->i32Count - 1 - i] = pItem;
    }
    return utListGive(hList, UT_LIST_LOCK_WRITE, i32Lock, 0, kListWriteUnlockText);
}

// Puts the source's item pointers into the target in their order; the items are not duplicated, so
// both lists then refer to the same ones. Success returns the target's new size.
int32_t utListInsertList(utList_o *hTarget, utList_o *hSource, int32_t i32Index)
{
    int32_t i32Result = utListValidate(hTarget);
    if (i32Result < 0) {
        return i32Result;
    }
    i32Result = utListValidate(hSource);
    if (i32Result < 0) {
        return i32Result;
    }
    // The object lock spans the whole series, so the slot worked out below still fits while each
    // nested call takes and releases its own write lock.
    int32_t i32Lock = utListTake(hTarget, UT_LIST_LOCK_OBJECT, "failed to get object lock for List1");
    if (i32Lock < 0) {
        return i32Lock;
    }
    int32_t i32Slot = utListInsertSlot(hTarget, i32Index);
    if (i32Slot < 0) {
        i32Result = utListReport(hTarget, 1, UT_LIST_BAD_INDEX, kListIndexText, i32Index, hTarget->i32Count);
        return utListGive(hTarget, UT_LIST_LOCK_OBJECT, i32Lock, i32Result, "failed to release object lock on List1");
    }
    // Reserving all the room first lets allocation fail before any item is inserted.
    i32Result = utListSetCapacity(hTarget, hTarget->i32Count + hSource->i32Count);
    // The value 1 means there is nothing to release. If reserving fails, utListGive below then
    // passes the error through without an unlock.
    int32_t i32SourceLock = 1;
    if (i32Result >= 0) {
        i32SourceLock = utListTake(hSource, UT_LIST_LOCK_READ, "failed to get read lock for List2");
        i32Result = i32SourceLock < 0 ? i32SourceLock : 0;
    }
    /* The source's items as they were: a list inserted into itself grows while it is copied, and
       its items from the slot on move up by one for every item already inserted. */
    const int32_t i32SourceCount = hSource->i32Count;
    for (int32_t i = 0; i32Result >= 0 && i < i32SourceCount; ++i) {
        // Inserting A B C into itself at index 2 gives slot 1. A is read from 0, making A A B C; B
        // from 2, making A A B B C; C from 4, making A A B C B C.
        const int32_t i32From = (hSource == hTarget && i >= i32Slot) ? i + i : i;
        i32Result = utListInsertHandle(hTarget, i32Slot + 1 + i, hSource->ppItems[i32From]);
    }
    if (i32SourceLock >= 0) {
        i32Result = utListGive(hSource, UT_LIST_LOCK_READ, i32SourceLock, i32Result, "failed to release read lock on List2");
    }
    i32Result = utListGive(hTarget, UT_LIST_LOCK_OBJECT, i32Lock, i32Result, "failed to release object lock on List1");
    return i32Result < 0 ? i32Result : utListSize(hTarget);
}

// Moves the cursor to an existing item and returns its position. Unlike insertion, the place after
// the last item is not accepted.
int32_t utListSetCursor(utList_o *hList, int32_t i32Index)
{
    int32_t i32Lock = utListEnter(hList, UT_LIST_LOCK_WRITE, kListWriteLockText);
    if (i32Lock < 0) {
        return i32Lock;
    }
    int32_t i32Result = 0;
    int32_t i32Pos = utListPositive(hList, i32Index);
    if (i32Pos < 1 || i32Pos - hList->i32BaseIndex >= hList->i32Count) {
        i32Result = utListReport(hList, 1, UT_LIST_BAD_INDEX, kListIndexText, i32Index, hList->i32Count);
    } else {
        // Subtracting the base gives a 0-based offset, and adding 1 turns it into the 1-based form
        // in which the cursor is kept.
        hList->i32Cursor = i32Pos - hList->i32BaseIndex + 1;
        i32Result = i32Pos;
    }
    return utListGive(hList, UT_LIST_LOCK_WRITE, i32Lock, i32Result, kListWriteUnlockText);
}

// The pointer is handed to the list's callbacks on later calls, so what it refers to must stay
// valid while the list uses it.
int32_t utListSetAppData(utList_o *hList, void *pAppData)
{
    int32_t i32Lock = utListEnter(hList, UT_LIST_LOCK_WRITE, "failed to get write lock");
    if (i32Lock < 0) {
        return i32Lock;
    }
    hList->pAppData = pAppData;
    return utListGive(hList, UT_LIST_LOCK_WRITE, i32Lock, 0, kListWriteUnlockText);
}

int32_t utListSetUserValue(utList_o *hList, int32_t i32Value)
{
    int32_t i32Lock = utListEnter(hList, UT_LIST_LOCK_WRITE, "failed to get write lock");
    if (i32Lock < 0) {
        return i32Lock;
    }
    hList->i32UserValue = i32Value;
    return utListGive(hList, UT_LIST_LOCK_WRITE, i32Lock, 0, kListWriteUnlockText);
}
