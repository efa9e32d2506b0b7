/* Configuration-file reader: line syntax of the engine's ini-style file over an I/O object. */
#include "utconfig.h"

#include <stdio.h>
#include <string.h>

#include "platform/utosi.h"
#include "uterr.h"
#include "utio.h"
#include "utlist.h"
#include "utmemory.h"

// Parses ini-style text with one loop, utConfigScan, which rewinds the I/O object, reads line by
// line and sorts each line into blank, comment, header or entry. What happens to an entry is left
// to a visitor callback: one copies entries into a list, another stops at a wanted key. The
// whole-file check names no section and passes a mode record instead. The public functions turn
// the scan's non-negative end codes into 0 or a recorded error, while negative failures pass
// through. No state outlives a call, so each lookup reads the file again from its start.
static const char kReadError[] = "Error reading config file";
static const char kMemAllocError[] = "MemAlloc error";
static const char kNotFoundFormat[] = "Could not find \"%s\"";
static const char kBadHeaderFormat[] = "line %u: section header without ']': %.40s";
static const char kNoValueFormat[] = "line %u: entry without '=': %.40s";
static const char kNoSectionFormat[] = "no section [%s]";
static const char kEmptyFileText[] = "the file is empty";
static const char kNoHeaderText[] = "no section header in the file";
static const char kTooLongFormat[] = "line %u: longer than %u characters";
static const char kUnreadableFormat[] = "line %u: cannot be read";
static const char kNotTextFormat[] = "line %u: not text (byte 0x%02X in column %u)";

/* How a scan of the file ended. */
typedef enum utConfigScanEnd_e {
    UT_CONFIG_SECTION_DONE = 0, /* the wanted section was read to its end */
    UT_CONFIG_NO_SECTION = 1,   /* the file ended before the section */
    UT_CONFIG_STOPPED = 2       /* the visitor ended the scan */
} utConfigScanEnd_t;

/* One entry of the wanted section: iHasValue is 0 for a line without '='. Returns 0 to go on,
   1 to stop, or a failure. */
typedef int32_t (*utConfigVisit_t)(const char *pszKey, const char *pszValue, int iHasValue, void *pContext);

/* What a scan does beyond visiting the entries of its section. */
typedef struct utConfigScanMode_s {
    int iCheckText;                    /* a line with a control byte fails, and so does a long line */
    utConfigEntryVisit_t pfEveryEntry; /* called for every header and entry of the file, or null */
    void *pEveryContext;
    uint32_t ui32Headers;              /* counted by the scan */
    uint32_t ui32Bytes;
    uint32_t ui32BareLine;             /* the first entry line without '=' (0: none), kept for the end */
    // A copy, because the scan's own line buffer is overwritten by the next read.
    char szBareLine[UT_CONFIG_LINE_BUFFER];
} utConfigScanMode_t;

// Returns 1 for equal texts and 0 otherwise, the reverse of strcmp.
int utConfigCompareNoCase(const char *pszA, const char *pszB)
{
    // With equal lengths settled here, the loop below can test the terminator of pszA alone.
    if (strlen(pszA) != strlen(pszB)) {
        return 0;
    }
    for (; *pszA != '\0'; ++pszA, ++pszB) {
        if (utOSToLower(*pszA) != utOSToLower(*pszB)) {
            return 0;
        }
    }
    return 1;
}

// The terminator counts as a line end too, so a last line without a newline parses like the
// others.
static int utConfigIsLineEnd(char c)
{
    return c == '\0' || c == '\n';
}

// Tabs are skipped at the start of a line only; after '[' and '=' the callers pass 0, and a tab
// there becomes part of the name or value.
static const char *utConfigSkipBlanks(const char *p, int iTabsToo)
{
    while (*p == ' ' || (iTabsToo && *p == '\t')) {
        ++p;
    }
    return p;
}

static void utConfigTrimSpaces(char *psz)
{
    size_t n = strlen(psz);
    // Testing n first keeps psz[n - 1] inside the text when it is empty or consists of spaces
    // alone.
    while (n > 0 && psz[n - 1] == ' ') {
        psz[--n] = '\0';
    }
}

