/* Helpers shared by the error-list modules: signature, direct codes and the list's locks. */
#ifndef UTERRINT_H
#define UTERRINT_H

#include "uterr.h"

#define UT_ERR_SIGNATURE 0xCF03u

/* A code of this module: type 0, severity 1, sequence 2047; never recorded. */
int32_t utErrDirect(uint32_t ui32Number);
int utErrIsValid(const utErrList_o *hList);
/* Positive part of a negative code. */
uint32_t utErrMagnitude(int32_t i32Code);
/* Copies src into text with at most size bytes, NUL padded; the last byte is NUL when src does not fit. */
void utErrCopyText(char *pszText, const char *pszSource, uint32_t ui32Size);
/* Checks the list and takes the object lock of its semaphore: 0 locked, 1 no semaphore, else the failure. */
int32_t utErrEnter(utErrList_o *hList);
/* Releases the object lock when it was taken; a failed release replaces the result. */
int32_t utErrRelease(utSem_o *hSem, int32_t i32Lock, int32_t i32Result);
/* Finds the record of a code under the caller's lock; 0 when there is none. */
int32_t utErrFindRecord(utErrList_o *hList, int32_t i32Code, utErrRecord_t **ppRecord);

#endif
