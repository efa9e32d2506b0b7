/* List reading: size, items by index, the item array of an unlocked list, item sizes, sequential reads,
   processing, searches, cursor, info. */
#include <string.h>

#include "uterr.h"
#include "utlsutl.h"

// Answers questions about a list while holding its lock. Most functions take the read lock, gather
// the answer and return through utListGive, which gets both the lock and the result;
// utListReadItems takes the object lock because it moves the cursor. Functions with a pointer
// argument validate the list first, since reporting a NULL argument uses the list's own error
// list. Index faults found under the read lock are noted in a utListFault_t and raised after
// release, because recording an error takes the semaphore exclusively.
static const char kReadLockText[] = "failed to get read lock for List";
static const char kUnlockText[] = "failed to unlock List";

int32_t utListSize(utList_o *hList)
{
    int32_t i32Lock = utListEnter(hList, UT_LIST_LOCK_READ, kReadLockText);
    if (i32Lock < 0) {
        return i32Lock;
    }
    // The count is read while the lock is still held, because arguments are evaluated before
    // utListGive runs.
    return utListGive(hList, UT_LIST_LOCK_READ, i32Lock, hList->i32Count, kUnlockText);
}

/* Shared body of utListGetItem and utListTryGetItem; iQuiet makes an index past the end a silent code. */
static int32_t utListFetch(utList_o *hList, int32_t i32Index, void **ppItem, int iQuiet)
{
    int32_t i32Result = utListValidate(hList);
    if (i32Result < 0) {
        return i32Result;
    }
    if (ppItem == NULL) {
        return UT_ERR(hList->utilities.hErrList, UT_LIST_NULL_ITEM, "Item pointer is NULL");
    }
    int32_t i32Lock = utListTake(hList, UT_LIST_LOCK_READ, "failed to get write lock for List");
    if (i32Lock < 0) {
        return i32Lock;
    }
    // A number of 0 means no fault. The details are copied here so that the message shows the
    // count as it was under the lock.
    utListFault_t fault = {0, 0, NULL, 0, 0};
    int32_t i32Pos = utListPositive(hList, i32Index);
    // A position before the first item is a fault even in the quiet variant; only one past the end
    // can be silent.
    if (i32Pos < 1) {
        fault = utListFault_t{UT_LIST_BAD_INDEX, 1, kListIndexText, i32Index, hList->i32Count};
    } else if (i32Pos > hList->i32Count) {
        if (iQuiet) {
            // Lets a caller step through a list until this code appears without filling the error
            // list. With 3 items, position 4 ends here.
            i32Result = UT_LIST_PAST_END;
        } else {
            fault = utListFault_t{UT_LIST_BAD_INDEX, 0, "item > size", 0, 0};
        }
    } else {
        *ppItem = hList->ppItems[i32Pos - 1];
        // Success returns the position counted from 1, so a negative index comes back resolved.
        // The item remains the list's own; only its pointer is handed out.
        i32Result = i32Pos;
    }
    i32Result = utListGive(hList, UT_LIST_LOCK_READ, i32Lock, i32Result, kUnlockText);
    // A raised fault takes precedence over the result of releasing the lock. *ppItem has not been
    // written in that case.
    return fault.ui32Number != 0 ? utListRaise(hList, &fault) : i32Result;
}

int32_t utListGetItem(utList_o *hList, int32_t i32Index, void **ppItem)
{
    return utListFetch(hList, i32Index, ppItem, 0);
}

int32_t utListTryGetItem(utList_o *hList, int32_t i32Index, void **ppItem)
{
    return utListFetch(hList, i32Index, ppItem, 1);
}