/* The failure of a malformed line, its text formatted with the line's number (1 for the file's
   first) and its first 40 characters. */
static int32_t utConfigLineFault(const char *pszFormat, uint32_t ui32Code, const char *pszLine, uint32_t ui32Line,
                                 utErrList_o *hErr)
{
    char szMessage[128];
    // Cutting at the line end keeps the message on one line.
    size_t nShown = strcspn(pszLine, "\r\n");
    char szShown[41];
    // A line of 60 characters is cut to 40 here, which leaves szShown[40] for the terminator.
    if (nShown >= sizeof(szShown)) {
        nShown = sizeof(szShown) - 1;
    }
    memcpy(szShown, pszLine, nShown);
    szShown[nShown] = '\0';
    snprintf(szMessage, sizeof(szMessage), pszFormat, (unsigned)ui32Line, szShown);
    return UT_ERR(hErr, ui32Code, szMessage);
}

/* Reads a section name after '['; returns 0, or the failure of a header without ']'. */
static int32_t utConfigReadHeader(const char *p, uint32_t ui32Line, char *pszName, utErrList_o *hErr)
{
    const char *pszHeader = p;
    p = utConfigSkipBlanks(p + 1, 0);
    size_t n = 0;
    // The name buffer holds 31 characters and a terminator. A longer name, trailing spaces
    // counted, leaves the loop on a character other than ']' and so fails below like an unclosed
    // header. Text after the ']' is ignored.
    while (n < UT_CONFIG_NAME_MAX && *p != ']' && !utConfigIsLineEnd(*p)) {
        pszName[n++] = *p++;
    }
    pszName[n] = '\0';
    if (*p != ']') {
        return utConfigLineFault(kBadHeaderFormat, UT_CONFIG_BAD_HEADER, pszHeader, ui32Line, hErr);
    }
    utConfigTrimSpaces(pszName);
    return 0;
}

/* Splits an entry line into key and value; returns 0 for a line without '='. */
static int utConfigSplitEntry(const char *p, char *pszKey, char *pszValue)
{
    size_t n = 0;
    while (*p != '=' && !utConfigIsLineEnd(*p)) {
        // Characters past the limit are dropped but still stepped over, so that p reaches the '='
        // and the value is read normally.
        if (n < UT_CONFIG_NAME_MAX) {
            pszKey[n++] = *p; /* a longer key keeps its first characters */
        }
        ++p;
    }
    pszKey[n] = '\0';
    utConfigTrimSpaces(pszKey);
    // Set before the test, so a line without '=' gives the visitor an empty value rather than the
    // one left from an earlier line.
    pszValue[0] = '\0';
    if (*p != '=') {
        return 0;
    }
    p = utConfigSkipBlanks(p + 1, 0);
    n = 0;
    // An unescaped '#' starts a comment. From "Path = a\#b # note" the key is "Path"; the value
    // collects "a#b " up to the second '#', and trimming leaves "a#b". A backslash before another
    // character is kept as it is.
    while (*p != '#' && !utConfigIsLineEnd(*p)) {
        char c = *p++;
        if (c == '\\' && *p == '#') {
            c = *p++; /* "\#" is a literal '#' */
        }
        if (n < UT_CONFIG_VALUE_MAX) {
            pszValue[n++] = c;
        }
    }
    pszValue[n] = '\0';
    utConfigTrimSpaces(pszValue);
    return 1;
}

