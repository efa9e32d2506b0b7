/* Error codes, error records with traces, and the error list that keeps the newest of them. */
#include "uterr.h"

#include <string.h>

#include "uterrint.h"
#include "utlist.h"
#include "utmemory.h"
#include "utsem.h"

// Packs type, severity, sequence and number of an error into one negative 32-bit code and keeps
// records of such errors, newest first, in a list of bounded size. Recording takes the object
// lock, steps the sequence counter, builds or refills a record, inserts it at index 1 and calls
// the list's callback. Code passing an error upward can add a trace, which finds the record by its
// full code, sequence included. Without a list, utErrSet and utErrTrace report to a process-wide
// callback instead. Lock results go to utErrRelease, which unlocks only when the lock call
// returned 0.
const char *const utErrTypeText[4] = {"Quorvane", "DAPI", "System", "Callback"};
// Four texts, as many as the two-bit severity field of a code can number.
const char *const utErrSeverityText[4] = {"Fatal Error", "Error", "Warning", "Failure"};

static const char kUnknownFile[] = "Unknown file";
static const char kEmptyText[] = "";

// One callback for the whole process, used where an error is raised or traced without a list.
static utErrGlobalCallback_t s_pfGlobalCallback = NULL;

// The number takes bits 0 to 15, the sequence 16 to 26, the type 27 and 28, the severity 29 and
// 30. Nothing is masked, so each argument must fit its field. Type 0, severity 1, sequence 5 and
// number 0x4B02 combine to 0x20054B02, and the code is its negative.
int32_t utErrMakeCode(uint32_t ui32Type, uint32_t ui32Severity, uint32_t ui32Sequence, uint32_t ui32Number)
{
    uint32_t ui32Positive = ui32Number | ui32Sequence << 16 | ui32Type << 27 | ui32Severity << 29;
    // Negated as unsigned, where wrapping is defined.
    return (int32_t)(0u - ui32Positive);
}

// Undoes the negation of utErrMakeCode, so the fields can be shifted out. Unsigned arithmetic also
// covers the smallest int32_t, which has no positive counterpart.
uint32_t utErrMagnitude(int32_t i32Code)
{
    return 0u - (uint32_t)i32Code;
}

// For failures of the error list's own functions: it forms a code without storing a record or
// calling a callback.
int32_t utErrDirect(uint32_t ui32Number)
{
    return utErrMakeCode(UT_ERR_TYPE_QUORVANE, UT_ERR_SEV_ERROR, UT_ERR_SEQ_UNRECORDED, ui32Number);
}

// utErrDestroy clears the signature, and utErrCreate sets it before anything can fail that needs
// utErrDestroy.
int utErrIsValid(const utErrList_o *hList)
{
    return hList != NULL && hList->ui16Signature == UT_ERR_SIGNATURE;
}

// ui32Size must be at least 1. A shorter source is padded with zeros by strncpy; one that fills
// the buffer gets no terminator from it, so the last byte is overwritten: "abcd" into 4 bytes
// gives "abc".
void utErrCopyText(char *pszText, const char *pszSource, uint32_t ui32Size)
{
    strncpy(pszText, pszSource, ui32Size);
    if (strlen(pszSource) >= ui32Size) {
        pszText[ui32Size - 1] = '\0';
    }
}

// Gives a pointer into the argument, not a copy: "src/a.cpp" yields its "a.cpp" part, and a path
// ending in a separator yields an empty text.
const char *utBaseName(const char *pszPath)
{
    if (pszPath == NULL) {
        return kUnknownFile;
    }
    for (size_t n = strlen(pszPath); n > 0; --n) {
        if (pszPath[n - 1] == '/' || pszPath[n - 1] == '\\') {
            return pszPath + n;
        }
    }
    return pszPath;
}

/* Reads the counter and steps it, wrapping to 0 above 2046; the caller holds the object lock. */
static uint16_t utErrStep(utErrList_o *hList)
{
    uint16_t ui16Value = hList->ui16Counter;
    // From 2045 the counter goes to 2046 and from there to 0, so its values fit the 11-bit
    // sequence field.
    hList->ui16Counter = (uint16_t)(ui16Value + 1u > UT_ERR_SEQ_MAX ? 0u : ui16Value + 1u);
    return ui16Value;
}

