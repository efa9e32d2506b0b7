/* Error codes, error lists with traces, and the reporting macros every module uses. */
#ifndef UTERR_H
#define UTERR_H

#include "uttypes.h"

/* Fields of an error code: -(number | sequence << 16 | type << 27 | severity << 29). */
#define UT_ERR_TYPE_QUORVANE 0u
/* The type field is two bits wide, so these four values fill it, and each one is also an index
   into utErrTypeText. */
#define UT_ERR_TYPE_DAPI 1u
#define UT_ERR_TYPE_SYSTEM 2u
#define UT_ERR_TYPE_CALLBACK 3u

/* The severity field takes the two bits below the sign. With every field at its maximum the
   magnitude is 0x7FFFFFFF, so the negated code still fits in int32_t. For example, type 0,
   severity 1, sequence 2047 and number 0x4700 give -0x27FF4700. */
#define UT_ERR_SEV_FATAL 0u
#define UT_ERR_SEV_ERROR 1u
#define UT_ERR_SEV_WARNING 2u
#define UT_ERR_SEV_FAILURE 3u

/* This is the all-ones value of the eleven-bit sequence field, kept for codes that have no record
   behind them. Sequences of real records therefore have to stop at 2046. */
#define UT_ERR_SEQ_UNRECORDED 2047u
#define UT_ERR_SEQ_MAX 2046u
#define UT_ERR_MAX_RECORDS 254u
#define UT_ERR_PROVIDER_BLOCK 4096u
/* The size counts the terminating NUL, because utErrGetText overwrites the last byte with one
   after the provider returns. */
#define UT_ERR_PROVIDER_TEXT_SIZE 500u

/* Generic argument numbers shared by all modules. */
#define UT_ERR_NULL_UTILITIES 0x4001u
#define UT_ERR_NO_MEMORY_OBJECT 0x4002u
#define UT_ERR_NULL_ERRLIST_OUT 0x4003u
#define UT_ERR_NULL_HANDLE_OUT 0x4004u
#define UT_ERR_NULL_APPDATA_OUT 0x4008u
#define UT_ERR_NULL_FUNCTION 0x4009u
#define UT_ERR_NO_LIMIT 0x400Du
#define UT_ERR_READ_TOO_MUCH 0x400Eu

/* Numbers of this module. */
#define UT_ERR_BAD_LIST 0x4700u
#define UT_ERR_NOT_NEGATIVE 0x4701u
#define UT_ERR_NULL_TYPE_OUT 0x4702u
#define UT_ERR_NULL_NUMBER_OUT 0x4703u
#define UT_ERR_BAD_MAX_RECORDS 0x4704u
#define UT_ERR_NULL_TEXT 0x4705u
#define UT_ERR_NULL_RECORD_OUT 0x4706u
/* utErrFormat returns this when the lookup finds nothing, although it has then already written a
   replacement text. */
#define UT_ERR_NO_RECORD 0x4707u

typedef struct utErrTraceEntry_s {
    int32_t i32Line;
    char *pszFile;
    char *pszMessage;
} utErrTraceEntry_t;

typedef struct utErrRecord_s {
    int32_t i32Code;
    int32_t i32Line;
    char *pszFile;
    /* May be NULL; utErrFormat then leaves the message line out. */
    char *pszMessage;
    utList_o *hTraces;   /* utErrTraceEntry_t items, newest first; NULL without traces */
    uint16_t ui16Sequence;
} utErrRecord_t;

/* Called by utErrGetText with the list's object lock held and a buffer of
   UT_ERR_PROVIDER_TEXT_SIZE bytes. The return value is ignored there, so a provider can report a
   problem only through the text it writes. */
typedef int (*utErrTextFunc_t)(uint32_t ui32Number, char *pszText, uint32_t ui32Size);
typedef int (*utErrCallback_t)(utErrList_o *hList, int32_t i32Code);
typedef void (*utErrGlobalCallback_t)(const utErrRecord_t *pRecord);

