/* Portable typed reads and writes of elementary values and length-prefixed strings on I/O objects. */
#include <string.h>

#include "uterr.h"
#include "utio.h"
#include "utiotext.h"

// Moves fixed-width values and strings between memory and the read and write callbacks of an I/O
// object. Each value function picks a row of kTypes, runs the shared checks and passes the bytes
// on as a single element; success returns the number of bytes the value takes in the data. Writes
// put out the bytes as they lie in memory, and a reader with ui32Swap set reverses them after
// reading. Strings carry a 2-byte length in front and no NUL. The traced variants wrap the plain
// functions and add one more trace entry on failure.
static const char kNullData[] = "pData is NULL";
static const char kNullString[] = "pString is NULL";

#define UT_IO_STRING_LENGTH_BYTES 2u
// The largest length that the 2-byte field can hold.
#define UT_IO_STRING_MAX 0xFFFFu

/* One elementary type: its width on the wire, its entry in the environment records and its texts. */
typedef struct utIOType_s {
    uint32_t ui32Size;
    // Index into aui8Size of both sourceEnv and currentEnv, which utIOReadChecks compares.
    uint32_t ui32EnvIndex;
    const char *pszEnvText;
    const char *pszNoWriteText;
} utIOType_t;

// These values index kTypes, so both must keep the same order.
enum { UT_IO_CHAR, UT_IO_SHORT, UT_IO_INT, UT_IO_LONG, UT_IO_FLOAT, UT_IO_DOUBLE };

// The first column fixes the bytes moved, whatever the width of the compiler's own type: a long is
// always 4 bytes here, so callers must pass a pointer to a 4-byte value.
static const utIOType_t kTypes[] = {
    {1, 0, "Src env Uchar_t larger then curr env.", "utIOWriteChar: No WriteFunction callback"},
    {2, 1, "Src env Ushort_t larger then curr env.", "No WriteFunction callback"},
    {4, 2, "Src env Uint_t larger then curr env.", "No WriteFunction callback"},
    {4, 3, "Src env Ulong_t larger then curr env.", "No WriteFunction callback"},
    {4, 4, "Src env utFloat_t larger then curr env.", "No WriteFunction callback"},
    {8, 5, "Src env utDouble_t larger then curr env.", "No WriteFunction callback"},
};
// Strings use an entry of their own after the six elementary types, so their check is separate
// from the one for single characters.
static const uint32_t kTextCharEnvIndex = 6;
static const char kStringEnvText[] = "Src env Xchar_t larger then curr env for strings.";

static void utIOReverse(unsigned char *p, uint32_t ui32Size)
{
    // Swaps from both ends towards the middle: for 4 bytes, 0 with 3 and 1 with 2. Size 1 runs no
    // step.
    for (uint32_t i = 0; i < ui32Size / 2; ++i) {
        unsigned char c = p[i];
        p[i] = p[ui32Size - 1 - i];
        p[ui32Size - 1 - i] = c;
    }
}

/* ---- writes ------------------------------------------------------------------------------- */

/* Validation and the value pointer check that every typed read and write starts with. */
static int32_t utIOTypedEntry(utIO_o *hIO, const void *pValue, const char *pszNullText)
{
    int32_t i32Result = utIOValidate(hIO);
    // An object that fails validation cannot be relied on for its error list, so the trace goes to
    // NULL. The pointer check below may use the object's list because validation has passed by
    // then.
    if (i32Result < 0) {
        return UT_ERR_TRACE(NULL, i32Result, kIOValidationFailed);
    }
    if (pValue == NULL) {
        return UT_ERR(hIO->utilities.hErrList, UT_IO_BAD_ARGUMENT, pszNullText);
    }
    return 0;
}

/* Checks shared by every write; 0 when the value may be written. */
static int32_t utIOWriteChecks(utIO_o *hIO, const void *pValue, const char *pszNullText, const char *pszNoWriteText)
{
    int32_t i32Result = utIOTypedEntry(hIO, pValue, pszNullText);
    if (i32Result < 0) {
        return i32Result;
    }
    utErrList_o *hErr = hIO->utilities.hErrList;
    if (!utIOIsWritable(hIO->ui32Mode)) {
        return UT_ERR_SET(hErr, UT_ERR_TYPE_QUORVANE, hIO->ui32Mode, UT_IO_BAD_MODE, "Not writable");
    }
    // Checked here so that utIOWriteRaw can call pfWrite without a test of its own.
    if (hIO->callbacks.pfWrite == NULL) {
        return UT_ERR(hErr, UT_IO_NO_CALLBACK, pszNoWriteText);
    }
    return 0;
}

