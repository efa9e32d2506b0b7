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
/* Finds the record of a code under the caller's lock; 0 when there is none. */
int32_t utErrFindRecord(utErrList_o *hList, int32_t i32Code, utErrRecord_t **ppRecord);

#endif
