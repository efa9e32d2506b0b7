/* Semaphore objects: forwarding of the four lock functions and the object lock with owner record. */
#include "utsem.h"

#include <string.h>

#include "uterr.h"
#include "utmemory.h"

// Wraps caller-supplied lock functions in a semaphore object that the other modules lock through.
// Read and write calls share one forwarding helper, while the object lock takes the write lock and
// then records the calling thread's ID. A NULL semaphore is no error but gives UT_SEM_NOT_LOCKED,
// and utSemRelease uses that value to skip the matching release. Creation takes its memory from
// the memory object in the utilities, which may itself use the semaphore; destruction therefore
// has to follow a fixed order.
static const char kReadLockError[] = "Error in semaphore ReadLock callback";
static const char kWriteLockError[] = "Error in semaphore write lock callback";
static const char kUnlockError[] = "Error in semaphore unlock callback";
static const char kThreadIdError[] = "Error in GetThreadID callback";

static int32_t utSemBadHandle(void)
{
    return UT_ERR(NULL, UT_SEM_BAD_HANDLE, NULL);
}

static int utSemIsValid(const utSem_o *hSem)
{
    // Reads through the handle, so callers must rule out NULL first.
    return hSem->ui16Signature == UT_SEM_SIGNATURE;
}

/* Calls one lock function; a failure is traced into the semaphore's error list. */
static int32_t utSemCall(utSem_o *hSem, utSemLockFunc_t pfLock, const char *pszText)
{
    if (hSem == NULL) {
        return UT_SEM_NOT_LOCKED;
    }
    if (!utSemIsValid(hSem)) {
        return utSemBadHandle();
    }
    int iResult = pfLock(hSem, hSem->pLockData, hSem->pAppData);
    if (iResult < 0) {
        return UT_ERR_TRACE(hSem->utilities.hErrList, iResult, pszText);
    }
    // Positive callback results become 0, so they cannot be confused with UT_SEM_NOT_LOCKED, which
    // would make utSemRelease leave the lock held.
    return 0;
}

int32_t utSemReadLock(utSem_o *hSem)
{
    // The NULL test is needed here because the function field is read before utSemCall makes its
    // own check.
    return utSemCall(hSem, hSem != NULL ? hSem->pfReadLock : NULL, kReadLockError);
}

int32_t utSemWriteLock(utSem_o *hSem)
{
    return utSemCall(hSem, hSem != NULL ? hSem->pfWriteLock : NULL, kWriteLockError);
}

int32_t utSemReadUnlock(utSem_o *hSem)
{
    return utSemCall(hSem, hSem != NULL ? hSem->pfReadUnlock : NULL, kUnlockError);
}

int32_t utSemWriteUnlock(utSem_o *hSem)
{
    return utSemCall(hSem, hSem != NULL ? hSem->pfWriteUnlock : NULL, kUnlockError);
}

int32_t utSemObjectLock(utSem_o *hSem)
{
    if (hSem == NULL) {
        return UT_SEM_NOT_LOCKED;
    }
    if (!utSemIsValid(hSem)) {
        return utSemBadHandle();
    }
    // The write lock comes first because it guards the owner record written below.
    int32_t i32Result = utSemWriteLock(hSem);
    if (i32Result < 0) {
        return UT_ERR_TRACE(hSem->utilities.hErrList, i32Result, NULL);
    }
    uintptr_t slot = 0;
    int iId = hSem->pfGetThreadId(&slot);
    if (iId < 0) {
        // Without an ID the lock cannot be given an owner, so it is released again. The ID failure
        // is returned even if that release fails too; the latter is only traced.
        int32_t i32Unlock = utSemWriteUnlock(hSem);
        if (i32Unlock < 0) {
            UT_ERR_TRACE(hSem->utilities.hErrList, i32Unlock, NULL);
        }
        return UT_ERR_TRACE(hSem->utilities.hErrList, iId, kThreadIdError);
    }
    // With length 0 the slot value itself is the ID. Otherwise it is the address of an ID of that
    // many bytes, which is copied into the buffer that utSemCreate allocated.
    if (hSem->ui32IdLength == 0) {
        hSem->owner = slot;
    } else {
        memcpy(reinterpret_cast<void *>(hSem->owner), reinterpret_cast<const void *>(slot), hSem->ui32IdLength);
    }
    return 0;
}