static void utErrCallGlobal(int32_t i32Code, int32_t i32Line, const char *pszFile, const char *pszMessage,
                            uint16_t ui16Sequence)
{
    // Read once into a local, so the null test and the call use the same pointer.
    utErrGlobalCallback_t pfCallback = s_pfGlobalCallback;
    if (pfCallback == NULL) {
        return;
    }
    // The record lives on the stack and borrows its texts, so a callback must copy what it wants
    // to keep after returning.
    utErrRecord_t record;
    record.i32Code = i32Code;
    record.i32Line = i32Line;
    record.pszFile = const_cast<char *>(utBaseName(pszFile));
    record.pszMessage = const_cast<char *>(pszMessage != NULL ? pszMessage : kEmptyText);
    record.hTraces = NULL;
    record.ui16Sequence = ui16Sequence;
    pfCallback(&record);
}

/* ---- record storage ---------------------------------------------------------------------- */

static int32_t utErrCopyString(utMem_o *hMem, const char *pszSource, char **ppszOut)
{
    *ppszOut = NULL;
    // A missing text is no failure: the output stays null and the result is 0.
    if (pszSource == NULL) {
        return 0;
    }
    size_t n = strlen(pszSource) + 1;
    void *p = NULL;
    int32_t i32Result = utMemAlloc(hMem, 1, (uint32_t)n, &p);
    if (i32Result < 0) {
        return i32Result;
    }
    memcpy(p, pszSource, n);
    *ppszOut = static_cast<char *>(p);
    return 0;
}

/* Frees the strings of a record or trace entry and the entry; returns the first failure. */
static int32_t utErrFreeParts(utMem_o *hMem, char *pszFile, char *pszMessage, void *pEntry)
{
    int32_t i32First = 0;
    // The entry comes last, and a failed free does not stop the others from being tried.
    void *apParts[] = {pszMessage, pszFile, pEntry};
    for (size_t i = 0; i < sizeof(apParts) / sizeof(apParts[0]); ++i) {
        int32_t i32Result = utMemFree(hMem, apParts[i]);
        if (i32Result < 0 && i32First == 0) {
            i32First = i32Result;
        }
    }
    return i32First;
}

// Fits the list's item destructor, and is also called directly for an entry that could not be
// inserted.
static int utErrDestroyTrace(utList_o *, utMem_o *hMem, void *pItem, void *)
{
    utErrTraceEntry_t *pEntry = static_cast<utErrTraceEntry_t *>(pItem);
    return utErrFreeParts(hMem, pEntry->pszFile, pEntry->pszMessage, pEntry);
}

/* A record and the texts it owns in one block; the list holds the address of the record, which comes
   first. A record pushed out of a full list is filled again in place when the new texts fit its area. */
typedef struct utErrStore_s {
    utErrRecord_t record;
    uint32_t ui32TextSize; /* bytes of text area behind the header */
} utErrStore_t;

/* Text area of a new record: at least this, then whole steps, so most records can be filled again. */
#define UT_ERR_TEXT_MIN 128u
#define UT_ERR_TEXT_STEP 64u

static int utErrDestroyRecord(utList_o *, utMem_o *hMem, void *pItem, void *)
{
    utErrRecord_t *pRecord = static_cast<utErrRecord_t *>(pItem);
    int32_t i32First = 0;
    // The trace list goes first, because its handle is stored in the record freed next. The texts
    // need no free of their own, being in the same block.
    if (pRecord->hTraces != NULL) {
        i32First = utListDestroy(pRecord->hTraces);
    }
    int32_t i32Result = utMemFree(hMem, pRecord);
    return i32First < 0 ? i32First : i32Result;
}

static int utErrMatchCode(utList_o *, const void *pItem, const void *pKey, void *)
{
    // The whole code is compared, sequence included, so two occurrences of the same error number
    // remain distinct records.
    return static_cast<const utErrRecord_t *>(pItem)->i32Code == *static_cast<const int32_t *>(pKey);
}

// Returns the record's position from 1, 0 when there is none, or a negative failure. *ppRecord is
// written only when a record is found, and it points at the list's own item.
int32_t utErrFindRecord(utErrList_o *hList, int32_t i32Code, utErrRecord_t **ppRecord)
{
    int32_t i32Pos = utListFindItem(hList->hRecords, 1, &i32Code, utErrMatchCode);
    if (i32Pos <= 0) {
        return i32Pos;
    }
    void *pItem = NULL;
    int32_t i32Result = utListGetItem(hList->hRecords, i32Pos, &pItem);
    if (i32Result < 0) {
        return i32Result;
    }
    *ppRecord = static_cast<utErrRecord_t *>(pItem);
    return i32Pos;
}

