/* Callback set of I/O objects over a memory buffer that the owner supplies. */
#include <string.h>

#include "uterr.h"
#include "utiocb.h"

// Serves reads, writes and seeks from a buffer that stays the owner's; nothing here allocates or
// frees it. utIOMemOpen places the cursor and sets the open flag, which utIOMemUsable demands
// before the data and position callbacks may run. Reads are bounded by pEnd, writes by the
// capacity, and a write that passes pEnd moves it along. Seeking stays between pBase and pEnd, so
// the cursor does not run ahead of the written data.
const utIOCallBacks_t utIOMemCallBacks = {utIOMemOpen,        utIOMemClose,       utIOMemRead,
                                          utIOMemWrite,       utIOMemGetPosition, utIOMemSetPosition,
                                          utIOMemReadToDelimiter};

static int32_t utIOMemFail(uint32_t ui32Number)
{
    return UT_ERR_SET(NULL, UT_ERR_TYPE_CALLBACK, UT_ERR_SEV_ERROR, ui32Number, NULL);
}

/* The buffer of an opened memory set, or NULL when it is not usable. */
static utIOMemApp_t *utIOMemUsable(void *pApp)
{
    utIOMemApp_t *pMem = static_cast<utIOMemApp_t *>(pApp);
    // utIOMemClose leaves the pointers set, so the flag is what turns away calls on a closed
    // buffer.
    if (pMem == NULL || pMem->pBase == NULL || pMem->pCursor == NULL || pMem->pEnd == NULL || !pMem->ui8Open) {
        return NULL;
    }
    return pMem;
}

int utIOMemOpen(utIO_o *, uint32_t ui32Mode, uint32_t, void *pApp)
{
    utIOMemApp_t *pMem = static_cast<utIOMemApp_t *>(pApp);
    if (pMem == NULL || pMem->pBase == NULL || pMem->ui32Capacity == 0) {
        return utIOMemFail(UT_IO_BAD_APPDATA);
    }
    // Without a preset end the buffer starts empty. An end set by the owner or left by an earlier
    // opening is kept, which makes existing data readable.
    if (pMem->pEnd == NULL) {
        pMem->pEnd = pMem->pBase;
    }
    switch (ui32Mode) {
    case UT_IO_MODE_READ:
    case UT_IO_MODE_WRITE:
    case UT_IO_MODE_READ_PLUS:
    case UT_IO_MODE_WRITE_PLUS:
        pMem->pCursor = pMem->pBase;
        break;
    case UT_IO_MODE_APPEND:
    case UT_IO_MODE_APPEND_PLUS:
        // With 10 bytes present, appending starts at offset 10, while the modes above start at 0.
        pMem->pCursor = pMem->pEnd;
        break;
    default:
        return utIOMemFail(UT_IO_BAD_MODE);
    }
    pMem->ui8Open = 1;
    return 0;
}

int utIOMemClose(utIO_o *, void *pApp)
{
    utIOMemApp_t *pMem = static_cast<utIOMemApp_t *>(pApp);
    if (pMem == NULL) {
        return utIOMemFail(UT_IO_BAD_APPDATA);
    }
    pMem->ui8Open = 0;
    return 0;
}

int utIOMemRead(utIO_o *, void *pBuffer, uint32_t ui32Size, uint32_t ui32Count, void *pApp)
{
    utIOMemApp_t *pMem = utIOMemUsable(pApp);
    if (pMem == NULL) {
        return utIOMemFail(UT_IO_BAD_APPDATA);
    }
    if (pBuffer == NULL) {
        return utIOMemFail(UT_IO_BAD_ARGUMENT);
    }
    // Multiplied in 64 bits, since 65536 elements of 65536 bytes would wrap to 0 in 32 bits.
    uint64_t ui64Wanted = (uint64_t)ui32Size * ui32Count;
    // This also keeps a zero element size away from the division at the end.
    if (ui64Wanted == 0) {
        return 0;
    }
    uint64_t ui64Left = (uint64_t)(pMem->pEnd - pMem->pCursor);
    // With 10 bytes left, a request for 3 elements of 4 bytes copies all 10, moves the cursor past
    // them and returns 2, the number of whole elements.
    size_t n = (size_t)(ui64Wanted < ui64Left ? ui64Wanted : ui64Left);
    memcpy(pBuffer, pMem->pCursor, n);
    pMem->pCursor += n;
    return (int)(n / ui32Size);
}