// Releases the write lock only; the owner record keeps the last ID until the next object lock.
int32_t utSemObjectUnlock(utSem_o *hSem)
{
    if (hSem == NULL) {
        return UT_SEM_NOT_LOCKED;
    }
    if (!utSemIsValid(hSem)) {
        return utSemBadHandle();
    }
    /* A failed release is passed on: a caller must not take it for a released lock. */
    return utSemWriteUnlock(hSem);
}

// pfRelease must match the way the lock was taken, for example utSemReadUnlock after
// utSemReadLock.
int32_t utSemRelease(utSem_o *hSem, int32_t i32Lock, int32_t (*pfRelease)(utSem_o *), int32_t i32Result)
{
    // Nothing was locked, so the result passes through unchanged.
    if (i32Lock != 0) {
        return i32Result;
    }
    int32_t i32Unlock = pfRelease(hSem);
    // An earlier failure wins over a failed release; a successful result, even a positive count,
    // gives way to it.
    return (i32Unlock < 0 && i32Result >= 0) ? i32Unlock : i32Result;
}

int32_t utSemNoOperation(void)
{
    return 0;
}

/* Table of the six required functions with the number and text of each one's absence. */
typedef struct utSemRequired_s {
    uint32_t ui32Number;
    const char *pszText;
} utSemRequired_t;

// The order must match apFunctions in utSemCreate, since one index reads both; a new required
// function needs an entry in each.
static const utSemRequired_t kRequired[] = {
    {UT_SEM_NO_READ_LOCK, "Read lock callback is NULL"},
    {UT_SEM_NO_WRITE_LOCK, "Write lock callback is NULL"},
    {UT_SEM_NO_READ_UNLOCK, "Read unlock callback is NULL"},
    {UT_SEM_NO_WRITE_UNLOCK, "Write unlock callback is NULL"},
    {UT_SEM_NO_GET_THREAD_ID, "GetThreadID callback is NULL"},
    {UT_SEM_NO_CHECK_THREAD_ID, "CheckThreadID callback is NULL"},
};