/* The failure of a line that could not be read: with the check, one that names the line. */
static int32_t utConfigReadFailure(utErrList_o *hErr, int32_t i32Read, uint32_t ui32Line,
                                   const utConfigScanMode_t *pMode)
{
    // A plain section or value read keeps the I/O object's code and adds a general trace text;
    // only the whole-file check goes on to tell long lines from other read failures.
    if (pMode == NULL || !pMode->iCheckText) {
        return UT_ERR_TRACE(hErr, i32Read, kReadError);
    }
    uint32_t ui32Type = 0;
    uint32_t ui32Number = 0;
    (void)utErrDecode(i32Read, &ui32Type, &ui32Number);
    char szMessage[64];
    if (ui32Number == UT_IO_NO_DELIMITER || ui32Number == UT_IO_FULL) {
        // UT_CONFIG_LINE_MAX counts the newline, so the message gives 350 - 1 = 349 characters.
        snprintf(szMessage, sizeof(szMessage), kTooLongFormat, (unsigned)ui32Line, (unsigned)(UT_CONFIG_LINE_MAX - 1u));
        return UT_ERR(hErr, UT_CONFIG_TOO_LONG, szMessage);
    }
    snprintf(szMessage, sizeof(szMessage), kUnreadableFormat, (unsigned)ui32Line);
    // The original code is passed on here, unlike the long line above, which gets a code of its
    // own.
    return UT_ERR_TRACE(hErr, i32Read, szMessage);
}

/* The failure of a line holding a control byte (other than tab and a carriage return before the
   newline), or 0. */
static int32_t utConfigCheckText(const char *pszLine, int32_t i32Length, uint32_t ui32Line, utErrList_o *hErr)
{
    // Running by length rather than to a terminator lets the check find a zero byte inside the
    // line, where the string functions would stop.
    for (int32_t i = 0; i < i32Length; ++i) {
        // Without the cast, bytes from 0x80 up would be negative where char is signed and would
        // fail the test against 0x20.
        unsigned char c = (unsigned char)pszLine[i];
        // A carriage return passes as the last byte or the one before it. In "a=1\r\n", length 5,
        // it sits at i = 3 and 3 + 2 >= 5 holds; at i = 1 it would be reported, in column 2.
        int iLineEnd = c == '\n' || (c == '\r' && i + 2 >= i32Length);
        if ((c < 0x20 && c != '\t' && !iLineEnd) || c == 0x7F) {
            char szMessage[80];
            snprintf(szMessage, sizeof(szMessage), kNotTextFormat, (unsigned)ui32Line, (unsigned)c, (unsigned)(i + 1));
            return UT_ERR(hErr, UT_CONFIG_NOT_TEXT, szMessage);
        }
    }
    return 0;
}

/* Reads the file from its start and hands every entry of the first section of that name to the
   visitor; without a name no section is wanted and the whole file is read. */