/* Size of the item at a 1-based position; the caller holds a lock. */
static int32_t utListItemSizeAt(utList_o *hList, int32_t i32Pos)
{
    // Without a size callback all items share one size, and the position is not looked at.
    if (hList->pfSize == NULL) {
        return hList->i32ItemSize;
    }
    // The loop in utListReadItems already stops past the last item, so for it this catches a
    // cursor below 1.
    if (i32Pos < 1 || i32Pos > hList->i32Count) {
        return utListReport(hList, 1, UT_LIST_BAD_INDEX, kListIndexText, i32Pos, hList->i32Count);
    }
    return hList->pfSize(hList, hList->ppItems[i32Pos - 1], hList->pAppData);
}

int32_t utListGetItemSize(utList_o *hList, int32_t i32Index)
{
    int32_t i32Lock = utListEnter(hList, UT_LIST_LOCK_READ, kReadLockText);
    if (i32Lock < 0) {
        return i32Lock;
    }
    int32_t i32Result = 0;
    int32_t i32Pos = utListPositive(hList, i32Index);
    utListFault_t fault = {0, 0, NULL, 0, 0};
    // With a fixed item size the index is not checked; only the callback needs a real item.
    if (hList->pfSize == NULL) {
        i32Result = hList->i32ItemSize;
    } else if (i32Pos < 1 || i32Pos > hList->i32Count) {
        fault = utListFault_t{UT_LIST_BAD_INDEX, 1, kListIndexText, i32Index, hList->i32Count};
    } else {
        i32Result = hList->pfSize(hList, hList->ppItems[i32Pos - 1], hList->pAppData);
    }
    i32Result = utListGive(hList, UT_LIST_LOCK_READ, i32Lock, i32Result, kUnlockText);
    return fault.ui32Number != 0 ? utListRaise(hList, &fault) : i32Result;
}

int32_t utListGetTotalSize(utList_o *hList)
{
    int32_t i32Lock = utListEnter(hList, UT_LIST_LOCK_READ, kReadLockText);
    if (i32Lock < 0) {
        return i32Lock;
    }
    int32_t i32Total = 0;
    if (hList->pfSize == NULL) {
        i32Total = hList->i32Count * hList->i32ItemSize;
    } else {
        for (int32_t i = 0; i < hList->i32Count; ++i) {
            int iSize = hList->pfSize(hList, hList->ppItems[i], hList->pAppData);
            // A negative size is the callback's error code. It replaces the sum so far, so the
            // caller sees either a complete total or the error.
            if (iSize < 0) {
                i32Total = iSize;
                break;
            }
            i32Total += iSize;
        }
    }
    return utListGive(hList, UT_LIST_LOCK_READ, i32Lock, i32Total, kUnlockText);
}

// Copies up to i32Count items one after another into pDest, starting at the cursor, and returns
// how many were copied. With 5 items and the cursor at 4, a request for 3 copies two, leaves the
// cursor at 6 and returns 2; the next call returns 0. pDest must have room for the sizes of all
// the items copied.
int32_t utListReadItems(utList_o *hList, int32_t i32Count, void *pDest)
{
    int32_t i32Result = utListValidate(hList);
    if (i32Result < 0) {
        return i32Result;
    }
    if (pDest == NULL) {
        return UT_ERR(hList->utilities.hErrList, UT_LIST_NULL_BUFFER, "Buffer pointer is NULL");
    }
    int32_t i32Lock = utListTake(hList, UT_LIST_LOCK_OBJECT, "failed to get object lock for List");
    if (i32Lock < 0) {
        return i32Lock;
    }
    unsigned char *pOut = static_cast<unsigned char *>(pDest);
    int32_t i32Copied = 0;
    while (i32Copied < i32Count && hList->i32Cursor <= hList->i32Count) {
        int32_t i32Size = utListItemSizeAt(hList, hList->i32Cursor);
        if (i32Size < 0) {
            // The error replaces the count. Items copied before it stay in pDest and the cursor
            // stays on the failing item, so a later call tries that one again.
            i32Copied = i32Size;
            break;
        }
        const void *pItem = hList->ppItems[hList->i32Cursor - 1];
        if (hList->pfCopy != NULL) {
            // The copy callback is not told the size, so it must keep to what the size lookup
            // gave: the next item is placed that many bytes further on.
            hList->pfCopy(hList, pItem, pOut, hList->pAppData);
        } else {
            memcpy(pOut, pItem, (size_t)i32Size);
        }
        hList->i32Cursor += 1;
        pOut += i32Size;
        ++i32Copied;
    }
    return utListGive(hList, UT_LIST_LOCK_OBJECT, i32Lock, i32Copied, "failed to unlock List object");
}

