/* Sine table shared by the fixed-point sine, cosine and arcsine. */
#ifndef UTFIXSIN_H
#define UTFIXSIN_H

#include "uttypes.h"

#define UT_FIX_SIN_ENTRIES 139
#define UT_FIX_SIN_STEP 65536

extern const int32_t utFixSinTable[UT_FIX_SIN_ENTRIES];

#endif
