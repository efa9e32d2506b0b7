/* The library's two callback sets for I/O objects: the system's buffered files and a memory buffer. */
#ifndef UTIOCB_H
#define UTIOCB_H

#include <stdio.h>

#include "utio.h"

/* Application data of the file set. */
typedef struct utIOFileApp_s {
    const char *pszPath;
    FILE *pFile; /* NULL while closed */
} utIOFileApp_t;

/* Application data of the memory-buffer set; the owner fills capacity and base (and may set end). */
typedef struct utIOMemApp_s {
    uint32_t ui32Capacity;
    unsigned char *pBase;
    unsigned char *pCursor;
    unsigned char *pEnd;   /* one past the last byte written; NULL until first opened */
    uint8_t ui8Open;
} utIOMemApp_t;

int utIOFileOpen(utIO_o *hIO, uint32_t ui32Mode, uint32_t ui32DataType, void *pApp);
int utIOFileClose(utIO_o *hIO, void *pApp);
int utIOFileRead(utIO_o *hIO, void *pBuffer, uint32_t ui32Size, uint32_t ui32Count, void *pApp);
int utIOFileWrite(utIO_o *hIO, const void *pBuffer, uint32_t ui32Size, uint32_t ui32Count, void *pApp);
int utIOFileGetPosition(utIO_o *hIO, int32_t *pi32Position, void *pApp);
int utIOFileSetPosition(utIO_o *hIO, uint32_t ui32Origin, int32_t i32Offset, void *pApp);
int utIOFileReadToDelimiter(utIO_o *hIO, void *pBuffer, uint16_t ui16Max, uint8_t ui8Delimiter, void *pApp);

int utIOMemOpen(utIO_o *hIO, uint32_t ui32Mode, uint32_t ui32DataType, void *pApp);
int utIOMemClose(utIO_o *hIO, void *pApp);
int utIOMemRead(utIO_o *hIO, void *pBuffer, uint32_t ui32Size, uint32_t ui32Count, void *pApp);
int utIOMemWrite(utIO_o *hIO, const void *pBuffer, uint32_t ui32Size, uint32_t ui32Count, void *pApp);
int utIOMemGetPosition(utIO_o *hIO, int32_t *pi32Position, void *pApp);
int utIOMemSetPosition(utIO_o *hIO, uint32_t ui32Origin, int32_t i32Offset, void *pApp);
int utIOMemReadToDelimiter(utIO_o *hIO, void *pBuffer, uint16_t ui16Max, uint8_t ui8Delimiter, void *pApp);

/* The two sets as callback tables for utIOCreate. */
extern const utIOCallBacks_t utIOFileCallBacks;
extern const utIOCallBacks_t utIOMemCallBacks;

#endif
