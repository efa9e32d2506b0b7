/* Configuration-file reader: the entries of one section of the engine's ini-style file, or one value. */
#ifndef UTCONFIG_H
#define UTCONFIG_H

#include "uttypes.h"

#define UT_CONFIG_LINE_MAX 350u    /* bytes per line, the newline included */
#define UT_CONFIG_LINE_BUFFER 352u
#define UT_CONFIG_NAME_MAX 31u     /* section names and keys */
#define UT_CONFIG_VALUE_MAX 255u
#define UT_CONFIG_VALUE_BUFFER 256u

#define UT_CONFIG_BAD_HEADER 0x4B00u
#define UT_CONFIG_NULL_VALUE 0x4B01u
#define UT_CONFIG_NOT_FOUND 0x4B02u
#define UT_CONFIG_NOT_TEXT 0x4B03u  /* the whole-file check: a control byte in a line */
#define UT_CONFIG_EMPTY 0x4B04u     /* the whole-file check: no byte, or no section header */
#define UT_CONFIG_TOO_LONG 0x4B05u  /* the whole-file check: a line beyond the line buffer */
#define UT_CONFIG_NO_VALUE 0x4B06u  /* the whole-file check: an entry line without '=' */

/* One entry of a section; both texts and the record come from the context's memory object. */
typedef struct utConfigParameter_s {
    char *pszName;
    char *pszValue;
} utConfigParameter_t;

int32_t utConfigReadSection(utIO_o *hIO, const char *pszSection, utList_o *hList, const utUtilities_t *pUtilities);
int32_t utConfigGetValue(utIO_o *hIO, const char *pszSection, const char *pszKey, char *pszValue,
                         const utUtilities_t *pUtilities);
/* One header (pszKey and pszValue null) or entry with '=' of the file, in file order, with its
   section and its line (1 for the first). Returns 0 to go on, 1 to stop, or a failure. */
typedef int32_t (*utConfigEntryVisit_t)(const char *pszSection, const char *pszKey, const char *pszValue,
                                        uint32_t ui32Line, void *pContext);

/* Reads the whole file: 0, or the failure of its first malformed line (the record's text names the
   line and what was wrong: a header without ']', a line longer than 349 characters, a control
   byte) or of the read, or of a file without any byte or without any section header, or else of
   its first entry without '='. */
int32_t utConfigCheck(utIO_o *hIO, const utUtilities_t *pUtilities);
/* utConfigCheck, handing every header and entry (after the first header) to the visitor; a
   visitor's failure or stop ends the read with that failure or 0. */
int32_t utConfigForEachEntry(utIO_o *hIO, utConfigEntryVisit_t pfVisit, void *pContext,
                             const utUtilities_t *pUtilities);
int utConfigFreeParameter(utList_o *hList, utMem_o *hMem, void *pParameter, void *pAppData);
int utConfigCompareNoCase(const char *pszA, const char *pszB);

#endif