static int32_t utConfigScan(utIO_o *hIO, const char *pszSection, utErrList_o *hErr, utConfigVisit_t pfVisit,
                            void *pContext, utConfigScanMode_t *pMode = NULL)
{
    // The rewind makes the result independent of where an earlier read left the object.
    int32_t i32Result = utIOSetPosition(hIO, UT_IO_SEEK_START, 0);
    if (i32Result < 0) {
        return UT_ERR_TRACE(hErr, i32Result, NULL);
    }
    char szLine[UT_CONFIG_LINE_BUFFER];
    char szName[UT_CONFIG_NAME_MAX + 1];
    char szKey[UT_CONFIG_NAME_MAX + 1];
    char szValue[UT_CONFIG_VALUE_MAX + 1];
    int iInSection = 0;
    uint32_t ui32Line = 0;
    for (;;) {
        // Counted before the read, so a failed read names the line being read; blank and comment
        // lines count as well.
        ++ui32Line;
        int32_t i32Read = utIOReadToDelimiter(hIO, szLine, (uint16_t)UT_CONFIG_LINE_MAX, '\n');
        if (i32Read < 0) {
            return utConfigReadFailure(hErr, i32Read, ui32Line, pMode);
        }
        // Zero bytes mean the end of the file. A section that runs up to it is complete, even when
        // it had no entries.
        if (i32Read == 0) {
            return iInSection ? UT_CONFIG_SECTION_DONE : UT_CONFIG_NO_SECTION;
        }
        // The buffer is two bytes larger than the longest line, so the terminator fits even after
        // a read of 350 bytes.
        szLine[i32Read] = '\0';
        if (pMode != NULL) {
            pMode->ui32Bytes += (uint32_t)i32Read;
            if (pMode->iCheckText && (i32Result = utConfigCheckText(szLine, i32Read, ui32Line, hErr)) < 0) {
                return i32Result;
            }
        }
        const char *p = utConfigSkipBlanks(szLine, 1);
        if (utConfigIsLineEnd(*p) || *p == '#') {
            continue;
        }
        if (*p == '[') {
            // The next header ends the wanted section before it is parsed, so a fault in it or
            // further down does not matter here. A second section of the same name is therefore
            // not merged into the first.
            if (iInSection) {
                return UT_CONFIG_SECTION_DONE;
            }
            i32Result = utConfigReadHeader(p, ui32Line, szName, hErr);
            if (i32Result < 0) {
                return i32Result;
            }
            // Without a wanted name this stays 0, so the scan runs to the end of the file and
            // pfVisit is not called.
            iInSection = pszSection != NULL && utConfigCompareNoCase(szName, pszSection);
            if (pMode != NULL) {
                ++pMode->ui32Headers;
                // Null key and value tell the visitor that this is a header, not an entry.
                if (pMode->pfEveryEntry != NULL &&
                    (i32Result = pMode->pfEveryEntry(szName, NULL, NULL, ui32Line, pMode->pEveryContext)) != 0) {
                    return i32Result < 0 ? i32Result : UT_CONFIG_STOPPED;
                }
            }
            continue;
        }
        if (pMode != NULL && pMode->iCheckText && pMode->ui32BareLine == 0 && !utConfigSplitEntry(p, szKey, szValue)) {
            /* Named once the whole file is read: a later byte that is not text says more of a file
               that is no engine file at all. */
            pMode->ui32BareLine = ui32Line;
            // At most 350 bytes and a terminator are copied, which the equally sized szBareLine
            // can hold.
            memcpy(pMode->szBareLine, p, strlen(p) + 1);
        }
        // Before the first header szName has not been filled, so entries up there are not handed
        // out.
        if (pMode != NULL && pMode->pfEveryEntry != NULL && pMode->ui32Headers > 0) {
            int iEntry = utConfigSplitEntry(p, szKey, szValue);
            if (iEntry &&
                (i32Result = pMode->pfEveryEntry(szName, szKey, szValue, ui32Line, pMode->pEveryContext)) != 0) {
                return i32Result < 0 ? i32Result : UT_CONFIG_STOPPED;
            }
        }
        if (!iInSection) {
            continue;
        }
        // Split again, since the splits above run only with a mode record.
        int iHasValue = utConfigSplitEntry(p, szKey, szValue);
        i32Result = pfVisit(szKey, szValue, iHasValue, pContext);
        if (i32Result != 0) {
            // A positive answer from the visitor becomes UT_CONFIG_STOPPED, so callers can tell a
            // stop from either way of reaching an end.
            return i32Result < 0 ? i32Result : UT_CONFIG_STOPPED;
        }
    }
}

/* ---- reading a section -------------------------------------------------------------------- */

typedef struct utConfigCollect_s {
    utList_o *hList;
    utMem_o *hMem;
    utErrList_o *hErr;
} utConfigCollect_t;

// The output is written on success only; utConfigAppend relies on this to keep its null pointers
// after a failure.
static int32_t utConfigCopyText(utMem_o *hMem, const char *pszText, char **ppszOut)
{
    size_t n = strlen(pszText) + 1;
    void *p = NULL;
    int32_t i32Result = utMemAlloc(hMem, 1, (uint32_t)n, &p);
    if (i32Result >= 0) {
        memcpy(p, pszText, n);
        *ppszOut = static_cast<char *>(p);
    }
    return i32Result;
}

