/* I/O objects: argument and mode checks in front of a table of seven owner-supplied functions. */
#ifndef UTIO_H
#define UTIO_H

#include "uttypes.h"

/* Set by utIOCreate and cleared by utIODestroy; utIOValidate refuses an object without it. */
#define UT_IO_SIGNATURE 0x55AAu
#define UT_IO_STATE_CREATED 1u
#define UT_IO_STATE_DESTROYING 2u
#define UT_IO_ENV_ENTRIES 10u

/* Open modes: "r", "w", "a", "r+", "w+", "a+". */
#define UT_IO_MODE_READ 1u
#define UT_IO_MODE_WRITE 2u
#define UT_IO_MODE_APPEND 3u
#define UT_IO_MODE_READ_PLUS 4u
#define UT_IO_MODE_WRITE_PLUS 5u
/* The modes must stay contiguous from 1 to 6, because utIOOpen accepts them by range. */
#define UT_IO_MODE_APPEND_PLUS 6u

/* Checked by utIOCreate and handed to the open callback; the block reads and writes here do not
   convert data by it. */
#define UT_IO_DATA_TEXT 1u
#define UT_IO_DATA_BINARY 2u

#define UT_IO_SEEK_START 0u
#define UT_IO_SEEK_CURRENT 1u
/* The highest origin, which utIOSetPosition uses as its upper bound. */
#define UT_IO_SEEK_END 2u

#define UT_IO_BAD_OBJECT 0x4501u
#define UT_IO_BAD_ARGUMENT 0x4502u
#define UT_IO_BAD_MODE 0x4504u
#define UT_IO_NO_CALLBACK 0x4505u
#define UT_IO_BAD_APPDATA 0x4506u
#define UT_IO_BAD_POSITION 0x4507u
#define UT_IO_FULL 0x4508u
#define UT_IO_BAD_ORIGIN 0x4509u
#define UT_IO_NO_DELIMITER 0x450Au
#define UT_IO_NULL_INFO 0x450Bu
#define UT_IO_ENV_LARGER 0x450Cu
#define UT_IO_BAD_SWAP_SIZE 0x450Du

/* In all seven callbacks a negative result means failure and is traced, and pApp is the object's
   current application pointer. */
typedef int (*utIOOpenFunc_t)(utIO_o *hIO, uint32_t ui32Mode, uint32_t ui32DataType, void *pApp);
typedef int (*utIOCloseFunc_t)(utIO_o *hIO, void *pApp);
/* The result is used as a count. For the byte-wise line reader it has to be 1 when a byte was
   stored and 0 at the end of the data. */
typedef int (*utIOReadFunc_t)(utIO_o *hIO, void *pBuffer, uint32_t ui32Size, uint32_t ui32Count, void *pApp);
typedef int (*utIOWriteFunc_t)(utIO_o *hIO, const void *pBuffer, uint32_t ui32Size, uint32_t ui32Count, void *pApp);
typedef int (*utIOGetPositionFunc_t)(utIO_o *hIO, int32_t *pi32Position, void *pApp);
typedef int (*utIOSetPositionFunc_t)(utIO_o *hIO, uint32_t ui32Origin, int32_t i32Offset, void *pApp);
/* Returns the number of bytes stored, which may not exceed ui16Max; a higher result is turned into
   an error. */
typedef int (*utIOReadToDelimiterFunc_t)(utIO_o *hIO, void *pBuffer, uint16_t ui16Max, uint8_t ui8Delimiter,
                                         void *pApp);

/* Entries may be NULL. A missing one is reported when its operation is called, except
   pfReadToDelimiter, which is then replaced by a loop over pfRead. */
typedef struct utIOCallBacks_s {
    utIOOpenFunc_t pfOpen;
    utIOCloseFunc_t pfClose;
    utIOReadFunc_t pfRead;
    utIOWriteFunc_t pfWrite;
    utIOGetPositionFunc_t pfGetPosition;
    utIOSetPositionFunc_t pfSetPosition;
    utIOReadToDelimiterFunc_t pfReadToDelimiter;
} utIOCallBacks_t;

/* Element sizes in bytes: uchar, ushort, uint, ulong, float, double, text character, three spare. */
typedef struct utIOEnv_s {
    uint8_t aui8Size[UT_IO_ENV_ENTRIES];
} utIOEnv_t;

/* One allocation from the memory object in utilities, and returned to that same memory object on
   destruction. */
