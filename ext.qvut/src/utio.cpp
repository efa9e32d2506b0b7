/* I/O objects: validation, mode checks and forwarding to the callback table, with the fallback line reader. */
#include "utio.h"

#include <string.h>

#include "uterr.h"
#include "utiotext.h"
#include "utmemory.h"

const char kIOValidationFailed[] = "I/O object validation failed";
const char kIOReadCallbackError[] = "ReadFunction callback error";
const char kIOWriteCallbackError[] = "WriteFunction callback error";

/* Element sizes of this platform, in the order of utIOEnv_t. */
static const utIOEnv_t kCurrentEnv = {{1, 2, 4, 4, 4, 8, 1, 1, 4, 4}};

// Write and append refuse reading, while their plus forms allow it, as do read and read-plus.
int utIOIsReadable(uint32_t ui32Mode)
{
    return ui32Mode != UT_IO_MODE_WRITE && ui32Mode != UT_IO_MODE_APPEND;
}

int utIOIsWritable(uint32_t ui32Mode)
{
    return ui32Mode != UT_IO_MODE_READ;
}

// Errors are raised without an error list, because the list is stored in the very object whose
// validity is in doubt. The checks go from the handle to the signature to the state, so no field
// is read through a NULL handle.
int32_t utIOValidate(utIO_o *hIO)
{
    if (hIO == NULL) {
        return UT_ERR(NULL, UT_IO_BAD_OBJECT, "Object handle is NULL");
    }
    if (hIO->ui16Signature != UT_IO_SIGNATURE) {
        return UT_ERR_SET(NULL, UT_ERR_TYPE_QUORVANE, UT_ERR_SEV_FATAL, UT_IO_BAD_OBJECT, "Signature is not I/O object");
    }
    if (hIO->ui32State == UT_IO_STATE_DESTROYING) {
        return UT_ERR_SET(NULL, UT_ERR_TYPE_QUORVANE, UT_ERR_SEV_FATAL, UT_IO_BAD_OBJECT, "I/O object not created");
    }
    return 0;
}

/* Validates and traces a failure the way every operation does. */
static int32_t utIOCheck(utIO_o *hIO)
{
    int32_t i32Result = utIOValidate(hIO);
    return i32Result < 0 ? UT_ERR_TRACE(NULL, i32Result, kIOValidationFailed) : 0;
}

static utErrList_o *utIOErrList(const utIO_o *hIO)
{
    return hIO->utilities.hErrList;
}

/* A callback's result: a failure is traced with the given text. */
static int32_t utIOCallbackResult(utIO_o *hIO, int iResult, const char *pszText)
{
    // Results of 0 and above pass through unchanged, which is how the counts from the read and
    // write callbacks reach the caller.
    return iResult < 0 ? UT_ERR_TRACE(utIOErrList(hIO), iResult, pszText) : iResult;
}

// Checks the arguments, then allocates the object from the caller's memory object and fills it.
// Both structures are copied, so the caller may discard its own, but the memory object and error
// list they point to must outlive the I/O object.
int32_t utIOCreate(utIO_o **phIO, const utUtilities_t *pUtilities, const utIOCallBacks_t *pCallBacks,
                   uint32_t ui32FileType, uint32_t ui32DataType, void *pApp)
{
    // This check comes first and reports without a list, since the error list for the later checks
    // is taken from pUtilities.
    if (pUtilities == NULL) {
        return UT_ERR(NULL, UT_IO_BAD_ARGUMENT, NULL);
    }
    utErrList_o *hErr = pUtilities->hErrList;
    if (phIO == NULL) {
        return UT_ERR(hErr, UT_IO_BAD_ARGUMENT, "phIO is NULL");
    }
    if (pCallBacks == NULL) {
        return UT_ERR(hErr, UT_IO_BAD_ARGUMENT, "pCallBacks is NULL");
    }
    if (pUtilities->hMem == NULL) {
        return UT_ERR(hErr, UT_IO_BAD_ARGUMENT, "Utilities Memory object is NULL");
    }
    if (ui32FileType != 1 && ui32FileType != 2) {
        return UT_ERR(hErr, UT_IO_BAD_ARGUMENT, "ftype is invalid");
    }
    if (ui32DataType != UT_IO_DATA_TEXT && ui32DataType != UT_IO_DATA_BINARY) {
        return UT_ERR(hErr, UT_IO_BAD_ARGUMENT, "dtype is invalid");
    }
    *phIO = NULL;
    // The output is already NULL at this point, so a failed allocation leaves the caller with NULL
    // and not with an old handle.
    void *p = NULL;
    int32_t i32Result = utMemAlloc(pUtilities->hMem, 1, sizeof(utIO_o), &p);
    if (i32Result < 0) {
        return UT_ERR_TRACE(hErr, i32Result, "utMemAlloc() failed for utIO_o");
    }
    utIO_o *hIO = static_cast<utIO_o *>(p);
    // Zeroing leaves the mode at 0, which is none of the open modes, until utIOOpen succeeds.
    memset(hIO, 0, sizeof(*hIO));
    hIO->ui16Signature = UT_IO_SIGNATURE;
    hIO->ui32State = UT_IO_STATE_CREATED;
    hIO->utilities = *pUtilities;
    hIO->callbacks = *pCallBacks;
    hIO->pApp = pApp;
    hIO->ui32FileType = ui32FileType;
    hIO->ui32DataType = ui32DataType;
    hIO->currentEnv = kCurrentEnv;
    *phIO = hIO;
    return 0;
}

