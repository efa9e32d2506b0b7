/* Helpers shared by the list modules, and the object lock held over a series of list operations. */
#include "utlsutl.h"

#include <stdio.h>
#include <string.h>

#include "uterr.h"
#include "utmemory.h"
#include "utsem.h"

// Supplies the steps that list operations are built from: validate and lock, resolve an index,
// free an item, close a gap, format an error, unlock. An operation keeps the result of its lock
// call and hands it back with its own result at the end, which decides whether an unlock happens
// and which error is returned. A separate lock and unlock pair lets a caller hold the object lock
// across several calls.
const char kListMemFreeError[] = "MemFree error";
const char kListIndexText[] = "Invalid index %d. List size=%d";
const char kListWriteLockText[] = "failed to get write lock for List";
const char kListWriteUnlockText[] = "failed to unlock write lock";

typedef struct utListLockOps_s {
    int32_t (*pfTake)(utSem_o *hSem);
    int32_t (*pfGive)(utSem_o *hSem);
} utListLockOps_t;

// The lock kind is used directly as the row index, so the rows must stay in the order of the
// utListLockKind_t values.
static const utListLockOps_t kLockOps[] = {
    {utSemReadLock, utSemReadUnlock},
    {utSemWriteLock, utSemWriteUnlock},
    {utSemObjectLock, utSemObjectUnlock},
};

// Expects a validated list. The result must be kept and given to utListGive, which releases only
// when it is 0.
int32_t utListTake(utList_o *hList, utListLockKind_t kind, const char *pszText)
{
    int32_t i32Lock = kLockOps[kind].pfTake(hList->utilities.hSem);
    if (i32Lock < 0) {
        return UT_ERR_TRACE(hList->utilities.hErrList, i32Lock, pszText);
    }
    return i32Lock;
}

int32_t utListEnter(utList_o *hList, utListLockKind_t kind, const char *pszText)
{
    int32_t i32Result = utListValidate(hList);
    return i32Result < 0 ? i32Result : utListTake(hList, kind, pszText);
}

// Meant to end an operation in its return statement: i32Result comes back unchanged unless the
// unlock fails after a success. An earlier error wins over an unlock error, which is still traced.
int32_t utListGive(utList_o *hList, utListLockKind_t kind, int32_t i32Lock, int32_t i32Result, const char *pszText)
{
    if (i32Lock != 0) {
        return i32Result;
    }
    int32_t i32Unlock = kLockOps[kind].pfGive(hList->utilities.hSem);
    if (i32Unlock < 0) {
        i32Unlock = UT_ERR_TRACE(hList->utilities.hErrList, i32Unlock, pszText);
        if (i32Result >= 0) {
            return i32Unlock;
        }
    }
    return i32Result;
}

int32_t utListPositive(const utList_o *hList, int32_t i32Index)
{
    // With 3 items, -1 becomes 3, -3 becomes 1 and -4 becomes 0. No range check happens here, so
    // callers must test the result.
    return i32Index < 0 ? i32Index + hList->i32Count + 1 : i32Index;
}

// Releases the item but leaves its slot alone; the caller must drop the slot afterwards. A
// pfDestroy callback replaces utMemFree entirely, so it has to release the memory itself.
int32_t utListFreeItem(utList_o *hList, void *pItem)
{
    utErrList_o *hErr = hList->utilities.hErrList;
    if (hList->pfDestroy != NULL) {
        int iResult = hList->pfDestroy(hList, hList->utilities.hMem, pItem, hList->pAppData);
        return iResult < 0 ? UT_ERR_TRACE(hErr, iResult, "failure returned from pfDestroy callback") : 0;
    }
    int32_t i32Result = utMemFree(hList->utilities.hMem, pItem);
    return i32Result < 0 ? UT_ERR_TRACE(hErr, i32Result, kListMemFreeError) : 0;
}

// Closes a gap without freeing anything. The caller holds the lock and has checked the range.
// Dropping 2 from slot 1 of 6 items moves the last 3 down to slot 1 and leaves a count of 4.
void utListDropSlots(utList_o *hList, int32_t i32Slot, int32_t i32Count)
{
    if (i32Count <= 0) {
        return;
    }
    int32_t i32Tail = hList->i32Count - i32Slot - i32Count;
    if (i32Tail > 0) {
        memmove(&hList->ppItems[i32Slot], &hList->ppItems[i32Slot + i32Count], (size_t)i32Tail * sizeof(void *));
    }
    hList->i32Count -= i32Count;
}

int32_t utListReport(utList_o *hList, int iRecorded, uint32_t ui32Number, const char *pszFormat, int32_t i32A,
                     int32_t i32B)
{
    char szText[128];
    const char *pszText = pszFormat;
    // Only text with a percent sign is formatted, and it may use at most two int conversions, for
    // i32A and then i32B. Output beyond 127 characters is cut off.
    if (pszFormat != NULL && strchr(pszFormat, '%') != NULL) {
        snprintf(szText, sizeof(szText), pszFormat, (int)i32A, (int)i32B);
        pszText = szText;
    }
    return UT_ERR(iRecorded ? hList->utilities.hErrList : NULL, ui32Number, pszText);
}

int32_t utListRaise(utList_o *hList, const utListFault_t *pFault)
{
    return utListReport(hList, pFault->iRecorded, pFault->ui32Number, pFault->pszFormat, pFault->i32A, pFault->i32B);
}

int32_t utListLock(utList_o *hList)
{
    int32_t i32Result = utListEnter(hList, UT_LIST_LOCK_OBJECT, "failed to get object lock for List");
    // A positive lock result also becomes 0, so callers see just success or an error.
    return i32Result < 0 ? i32Result : 0;
}

int32_t utListUnlock(utList_o *hList)
{
    int32_t i32Result = utListValidate(hList);
    if (i32Result < 0) {
        return i32Result;
    }
    // The lock result is passed as 0 so that utListGive performs the release; call this only after
    // a successful utListLock.
    return utListGive(hList, UT_LIST_LOCK_OBJECT, 0, 0, "failed to release object lock for list");
}
