/* Helpers shared by the list modules: handle checks, lock taking, index rules, item release, reports. */
#ifndef UTLSUTL_H
#define UTLSUTL_H

#include "utlist.h"

typedef enum utListLockKind_e { UT_LIST_LOCK_READ = 0, UT_LIST_LOCK_WRITE = 1, UT_LIST_LOCK_OBJECT = 2 } utListLockKind_t;

extern const char kListMemFreeError[];
extern const char kListIndexText[];    /* "Invalid index %d. List size=%d" */
extern const char kListWriteLockText[];   /* "failed to get write lock for List" */
extern const char kListWriteUnlockText[]; /* "failed to unlock write lock" */

/* Takes a lock of the list's semaphore: 0 locked, 1 nothing to lock, else the traced failure. */
int32_t utListTake(utList_o *hList, utListLockKind_t kind, const char *pszText);
/* Validates the handle, then takes a lock as utListTake does. */
int32_t utListEnter(utList_o *hList, utListLockKind_t kind, const char *pszText);
/* Releases a lock taken by utListTake; a failed release replaces a successful result. */
int32_t utListGive(utList_o *hList, utListLockKind_t kind, int32_t i32Lock, int32_t i32Result, const char *pszText);

/* A negative index counts from the end: index + count + 1. */
int32_t utListPositive(const utList_o *hList, int32_t i32Index);

/* Frees one item with the destroy function or utMemFree. */
int32_t utListFreeItem(utList_o *hList, void *pItem);
/* Drops n slots from 0-based slot on, moving the following pointers down. */
void utListDropSlots(utList_o *hList, int32_t i32Slot, int32_t i32Count);

/* Reports a list failure with a text formatted from two numbers; iRecorded 0 reports without error list. */
int32_t utListReport(utList_o *hList, int iRecorded, uint32_t ui32Number, const char *pszFormat, int32_t i32A,
                     int32_t i32B);

/* A failure found under a shared lock, raised once the lock is released. */
typedef struct utListFault_s {
    uint32_t ui32Number;
    int iRecorded;
    const char *pszFormat;
    int32_t i32A;
    int32_t i32B;
} utListFault_t;

int32_t utListRaise(utList_o *hList, const utListFault_t *pFault);

#endif