// Releases the object only; the close callback is not called, so an open stream has to go through
// utIOClose first.
int32_t utIODestroy(utIO_o *hIO)
{
    int32_t i32Result = utIOCheck(hIO);
    if (i32Result < 0) {
        return i32Result;
    }
    // Marked invalid before the memory goes back, while the object may still be written.
    hIO->ui16Signature = 0;
    hIO->ui32State = UT_IO_STATE_DESTROYING;
    // Fetched before the free, because a failure is traced afterwards, when the object may no
    // longer be read.
    utErrList_o *hErr = utIOErrList(hIO);
    i32Result = utMemFree(hIO->utilities.hMem, hIO);
    return i32Result < 0 ? UT_ERR_TRACE(hErr, i32Result, "utMemFree failed for utIO_o") : 0;
}

// Callbacks receive the pointer stored at the time of the call, so the new one takes effect from
// the next operation on.
int32_t utIOSetAppData(utIO_o *hIO, void *pApp)
{
    int32_t i32Result = utIOCheck(hIO);
    if (i32Result < 0) {
        return i32Result;
    }
    hIO->pApp = pApp;
    return 0;
}

int32_t utIOGetAppData(utIO_o *hIO, void **ppApp)
{
    int32_t i32Result = utIOCheck(hIO);
    if (i32Result < 0) {
        return i32Result;
    }
    if (ppApp == NULL) {
        return UT_ERR(utIOErrList(hIO), UT_ERR_NULL_APPDATA_OUT, "ppAppData is NULL");
    }
    *ppApp = hIO->pApp;
    return 0;
}

// Copies the present values; a later utIOOpen does not update the caller's structure.
int32_t utIOGetInfo(utIO_o *hIO, utIOInfo_t *pInfo)
{
    int32_t i32Result = utIOCheck(hIO);
    if (i32Result < 0) {
        return i32Result;
    }
    if (pInfo == NULL) {
        return UT_ERR(utIOErrList(hIO), UT_IO_NULL_INFO, "pInfo is NULL");
    }
    pInfo->ui32Mode = hIO->ui32Mode;
    pInfo->ui32FileType = hIO->ui32FileType;
    pInfo->ui32DataType = hIO->ui32DataType;
    return 0;
}

int32_t utIOGetMode(utIO_o *hIO, uint32_t *pui32Mode)
{
    int32_t i32Result = utIOCheck(hIO);
    if (i32Result < 0) {
        return i32Result;
    }
    if (pui32Mode == NULL) {
        return UT_ERR(utIOErrList(hIO), UT_IO_BAD_ARGUMENT, "Pointer for Mode is NULL");
    }
    *pui32Mode = hIO->ui32Mode;
    return 0;
}