// The result must be kept and handed to utErrRelease; a negative one means that nothing was locked
// and the caller has to leave at once.
int32_t utErrEnter(utErrList_o *hList)
{
    if (!utErrIsValid(hList)) {
        return utErrDirect(UT_ERR_BAD_LIST);
    }
    return utSemObjectLock(hList->utilities.hSem);
}

int32_t utErrRelease(utSem_o *hSem, int32_t i32Lock, int32_t i32Result)
{
    // A nonzero lock result means this call has no lock to give back, so the result passes through
    // untouched.
    if (i32Lock != 0) {
        return i32Result;
    }
    int32_t i32Unlock = utSemObjectUnlock(hSem);
    // A failed unlock replaces the result, even when that result is the code of the error just
    // recorded.
    return i32Unlock < 0 ? i32Unlock : i32Result;
}

/* The texts of a record: base name of the file and message with their terminators. */
typedef struct utErrTexts_s {
    const char *pszFile;
    const char *pszMessage; /* NULL without message */
    uint32_t ui32FileSize;
    uint32_t ui32MessageSize; /* 0 without message */
} utErrTexts_t;

static void utErrMeasure(const char *pszFile, const char *pszMessage, utErrTexts_t *pTexts)
{
    pTexts->pszFile = utBaseName(pszFile);
    pTexts->ui32FileSize = (uint32_t)strlen(pTexts->pszFile) + 1u;
    pTexts->pszMessage = pszMessage;
    // An empty message still takes one byte and is stored, while a null one takes none and stays
    // null in the record.
    pTexts->ui32MessageSize = pszMessage != NULL ? (uint32_t)strlen(pszMessage) + 1u : 0u;
}

/* Stores code, line, sequence and copies of the texts in a record whose text area is large enough. */
static void utErrFill(utErrStore_t *pStore, int32_t i32Code, uint16_t ui16Sequence, int32_t i32Line,
                      const utErrTexts_t *pTexts)
{
    utErrRecord_t *pRecord = &pStore->record;
    // The text area starts right behind the header: first the file name with its terminator, then
    // the message. hTraces and ui32TextSize are left alone, as a refilled record goes on using
    // them.
    char *pText = reinterpret_cast<char *>(pStore + 1);
    pRecord->i32Code = i32Code;
    pRecord->i32Line = i32Line;
    pRecord->ui16Sequence = ui16Sequence;
    memcpy(pText, pTexts->pszFile, pTexts->ui32FileSize);
    pRecord->pszFile = pText;
    pRecord->pszMessage = NULL;
    if (pTexts->pszMessage != NULL) {
        pRecord->pszMessage = pText + pTexts->ui32FileSize;
        memcpy(pRecord->pszMessage, pTexts->pszMessage, pTexts->ui32MessageSize);
    }
}

/* Builds a new record with room for the texts; on a failure everything taken is given back. */
static int32_t utErrBuildRecord(utErrList_o *hList, const utErrTexts_t *pTexts, utErrStore_t **ppStore)
{
    utMem_o *hMem = hList->utilities.hMem;
    uint32_t ui32Need = pTexts->ui32FileSize + pTexts->ui32MessageSize;
    uint32_t ui32TextSize = UT_ERR_TEXT_MIN;
    if (ui32Need > UT_ERR_TEXT_MIN) {
        // Rounds up to whole steps: a need of 130 bytes gives (130 + 63) / 64 = 3 steps, 192
        // bytes. Up to 128 the minimum applies.
        ui32TextSize = (ui32Need + UT_ERR_TEXT_STEP - 1u) / UT_ERR_TEXT_STEP * UT_ERR_TEXT_STEP;
    }
    void *p = NULL;
    int32_t i32Result = utMemAlloc(hMem, 1, (uint32_t)sizeof(utErrStore_t) + ui32TextSize, &p);
    if (i32Result < 0) {
        return i32Result;
    }
    utErrStore_t *pStore = static_cast<utErrStore_t *>(p);
    // Clears the header, so the cleanup below finds a null trace list if its creation fails.
    memset(pStore, 0, sizeof(*pStore));
    pStore->ui32TextSize = ui32TextSize;
    // Without traces hTraces stays null, and utErrTrace then returns the code without storing
    // anything.
    if (hList->iWithTraces) {
        i32Result = utListCreate(&pStore->record.hTraces, &hList->utilities, 0, sizeof(utErrTraceEntry_t), NULL,
                                 NULL, NULL, NULL, utErrDestroyTrace);
    }
    if (i32Result < 0) {
        utErrDestroyRecord(NULL, hMem, pStore, NULL);
        return i32Result;
    }
    *ppStore = pStore;
    return 0;
}