// Passes the whole block as one element of ui32Size bytes. A negative callback result is traced
// into the object's error list.
static int32_t utIOWriteRaw(utIO_o *hIO, const void *pData, uint32_t ui32Size)
{
    int iResult = hIO->callbacks.pfWrite(hIO, pData, ui32Size, 1, hIO->pApp);
    return iResult < 0 ? UT_ERR_TRACE(hIO->utilities.hErrList, iResult, kIOWriteCallbackError) : 0;
}

static int32_t utIOWriteValue(utIO_o *hIO, const void *pValue, int iType)
{
    const utIOType_t *pType = &kTypes[iType];
    // Without an object the call is a size query: utIOWriteInt(NULL, p) returns 4, touches no data
    // and accepts a NULL value pointer. Callers can add up a record's size with the same calls
    // that later write it.
    if (hIO == NULL) {
        return (int32_t)pType->ui32Size;
    }
    int32_t i32Result = utIOWriteChecks(hIO, pValue, kNullData, pType->pszNoWriteText);
    if (i32Result >= 0) {
        i32Result = utIOWriteRaw(hIO, pValue, pType->ui32Size);
    }
    // The callback's own result is an element count, so the byte size is returned from the table
    // instead.
    return i32Result < 0 ? i32Result : (int32_t)pType->ui32Size;
}

int32_t utIOWriteChar(utIO_o *hIO, const void *pValue) { return utIOWriteValue(hIO, pValue, UT_IO_CHAR); }
int32_t utIOWriteShort(utIO_o *hIO, const void *pValue) { return utIOWriteValue(hIO, pValue, UT_IO_SHORT); }
int32_t utIOWriteInt(utIO_o *hIO, const void *pValue) { return utIOWriteValue(hIO, pValue, UT_IO_INT); }
int32_t utIOWriteLong(utIO_o *hIO, const void *pValue) { return utIOWriteValue(hIO, pValue, UT_IO_LONG); }
int32_t utIOWriteFloat(utIO_o *hIO, const void *pValue) { return utIOWriteValue(hIO, pValue, UT_IO_FLOAT); }
int32_t utIOWriteDouble(utIO_o *hIO, const void *pValue) { return utIOWriteValue(hIO, pValue, UT_IO_DOUBLE); }

// The object is not used, so NULL is fine. "abc" takes 5 bytes, while NULL and the empty string
// both take 2.
int32_t utIOGetStringSize(utIO_o *, const char *pszText)
{
    return pszText != NULL ? (int32_t)(strlen(pszText) + UT_IO_STRING_LENGTH_BYTES) : (int32_t)UT_IO_STRING_LENGTH_BYTES;
}

int32_t utIOWriteString(utIO_o *hIO, const char *pszText)
{
    // The same size query as for elementary values. Here a NULL text counts as 2 bytes, whereas
    // writing one to a real object is an error.
    if (hIO == NULL) {
        return utIOGetStringSize(hIO, pszText);
    }
    int32_t i32Result = utIOWriteChecks(hIO, pszText, kNullString, "No WriteFunction callback");
    if (i32Result < 0) {
        return i32Result;
    }
    size_t n = strlen(pszText);
    // Refused before anything is written. Cut to 16 bits, a length of 65536 would become 0 and the
    // text behind it would be read as the next value.
    if (n > UT_IO_STRING_MAX) {
        return UT_ERR(hIO->utilities.hErrList, UT_IO_BAD_ARGUMENT, "String too long for its length field");
    }
    uint16_t ui16Length = (uint16_t)n;
    i32Result = utIOWriteRaw(hIO, &ui16Length, UT_IO_STRING_LENGTH_BYTES);
    // An empty string ends after its length field, so the callback is not asked to write zero
    // bytes.
    if (i32Result >= 0 && n > 0) {
        i32Result = utIOWriteRaw(hIO, pszText, (uint32_t)n);
    }
    return i32Result < 0 ? i32Result : (int32_t)(n + UT_IO_STRING_LENGTH_BYTES);
}

/* ---- reads -------------------------------------------------------------------------------- */