// Passes the requested mode and the object's data type to the open callback and returns that
// callback's result.
int32_t utIOOpen(utIO_o *hIO, uint32_t ui32Mode)
{
    int32_t i32Result = utIOCheck(hIO);
    if (i32Result < 0) {
        return i32Result;
    }
    if (ui32Mode < UT_IO_MODE_READ || ui32Mode > UT_IO_MODE_APPEND_PLUS) {
        return UT_ERR(utIOErrList(hIO), UT_IO_BAD_MODE, "mode is not valid");
    }
    if (hIO->callbacks.pfOpen == NULL) {
        return UT_ERR(utIOErrList(hIO), UT_IO_NO_CALLBACK, "No OpenFunction callback defined");
    }
    i32Result = utIOCallbackResult(hIO, hIO->callbacks.pfOpen(hIO, ui32Mode, hIO->ui32DataType, hIO->pApp),
                                   "OpenFunction callback error");
    // The mode is recorded only after success, so a failed open leaves the earlier mode in force
    // for the checks on reading and writing. During the callback, the object still shows the
    // earlier mode.
    if (i32Result >= 0) {
        hIO->ui32Mode = ui32Mode;
    }
    return i32Result;
}

int32_t utIOClose(utIO_o *hIO)
{
    // A NULL handle counts as already closed and gives 0, whereas the other operations report it
    // as an error.
    if (hIO == NULL) {
        return 0;
    }
    int32_t i32Result = utIOCheck(hIO);
    if (i32Result < 0) {
        return i32Result;
    }
    if (hIO->callbacks.pfClose == NULL) {
        return UT_ERR(utIOErrList(hIO), UT_IO_NO_CALLBACK, "No CloseFunction callback");
    }
    // Closing changes nothing in the object: the mode stays as set and the memory is held until
    // utIODestroy.
    return utIOCallbackResult(hIO, hIO->callbacks.pfClose(hIO, hIO->pApp), "CloseFunction callback error");
}

int32_t utIOSetPosition(utIO_o *hIO, uint32_t ui32Origin, int32_t i32Offset)
{
    int32_t i32Result = utIOCheck(hIO);
    if (i32Result < 0) {
        return i32Result;
    }
    // The origin is unsigned, so a single upper bound covers the range 0 to 2. The signed offset
    // goes to the callback unchecked.
    if (ui32Origin > UT_IO_SEEK_END) {
        return UT_ERR(utIOErrList(hIO), UT_IO_BAD_ARGUMENT, "Seek Origin out of range");
    }
    if (hIO->callbacks.pfSetPosition == NULL) {
        return UT_ERR(utIOErrList(hIO), UT_IO_NO_CALLBACK, "No SetPositionFunction callback");
    }
    return utIOCallbackResult(hIO, hIO->callbacks.pfSetPosition(hIO, ui32Origin, i32Offset, hIO->pApp),
                              "SetPositionFunction callback error");
}

// The position arrives through pi32Position, written by the callback; the return value is just the
// callback's status.
int32_t utIOGetPosition(utIO_o *hIO, int32_t *pi32Position)
{
    int32_t i32Result = utIOCheck(hIO);
    if (i32Result < 0) {
        return i32Result;
    }
    if (pi32Position == NULL) {
        return UT_ERR(utIOErrList(hIO), UT_IO_BAD_ARGUMENT, "Storage for Position is NULL");
    }
    if (hIO->callbacks.pfGetPosition == NULL) {
        return UT_ERR(utIOErrList(hIO), UT_IO_NO_CALLBACK, "No GetPositionFunction callback");
    }
    return utIOCallbackResult(hIO, hIO->callbacks.pfGetPosition(hIO, pi32Position, hIO->pApp),
                              "GetPositionFunction callback error");
}

// Returns whatever count the callback reports, without comparing it with ui32Count; a caller that
// relies on the limit must check it, as utIOReadToDelimiter does.
int32_t utIOReadBlock(utIO_o *hIO, void *pBuffer, uint32_t ui32Size, uint32_t ui32Count)
{
    int32_t i32Result = utIOCheck(hIO);
    if (i32Result < 0) {
        return i32Result;
    }
    if (pBuffer == NULL) {
        return UT_ERR(utIOErrList(hIO), UT_IO_BAD_ARGUMENT, "pBuffer is NULL");
    }
    if (!utIOIsReadable(hIO->ui32Mode)) {
        return UT_ERR(utIOErrList(hIO), UT_IO_BAD_MODE, "Not readable");
    }
    if (hIO->callbacks.pfRead == NULL) {
        return UT_ERR(utIOErrList(hIO), UT_IO_NO_CALLBACK, "No ReadFunction callback");
    }
    return utIOCallbackResult(hIO, hIO->callbacks.pfRead(hIO, pBuffer, ui32Size, ui32Count, hIO->pApp),
                              kIOReadCallbackError);
}

