/* Error texts: text providers, the text of a number, the formatted error line, and the list's accessors. */
#include <stdio.h>
#include <string.h>

#include "uterrint.h"
#include "platform/utosi.h"
#include "utlist.h"
#include "utmemory.h"
#include "utsem.h"
#include "uttime.h"

static const char kNoListText[] = "ErrList object handle is NULL; cannot retrieve error messages.";
static const char kNoText[] = "Error code text not available.";
// The code is printed as unsigned, so -0x27FF4700 appears as d800b900.
static const char kNoRecordFormat[] = "error record %08x is not available.";
// The date goes month, day, year, and the argument list in utErrFormat must keep this order and
// these argument types.
static const char kLineFormat[] = "%d/%d/%d %02d:%02d:%02d %s %s [%xh] in %s line %ld";

// Both sizes include the terminating NUL. A longer number text is cut to fit, before it is added
// to the line.
#define UT_ERR_FORMAT_NUMBER_TEXT 100u
#define UT_ERR_FORMAT_LINE 500u

static int utErrMatchProviderBlock(utList_o *, const void *pItem, const void *pKey, void *)
{
    const utErrTextProvider_t *pProvider = static_cast<const utErrTextProvider_t *>(pItem);
    uint32_t ui32Number = *static_cast<const uint32_t *>(pKey);
    // The first comparison keeps the unsigned subtraction from wrapping, and no block end is
    // computed that could overflow. With ui32First 0x5000, number 0x5FFF gives 4095 and matches,
    // while 0x6000 gives 4096 and does not.
    return pProvider->ui32First <= ui32Number && ui32Number - pProvider->ui32First < UT_ERR_PROVIDER_BLOCK;
}

static int utErrMatchProviderFunction(utList_o *, const void *pItem, const void *pKey, void *)
{
    // Only the function is compared, not the block, so one function can serve a single block per
    // list.
    return static_cast<const utErrTextProvider_t *>(pItem)->pfText ==
           static_cast<const utErrTextProvider_t *>(pKey)->pfText;
}

int32_t utErrGetText(utErrList_o *hList, int32_t i32Code, uint32_t *pui32Type, uint32_t *pui32Number,
                     char *pszText, uint32_t ui32Size)
{
    // Decoding comes first because the provider search below uses *pui32Number as its key.
    int32_t i32Sequence = utErrDecode(i32Code, pui32Type, pui32Number);
    if (i32Sequence < 0) {
        return i32Sequence;
    }
    if (pszText == NULL) {
        return utErrDirect(UT_ERR_NULL_TEXT);
    }
    // A missing list still counts as success: the caller gets a fixed text and the sequence.
    if (hList == NULL) {
        utErrCopyText(pszText, kNoListText, ui32Size);
        return i32Sequence;
    }
    int32_t i32Lock = utErrEnter(hList);
    if (i32Lock < 0) {
        return i32Lock;
    }
    // Copied out because a provider called below may destroy the list, and the release must not
    // reach the semaphore through it.
    utSem_o *hSem = hList->utilities.hSem;
    int32_t i32Result = i32Sequence;
    // A positive result is the position of the provider, 0 means that no block covers the number,
    // and a negative value is a failure.
    int32_t i32Pos = utListFindItem(hList->hProviders, 1, pui32Number, utErrMatchProviderBlock);
    void *pItem = NULL;
    if (i32Pos > 0 && utListGetItem(hList->hProviders, i32Pos, &pItem) > 0) {
        char szProvided[UT_ERR_PROVIDER_TEXT_SIZE];
        // A provider that writes nothing thus yields an empty text instead of stack contents. The
        // NUL set after the call ends a text that fills the whole buffer.
        szProvided[0] = '\0';
        (void)static_cast<utErrTextProvider_t *>(pItem)->pfText(*pui32Number, szProvided, sizeof(szProvided));
        szProvided[sizeof(szProvided) - 1] = '\0';
        utErrCopyText(pszText, szProvided, ui32Size);
    } else if (i32Pos < 0) {
        // A failed search leaves pszText untouched. A provider that was found but could not be
        // fetched ends in the branch below and gives the fallback text.
        i32Result = i32Pos;
    } else {
        utErrCopyText(pszText, kNoText, ui32Size);
    }
    if (!utErrIsValid(hList)) {
        i32Result = utErrDirect(UT_ERR_BAD_LIST); /* a provider destroyed the list */
    }
    return utErrRelease(hSem, i32Lock, i32Result);
}