static int32_t utIOReadChecks(utIO_o *hIO, const void *pValue, const char *pszNullText, uint32_t ui32EnvIndex,
                              const char *pszEnvText)
{
    int32_t i32Result = utIOTypedEntry(hIO, pValue, pszNullText);
    if (i32Result < 0) {
        return i32Result;
    }
    utErrList_o *hErr = hIO->utilities.hErrList;
    if (!utIOIsReadable(hIO->ui32Mode)) {
        return UT_ERR(hErr, UT_IO_BAD_MODE, "Not readable");
    }
    if (hIO->callbacks.pfRead == NULL) {
        return UT_ERR(hErr, UT_IO_NO_CALLBACK, "No ReadFunction callback");
    }
    // A value that was wider in the writer's environment may not fit the type it is read into
    // here, so it is refused before any byte is consumed. Equal or smaller source sizes pass.
    if (hIO->sourceEnv.aui8Size[ui32EnvIndex] > hIO->currentEnv.aui8Size[ui32EnvIndex]) {
        return UT_ERR(hErr, UT_IO_ENV_LARGER, pszEnvText);
    }
    return 0;
}

/* Reads exactly size bytes; data that ends before them is an error, not a value. */
static int32_t utIOReadRaw(utIO_o *hIO, void *pData, uint32_t ui32Size)
{
    // Asking for one element of the full size makes the result 1 for a complete value and 0 for a
    // partial one, which the test for less than 1 relies on.
    int iResult = hIO->callbacks.pfRead(hIO, pData, ui32Size, 1, hIO->pApp);
    if (iResult < 0) {
        return UT_ERR_TRACE(hIO->utilities.hErrList, iResult, kIOReadCallbackError);
    }
    if (iResult < 1) {
        return UT_ERR(hIO->utilities.hErrList, UT_IO_BAD_POSITION, "End of data before the value");
    }
    // Done in place and only after a complete read, so a partial value is never reversed.
    if (hIO->ui32Swap) {
        utIOReverse(static_cast<unsigned char *>(pData), ui32Size);
    }
    return 0;
}

// Unlike writing, reading has no size query: a NULL object goes to validation like any other.
static int32_t utIOReadValue(utIO_o *hIO, void *pValue, int iType)
{
    const utIOType_t *pType = &kTypes[iType];
    int32_t i32Result = utIOReadChecks(hIO, pValue, kNullData, pType->ui32EnvIndex, pType->pszEnvText);
    if (i32Result >= 0) {
        i32Result = utIOReadRaw(hIO, pValue, pType->ui32Size);
    }
    return i32Result < 0 ? i32Result : (int32_t)pType->ui32Size;
}

int32_t utIOReadChar(utIO_o *hIO, void *pValue) { return utIOReadValue(hIO, pValue, UT_IO_CHAR); }
int32_t utIOReadShort(utIO_o *hIO, void *pValue) { return utIOReadValue(hIO, pValue, UT_IO_SHORT); }
int32_t utIOReadInt(utIO_o *hIO, void *pValue) { return utIOReadValue(hIO, pValue, UT_IO_INT); }
int32_t utIOReadLong(utIO_o *hIO, void *pValue) { return utIOReadValue(hIO, pValue, UT_IO_LONG); }
int32_t utIOReadFloat(utIO_o *hIO, void *pValue) { return utIOReadValue(hIO, pValue, UT_IO_FLOAT); }
int32_t utIOReadDouble(utIO_o *hIO, void *pValue) { return utIOReadValue(hIO, pValue, UT_IO_DOUBLE); }

// Reads the length, then the text, and adds the NUL that the data does not contain. The buffer
// needs room for the stored length plus that NUL. The result counts the length field but not the
// NUL: "abc" returns 5.
int32_t utIOReadString(utIO_o *hIO, char *pszBuffer)
{
    int32_t i32Result = utIOReadChecks(hIO, pszBuffer, kNullString, kTextCharEnvIndex, kStringEnvText);
    if (i32Result < 0) {
        return i32Result;
    }
    uint16_t ui16Length = 0;
    // Goes through utIOReadRaw so that the length is swapped when the data has the other byte
    // order; the text length depends on it.
    i32Result = utIOReadRaw(hIO, &ui16Length, UT_IO_STRING_LENGTH_BYTES);
    // A read of zero bytes yields 0 elements, which would look like the end of the data, so an
    // empty string skips the call.
    if (i32Result >= 0 && ui16Length > 0) {
        // Calls pfRead directly because utIOReadRaw would reverse the whole text when ui32Swap is
        // set.
        int iResult = hIO->callbacks.pfRead(hIO, pszBuffer, ui16Length, 1, hIO->pApp);
        if (iResult < 0) {
            i32Result = UT_ERR_TRACE(hIO->utilities.hErrList, iResult, kIOReadCallbackError);
        } else if (iResult < 1) {
            i32Result = UT_ERR(hIO->utilities.hErrList, UT_IO_BAD_POSITION, "End of data before the value");
        }
    }
    if (i32Result < 0) {
        return i32Result;
    }
    // Reached only after a complete read; on failure the buffer may hold text without a
    // terminator.
    pszBuffer[ui16Length] = '\0';
    return (int32_t)ui16Length + (int32_t)UT_IO_STRING_LENGTH_BYTES;
}