// Calls pfProcess for the items in order until one returns a negative value; other results are
// ignored. The read lock is held throughout, so the callback must not change the list.
int32_t utListProcess(utList_o *hList, utListProcessFunc_t pfProcess, void *pArgument)
{
    int32_t i32Result = utListValidate(hList);
    if (i32Result < 0) {
        return i32Result;
    }
    if (pfProcess == NULL) {
        return UT_ERR(hList->utilities.hErrList, UT_ERR_NULL_FUNCTION, "NULL process function");
    }
    int32_t i32Lock = utListTake(hList, UT_LIST_LOCK_READ, kReadLockText);
    if (i32Lock < 0) {
        return i32Lock;
    }
    for (int32_t i = 0; i < hList->i32Count; ++i) {
        int iResult = pfProcess(hList, hList->ppItems[i], pArgument, hList->pAppData);
        if (iResult < 0) {
            i32Result = iResult;
            break;
        }
    }
    // Released on both paths; an error from the callback wins over the result of the release.
    int32_t i32Unlocked = utListGive(hList, UT_LIST_LOCK_READ, i32Lock, 0, kUnlockText);
    /* Traced once the shared lock is released: recording takes the semaphore exclusively. */
    if (i32Result < 0) {
        return UT_ERR_TRACE(hList->utilities.hErrList, i32Result, "Error in process function");
    }
    return i32Unlocked;
}

// Returns the position of the first item from i32Start onwards for which pfMatch gives a nonzero
// value. To find the next match, start one past the last result, but only while that is still
// within the count.
int32_t utListFindItem(utList_o *hList, int32_t i32Start, const void *pKey, utListMatchFunc_t pfMatch)
{
    int32_t i32Result = utListValidate(hList);
    if (i32Result < 0) {
        return i32Result;
    }
    if (pfMatch == NULL) {
        return UT_ERR(hList->utilities.hErrList, UT_ERR_NULL_FUNCTION, "NULL process function");
    }
    int32_t i32Lock = utListTake(hList, UT_LIST_LOCK_READ, kReadLockText);
    if (i32Lock < 0) {
        return i32Lock;
    }
    utListFault_t fault = {0, 0, NULL, 0, 0};
    int32_t i32Pos = utListPositive(hList, i32Start);
    // Starting at 1 in an empty list means nothing found, so callers need not test the size first.
    // Another start there is an index fault.
    if (hList->i32Count == 0 && i32Start == 1) {
        i32Result = 0;
    } else if (i32Pos < 1 || i32Pos > hList->i32Count) {
        fault = utListFault_t{UT_LIST_BAD_INDEX, 1, kListIndexText, i32Start, hList->i32Count};
    } else {
        // Runs to the last item and does not wrap round. If nothing matches, i32Result keeps the
        // value that utListValidate returned.
        for (int32_t i = i32Pos; i <= hList->i32Count; ++i) {
            if (pfMatch(hList, hList->ppItems[i - 1], pKey, hList->pAppData) != 0) {
                i32Result = i;
                break;
            }
        }
    }
    i32Result = utListGive(hList, UT_LIST_LOCK_READ, i32Lock, i32Result, kUnlockText);
    return fault.ui32Number != 0 ? utListRaise(hList, &fault) : i32Result;
}