/* Appends "\n" and a text when the line keeps room for it. */
static void utErrAppendLine(char *pszLine, const char *pszAdd)
{
    size_t n = strlen(pszLine);
    size_t m = strlen(pszAdd);
    // A text that does not fit is dropped whole, not cut. With 100 characters in the line, up to
    // 396 more are accepted, since 100 + 3 + 396 is 499.
    if (n + 3 + m <= UT_ERR_FORMAT_LINE - 1) {
        snprintf(pszLine + n, UT_ERR_FORMAT_LINE - n, "\n%s", pszAdd);
    }
}

int32_t utErrFormat(utErrList_o *hList, int32_t i32Code, char *pszText, uint32_t ui32Size)
{
    if (!utErrIsValid(hList)) {
        return utErrDirect(UT_ERR_BAD_LIST);
    }
    if (pszText == NULL) {
        return utErrDirect(UT_ERR_NULL_TEXT);
    }
    utSem_o *hSem = hList->utilities.hSem;
    // Held until the line is built, because pRecord points into the list. utErrGetText takes the
    // same lock again further down, so the object lock has to nest within a thread.
    int32_t i32Lock = utSemObjectLock(hSem);
    if (i32Lock < 0) {
        return i32Lock;
    }
    utErrRecord_t *pRecord = NULL;
    int32_t i32Found = utErrFindRecord(hList, i32Code, &pRecord);
    if (i32Found <= 0) {
        char szMissing[64];
        snprintf(szMissing, sizeof(szMissing), kNoRecordFormat, (unsigned)i32Code);
        utErrCopyText(pszText, szMissing, ui32Size);
        // A lookup failure is passed on as it is, and only the plain "not found" result of 0
        // becomes UT_ERR_NO_RECORD.
        return utErrRelease(hSem, i32Lock, i32Found < 0 ? i32Found : utErrDirect(UT_ERR_NO_RECORD));
    }
    uint32_t ui32Type = 0;
    uint32_t ui32Number = 0;
    char szNumberText[UT_ERR_FORMAT_NUMBER_TEXT];
    int32_t i32Sequence = utErrGetText(hList, i32Code, &ui32Type, &ui32Number, szNumberText, sizeof(szNumberText));
    // A provider that destroyed the list shows up here as a negative result. Leaving now matters,
    // because pRecord is read below.
    if (i32Sequence < 0) {
        return utErrRelease(hSem, i32Lock, i32Sequence);
    }
    // The line carries the time of formatting, not the time at which the error was reported;
    // formatting one code twice can give two different times.
    int32_t i32Now = 0;
    utOSGetTime(&i32Now);
    uint32_t ui32Now = (uint32_t)i32Now;
    utDateTime_t dateTime;
    // The results of the clock and the conversion are not checked, so zeroing keeps the printed
    // fields defined.
    memset(&dateTime, 0, sizeof(dateTime));
    utSecondsToDateTime(&ui32Now, &dateTime, NULL);
    char szLine[UT_ERR_FORMAT_LINE];
    snprintf(szLine, sizeof(szLine), kLineFormat, (int)dateTime.i32Month, (int)dateTime.i32Day, (int)dateTime.i32Year,
             (int)dateTime.i32Hour, (int)dateTime.i32Minute, (int)dateTime.i32Second, utErrTypeText[ui32Type],
             utErrSeverityText[utErrGetSeverity(i32Code)], (unsigned)ui32Number, pRecord->pszFile,
             (long)pRecord->i32Line);
    utErrAppendLine(szLine, szNumberText);
    // For system errors the number is taken as an errno value, and its text follows the provider's
    // text.
    if (ui32Type == UT_ERR_TYPE_SYSTEM) {
        utErrAppendLine(szLine, strerror((int)ui32Number));
    }
    if (pRecord->pszMessage != NULL) {
        utErrAppendLine(szLine, pRecord->pszMessage);
    }
    // The line is complete in a local buffer, so the lock can go before the copy. The caller gets
    // the text even when the release fails and its code is returned.
    int32_t i32Result = utErrRelease(hSem, i32Lock, i32Sequence);
    utErrCopyText(pszText, szLine, ui32Size);
    return i32Result;
}