/* ---- traced variants ---------------------------------------------------------------------- */

typedef int32_t (*utIOWriteOp_t)(utIO_o *, const void *);
typedef int32_t (*utIOReadOp_t)(utIO_o *, void *);

static int32_t utIOTraced(utIO_o *hIO, int32_t i32Result, const char *pszText)
{
    // Reads the object's error list, so callers must have validated hIO first. Results that are
    // not negative pass through unchanged.
    return i32Result < 0 ? UT_ERR_TRACE(hIO->utilities.hErrList, i32Result, pszText) : i32Result;
}

static int32_t utIOWriteTraced(utIO_o *hIO, const void *pValue, utIOWriteOp_t pfWrite, const char *pszText)
{
    // Keeps the size query working, which validation would otherwise stand in front of.
    if (hIO == NULL) {
        return pfWrite(hIO, pValue);
    }
    // The plain function validates again, but a failure there could not be traced here without
    // reading the error list of an invalid object.
    int32_t i32Result = utIOValidate(hIO);
    if (i32Result < 0) {
        return UT_ERR_TRACE(NULL, i32Result, kIOValidationFailed);
    }
    return utIOTraced(hIO, pfWrite(hIO, pValue), pszText);
}

// The same order as in utIOWriteTraced, without the branch for a NULL object because reads have no
// size query.
static int32_t utIOReadTraced(utIO_o *hIO, void *pValue, utIOReadOp_t pfRead, const char *pszText)
{
    int32_t i32Result = utIOValidate(hIO);
    if (i32Result < 0) {
        return UT_ERR_TRACE(NULL, i32Result, kIOValidationFailed);
    }
    return utIOTraced(hIO, pfRead(hIO, pValue), pszText);
}

int32_t utIOWriteCharTraced(utIO_o *hIO, const void *pValue)
{
    return utIOWriteTraced(hIO, pValue, utIOWriteChar, "utIOWriteChar failed");
}
int32_t utIOWriteIntTraced(utIO_o *hIO, const void *pValue)
{
    return utIOWriteTraced(hIO, pValue, utIOWriteInt, "utIOWriteInt failed");
}
int32_t utIOWriteLongTraced(utIO_o *hIO, const void *pValue)
{
    return utIOWriteTraced(hIO, pValue, utIOWriteLong, "utIOWriteLong failed");
}
int32_t utIOReadCharTraced(utIO_o *hIO, void *pValue)
{
    return utIOReadTraced(hIO, pValue, utIOReadChar, NULL);
}
int32_t utIOReadIntTraced(utIO_o *hIO, void *pValue)
{
    return utIOReadTraced(hIO, pValue, utIOReadInt, "utIOReadInt failed");
}
int32_t utIOReadLongTraced(utIO_o *hIO, void *pValue)
{
    return utIOReadTraced(hIO, pValue, utIOReadLong, "utIOReadLong failed");
}

/* ---- byte swapping ------------------------------------------------------------------------ */

int32_t utIOSwapBytes(void *pData, uint32_t ui32Size)
{
    if (pData == NULL) {
        return UT_ERR(NULL, UT_IO_BAD_ARGUMENT, kNullData);
    }
    // Size 1 is accepted and changes nothing, so callers can pass the width of any elementary
    // type.
    if (ui32Size != 1 && ui32Size != 2 && ui32Size != 4 && ui32Size != 8) {
        return UT_ERR(NULL, UT_IO_BAD_SWAP_SIZE, "Unsupported byte size for memory swap.");
    }
    // Works byte by byte, so the data needs no alignment. Swapping twice restores the value.
    utIOReverse(static_cast<unsigned char *>(pData), ui32Size);
    return 0;
}

int32_t utIOSwap2(void *pData) { return utIOSwapBytes(pData, 2); }
int32_t utIOSwap4(void *pData) { return utIOSwapBytes(pData, 4); }
int32_t utIOSwap8(void *pData) { return utIOSwapBytes(pData, 8); }