struct utIO_s {
    uint16_t ui16Signature;
    uint32_t ui32State;
    /* A copy made at creation, so later changes to the caller's structure have no effect on this
       object. */
    utUtilities_t utilities;
    utIOCallBacks_t callbacks;
    /* Belongs to the owner; it is stored and passed on but not freed by utIODestroy. */
    void *pApp;
    /* 0 until the first successful utIOOpen, then the mode of the latest successful one, even
       after utIOClose. */
    uint32_t ui32Mode;
    /* Either 1 or 2, as enforced by utIOCreate. */
    uint32_t ui32FileType;
    uint32_t ui32DataType;
    uint32_t ui32Reserved;
    /* Filled by utIOCreate with the element sizes of this platform, while sourceEnv and ui32Swap
       start as zero. */
    utIOEnv_t currentEnv;
    uint32_t ui32Swap;
    utIOEnv_t sourceEnv;
};

typedef struct utIOInfo_s {
    uint32_t ui32Mode;
    uint32_t ui32FileType;
    uint32_t ui32DataType;
} utIOInfo_t;

/* On success the caller owns the object and ends it with utIODestroy. Before any reading or
   writing, utIOOpen has to set the mode. */
int32_t utIOCreate(utIO_o **phIO, const utUtilities_t *pUtilities, const utIOCallBacks_t *pCallBacks,
                   uint32_t ui32FileType, uint32_t ui32DataType, void *pApp);
int32_t utIOValidate(utIO_o *hIO);
int32_t utIODestroy(utIO_o *hIO);
int32_t utIOSetAppData(utIO_o *hIO, void *pApp);
int32_t utIOGetAppData(utIO_o *hIO, void **ppApp);
int32_t utIOGetInfo(utIO_o *hIO, utIOInfo_t *pInfo);
int32_t utIOGetMode(utIO_o *hIO, uint32_t *pui32Mode);
int32_t utIOOpen(utIO_o *hIO, uint32_t ui32Mode);
/* Accepts NULL and then returns 0; the object itself remains and can be opened again. */
int32_t utIOClose(utIO_o *hIO);
int32_t utIOSetPosition(utIO_o *hIO, uint32_t ui32Origin, int32_t i32Offset);
int32_t utIOGetPosition(utIO_o *hIO, int32_t *pi32Position);
int32_t utIOReadBlock(utIO_o *hIO, void *pBuffer, uint32_t ui32Size, uint32_t ui32Count);
int32_t utIOWriteBlock(utIO_o *hIO, const void *pBuffer, uint32_t ui32Size, uint32_t ui32Count);
/* A result without the delimiter as last byte means the data ended first, at least with the
   built-in loop. */
int32_t utIOReadToDelimiter(utIO_o *hIO, void *pBuffer, uint16_t ui16Max, uint8_t ui8Delimiter);

/* Mode tests shared with the typed reads and writes. */
int utIOIsReadable(uint32_t ui32Mode);
/* Takes a mode and not an object, so the caller must have validated the object it reads the mode
   from. */
int utIOIsWritable(uint32_t ui32Mode);

/* Portable typed reads and writes (NULL object on a write: measure only). */
int32_t utIOWriteChar(utIO_o *hIO, const void *pValue);
int32_t utIOWriteShort(utIO_o *hIO, const void *pValue);
int32_t utIOWriteInt(utIO_o *hIO, const void *pValue);
int32_t utIOWriteLong(utIO_o *hIO, const void *pValue);
int32_t utIOWriteFloat(utIO_o *hIO, const void *pValue);
int32_t utIOWriteDouble(utIO_o *hIO, const void *pValue);
int32_t utIOWriteString(utIO_o *hIO, const char *pszText);
int32_t utIOGetStringSize(utIO_o *hIO, const char *pszText);
int32_t utIOReadChar(utIO_o *hIO, void *pValue);
int32_t utIOReadShort(utIO_o *hIO, void *pValue);
int32_t utIOReadInt(utIO_o *hIO, void *pValue);
int32_t utIOReadLong(utIO_o *hIO, void *pValue);
int32_t utIOReadFloat(utIO_o *hIO, void *pValue);
int32_t utIOReadDouble(utIO_o *hIO, void *pValue);
int32_t utIOReadString(utIO_o *hIO, char *pszBuffer);
int32_t utIOWriteCharTraced(utIO_o *hIO, const void *pValue);
int32_t utIOWriteIntTraced(utIO_o *hIO, const void *pValue);
int32_t utIOWriteLongTraced(utIO_o *hIO, const void *pValue);
int32_t utIOReadCharTraced(utIO_o *hIO, void *pValue);
int32_t utIOReadIntTraced(utIO_o *hIO, void *pValue);
int32_t utIOReadLongTraced(utIO_o *hIO, void *pValue);
int32_t utIOSwapBytes(void *pData, uint32_t ui32Size);
int32_t utIOSwap2(void *pData);
int32_t utIOSwap4(void *pData);
int32_t utIOSwap8(void *pData);

#endif