static int32_t utConfigAppend(const char *pszKey, const char *pszValue, int iHasValue, void *pContext)
{
    if (!iHasValue) {
        return 0; /* a key without '=' is not an entry */
    }
    utConfigCollect_t *pCollect = static_cast<utConfigCollect_t *>(pContext);
    void *p = NULL;
    int32_t i32Result = utMemAlloc(pCollect->hMem, 1, sizeof(utConfigParameter_t), &p);
    if (i32Result < 0) {
        return UT_ERR_TRACE(pCollect->hErr, i32Result, kMemAllocError);
    }
    utConfigParameter_t *pParameter = static_cast<utConfigParameter_t *>(p);
    // Both pointers are set before the copies, because the cleanup below reads them whichever copy
    // failed.
    pParameter->pszName = NULL;
    pParameter->pszValue = NULL;
    i32Result = utConfigCopyText(pCollect->hMem, pszKey, &pParameter->pszName);
    if (i32Result >= 0) {
        i32Result = utConfigCopyText(pCollect->hMem, pszValue, &pParameter->pszValue);
    }
    if (i32Result < 0) {
        utConfigFreeParameter(NULL, pCollect->hMem, pParameter, NULL);
        return UT_ERR_TRACE(pCollect->hErr, i32Result, kMemAllocError);
    }
    i32Result = utListInsertHandle(pCollect->hList, -1, pParameter);
    if (i32Result < 0) {
        // The list did not take the record, so it is still owned here and has to be freed.
        utConfigFreeParameter(NULL, pCollect->hMem, pParameter, NULL);
        return UT_ERR_TRACE(pCollect->hErr, i32Result, "Inserting parameter into config parameter list");
    }
    return 0;
}

// Appends to the caller's list. Entries added before a failure stay in it, so the caller still has
// to dispose of them.
int32_t utConfigReadSection(utIO_o *hIO, const char *pszSection, utList_o *hList, const utUtilities_t *pUtilities)
{
    if (pUtilities == NULL) {
        return UT_ERR(NULL, UT_ERR_NULL_UTILITIES, "Utilities pointer is NULL");
    }
    utErrList_o *hErr = pUtilities->hErrList;
    if (pUtilities->hMem == NULL) {
        return UT_ERR(hErr, UT_ERR_NO_MEMORY_OBJECT, "Memory handle is NULL");
    }
    if (hList == NULL) {
        return UT_ERR(hErr, UT_ERR_NULL_HANDLE_OUT, "Parameter list handle is NULL");
    }
    if (pszSection == NULL) {
        return UT_ERR(hErr, UT_ERR_NULL_FUNCTION, "Section name is NULL");
    }
    utConfigCollect_t collect = {hList, pUtilities->hMem, hErr};
    int32_t i32Result = utConfigScan(hIO, pszSection, hErr, utConfigAppend, &collect);
    if (i32Result == UT_CONFIG_NO_SECTION) {
        // Sized for a name of up to 31 characters; snprintf cuts a longer one.
        char szMessage[sizeof(kNoSectionFormat) + UT_CONFIG_NAME_MAX];
        snprintf(szMessage, sizeof(szMessage), kNoSectionFormat, pszSection);
        return UT_ERR_SET(hErr, UT_ERR_TYPE_QUORVANE, UT_ERR_SEV_FAILURE, UT_CONFIG_NOT_FOUND, szMessage);
    }
    return i32Result < 0 ? i32Result : 0;
}

/* ---- reading one value -------------------------------------------------------------------- */

typedef struct utConfigLookup_s {
    const char *pszKey;
    char *pszValue;
} utConfigLookup_t;

// The first matching key ends the scan, so later duplicates have no effect. A match without '='
// also counts as found and leaves the value empty.
static int32_t utConfigMatchKey(const char *pszKey, const char *pszValue, int iHasValue, void *pContext)
{
    utConfigLookup_t *pLookup = static_cast<utConfigLookup_t *>(pContext);
    if (!utConfigCompareNoCase(pszKey, pLookup->pszKey)) {
        return 0;
    }
    if (iHasValue) {
        // No size is passed along: the caller's buffer must hold UT_CONFIG_VALUE_BUFFER bytes, 255
        // characters and the terminator.
        memcpy(pLookup->pszValue, pszValue, strlen(pszValue) + 1);
    }
    return 1;
}

