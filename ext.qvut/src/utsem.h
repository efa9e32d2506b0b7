/* Semaphore objects: the owner's shared and exclusive lock functions behind every object lock. */
#ifndef UTSEM_H
#define UTSEM_H

#include "uttypes.h"

#define UT_SEM_SIGNATURE 0x221Au

#define UT_SEM_BAD_HANDLE 0x4A00u
#define UT_SEM_NO_READ_LOCK 0x4A01u
#define UT_SEM_NO_WRITE_LOCK 0x4A02u
#define UT_SEM_NO_READ_UNLOCK 0x4A03u
#define UT_SEM_NO_WRITE_UNLOCK 0x4A04u
#define UT_SEM_NO_GET_THREAD_ID 0x4A05u
#define UT_SEM_NO_CHECK_THREAD_ID 0x4A06u

/* Result of every lock operation on a NULL semaphore: nothing was locked, release nothing. */
#define UT_SEM_NOT_LOCKED 1

typedef int (*utSemLockFunc_t)(utSem_o *hSem, void *pLockData, void *pAppData);
typedef int (*utSemGetThreadIdFunc_t)(uintptr_t *pSlot);
typedef int (*utSemCheckThreadIdFunc_t)(uintptr_t id);

struct utSem_s {
    uint16_t ui16Signature;
    utUtilities_t utilities;
    void *pLockData;
    uint32_t ui32IdLength;     /* 0: the thread id is a value; else bytes of id copied */
    void *pAppData;
    utSemLockFunc_t pfReadLock;
    utSemLockFunc_t pfWriteLock;
    utSemLockFunc_t pfReadUnlock;
    utSemLockFunc_t pfWriteUnlock;
    utSemGetThreadIdFunc_t pfGetThreadId;
    utSemCheckThreadIdFunc_t pfCheckThreadId;
    uintptr_t owner;           /* id value, or address of the id buffer when ui32IdLength != 0 */
};

int32_t utSemCreate(utSem_o **phSem, const utUtilities_t *pUtilities, void *pLockData, uint32_t ui32IdLength,
                    void *pAppData, utSemLockFunc_t pfReadLock, utSemLockFunc_t pfWriteLock,
                    utSemLockFunc_t pfReadUnlock, utSemLockFunc_t pfWriteUnlock,
                    utSemGetThreadIdFunc_t pfGetThreadId, utSemCheckThreadIdFunc_t pfCheckThreadId);
int32_t utSemDestroy(utSem_o *hSem);
int32_t utSemReadLock(utSem_o *hSem);
int32_t utSemWriteLock(utSem_o *hSem);
int32_t utSemReadUnlock(utSem_o *hSem);
int32_t utSemWriteUnlock(utSem_o *hSem);
int32_t utSemObjectLock(utSem_o *hSem);
int32_t utSemObjectUnlock(utSem_o *hSem);
int32_t utSemNoOperation(void);

/* Gives back a lock whose take returned i32Lock (0 taken, 1 nothing locked) with the matching release;
   a failed release replaces a successful result. */
int32_t utSemRelease(utSem_o *hSem, int32_t i32Lock, int32_t (*pfRelease)(utSem_o *), int32_t i32Result);

#endif