typedef struct utErrTextProvider_s {
    utErrTextFunc_t pfText;
    uint32_t ui32First; /* covers ui32First .. ui32First + 4095 */
} utErrTextProvider_t;

struct utErrList_s {
    uint16_t ui16Signature;
    /* Held by value. Its hSem guards the list and its hMem supplies the memory of the text
       providers. */
    utUtilities_t utilities;
    void *pAppData;
    utList_o *hRecords;
    utErrCallback_t pfCallback;
    uint16_t ui16MaxRecords;
    uint16_t ui16Counter;
    int iWithTraces;
    /* utErrTextProvider_t items allocated from utilities.hMem, at most one for each provider
       function. */
    utList_o *hProviders;
};

int32_t utErrMakeCode(uint32_t ui32Type, uint32_t ui32Severity, uint32_t ui32Sequence, uint32_t ui32Number);
int32_t utErrSet(utErrList_o *hList, int32_t i32Line, const char *pszFile, uint32_t ui32Type,
                 uint32_t ui32Severity, uint32_t ui32Number, const char *pszMessage);
int32_t utErrAddRecord(utErrList_o *hList, int32_t i32Line, const char *pszFile, uint32_t ui32Type,
                       uint32_t ui32Severity, uint32_t ui32Number, const char *pszMessage);
int32_t utErrTrace(utErrList_o *hList, int32_t i32Line, const char *pszFile, int32_t i32Code,
                   const char *pszMessage);
int32_t utErrCreate(utErrList_o **phList, const utUtilities_t *pUtilities, uint32_t ui32MaxRecords,
                    int iWithTraces);
int32_t utErrDestroy(utErrList_o *hList);
int32_t utErrClear(utErrList_o *hList);
int32_t utErrGetCount(utErrList_o *hList);
int32_t utErrGetCode(utErrList_o *hList, int32_t i32Position, int32_t *pi32Code);
int32_t utErrGetRecord(utErrList_o *hList, int32_t i32Code, utErrRecord_t **ppRecord);
int32_t utErrDecode(int32_t i32Code, uint32_t *pui32Type, uint32_t *pui32Number);
int32_t utErrGetSeverity(int32_t i32Code);
/* Returns the sequence of the code on success and a negative code on failure, so callers test for
   a value below zero. */
int32_t utErrGetText(utErrList_o *hList, int32_t i32Code, uint32_t *pui32Type, uint32_t *pui32Number,
                     char *pszText, uint32_t ui32Size);
int32_t utErrFormat(utErrList_o *hList, int32_t i32Code, char *pszText, uint32_t ui32Size);
int32_t utErrSetCallback(utErrList_o *hList, utErrCallback_t pfCallback);
int32_t utErrSetGlobalCallback(utErrGlobalCallback_t pfCallback);
int32_t utErrAddTextProvider(utErrList_o *hList, utErrTextFunc_t pfText, uint32_t ui32First);
int32_t utErrLock(utErrList_o *hList);
int32_t utErrUnlock(utErrList_o *hList);
int32_t utErrSetAppData(utErrList_o *hList, void *pAppData);
int32_t utErrGetAppData(utErrList_o *hList, void **ppAppData);
int32_t utErrGetMemoryTag(utErrList_o *hList);
const char *utBaseName(const char *pszPath);

/* Texts of the type and severity fields, indexed by the field value. */
extern const char *const utErrTypeText[4];
extern const char *const utErrSeverityText[4];

/* Reporting at the current source position. */
#define UT_ERR_SET(hList, type, sev, number, msg) \
    utErrSet((hList), __LINE__, __FILE__, (type), (sev), (number), (msg))
/* This has to stay a macro: __LINE__ and __FILE__ expand where it is used, while a wrapping
   function would record its own position. */
#define UT_ERR(hList, number, msg) UT_ERR_SET((hList), UT_ERR_TYPE_QUORVANE, UT_ERR_SEV_ERROR, (number), (msg))
#define UT_ERR_TRACE(hList, code, msg) utErrTrace((hList), __LINE__, __FILE__, (code), (msg))

#endif