/* Takes the oldest record of a full list out of it, its traces removed, when the new texts fit it;
   leaves the list as it is and gives NULL when they do not. */
static int32_t utErrReclaimOldest(utErrList_o *hList, const utErrTexts_t *pTexts, utErrStore_t **ppStore)
{
    *ppStore = NULL;
    void *pItem = NULL;
    // New records go in at index 1, so the last one, index -1, is the oldest.
    int32_t i32Result = utListGetItem(hList->hRecords, -1, &pItem);
    if (i32Result < 0) {
        return i32Result;
    }
    utErrStore_t *pStore = static_cast<utErrStore_t *>(pItem);
    // Success with a null store tells the caller to build a new record instead.
    if (pStore->ui32TextSize < pTexts->ui32FileSize + pTexts->ui32MessageSize) {
        return 0;
    }
    utList_o *hTraces = pStore->record.hTraces;
    int32_t i32Traces = hTraces != NULL ? hTraces->i32Count : 0; /* changed only under the object lock */
    // Empties the trace list but keeps the list object for the record's next use.
    i32Result = i32Traces > 0 ? utListDestroyItems(hTraces, 1, i32Traces) : i32Traces;
    if (i32Result >= 0) {
        // Removed, not destroyed: the block has to survive, because it is filled and inserted
        // again.
        i32Result = utListRemoveItem(hList->hRecords, -1, &pItem);
    }
    if (i32Result < 0) {
        return i32Result;
    }
    *ppStore = pStore;
    return 0;
}

/* Steps the counter and stores a record of the new code at index 1, pushing out the oldest of a full
   list; calls the list's callback. The caller holds the object lock. */
static int32_t utErrStoreRecord(utErrList_o *hList, int32_t i32Line, const char *pszFile, uint32_t ui32Type,
                                uint32_t ui32Severity, uint32_t ui32Number, const char *pszMessage)
{
    uint16_t ui16Sequence = utErrStep(hList);
    // The sequence becomes part of the code, which lets a later lookup find this very record until
    // the counter comes round again.
    int32_t i32Code = utErrMakeCode(ui32Type, ui32Severity, ui16Sequence, ui32Number);
    utErrTexts_t texts;
    utErrMeasure(pszFile, pszMessage, &texts);
    utErrStore_t *pStore = NULL;
    /* The records change only under the object lock, which is held: the count needs no read lock. */
    int32_t i32Result = 0;
    int iFull = hList->hRecords->i32Count >= (int32_t)hList->ui16MaxRecords;
    if (iFull) {
        i32Result = utErrReclaimOldest(hList, &texts, &pStore);
    }
    if (i32Result >= 0 && pStore == NULL) {
        // The new record is built before the oldest is destroyed, so a failed allocation leaves
        // the stored records as they were.
        i32Result = utErrBuildRecord(hList, &texts, &pStore);
        if (i32Result >= 0 && iFull) {
            i32Result = utListDestroyItems(hList->hRecords, -1, 1);
        }
    }
    if (i32Result >= 0) {
        utErrFill(pStore, i32Code, ui16Sequence, i32Line, &texts);
        i32Result = utListInsertHandle(hList->hRecords, 1, pStore);
    }
    if (i32Result < 0) {
        // On this path the record is not in the list, so it has to be freed here.
        if (pStore != NULL) {
            utErrDestroyRecord(NULL, hList->utilities.hMem, pStore, NULL);
        }
        return i32Result;
    }
    i32Result = i32Code;
    if (hList->pfCallback != NULL) {
        // Called with the object lock held and the record already in place. A negative answer
        // replaces the returned code but does not take the record back; any other answer is
        // ignored.
        int iCallback = hList->pfCallback(hList, i32Code);
        if (iCallback < 0) {
            i32Result = iCallback;
        }
    }
    return i32Result;
}