int utIOMemWrite(utIO_o *, const void *pBuffer, uint32_t ui32Size, uint32_t ui32Count, void *pApp)
{
    utIOMemApp_t *pMem = utIOMemUsable(pApp);
    if (pMem == NULL) {
        return utIOMemFail(UT_IO_BAD_APPDATA);
    }
    if (pBuffer == NULL) {
        return utIOMemFail(UT_IO_BAD_ARGUMENT);
    }
    uint64_t ui64Wanted = (uint64_t)ui32Size * ui32Count;
    if (ui64Wanted == 0) {
        return 0;
    }
    // Room is counted from the cursor and not from pEnd, so earlier bytes can be overwritten.
    uint64_t ui64Room = (uint64_t)(pMem->pBase + pMem->ui32Capacity - pMem->pCursor);
    size_t n = (size_t)(ui64Wanted < ui64Room ? ui64Wanted : ui64Room);
    memcpy(pMem->pCursor, pBuffer, n);
    pMem->pCursor += n;
    // Overwriting inside the data leaves pEnd alone; only a write beyond it makes the data longer.
    if (pMem->pCursor > pMem->pEnd) {
        pMem->pEnd = pMem->pCursor;
    }
    // At offset 12 of a 16-byte buffer, a write of 6 bytes stores 4, leaves the cursor at 16 and
    // reports UT_IO_FULL.
    if (n < ui64Wanted) {
        return utIOMemFail(UT_IO_FULL); /* the bytes that fitted stay written */
    }
    return (int)(n / ui32Size);
}

int utIOMemSetPosition(utIO_o *, uint32_t ui32Origin, int32_t i32Offset, void *pApp)
{
    utIOMemApp_t *pMem = utIOMemUsable(pApp);
    if (pMem == NULL) {
        return utIOMemFail(UT_IO_BAD_APPDATA);
    }
    const unsigned char *apOrigins[] = {pMem->pBase, pMem->pCursor, pMem->pEnd};
    if (ui32Origin > UT_IO_SEEK_END) {
        return utIOMemFail(UT_IO_BAD_ORIGIN);
    }
    // Adding in 64 bits keeps a large offset from overflowing. With 10 bytes of data, offset -4
    // from the end gives 6.
    int64_t i64Target = (int64_t)(apOrigins[ui32Origin] - pMem->pBase) + i32Offset;
    // The end itself is a valid target, where the next write appends. Going beyond it would leave
    // a gap of unwritten bytes and make the unsigned remainder in utIOMemRead wrap.
    if (i64Target < 0 || i64Target > (int64_t)(pMem->pEnd - pMem->pBase)) {
        return utIOMemFail(UT_IO_BAD_POSITION);
    }
    pMem->pCursor = pMem->pBase + i64Target;
    return 0;
}

int utIOMemGetPosition(utIO_o *, int32_t *pi32Position, void *pApp)
{
    utIOMemApp_t *pMem = utIOMemUsable(pApp);
    if (pMem == NULL) {
        return utIOMemFail(UT_IO_BAD_APPDATA);
    }
    if (pi32Position == NULL) {
        return utIOMemFail(UT_IO_BAD_ARGUMENT);
    }
    *pi32Position = (int32_t)(pMem->pCursor - pMem->pBase);
    return 0;
}

int utIOMemReadToDelimiter(utIO_o *, void *pBuffer, uint16_t ui16Max, uint8_t ui8Delimiter, void *pApp)
{
    utIOMemApp_t *pMem = utIOMemUsable(pApp);
    if (pMem == NULL) {
        return utIOMemFail(UT_IO_BAD_APPDATA);
    }
    if (pBuffer == NULL) {
        return utIOMemFail(UT_IO_BAD_ARGUMENT);
    }
    // A ui16Max of 0 goes on to the last line instead, because no delimiter can be found in zero
    // bytes.
    if (ui16Max > 0 && pMem->pCursor == pMem->pEnd) {
        return 0; /* no byte left: the end of the data, as the file set reports it */
    }
    unsigned char *pOut = static_cast<unsigned char *>(pBuffer);
    int iStored = 0;
    while (iStored < ui16Max && pMem->pCursor < pMem->pEnd) {
        unsigned char c = *pMem->pCursor++;
        // The delimiter itself is stored and counted, as in the file set.
        pOut[iStored++] = c;
        if (c == ui8Delimiter) {
            return iStored;
        }
    }
    return utIOMemFail(UT_IO_NO_DELIMITER);
}
