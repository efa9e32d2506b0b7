/* Callback set of I/O objects over the system's buffered file functions. */
#include <errno.h>
#include <string.h>

#include "uterr.h"
#include "utiocb.h"

/* fopen mode texts of the open modes 1 to 6. */
static const char *const kModeTexts[] = {"r", "w", "a", "r+", "w+", "a+"};

// Keeps one stdio stream in the application data: utIOFileOpen stores it there, the other
// callbacks fetch it through utIOFileStream, and utIOFileClose resets it to NULL, so a call before
// opening or after closing ends in UT_IO_BAD_APPDATA. Bad arguments are reported with a library
// number, failed system calls with errno. The initialiser is positional, so the entries must stay
// in the member order of utIOCallBacks_t.
const utIOCallBacks_t utIOFileCallBacks = {utIOFileOpen,        utIOFileClose,       utIOFileRead,
                                           utIOFileWrite,       utIOFileGetPosition, utIOFileSetPosition,
                                           utIOFileReadToDelimiter};

static int32_t utIOFileFail(uint32_t ui32Number)
{
    return UT_ERR_SET(NULL, UT_ERR_TYPE_CALLBACK, UT_ERR_SEV_ERROR, ui32Number, NULL);
}

static int32_t utIOFileSystemFail(const char *pszText)
{
    // errno is read only here, so nothing that may change it can come between the failed system
    // call and this one. Its low 16 bits become the error number.
    return UT_ERR_SET(NULL, UT_ERR_TYPE_SYSTEM, UT_ERR_SEV_ERROR, (uint32_t)errno & 0xFFFFu, pszText);
}

/* The open stream of the application data, or NULL when it is unusable. */
static FILE *utIOFileStream(void *pApp)
{
    utIOFileApp_t *pFileApp = static_cast<utIOFileApp_t *>(pApp);
    return pFileApp != NULL ? pFileApp->pFile : NULL;
}

int utIOFileOpen(utIO_o *, uint32_t ui32Mode, uint32_t ui32DataType, void *pApp)
{
    utIOFileApp_t *pFileApp = static_cast<utIOFileApp_t *>(pApp);
    if (pFileApp == NULL || pFileApp->pszPath == NULL) {
        return utIOFileFail(UT_IO_BAD_APPDATA);
    }
    // The mode minus one indexes kModeTexts, so this range check must come before the lookup. It
    // also precedes the fclose below, so a bad mode leaves an earlier stream open.
    if (ui32Mode < UT_IO_MODE_READ || ui32Mode > UT_IO_MODE_APPEND_PLUS) {
        return utIOFileFail(UT_IO_BAD_MODE);
    }
    char szMode[4];
    // The longest result, such as "r+b" for mode 4 with binary data, has three characters and
    // fills szMode together with its NUL.
    snprintf(szMode, sizeof(szMode), "%s%s", kModeTexts[ui32Mode - 1], ui32DataType == UT_IO_DATA_BINARY ? "b" : "");
    if (pFileApp->pFile != NULL) {
        /* Opened again: the stream of the first opening goes, not its descriptor. */
        fclose(pFileApp->pFile);
        pFileApp->pFile = NULL;
    }
    pFileApp->pFile = fopen(pFileApp->pszPath, szMode);
    if (pFileApp->pFile == NULL) {
        return utIOFileSystemFail("fopen failed: check errno");
    }
    return 0;
}

int utIOFileClose(utIO_o *, void *pApp)
{
    FILE *pFile = utIOFileStream(pApp);
    if (pFile == NULL) {
        return utIOFileFail(UT_IO_BAD_APPDATA);
    }
    // Cleared before fclose because the stream may not be used again even when closing fails.
    static_cast<utIOFileApp_t *>(pApp)->pFile = NULL;
    if (fclose(pFile) != 0) {
        return utIOFileSystemFail("fclose failed");
    }
    return 0;
}

