/* Operating-system layer: the current time and portable forms of the runtime's string and character functions. */
#ifndef UTOSI_H
#define UTOSI_H

#include "uttypes.h"

#define UT_OS_NULL_TIME 0x4803u

int32_t utOSGetTime(int32_t *pi32Seconds);
int utOSStrCmp(const char *pszA, const char *pszB);
int utOSStrNCmp(const char *pszA, const char *pszB, size_t n);
int utOSMemCmp(const void *pA, const void *pB, size_t n);
char *utOSStrChr(const char *psz, int c);
int utOSIsSpace(int c);
int utOSIsDigit(int c);
int utOSToLower(int c);
int utOSToUpper(int c);
int32_t utOSNoOperation(void);

#endif