int32_t utSemCreate(utSem_o **phSem, const utUtilities_t *pUtilities, void *pLockData, uint32_t ui32IdLength,
                    void *pAppData, utSemLockFunc_t pfReadLock, utSemLockFunc_t pfWriteLock,
                    utSemLockFunc_t pfReadUnlock, utSemLockFunc_t pfWriteUnlock,
                    utSemGetThreadIdFunc_t pfGetThreadId, utSemCheckThreadIdFunc_t pfCheckThreadId)
{
    if (pUtilities == NULL) {
        return UT_ERR(NULL, UT_ERR_NULL_UTILITIES, "Utilities pointer is NULL");
    }
    utErrList_o *hErr = pUtilities->hErrList;
    if (phSem == NULL) {
        return UT_ERR(hErr, UT_SEM_BAD_HANDLE, "Semaphore object handle pointer is NULL");
    }
    if (pUtilities->hMem == NULL) {
        return UT_ERR(hErr, UT_ERR_NO_MEMORY_OBJECT, "No Memory object");
    }
    const void *apFunctions[] = {
        reinterpret_cast<const void *>(pfReadLock),   reinterpret_cast<const void *>(pfWriteLock),
        reinterpret_cast<const void *>(pfReadUnlock), reinterpret_cast<const void *>(pfWriteUnlock),
        reinterpret_cast<const void *>(pfGetThreadId), reinterpret_cast<const void *>(pfCheckThreadId),
    };
    for (size_t i = 0; i < sizeof(kRequired) / sizeof(kRequired[0]); ++i) {
        // Stops at the first missing function, so only that one is reported.
        if (apFunctions[i] == NULL) {
            return UT_ERR(hErr, kRequired[i].ui32Number, kRequired[i].pszText);
        }
    }
    void *pObject = NULL;
    int32_t i32Result = utMemAlloc(pUtilities->hMem, 1, sizeof(utSem_o), &pObject);
    if (i32Result < 0) {
        return UT_ERR_TRACE(hErr, i32Result, "MemAlloc error");
    }
    utSem_o *hSem = static_cast<utSem_o *>(pObject);
    memset(hSem, 0, sizeof(*hSem));
    // The struct is copied, so the caller's own may go away, but the handles in it must outlive
    // the semaphore.
    hSem->utilities = *pUtilities;
    hSem->pLockData = pLockData;
    hSem->ui32IdLength = ui32IdLength;
    hSem->pAppData = pAppData;
    hSem->pfReadLock = pfReadLock;
    hSem->pfWriteLock = pfWriteLock;
    hSem->pfReadUnlock = pfReadUnlock;
    hSem->pfWriteUnlock = pfWriteUnlock;
    hSem->pfGetThreadId = pfGetThreadId;
    hSem->pfCheckThreadId = pfCheckThreadId;
    // IDs longer than a slot value get their own buffer, and owner then holds its address for the
    // whole life of the semaphore.
    if (ui32IdLength != 0) {
        void *pId = NULL;
        i32Result = utMemAlloc(pUtilities->hMem, 1, ui32IdLength, &pId);
        if (i32Result < 0) {
            // The object is not yet known to the caller, so it has to be freed here.
            utMemFree(pUtilities->hMem, hSem);
            return UT_ERR_TRACE(hErr, i32Result, "Thread ID buffer");
        }
        memset(pId, 0, ui32IdLength);
        hSem->owner = reinterpret_cast<uintptr_t>(pId);
    }
    // Set once all parts are in place; until then the lock functions would refuse the object.
    hSem->ui16Signature = UT_SEM_SIGNATURE;
    *phSem = hSem;
    return 0;
}

int32_t utSemDestroy(utSem_o *hSem)
{
    if (hSem == NULL || !utSemIsValid(hSem)) {
        return utSemBadHandle();
    }
    // Both handles are copied because they are still needed after the semaphore is freed.
    utErrList_o *hErr = hSem->utilities.hErrList;
    utMem_o *hMem = hSem->utilities.hMem;
    int32_t i32First = 0;
    utSem_o *hMemSem = NULL;
    int32_t i32Result = utMemGetSemaphore(hMem, &hMemSem);
    if (i32Result < 0) {
        i32First = UT_ERR_TRACE(hErr, i32Result, "Getting memory object semaphore");
    } else if (hMemSem == hSem) {
        // If the memory object locks through this semaphore, it must be detached first. Otherwise
        // the utMemFree calls below would lock and unlock an object that is being torn down.
        i32Result = utMemSetSemaphore(hMem, NULL);
        if (i32Result < 0) {
            i32First = UT_ERR_TRACE(hErr, i32Result, "Setting memory object semaphore");
        }
    }
    // Cleared only after the detaching, which locks and unlocks this same semaphore and would fail
    // on a cleared signature.
    hSem->ui16Signature = 0;
    if (hSem->ui32IdLength != 0) {
        i32Result = utMemFree(hMem, reinterpret_cast<void *>(hSem->owner));
        // utMemFree gives a positive byte count on success, so only negative values count. Once a
        // failure is held, later ones are neither traced nor returned.
        if (i32Result < 0 && i32First >= 0) {
            i32First = UT_ERR_TRACE(hErr, i32Result, "Freeing thread ID buffer");
        }
    }
    i32Result = utMemFree(hMem, hSem);
    if (i32Result < 0 && i32First >= 0) {
        i32First = UT_ERR_TRACE(hErr, i32Result, "Freeing Semaphore object");
    }
    return i32First < 0 ? i32First : 0;
}