// Unlike utErrSet, it steps the counter once and, without a list, returns the code without telling
// the global callback.
int32_t utErrAddRecord(utErrList_o *hList, int32_t i32Line, const char *pszFile, uint32_t ui32Type,
                       uint32_t ui32Severity, uint32_t ui32Number, const char *pszMessage)
{
    if (hList == NULL) {
        return utErrMakeCode(ui32Type, ui32Severity, UT_ERR_SEQ_UNRECORDED, ui32Number);
    }
    int32_t i32Lock = utErrEnter(hList);
    if (i32Lock < 0) {
        return i32Lock;
    }
    // Held in a local so the release does not have to read the list again.
    utSem_o *hSem = hList->utilities.hSem;
    int32_t i32Result = utErrStoreRecord(hList, i32Line, pszFile, ui32Type, ui32Severity, ui32Number, pszMessage);
    return utErrRelease(hSem, i32Lock, i32Result);
}

int32_t utErrSet(utErrList_o *hList, int32_t i32Line, const char *pszFile, uint32_t ui32Type,
                 uint32_t ui32Severity, uint32_t ui32Number, const char *pszMessage)
{
    if (hList == NULL) {
        int32_t i32Code = utErrMakeCode(ui32Type, ui32Severity, UT_ERR_SEQ_UNRECORDED, ui32Number);
        utErrCallGlobal(i32Code, i32Line, pszFile, pszMessage, UT_ERR_SEQ_UNRECORDED);
        return i32Code;
    }
    int32_t i32Lock = utErrEnter(hList);
    if (i32Lock < 0) {
        return i32Lock;
    }
    utSem_o *hSem = hList->utilities.hSem;
    (void)utErrStep(hList); /* every recorded error advances the counter by two steps */
    // This steps the counter a second time. On a new list, where it starts at 0, the step above
    // uses up 0 and the first record gets sequence 1, the next one 3.
    int32_t i32Result = utErrStoreRecord(hList, i32Line, pszFile, ui32Type, ui32Severity, ui32Number, pszMessage);
    return utErrRelease(hSem, i32Lock, i32Result);
}

// Returns i32Code unchanged when it is traced or when the record keeps no traces, so callers can
// return the result directly. If storing the trace fails, that failure is returned in its place.
int32_t utErrTrace(utErrList_o *hList, int32_t i32Line, const char *pszFile, int32_t i32Code,
                   const char *pszMessage)
{
    if (i32Code >= 0) {
        return i32Code; /* plain trace texts change no result */
    }
    if (hList == NULL) {
        utErrCallGlobal(i32Code, i32Line, pszFile, pszMessage, 0);
        return i32Code;
    }
    int32_t i32Lock = utErrEnter(hList);
    if (i32Lock < 0) {
        return i32Lock;
    }
    utSem_o *hSem = hList->utilities.hSem;
    utErrRecord_t *pRecord = NULL;
    int32_t i32Result = utErrFindRecord(hList, i32Code, &pRecord);
    if (i32Result > 0) {
        i32Result = i32Code;
        if (pRecord->hTraces != NULL) {
            utMem_o *hMem = hList->utilities.hMem;
            void *p = NULL;
            i32Result = utMemAlloc(hMem, 1, sizeof(utErrTraceEntry_t), &p);
            if (i32Result >= 0) {
                utErrTraceEntry_t *pEntry = static_cast<utErrTraceEntry_t *>(p);
                // Zeroed, so the cleanup finds null pointers for texts that were not copied.
                memset(pEntry, 0, sizeof(*pEntry));
                pEntry->i32Line = i32Line;
                i32Result = utErrCopyString(hMem, utBaseName(pszFile), &pEntry->pszFile);
                if (i32Result >= 0) {
                    i32Result = utErrCopyString(hMem, pszMessage, &pEntry->pszMessage);
                }
                if (i32Result >= 0) {
                    // Index 1 puts the newest trace first, as with the records.
                    i32Result = utListInsertHandle(pRecord->hTraces, 1, pEntry);
                }
                if (i32Result < 0) {
                    utErrDestroyTrace(NULL, hMem, pEntry, NULL);
                } else {
                    i32Result = i32Code;
                }
            }
        }
    } else {
        // No record was found, or the search failed: the error is recorded anew from the fields of
        // its code. 0x20054B02 gives type 0, severity 1 and number 0x4B02; the old sequence is
        // dropped, so the returned code differs from the one passed in.
        uint32_t ui32Positive = utErrMagnitude(i32Code);
        // utErrSet locks again while the lock is held here, so the lock has to admit a second call
        // by its holder.
        i32Result = utErrSet(hList, i32Line, pszFile, (ui32Positive >> 27) & 3u, (ui32Positive >> 29) & 3u,
                             ui32Positive & 0xFFFFu, pszMessage);
    }
    return utErrRelease(hSem, i32Lock, i32Result);
}

