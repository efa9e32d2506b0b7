/* Operating-system layer over the C runtime: time in seconds, byte-wise comparisons, character classes. */
#include "platform/utosi.h"

#include <ctype.h>
#include <string.h>
#include <time.h>

#include "uterr.h"

// Narrows the C runtime to results that do not depend on its implementation. Comparisons pass
// through utOSSign and give exactly -1, 0 or 1; character functions first pass through utOSByte,
// so a signed char such as -28 is handled as byte 228.
int32_t utOSGetTime(int32_t *pi32Seconds)
{
    if (pi32Seconds == NULL) {
        return UT_ERR_SET(NULL, UT_ERR_TYPE_CALLBACK, UT_ERR_SEV_ERROR, UT_OS_NULL_TIME, NULL);
    }
    *pi32Seconds = (int32_t)time(NULL);
    return 0;
}

static int utOSSign(int i)
{
    return (i > 0) - (i < 0);
}

int utOSStrCmp(const char *pszA, const char *pszB)
{
    return utOSSign(strcmp(pszA, pszB));
}

int utOSStrNCmp(const char *pszA, const char *pszB, size_t n)
{
    return utOSSign(strncmp(pszA, pszB, n));
}

int utOSMemCmp(const void *pA, const void *pB, size_t n)
{
    return utOSSign(memcmp(pA, pB, n));
}

/* A negative character value stands for the byte value + 256. */
static int utOSByte(int c)
{
    return c < 0 ? c + 256 : c;
}

char *utOSStrChr(const char *psz, int c)
{
    return const_cast<char *>(strchr(psz, utOSByte(c)));
}

int utOSIsSpace(int c)
{
    // Values below -256 are still negative after this and fail the range test, which keeps isspace
    // within its defined arguments.
    c = utOSByte(c);
    return (c >= 0 && c <= 255) ? isspace(c) : 0;
}

int utOSIsDigit(int c)
{
    c = utOSByte(c);
    return (c >= 0 && c <= 255) ? isdigit(c) : 0;
}

int utOSToLower(int c)
{
    // Out-of-range values come back unchanged; -1 becomes byte 255, so it is not preserved as EOF.
    if (c < -128 || c > 255) {
        return c;
    }
    return tolower(utOSByte(c));
}

int utOSToUpper(int c)
{
    if (c < -128 || c > 255) {
        return c;
    }
    return toupper(utOSByte(c));
}

int32_t utOSNoOperation(void)
{
    return 0;
}