// Runs the same sequence as utIOReadBlock: object, buffer, mode, callback. Nothing is passed to
// the owner's function until all four have been checked.
int32_t utIOWriteBlock(utIO_o *hIO, const void *pBuffer, uint32_t ui32Size, uint32_t ui32Count)
{
    int32_t i32Result = utIOCheck(hIO);
    if (i32Result < 0) {
        return i32Result;
    }
    if (pBuffer == NULL) {
        return UT_ERR(utIOErrList(hIO), UT_IO_BAD_ARGUMENT, "pBuffer is NULL");
    }
    if (!utIOIsWritable(hIO->ui32Mode)) {
        return UT_ERR_SET(utIOErrList(hIO), UT_ERR_TYPE_QUORVANE, hIO->ui32Mode, UT_IO_BAD_MODE, "Not writable");
    }
    if (hIO->callbacks.pfWrite == NULL) {
        return UT_ERR(utIOErrList(hIO), UT_IO_NO_CALLBACK, "No WriteFunction callback");
    }
    return utIOCallbackResult(hIO, hIO->callbacks.pfWrite(hIO, pBuffer, ui32Size, ui32Count, hIO->pApp),
                              kIOWriteCallbackError);
}

// Stores bytes up to and including the delimiter and returns their number, adding no terminating
// zero. With a maximum of 4 and a newline as delimiter, "ab" plus newline returns 3, while "abcd"
// plus newline fills the buffer and ends in UT_IO_FULL.
int32_t utIOReadToDelimiter(utIO_o *hIO, void *pBuffer, uint16_t ui16Max, uint8_t ui8Delimiter)
{
    int32_t i32Result = utIOCheck(hIO);
    if (i32Result < 0) {
        return i32Result;
    }
    utErrList_o *hErr = utIOErrList(hIO);
    if (ui16Max == 0 || pBuffer == NULL) {
        return UT_ERR(hErr, UT_IO_BAD_ARGUMENT, "pBuffer NULL or Bufsize is negative");
    }
    if (!utIOIsReadable(hIO->ui32Mode)) {
        return UT_ERR(hErr, UT_IO_BAD_MODE, "Not readable");
    }
    // An owner's own line reader takes precedence; the loop below is used only when that entry is
    // NULL.
    if (hIO->callbacks.pfReadToDelimiter != NULL) {
        int32_t i32Stored = utIOCallbackResult(
            hIO, hIO->callbacks.pfReadToDelimiter(hIO, pBuffer, ui16Max, ui8Delimiter, hIO->pApp), kIOReadCallbackError);
        if (i32Stored > (int32_t)ui16Max) {
            /* The caller's buffer holds only the maximum: a larger count would send it past its end. */
            return UT_ERR(hErr, UT_ERR_READ_TOO_MUCH, "ReadToDelimiter callback: read more than was asked");
        }
        return i32Stored;
    }
    unsigned char *pOut = static_cast<unsigned char *>(pBuffer);
    for (int32_t i32Stored = 0; i32Stored < ui16Max;) {
        // Reading one byte at a time consumes nothing beyond the delimiter, so the next read
        // starts right behind it. Each byte repeats the checks of utIOReadBlock, which also
        // reports a missing read callback.
        int32_t i32Read = utIOReadBlock(hIO, pOut + i32Stored, 1, 1);
        if (i32Read < 0) {
            return UT_ERR_TRACE(hErr, i32Read, "utIOReadBlock error");
        }
        // One byte was asked for, so a higher count cannot be matched to what was stored.
        if (i32Read > 1) {
            return UT_ERR(hErr, UT_ERR_READ_TOO_MUCH, "utIOReadBlock: read more than was asked");
        }
        // A count of 0 is taken as the end of the data. The bytes so far are returned without a
        // delimiter, and 0 is returned if there were none.
        if (i32Read == 0) {
            return i32Stored;
        }
        // The index moves on before the return, so the count includes the delimiter.
        if (pOut[i32Stored++] == ui8Delimiter) {
            return i32Stored;
        }
    }
    // Reached when ui16Max bytes hold no delimiter; those bytes are in the buffer and have been
    // consumed from the stream.
    return UT_ERR(hErr, UT_IO_FULL, "Buffer size reached before Delimiter encountered");
}