/* ---- list life cycle ---------------------------------------------------------------------- */

int32_t utErrCreate(utErrList_o **phList, const utUtilities_t *pUtilities, uint32_t ui32MaxRecords,
                    int iWithTraces)
{
    // Failures in here are returned as direct codes, since there is no list yet that could record
    // them.
    if (pUtilities == NULL) {
        return utErrDirect(UT_ERR_NULL_UTILITIES);
    }
    if (phList == NULL) {
        return utErrDirect(UT_ERR_NULL_ERRLIST_OUT);
    }
    if (ui32MaxRecords > UT_ERR_MAX_RECORDS || ui32MaxRecords == 0) {
        return utErrDirect(UT_ERR_BAD_MAX_RECORDS);
    }
    if (pUtilities->hMem == NULL) {
        return utErrDirect(UT_ERR_NO_MEMORY_OBJECT);
    }
    void *p = NULL;
    int32_t i32Result = utMemAlloc(pUtilities->hMem, 1, sizeof(utErrList_o), &p);
    if (i32Result < 0) {
        return i32Result;
    }
    utErrList_o *hList = static_cast<utErrList_o *>(p);
    // Zeroing matters for the failure path: utErrDestroy skips a list handle that is still null.
    memset(hList, 0, sizeof(*hList));
    hList->ui16Signature = UT_ERR_SIGNATURE;
    // A copy, and the inner lists are given its address, so the caller's structure need not
    // outlive this call.
    hList->utilities = *pUtilities;
    hList->ui16MaxRecords = (uint16_t)ui32MaxRecords;
    hList->iWithTraces = iWithTraces;
    i32Result = utListCreate(&hList->hRecords, &hList->utilities, 0, sizeof(utErrRecord_t), NULL, NULL, NULL, NULL,
                             utErrDestroyRecord);
    if (i32Result >= 0) {
        i32Result = utListCreate(&hList->hProviders, &hList->utilities, 0, sizeof(utErrTextProvider_t), NULL, NULL,
                                 NULL, NULL, NULL);
    }
    if (i32Result < 0) {
        // Also frees the object itself and whichever of the two lists was created; *phList is left
        // unwritten.
        utErrDestroy(hList);
        return i32Result;
    }
    *phList = hList;
    return 0;
}

int32_t utErrDestroy(utErrList_o *hList)
{
    if (!utErrIsValid(hList)) {
        return utErrDirect(UT_ERR_BAD_LIST);
    }
    // Both handles are copied out because they are needed after the list object is freed.
    utSem_o *hSem = hList->utilities.hSem;
    utMem_o *hMem = hList->utilities.hMem;
    int32_t i32Lock = utSemObjectLock(hSem);
    if (i32Lock < 0) {
        return i32Lock;
    }
    int32_t i32Records = hList->hRecords != NULL ? utListDestroy(hList->hRecords) : 0;
    int32_t i32Providers = hList->hProviders != NULL ? utListDestroy(hList->hProviders) : 0;
    hList->ui16Signature = 0;
    int32_t i32Object = utMemFree(hMem, hList);
    int32_t i32Unlock = i32Lock == 0 ? utSemObjectUnlock(hSem) : 0;
    // Each step has run by now whatever the others returned. One failure can be reported, and the
    // unlock comes first, then the object, the providers and the records.
    const int32_t ai32Precedence[] = {i32Unlock, i32Object, i32Providers, i32Records};
    for (size_t i = 0; i < sizeof(ai32Precedence) / sizeof(ai32Precedence[0]); ++i) {
        if (ai32Precedence[i] < 0) {
            return ai32Precedence[i];
        }
    }
    return 0;
}