// Compares the pointers themselves and not what they point to. A pointer held twice gives its
// first position, and 0 means that it is absent.
int32_t utListFindHandle(utList_o *hList, const void *pItem)
{
    int32_t i32Lock = utListEnter(hList, UT_LIST_LOCK_READ, kReadLockText);
    if (i32Lock < 0) {
        return i32Lock;
    }
    int32_t i32Result = 0;
    for (int32_t i = 0; i < hList->i32Count; ++i) {
        if (hList->ppItems[i] == pItem) {
            i32Result = i + 1;
            break;
        }
    }
    return utListGive(hList, UT_LIST_LOCK_READ, i32Lock, i32Result, kUnlockText);
}

int32_t utListGetCursor(utList_o *hList)
{
    int32_t i32Lock = utListEnter(hList, UT_LIST_LOCK_READ, kReadLockText);
    if (i32Lock < 0) {
        return i32Lock;
    }
    // The cursor is stored counting from 1 and shifted to the list's base index on the way out:
    // stored 3 gives 3 with base 1, and 2 with base 0.
    return utListGive(hList, UT_LIST_LOCK_READ, i32Lock, hList->i32BaseIndex + hList->i32Cursor - 1, kUnlockText);
}

int32_t utListGetAppData(utList_o *hList, void **ppAppData)
{
    int32_t i32Result = utListValidate(hList);
    if (i32Result < 0) {
        return i32Result;
    }
    if (ppAppData == NULL) {
        // Needs the validated list for its error list, and comes before the lock so that this path
        // has nothing to release.
        return UT_ERR(hList->utilities.hErrList, UT_ERR_NULL_APPDATA_OUT, "AppData address is NULL");
    }
    int32_t i32Lock = utListTake(hList, UT_LIST_LOCK_READ, "failed to get read lock");
    if (i32Lock < 0) {
        return i32Lock;
    }
    *ppAppData = hList->pAppData;
    return utListGive(hList, UT_LIST_LOCK_READ, i32Lock, 0, kUnlockText);
}

int32_t utListGetInfo(utList_o *hList, utListInfo_t *pInfo)
{
    int32_t i32Result = utListValidate(hList);
    if (i32Result < 0) {
        return i32Result;
    }
    if (pInfo == NULL) {
        return UT_ERR(hList->utilities.hErrList, UT_LIST_NULL_INFO, "Null list pInfo pointer");
    }
    // One lock spans all the fields, so count, capacity and cursor belong to the same moment.
    int32_t i32Lock = utListTake(hList, UT_LIST_LOCK_READ, kReadLockText);
    if (i32Lock < 0) {
        return i32Lock;
    }
    pInfo->i32Capacity = hList->i32Capacity;
    pInfo->i32ItemSize = hList->i32ItemSize;
    pInfo->i32Count = hList->i32Count;
    pInfo->i32BaseIndex = hList->i32BaseIndex;
    // Converted as in utListGetCursor, so both report the same number.
    pInfo->i32Cursor = hList->i32BaseIndex + hList->i32Cursor - 1;
    pInfo->ai32Reserved[0] = hList->ai32Reserved[0];
    pInfo->ai32Reserved[1] = hList->ai32Reserved[1];
    pInfo->i32Flags = 0;
    pInfo->i32UserValue = hList->i32UserValue;
    return utListGive(hList, UT_LIST_LOCK_READ, i32Lock, 0, kUnlockText);
}

int32_t utListGetItems(utList_o *hList, void *const **pppItems)
{
    int32_t i32Result = utListValidate(hList);
    if (i32Result < 0) {
        return i32Result;
    }
    if (pppItems == NULL) {
        return UT_ERR(hList->utilities.hErrList, UT_LIST_NULL_ITEM, "Item array pointer is NULL");
    }
    *pppItems = NULL;
    // With a semaphore, the array could change as soon as the lock was released, so only the count
    // is given. A caller that gets a positive count and a NULL array must fetch the items through
    // utListGetItem.
    if (hList->utilities.hSem != NULL) {
        return utListSize(hList);
    }
    // No semaphore means no lock to take, so the fields are read directly.
    if (hList->i32Count > 0) {
        *pppItems = hList->ppItems;
    }
    return hList->i32Count;
}