int32_t utConfigGetValue(utIO_o *hIO, const char *pszSection, const char *pszKey, char *pszValue,
                         const utUtilities_t *pUtilities)
{
    if (pUtilities == NULL) {
        return UT_ERR(NULL, UT_ERR_NULL_UTILITIES, "Utilities pointer is NULL");
    }
    utErrList_o *hErr = pUtilities->hErrList;
    if (pszValue == NULL) {
        return UT_ERR(hErr, UT_CONFIG_NULL_VALUE, "Value pointer argument is NULL");
    }
    // Cleared ahead of the remaining checks, so the caller holds an empty text after those
    // failures or when the key is not found.
    pszValue[0] = '\0';
    if (pszSection == NULL || pszKey == NULL) {
        return UT_ERR(hErr, UT_ERR_NULL_FUNCTION, "Section name or key is NULL");
    }
    utConfigLookup_t lookup = {pszKey, pszValue};
    int32_t i32Result = utConfigScan(hIO, pszSection, hErr, utConfigMatchKey, &lookup);
    if (i32Result == UT_CONFIG_STOPPED) {
        return 0;
    }
    if (i32Result < 0) {
        return i32Result;
    }
    // Reached both when the section is missing and when it ended without the key; the two give the
    // same code and a message naming the key.
    char szMessage[UT_CONFIG_NAME_MAX + 32];
    snprintf(szMessage, sizeof(szMessage), kNotFoundFormat, pszKey);
    return UT_ERR_SET(hErr, UT_ERR_TYPE_QUORVANE, UT_ERR_SEV_FAILURE, UT_CONFIG_NOT_FOUND, szMessage);
}

/* ---- checking the whole file -------------------------------------------------------------- */

static int32_t utConfigVisitNothing(const char *, const char *, int, void *)
{
    // Stands in because utConfigScan calls pfVisit without a null test; a scan without a section
    // name does not get that far.
    return 0;
}

int32_t utConfigCheck(utIO_o *hIO, const utUtilities_t *pUtilities)
{
    return utConfigForEachEntry(hIO, NULL, NULL, pUtilities);
}

int32_t utConfigForEachEntry(utIO_o *hIO, utConfigEntryVisit_t pfVisit, void *pContext,
                             const utUtilities_t *pUtilities)
{
    if (pUtilities == NULL) {
        return UT_ERR(NULL, UT_ERR_NULL_UTILITIES, "Utilities pointer is NULL");
    }
    utErrList_o *hErr = pUtilities->hErrList;
    // Text checking on, the caller's visitor and context, and the counters at zero.
    utConfigScanMode_t mode = {1, pfVisit, pContext, 0, 0, 0, {0}};
    int32_t i32Result = utConfigScan(hIO, NULL, hErr, utConfigVisitNothing, NULL, &mode);
    // A stopped scan has seen part of the file only, so its counters say nothing about the whole
    // and the checks below are skipped.
    if (i32Result < 0 || i32Result == UT_CONFIG_STOPPED) {
        return i32Result < 0 ? i32Result : 0;
    }
    if (mode.ui32Bytes == 0) {
        return UT_ERR(hErr, UT_CONFIG_EMPTY, kEmptyFileText);
    }
    // A file of comments alone has bytes but ends here. This test comes before the one for a bare
    // line, so a file of plain text is reported as having no header.
    if (mode.ui32Headers == 0) {
        return UT_ERR(hErr, UT_CONFIG_EMPTY, kNoHeaderText);
    }
    if (mode.ui32BareLine != 0) {
        return utConfigLineFault(kNoValueFormat, UT_CONFIG_NO_VALUE, mode.szBareLine, mode.ui32BareLine, hErr);
    }
    return 0;
}

// Has the parameters of a list's item destructor, but is also called directly with a null list for
// records that were never inserted.
int utConfigFreeParameter(utList_o *, utMem_o *hMem, void *pParameter, void *)
{
    utConfigParameter_t *p = static_cast<utConfigParameter_t *>(pParameter);
    int32_t i32First = 0;
    // The pointers are gathered before anything is freed, since two of them are read from the
    // record itself.
    void *apParts[] = {p->pszName, p->pszValue, p};
    for (size_t i = 0; i < sizeof(apParts) / sizeof(apParts[0]); ++i) {
        int32_t i32Result = utMemFree(hMem, apParts[i]);
        // The loop goes on after a failure so the remaining parts are still released; the first
        // failure is the one returned.
        if (i32Result < 0 && i32First == 0) {
            i32First = UT_ERR_TRACE(NULL, i32Result, "MemFree error");
        }
    }
    return i32First;
}