int utIOFileRead(utIO_o *, void *pBuffer, uint32_t ui32Size, uint32_t ui32Count, void *pApp)
{
    FILE *pFile = utIOFileStream(pApp);
    if (pFile == NULL) {
        return utIOFileFail(UT_IO_BAD_APPDATA);
    }
    if (pBuffer == NULL) {
        return utIOFileFail(UT_IO_BAD_ARGUMENT);
    }
    size_t n = fread(pBuffer, ui32Size, ui32Count, pFile);
    // A short count at the end of the file is a normal result: with 10 bytes left, 3 elements of 4
    // bytes give 2.
    if (n < ui32Count && ferror(pFile)) {
        return utIOFileSystemFail("fread Error, check errno.");
    }
    return (int)n;
}

int utIOFileWrite(utIO_o *, const void *pBuffer, uint32_t ui32Size, uint32_t ui32Count, void *pApp)
{
    FILE *pFile = utIOFileStream(pApp);
    if (pFile == NULL) {
        return utIOFileFail(UT_IO_BAD_APPDATA);
    }
    if (pBuffer == NULL) {
        return utIOFileFail(UT_IO_BAD_ARGUMENT);
    }
    size_t n = fwrite(pBuffer, ui32Size, ui32Count, pFile);
    // Unlike reading, writing has no normal reason to stop early, so a short count is reported as
    // a system error.
    if (n < ui32Count) {
        return utIOFileSystemFail("fwrite Error, check errno.");
    }
    return (int)n;
}

int utIOFileSetPosition(utIO_o *, uint32_t ui32Origin, int32_t i32Offset, void *pApp)
{
    // The origin is the index here, so the order must follow the UT_IO_SEEK_ numbers.
    static const int kWhence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
    FILE *pFile = utIOFileStream(pApp);
    if (pFile == NULL) {
        return utIOFileFail(UT_IO_BAD_APPDATA);
    }
    if (ui32Origin > UT_IO_SEEK_END) {
        return utIOFileFail(UT_IO_BAD_ORIGIN);
    }
    if (fseek(pFile, i32Offset, kWhence[ui32Origin]) != 0) {
        return utIOFileSystemFail("fseek failed");
    }
    return 0;
}

int utIOFileGetPosition(utIO_o *, int32_t *pi32Position, void *pApp)
{
    FILE *pFile = utIOFileStream(pApp);
    if (pFile == NULL) {
        return utIOFileFail(UT_IO_BAD_APPDATA);
    }
    if (pi32Position == NULL) {
        return utIOFileFail(UT_IO_BAD_ARGUMENT);
    }
    long lPosition = ftell(pFile);
    // The caller's variable is left untouched on failure.
    if (lPosition < 0) {
        return utIOFileSystemFail("ftell failed");
    }
    *pi32Position = (int32_t)lPosition;
    return 0;
}

int utIOFileReadToDelimiter(utIO_o *, void *pBuffer, uint16_t ui16Max, uint8_t ui8Delimiter, void *pApp)
{
    FILE *pFile = utIOFileStream(pApp);
    if (pFile == NULL) {
        return utIOFileFail(UT_IO_BAD_APPDATA);
    }
    if (pBuffer == NULL) {
        return utIOFileFail(UT_IO_BAD_ARGUMENT);
    }
    unsigned char *pOut = static_cast<unsigned char *>(pBuffer);
    int iStored = 0;
    // The delimiter is stored and counted: "ab;" with delimiter ';' gives 3. No NUL is added.
    while (iStored < ui16Max) {
        int c = fgetc(pFile);
        if (c == EOF) {
            // Data that ends without a delimiter still returns the bytes stored so far, and 0
            // means that nothing was left.
            return ferror(pFile) ? utIOFileSystemFail("fgetc Error, check errno.") : iStored;
        }
        pOut[iStored++] = (unsigned char)c;
        if ((unsigned char)c == ui8Delimiter) {
            return iStored;
        }
    }
    // The buffer is full, or ui16Max was 0. Bytes already taken from the stream are not put back.
    return utIOFileFail(UT_IO_NO_DELIMITER);
}