int32_t utErrClear(utErrList_o *hList)
{
    if (!utErrIsValid(hList)) {
        return utErrDirect(UT_ERR_BAD_LIST);
    }
    // Held across counting and removal, so the count is still right when the items are destroyed.
    int32_t i32Result = utListLock(hList->hRecords);
    if (i32Result < 0) {
        return i32Result;
    }
    int32_t i32Count = utListSize(hList->hRecords);
    i32Result = i32Count > 0 ? utListDestroyItems(hList->hRecords, 1, i32Count) : i32Count;
    int32_t i32Unlock = utListUnlock(hList->hRecords);
    if (i32Result < 0) {
        return i32Result;
    }
    // On success returns how many records were removed, which is 0 for an empty list.
    return i32Unlock < 0 ? i32Unlock : i32Count;
}

int32_t utErrGetCount(utErrList_o *hList)
{
    if (!utErrIsValid(hList)) {
        return utErrDirect(UT_ERR_BAD_LIST);
    }
    return utListSize(hList->hRecords);
}

// Positions start at 0 for the newest record. On success the result is the number of records, so a
// caller can loop over them.
int32_t utErrGetCode(utErrList_o *hList, int32_t i32Position, int32_t *pi32Code)
{
    if (!utErrIsValid(hList)) {
        return utErrDirect(UT_ERR_BAD_LIST);
    }
    if (pi32Code == NULL) {
        return utErrDirect(UT_ERR_NOT_NEGATIVE);
    }
    utSem_o *hSem = hList->utilities.hSem;
    int32_t i32Lock = utSemObjectLock(hSem);
    if (i32Lock < 0) {
        return i32Lock;
    }
    void *pItem = NULL;
    // The list counts from 1, so position 0 becomes index 1.
    int32_t i32Result = utListGetItem(hList->hRecords, i32Position + 1, &pItem);
    if (i32Result >= 0) {
        *pi32Code = static_cast<utErrRecord_t *>(pItem)->i32Code;
        i32Result = utListSize(hList->hRecords);
    }
    return utErrRelease(hSem, i32Lock, i32Result);
}

// Gives the list's own record, not a copy. Once the lock is released, a later error may refill or
// free it when the list is full.
int32_t utErrGetRecord(utErrList_o *hList, int32_t i32Code, utErrRecord_t **ppRecord)
{
    if (!utErrIsValid(hList)) {
        return utErrDirect(UT_ERR_BAD_LIST);
    }
    if (ppRecord == NULL) {
        return utErrDirect(UT_ERR_NULL_RECORD_OUT);
    }
    utSem_o *hSem = hList->utilities.hSem;
    int32_t i32Lock = utSemObjectLock(hSem);
    if (i32Lock < 0) {
        return i32Lock;
    }
    int32_t i32Result = utErrFindRecord(hList, i32Code, ppRecord);
    if (i32Result == 0) {
        // Not finding a record is a failure here, while a position from the search is reduced to
        // plain success.
        i32Result = utErrDirect(UT_ERR_NO_RECORD);
    } else if (i32Result > 0) {
        i32Result = 0;
    }
    return utErrRelease(hSem, i32Lock, i32Result);
}

// Returns the sequence, 0 to 2047, or a negative failure. For the code -0x20054B02 the type is 0,
// the number 0x4B02 and the result 5.
int32_t utErrDecode(int32_t i32Code, uint32_t *pui32Type, uint32_t *pui32Number)
{
    if (i32Code >= 0) {
        return utErrDirect(UT_ERR_NOT_NEGATIVE);
    }
    if (pui32Type == NULL) {
        return utErrDirect(UT_ERR_NULL_TYPE_OUT);
    }
    if (pui32Number == NULL) {
        return utErrDirect(UT_ERR_NULL_NUMBER_OUT);
    }
    uint32_t ui32Positive = utErrMagnitude(i32Code);
    *pui32Type = (ui32Positive >> 27) & 3u;
    *pui32Number = ui32Positive & 0xFFFFu;
    return (int32_t)((ui32Positive >> 16) & 0x7FFu);
}

// Returns 0 to 3, which cannot be mistaken for a failure; -0x20054B02 gives 1.
int32_t utErrGetSeverity(int32_t i32Code)
{
    if (i32Code >= 0) {
        return utErrDirect(UT_ERR_NOT_NEGATIVE);
    }
    return (int32_t)((utErrMagnitude(i32Code) >> 29) & 3u);
}

// Replaces the earlier callback; passing null turns the reports off.
int32_t utErrSetGlobalCallback(utErrGlobalCallback_t pfCallback)
{
    s_pfGlobalCallback = pfCallback;
    return 0;
}