int32_t utErrAddTextProvider(utErrList_o *hList, utErrTextFunc_t pfText, uint32_t ui32First)
{
    int32_t i32Lock = utErrEnter(hList);
    if (i32Lock < 0) {
        return i32Lock;
    }
    utSem_o *hSem = hList->utilities.hSem;
    utErrTextProvider_t key = {pfText, ui32First};
    // If the function is already registered, the call succeeds without a change: the earlier block
    // stays and the new ui32First is dropped.
    int32_t i32Result = utListFindItem(hList->hProviders, 1, &key, utErrMatchProviderFunction);
    if (i32Result == 0) {
        void *p = NULL;
        i32Result = utMemAlloc(hList->utilities.hMem, 1, sizeof(utErrTextProvider_t), &p);
        if (i32Result >= 0) {
            memcpy(p, &key, sizeof(key));
            i32Result = utListInsertHandle(hList->hProviders, -1, p);
            // Only a successful insert hands the block to the list, so it must be freed here or it
            // would leak.
            if (i32Result < 0) {
                utMemFree(hList->utilities.hMem, p);
            }
        }
    }
    // Positive values, such as the position of an existing provider, are reduced to 0.
    return utErrRelease(hSem, i32Lock, i32Result < 0 ? i32Result : 0);
}

int32_t utErrSetCallback(utErrList_o *hList, utErrCallback_t pfCallback)
{
    if (!utErrIsValid(hList)) {
        return utErrDirect(UT_ERR_BAD_LIST);
    }
    int32_t i32Lock = utSemWriteLock(hList->utilities.hSem);
    if (i32Lock < 0) {
        return i32Lock;
    }
    // NULL is stored like any other value, and the previous callback is replaced without being
    // reported.
    hList->pfCallback = pfCallback;
    return utSemRelease(hList->utilities.hSem, i32Lock, utSemWriteUnlock, 0);
}

// Takes the same object lock as utErrGetText and utErrFormat, so a caller can keep the list steady
// across several calls. Each successful call needs a matching utErrUnlock. Positive lock results
// are reported as 0.
int32_t utErrLock(utErrList_o *hList)
{
    if (!utErrIsValid(hList)) {
        return utErrDirect(UT_ERR_BAD_LIST);
    }
    int32_t i32Result = utSemObjectLock(hList->utilities.hSem);
    return i32Result < 0 ? i32Result : 0;
}

int32_t utErrUnlock(utErrList_o *hList)
{
    if (!utErrIsValid(hList)) {
        return utErrDirect(UT_ERR_BAD_LIST);
    }
    int32_t i32Result = utSemObjectUnlock(hList->utilities.hSem);
    return i32Result < 0 ? i32Result : 0;
}

int32_t utErrSetAppData(utErrList_o *hList, void *pAppData)
{
    if (!utErrIsValid(hList)) {
        return utErrDirect(UT_ERR_BAD_LIST);
    }
    int32_t i32Lock = utSemWriteLock(hList->utilities.hSem);
    if (i32Lock < 0) {
        return i32Lock;
    }
    // The list only keeps the pointer: the old value is neither freed nor returned, so its owner
    // must still hold it.
    hList->pAppData = pAppData;
    return utSemRelease(hList->utilities.hSem, i32Lock, utSemWriteUnlock, 0);
}

int32_t utErrGetAppData(utErrList_o *hList, void **ppAppData)
{
    if (!utErrIsValid(hList)) {
        return utErrDirect(UT_ERR_BAD_LIST);
    }
    if (ppAppData == NULL) {
        return utErrDirect(UT_ERR_NULL_APPDATA_OUT);
    }
    int32_t i32Lock = utSemReadLock(hList->utilities.hSem);
    if (i32Lock < 0) {
        return i32Lock;
    }
    *ppAppData = hList->pAppData;
    return utSemRelease(hList->utilities.hSem, i32Lock, utSemReadUnlock, 0);
}

int32_t utErrGetMemoryTag(utErrList_o *hList)
{
    if (!utErrIsValid(hList)) {
        return utErrDirect(UT_ERR_BAD_LIST);
    }
    // Reads the tag without taking a list lock.
    return utMemGetTag(hList->utilities.hMem);
}
