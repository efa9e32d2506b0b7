// Recording and playback: starting and ending a recording, the host's blocks, opening a record
// file for playback and the play step that dispatches its blocks.
#include "zel/pos/vp/vpsysrecord.h"

#include <cstring>
#include <vector>

#include "utio.h"
#include "zel/pos/vp/VPSystem.h"
#include "zel/pos/vp/sysutils/utsemguard.h"
#include "zel/pos/vp/sysutils/vpsyslock.h"
#include "zel/pos/vp/vperrorhandling.h"
#include "zel/pos/vp/vpflrecord.h"
#include "zel/pos/vp/vpplcand.h"
#include "zel/pos/vp/vpplio.h"
#include "zel/pos/vp/vpsignatures.h"
#include "zel/pos/vp/vpsysruntime.h"
#include "zel/pos/vp/vptexts.h"

namespace {

const char* const kTxtRecordFileNull = "hRecordFile NULL";
const char* const kTxtRecording = "hRecordFile nonNULL - ";
const char* const kTxtNoPLRecord = "m_pPL w/in Sys is NULL ";
const char* const kTxtRecordOpenFailed = "utIOOpen failed";
const char* const kTxtSaveRuntimeFailed = "SaveRuntimeSys Failed";
const char* const kTxtDILBeginFailed = "vpDILBeginWriteFile Failed";
const char* const kTxtPLBeginFailed = "vpPLBeginWriteFile Failed";
const char* const kTxtFLBeginFailed = "vpFLBeginWriteFile Failed";
const char* const kTxtCloseAfterWrite = "utIOClose failed after utIOWriteBlock failed";
const char* const kTxtCloseAfterOther = "utIOClose failed after another error";
const char* const kTxtNotRecording = "vpSysEndRecord called but not recording file";
const char* const kTxtSysNull = "Sys hSys NULL";
const char* const kTxtDILEndFailed = "pDIL->EndWriteFile Failed";
const char* const kTxtPLEndFailed = "m_pPL->EndWriteFile Failed";
const char* const kTxtFLEndFailed = "pFL->EndWriteFile Failed";
const char* const kTxtPlayFileNull = "hRunFile NULL";
const char* const kTxtOpenPlayFailed = "utIOOpen failed for hDataFile";
const char* const kTxtSetPositionPlayFailed = "utIOSetPosition failed for hDataFile";
const char* const kTxtReadPlayFailed = "utIOReadBlock failed for hDataFile";
const char* const kTxtFirstNotVersion = "First dataheader not VP_VERSION_INFO";
const char* const kTxtRestoreFailed = "vpSysRestoreRuntimeSystem failed";
const char* const kTxtNoPLPlay = "hPL w/in Sys is NULL ";
const char* const kTxtNoPlayDIL = "hPlayDIL  w/in Sys is NULL ";
const char* const kTxtTimeStampNull = "pTimeStamp NULL";
const char* const kTxtNoPlayFile = "hPlayFile is NULL->call vpSysPlayData first";
const char* const kTxtPlayGetPositionFailed = "utIOGetPosition failed for hPlayFile";
const char* const kTxtEndOfFile = "Reached end of Play File";
const char* const kTxtObjectSignature = "Object signature";
const char* const kTxtReadBlockFailed = "utIOReadBlock failed for hPlayFile";
const char* const kTxtBestFailed = "GetRecordedBestCandidate failed";
const char* const kTxtUnlockAfterClose = "utSemObjectUnLock Failed after utIOClose failed";
const char* const kTxtRewindNoFile = "Play File NULL - call vpSysPlayData first";

using vpsys::badSignature;
using vpsys::isSystem;
using vpsys::underLock;

// Closes the file on an error path and returns the caller's own result, so a close failure is
// traced but does not replace the first error. The text tells at which stage the close was tried.
int closeAfter(utErrList_o* hErr, utIO_o* hFile, int iResult, const char* pszText)
{
    const int32_t i32Close = utIOClose(hFile);
    if (i32Close < 0) {
        (void)VP_ERR_TRACE(hErr, i32Close, pszText);
    }
    return iResult;
}

/// Steps 3 to 6 of a recording's start: everything written before the objects write blocks.
int writeRecordStart(VPSystem* pSystem, utIO_o* hFile, const VPVersionInfo_t& version, const char* pszLabel,
                     uint32_t ui32Generation, const char** ppszClose)
{
    // The close text moves along with the stages, so that whichever return is taken,
    // vpSysRecordData closes the file with the text that fits the failed stage.
    utErrList_o* hErr = pSystem->utilities.hErrList;
    *ppszClose = kTxtCloseAfterWrite;
    // The first byte of the file is the byte-order flag. readPlayStart reads it back and passes it
    // as the swap argument to the readers, so 0 stands for no swapping.
    const uint8_t ui8Order = 0;
    int iResult = utIOWriteBlock(hFile, &ui8Order, 1, 1);
    // A result of 0 means nothing was written and carries no error code, so it is raised here as
    // VP_ERR_FILE; a negative result already has its code and is only traced.
    if (iResult <= 0) {
        return iResult < 0 ? VP_ERR_TRACE(hErr, iResult, VP_TXT_CANNOT_WRITE) : VP_ERR_FAIL(hErr, VP_ERR_FILE, VP_TXT_CANNOT_WRITE);
    }
    // The version block has to follow the flag byte directly: readPlayStart refuses a file whose
    // first header is of another type.
    if (vpFileWriteVersionInfo_Header(hErr, hFile, &version) < 0) {
        return VP_ERR_FAIL(hErr, VP_ERR_FILE, VP_TXT_VERSION_INFO_FAILED);
    }
    *ppszClose = VP_TXT_CLOSE_AFTER_SAVE;
    // The runtime image comes before the label because vpSysPlayData restores the system first and
    // looks for the label right behind it.
    iResult = vpSysSaveRuntimeSystem(pSystem, hFile, VPSYS_RUNTIME_FULL, &version, ui32Generation);
    if (iResult < 0) {
        return VP_ERR_TRACE(hErr, iResult, kTxtSaveRuntimeFailed);
    }
    *ppszClose = kTxtCloseAfterOther;
    // Without a label no block is written at all; readPlayLabel recognises that by the type of the
    // next header and steps back.
    if (pszLabel != nullptr && vpFileWriteLabel(hErr, hFile, pszLabel) < 0) {
        return VP_ERR_FAIL(hErr, VP_ERR_FILE, VP_TXT_VERSION_INFO_FAILED);
    }
    // From here on the object list, PL and FL are given the file in turn. When one of them fails,
    // those before it are already attached, which is why vpSysRecordData calls detachRecordFile on
    // failure.
    iResult = vpDILBeginWriteFile(&pSystem->dil, hFile, &version);
    if (iResult < 0) {
        return VP_ERR_TRACE(hErr, iResult, kTxtDILBeginFailed);
    }
    iResult = vpPLBeginWriteFile(&pSystem->pl, hFile, version.ui16FileVersion);
    if (iResult < 0) {
        return VP_ERR_TRACE(hErr, iResult, kTxtPLBeginFailed);
    }
    iResult = vpFLBeginWriteFile(vpSysGetFL(pSystem), hFile, &version);
    return iResult < 0 ? VP_ERR_TRACE(hErr, iResult, kTxtFLBeginFailed) : 0;
}

/// Detaches the record file from the object list, PL and FL; the first failure.
int detachRecordFile(VPSystem* pSystem)
{
    utErrList_o* hErr = pSystem->utilities.hErrList;
    // All three are told to stop even when an earlier one fails, so none is left holding a file
    // that is about to be closed or already is. Only the first failure is traced and returned.
    int iFirst = 0;
    int iResult = pSystem->dil.EndWriteFile();
    if (iResult < 0) {
        iFirst = VP_ERR_TRACE(hErr, iResult, kTxtDILEndFailed);
    }
    iResult = pSystem->pl.EndWriteFile();
    if (iResult < 0 && iFirst >= 0) {
        iFirst = VP_ERR_TRACE(hErr, iResult, kTxtPLEndFailed);
    }
    // A system without FL has nothing to detach here and counts as a success.
    FL* pFL = vpSysGetFL(pSystem);
    iResult = pFL != nullptr ? pFL->EndWriteFile() : 0;
    if (iResult < 0 && iFirst >= 0) {
        iFirst = VP_ERR_TRACE(hErr, iResult, kTxtFLEndFailed);
    }
    return iFirst;
}

// --- the play step ------------------------------------------------------------------------------

/// Where a play step stands.
struct PlayCursor {
    int32_t i32Position = 0;  ///< start of the header being played (P)
    // 0 until the step has met its first marker, then 1; the marker after that ends the step.
    uint8_t ui8Markers = 0;
    // True between a skip-begin and a skip-end command. The cursor is new for each step, so this
    // starts out false each time.
    bool bSkip = false;
    // This and the GPS time are filled by the step's first marker and handed to the host when the
    // step is complete.
    uint32_t ui32TimeStamp = 0;
    int32_t i32GpsTime = 0;
};

// Accepts two ranges of block types. Another type is taken as a sign that the file position is not
// at a real header, and playBlocks then searches for a sync frame. The end-of-record type is
// tested before this check.
bool playable(uint8_t ui8Type)
{
    return (ui8Type >= VP_BLOCK_DIL_DIRECTORY && ui8Type <= VP_BLOCK_SYS_FL_DATA) ||
           (ui8Type >= VP_BLOCK_PL_SYNC_FRAME && ui8Type <= VP_BLOCK_RESERVED26);
}

/// Steps byte by byte from `i32From` to the next intact sync frame and plays it; the file is left
/// after it. 0, or the failure at the end of the file.
int resynchronise(VPSystem* pSystem, utIO_o* hFile, int32_t i32From)
{
    utErrList_o* hErr = pSystem->utilities.hErrList;
    // The loop has no upper bound of its own; it ends at a sync frame or when a seek or read
    // fails. If playBlocks meets a bad header at 500 it passes 501, and a sync frame starting at
    // 507 is found on the seventh try.
    for (int32_t i32At = i32From;; ++i32At) {
        // Each try seeks again because reading the header has moved the file position beyond the
        // next byte to test.
        if (utIOSetPosition(hFile, UT_IO_SEEK_START, i32At) < 0) {
            return VP_ERR_FAIL(hErr, VP_ERR_FILE, VP_TXT_READ_HEADER_FAILED);
        }
        VPHeader header{};
        const int iRead = vpFileReadHeader(hErr, hFile, &header, pSystem->ui8PlaySwap);
        if (iRead <= 0) {
            return VP_ERR_FAIL(hErr, VP_ERR_FILE, VP_TXT_READ_HEADER_FAILED);
        }
        // Cheap filter first: only a header with the type and the exact length of a sync frame is
        // worth reading further.
        if (header.ui8Type != VP_BLOCK_PL_SYNC_FRAME || header.ui16Length != PL_SYNC_FRAME_SIZE) {
            continue;
        }
        uint8_t aui8Payload[PL_SYNC_FRAME_SIZE];
        if (utIOReadBlock(hFile, aui8Payload, PL_SYNC_FRAME_SIZE, 1) <= 0) {
            return VP_ERR_FAIL(hErr, VP_ERR_FILE, VP_TXT_READ_HEADER_FAILED);
        }
        // Arbitrary data can look like a sync header, so the payload must match the pattern too.
        // After a match the file stands behind the frame and playBlocks goes on with the next
        // header there.
        if (std::memcmp(aui8Payload, PL_SYNC_PATTERN, PL_SYNC_FRAME_SIZE) == 0) {
            const uint8_t* pCursor = aui8Payload;
            return vpPLReadSyncFrame(&pSystem->pl, &pCursor, PL_SYNC_FRAME_SIZE, pSystem->ui8PlaySwap) < 0 ? -1 : 0;
        }
    }
}

/// Hands one block to its reader. 1 when the step is complete (a second marker).
int playBlock(VPSystem* pSystem, FL* pFL, const VPHeader& header, const uint8_t* pPayload, PlayCursor* pCursor)
{
    // Directory and sensor blocks go to the play DIL, the others to PL or FL. pPlayDIL is set
    // here: vpSysPlayStep requires hPlayFile, and vpSysPlayData sets or clears the two together
    // under the lock. playBlocks takes a result of exactly 1 as the end of the step, so a reader
    // added here must not return 1 for anything else.
    PL* pPL = &pSystem->pl;
    const uint8_t ui8Swap = pSystem->ui8PlaySwap;
    const uint16_t n = header.ui16Length;
    const uint8_t* pRead = pPayload;
    switch (header.ui8Type) {
    case VP_BLOCK_DIL_DIRECTORY:
        return vpDILReadDirectory(pSystem->pPlayDIL, pPayload, n, ui8Swap);
    case VP_BLOCK_SENSOR_FRAME:
        return vpDILReadVeskFromFile(pSystem->pPlayDIL, pPayload, n, header.ui8Id, ui8Swap, &pSystem->playVersion);
    case VP_BLOCK_PL_BEST_CANDIDATE:
        return vpPLReadBestCandidate(pPL, pPayload, n, pSystem->playVersion.ui16FileVersion, ui8Swap);
    case VP_BLOCK_SYS_FL_DATA:
        // Without FL its records are passed over and the play goes on.
        return pFL != nullptr ? vpFLPlayRecord(pFL, pPayload, n, ui8Swap, &pSystem->playVersion) : 0;
    case VP_BLOCK_PL_SYNC_FRAME:
        return vpPLReadSyncFrame(pPL, &pRead, n, ui8Swap);
    case VP_BLOCK_PL_DB_CHANGE:
        return vpPLReadDBChange(pPL, pPayload, ui8Swap, n);
    case VP_BLOCK_PL_MARKER:
        // The second marker is not read here; it belongs to the next step. With markers at 1000
        // and 1800, this step plays the blocks from 1000 up to 1800 and the next one begins at
        // 1800.
        if (pCursor->ui8Markers != 0) {
            return 1;
        }
        pCursor->ui8Markers = 1;
        return vpPLReadFilePLMarker(pPL, &pRead, n, ui8Swap, &pCursor->ui32TimeStamp, &pCursor->i32GpsTime);
    default:
        return 0;
    }
}

/// The blocks of one step; 0 when it is complete, else the error or the end-of-file warning.
int playBlocks(VPSystem* pSystem, FL* pFL, PlayCursor* pCursor)
{
    utErrList_o* hErr = pSystem->utilities.hErrList;
    utIO_o* hFile = pSystem->hPlayFile;
    // One buffer serves all blocks of the step, so a reader gets a pointer that holds only until
    // the next block is read.
    std::vector<uint8_t> payload;
    for (;;) {
        // The start of the header is noted before reading it: the search for a sync frame, the
        // return to the second marker and the error path of vpSysPlayStep all count from here.
        if (utIOGetPosition(hFile, &pCursor->i32Position) < 0) {
            return VP_ERR_FAIL(hErr, VP_ERR_FILE, kTxtPlayGetPositionFailed);
        }
        VPHeader header{};
        const int iRead = vpFileReadHeader(hErr, hFile, &header, pSystem->ui8PlaySwap);
        if (iRead < 0) {
            return VP_ERR_FAIL(hErr, VP_ERR_FILE, VP_TXT_READ_HEADER_FAILED);
        }
        // A file that simply stops and one closed with an end-of-record block end the same way, as
        // a warning rather than an error.
        if (iRead == 0 || header.ui8Type == VP_BLOCK_END_OF_RECORD) {
            return VP_ERR_SET(hErr, UT_ERR_SEV_WARNING, VP_ERR_PLAY_END, kTxtEndOfFile);
        }
        // A block without payload is passed over before its type is looked at, so even a command
        // marker counts only when it has a payload.
        if (header.ui16Length == 0) {
            continue;
        }
        // The bad header is put on the error list, but the step itself goes on if a sync frame is
        // found further along.
        if (!playable(header.ui8Type)) {
            (void)VP_ERR_FAIL(hErr, VP_ERR_FILE, kTxtObjectSignature);
            const int iResult = resynchronise(pSystem, hFile, pCursor->i32Position + 1);
            if (iResult < 0) {
                return iResult;
            }
            continue;
        }
        // The payload is read before the type decides what happens to it, so that the file stands
        // at the next header even for blocks that are ignored.
        payload.assign(header.ui16Length, 0);
        const int32_t i32Read = utIOReadBlock(hFile, payload.data(), header.ui16Length, 1);
        if (i32Read < 0) {
            return VP_ERR_TRACE(hErr, i32Read, kTxtReadBlockFailed);
        }
        if (i32Read == 0) {
            return VP_ERR_SET(hErr, UT_ERR_SEV_WARNING, VP_ERR_PLAY_END, kTxtEndOfFile);
        }
        // Command markers are handled before the skip test below; otherwise the skip-end command
        // would itself be skipped and the skipping could not end. Other command ids have no
        // effect.
        if (header.ui8Type == VP_BLOCK_COMMAND_MARKER) {
            if (header.ui8Id == VPSYS_COMMAND_SKIP_BEGIN || header.ui8Id == VPSYS_COMMAND_SKIP_END) {
                pCursor->bSkip = header.ui8Id == VPSYS_COMMAND_SKIP_BEGIN;
            }
            continue;
        }
        // While skipping, PL markers are dropped too, so a step does not end inside a skipped
        // stretch.
        if (header.ui8Type == VP_BLOCK_RESERVED26 || pCursor->bSkip) {
            continue;
        }
        const int iResult = playBlock(pSystem, pFL, header, payload.data(), pCursor);
        if (iResult < 0) {
            return VP_ERR_TRACE(hErr, iResult, nullptr);
        }
        if (iResult == 1) {
            // The next step starts with this marker.
            return utIOSetPosition(hFile, UT_IO_SEEK_START, pCursor->i32Position) < 0
                       ? VP_ERR_FAIL(hErr, VP_ERR_FILE, kTxtSetPositionPlayFailed)
                       : 0;
        }
    }
}

// Reads the start of a play file: its byte-order flag and the version block that must come first.
int readPlayStart(utErrList_o* hErr, utIO_o* hPlayFile, uint8_t* pui8Swap, VPVersionInfo_t* pVersion)
{
    // The file is read from its start whatever position the open left it at.
    if (utIOSetPosition(hPlayFile, UT_IO_SEEK_START, 0) < 0) {
        return VP_ERR_FAIL(hErr, VP_ERR_FILE, kTxtSetPositionPlayFailed);
    }
    // This byte decides how the headers and blocks after it are read, so it has to come before the
    // first header.
    if (utIOReadBlock(hPlayFile, pui8Swap, 1, 1) <= 0) {
        return VP_ERR_FAIL(hErr, VP_ERR_FILE, kTxtReadPlayFailed);
    }
    VPHeader header{};
    if (vpFileReadHeader(hErr, hPlayFile, &header, *pui8Swap) <= 0) {
        return VP_ERR_FAIL(hErr, VP_ERR_FILE, VP_TXT_READ_HEADER_FAILED);
    }
    if (header.ui8Type != VP_BLOCK_VERSION_INFO) {
        return VP_ERR_FAIL(hErr, VP_ERR_FILE, kTxtFirstNotVersion);
    }
    const int iResult = vpFileReadVersionInfo(hErr, hPlayFile, header.ui16Length, pVersion, *pui8Swap);
    if (iResult < 0) {
        return VP_ERR_TRACE(hErr, iResult, kTxtReadPlayFailed);
    }
    return 0;
}

// Notes the play version and reads the label block that may follow the restored system (the
// label empty without one, the file then left where that block begins).
int readPlayLabel(VPSystem* pSystem, utIO_o* hPlayFile, uint8_t ui8Swap, const VPVersionInfo_t& version,
                  char* pszLabel)
{
    utErrList_o* hErr = pSystem->utilities.hErrList;
    // Emptied before anything is read, so the host finds an empty label after a failure as well.
    if (pszLabel != nullptr) {
        pszLabel[0] = '\0';
    }
    VPHeader header{};
    int32_t i32Position = 0;
    // The position is noted before the header so that a header of another type can be given back.
    // At least one header must follow the restored system; a file that ends here is refused.
    if (utIOGetPosition(hPlayFile, &i32Position) < 0 || vpFileReadHeader(hErr, hPlayFile, &header, ui8Swap) <= 0) {
        return VP_ERR_FAIL(hErr, VP_ERR_FILE, VP_TXT_READ_HEADER_FAILED);
    }
    pSystem->playVersion = version;
    if (header.ui8Type == VP_BLOCK_LABEL) {
        // The label block is read in full even when the host wants no label, which leaves the file
        // at the next block. The length test spares a zero-length label a read that could only
        // return nothing.
        std::vector<uint8_t> label(header.ui16Length, 0);
        if (header.ui16Length != 0 && utIOReadBlock(hPlayFile, label.data(), header.ui16Length, 1) <= 0) {
            return VP_ERR_FAIL(hErr, VP_ERR_FILE, kTxtReadPlayFailed);
        }
        if (pszLabel != nullptr) {
            // The copy is capped at VP_LABEL_SIZE: a longer label is cut, and the host's buffer
            // has to offer that many bytes.
            const size_t n = label.size() < VP_LABEL_SIZE ? label.size() : VP_LABEL_SIZE;
            std::memcpy(pszLabel, label.data(), n);
        }
    } else if (utIOSetPosition(hPlayFile, UT_IO_SEEK_START, i32Position) < 0) {
        return VP_ERR_FAIL(hErr, VP_ERR_FILE, kTxtSetPositionPlayFailed);
    }
    return 0;
}

// The data interface the play feeds: the fusion layer's, with the map matcher present.
int playDILOf(VPSystem* pSystem, VPDIL** ppDIL)
{
    utErrList_o* hErr = pSystem->utilities.hErrList;
    if (pSystem->pl.GetSignature() != VP_SIG_PL) {
        return VP_ERR_FAIL(hErr, VP_ERR_FILE_STATE, kTxtNoPLPlay);
    }
    FL* pFL = vpSysGetFL(pSystem);
    // The order of the tests matters: vpFLGetDIL is called only with an FL present, and the
    // pointer it fills is looked at only after it succeeded.
    if (pFL == nullptr || vpFLGetDIL(pFL, ppDIL) < 0 || *ppDIL == nullptr) {
        return VP_ERR_FAIL(hErr, VP_ERR_FILE_STATE, kTxtNoPlayDIL);
    }
    return 0;
}

}  // namespace

int vpSysRecordData(VPSystem* pSystem, uint32_t ui32StartTime, utIO_o* hRecordFile, const char* pszLabel,
                    uint16_t ui16FileVersion, uint32_t ui32Generation)
{
    if (!isSystem(pSystem)) {
        return badSignature(pSystem);
    }
    utErrList_o* hErr = pSystem->utilities.hErrList;
    if (hRecordFile == nullptr) {
        return VP_ERR_FAIL(hErr, VP_ERR_NULL_ARG, kTxtRecordFileNull);
    }
    UtSemGuard lock(pSystem->utilities.hSem, hErr);
    if (lock.failed()) {
        return lock.code();
    }
    // One recording at a time: a second start is refused before the new file is opened, and the
    // running one is left untouched.
    if (pSystem->hRecordFile != nullptr) {
        return lock.release(VP_ERR_FAIL(hErr, VP_ERR_FILE_STATE, kTxtRecording));
    }
    if (pSystem->pl.GetSignature() != VP_SIG_PL) {
        return lock.release(VP_ERR_FAIL(hErr, VP_ERR_FILE_STATE, kTxtNoPLRecord));
    }
    int iResult = utIOOpen(hRecordFile, UT_IO_MODE_WRITE);
    if (iResult < 0) {
        return lock.release(VP_ERR_TRACE(hErr, iResult, kTxtRecordOpenFailed));
    }
    // The start time travels in the version block as ui32Value, where vpSysPlayData picks it up
    // for the host.
    const VPVersionInfo_t version{ui16FileVersion, ui32StartTime};
    const char* pszClose = kTxtCloseAfterWrite;
    iResult = writeRecordStart(pSystem, hRecordFile, version, pszLabel, ui32Generation, &pszClose);
    // The file is detached before it is closed, so that the object list, PL and FL do not go on
    // writing to a closed file. Detaching failures are dropped in favour of the error that stopped
    // the start.
    if (iResult < 0) {
        (void)detachRecordFile(pSystem);
        return lock.release(closeAfter(hErr, hRecordFile, iResult, pszClose));
    }
    // Set only once the start is complete. Until then vpSysRecordBlock returns 0 without writing,
    // so a host block cannot land among the opening blocks.
    pSystem->hRecordFile = hRecordFile;
    return lock.release(0);
}

int vpSysEndRecord(VPSystem* pSystem)
{
    return underLock(pSystem, [pSystem] {
        utErrList_o* hErr = pSystem->utilities.hErrList;
        // Ending without a recording leaves a warning on the error list but returns 0, so a host
        // may call this more than once.
        if (pSystem->hRecordFile == nullptr) {
            (void)VP_ERR_SET(hErr, UT_ERR_SEV_WARNING, VP_ERR_FILE_STATE, kTxtNotRecording);
            return 0;
        }
        // The end block is a bare header without payload; playBlocks stops at it with the
        // end-of-file warning.
        if (vpFileWriteHeader(hErr, pSystem->hRecordFile, VP_BLOCK_END_OF_RECORD, 0, 0) < 0) {
            return VP_ERR_FAIL(hErr, VP_ERR_FILE, VP_TXT_WRITE_HEADER_FAILED);
        }
        // A failed close is only traced, so that the steps below still bring the system out of the
        // recording state.
        const int32_t i32Close = utIOClose(pSystem->hRecordFile);
        if (i32Close < 0) {
            (void)VP_ERR_TRACE(hErr, i32Close, VP_TXT_CLOSE_FAILED);
        }
        // Cleared before PL is checked and the layers are detached, so whatever they return, the
        // host's blocks are no longer written and a new recording can start.
        pSystem->hRecordFile = nullptr;
        if (pSystem->pl.GetSignature() != VP_SIG_PL) {
            return VP_ERR_FAIL(hErr, VP_ERR_FILE_STATE, kTxtSysNull);
        }
        return detachRecordFile(pSystem);
    });
}

// Returns 0 when there is no recording or no header, 1 when a block with its payload was written,
// and a negative code on failure. Without a payload the result of writing the header is returned.
int vpSysRecordBlock(VPSystem* pSystem, const VPHeader* pHeader, const void* pPayload)
{
    if (pSystem == nullptr || pSystem->hRecordFile == nullptr || pHeader == nullptr) {
        return 0;
    }
    utErrList_o* hErr = pSystem->utilities.hErrList;
    const int iResult = VPSystem::FileWriteHeader(hErr, pSystem->hRecordFile, pHeader->ui8Type, pHeader->ui8Id,
                                                  pHeader->ui16Length);
    if (iResult < 0 || pPayload == nullptr) {
        return iResult < 0 ? VP_ERR_TRACE(hErr, iResult, nullptr) : iResult;
    }
    // An empty block is complete with its header; a write of zero bytes could not be told from a
    // failed one.
    if (pHeader->ui16Length == 0) {
        return 1;
    }
    // The payload is written as one item of the full length, so 0 means that it did not get into
    // the file and is raised as an error.
    const int32_t i32Written = utIOWriteBlock(pSystem->hRecordFile, pPayload, pHeader->ui16Length, 1);
    if (i32Written < 0) {
        return VP_ERR_TRACE(hErr, i32Written, VP_TXT_CANNOT_WRITE);
    }
    return i32Written == 0 ? VP_ERR_FAIL(hErr, VP_ERR_FILE, VP_TXT_CANNOT_WRITE) : 1;
}

int vpSysPlayData(VPSystem* pSystem, utIO_o* hPlayFile, uint32_t* pui32StartTime, char* pszLabel)
{
    if (!isSystem(pSystem)) {
        return badSignature(pSystem);
    }
    utErrList_o* hErr = pSystem->utilities.hErrList;
    if (hPlayFile == nullptr) {
        return VP_ERR_FAIL(hErr, VP_ERR_NULL_ARG, kTxtPlayFileNull);
    }
    UtSemGuard lock(pSystem->utilities.hSem, hErr);
    if (lock.failed()) {
        return lock.code();
    }
    int iResult = utIOOpen(hPlayFile, UT_IO_MODE_READ);
    if (iResult < 0) {
        return lock.release(VP_ERR_TRACE(hErr, iResult, kTxtOpenPlayFailed));
    }
    // Common way out once the file is open: the play state is cleared, the file closed and the
    // lock released, so vpSysPlayStep finds no play file after a failed start.
    auto fail = [&](int iError) {
        pSystem->hPlayFile = nullptr;
        pSystem->pPlayDIL = nullptr;
        return lock.release(closeAfter(hErr, hPlayFile, iError, VP_TXT_CLOSE_FAILED));
    };
    uint8_t ui8Swap = 0;
    VPVersionInfo_t version{};
    iResult = readPlayStart(hErr, hPlayFile, &ui8Swap, &version);
    if (iResult < 0) {
        return fail(iResult);
    }
    // Handed over before the restore, so the host gets the start time even when a later step
    // fails.
    if (pui32StartTime != nullptr) {
        *pui32StartTime = version.ui32Value;
    }
    pSystem->hPlayFile = hPlayFile;
    pSystem->ui8PlaySwap = ui8Swap;
    // The restore has to leave the file right behind the runtime image, as readPlayLabel takes the
    // next bytes for a header.
    iResult = vpSysRestoreRuntimeSystem(pSystem, hPlayFile, ui8Swap, &version);
    if (iResult < 0) {
        return fail(VP_ERR_TRACE(hErr, iResult, kTxtRestoreFailed));
    }
    iResult = readPlayLabel(pSystem, hPlayFile, ui8Swap, version, pszLabel);
    if (iResult < 0) {
        return fail(iResult);
    }
    // Looked up only after the restore, so that the play is fed into the object list FL uses from
    // then on.
    VPDIL* pDIL = nullptr;
    iResult = playDILOf(pSystem, &pDIL);
    if (iResult < 0) {
        return fail(iResult);
    }
    // With this the start is complete and the file stands at the first block for vpSysPlayStep.
    pSystem->pPlayDIL = pDIL;
    return lock.release(0);
}

int vpSysPlayStep(VPSystem* pSystem, uint32_t* pui32TimeStamp, VPCandidate* pBest, int32_t* pi32GpsTime,
                  uint8_t* pui8End)
{
    if (!isSystem(pSystem)) {
        return badSignature(pSystem);
    }
    utErrList_o* hErr = pSystem->utilities.hErrList;
    if (pui32TimeStamp == nullptr) {
        return VP_ERR_FAIL(hErr, VP_ERR_NULL_ARG, kTxtTimeStampNull);
    }
    UtSemGuard lock(pSystem->utilities.hSem, hErr);
    if (lock.failed()) {
        return lock.code();
    }
    // The lambda below holds the cursor by reference and so sees where playBlocks stopped.
    PlayCursor cursor;
    // After a failure or the end of the file the position is set one byte behind the last header
    // start, so the next call does not meet the same header again: after a failure at 500 it
    // begins at 501. The end flag is only ever set to 1 here, so the host has to clear it before
    // the call.
    auto end = [&](int iError) {
        if (pSystem->hPlayFile != nullptr) {
            (void)utIOSetPosition(pSystem->hPlayFile, UT_IO_SEEK_START, cursor.i32Position + 1);
        }
        if (pui8End != nullptr) {
            *pui8End = 1;
        }
        return lock.release(iError);
    };
    if (pSystem->hPlayFile == nullptr) {
        return end(VP_ERR_FAIL(hErr, VP_ERR_FILE_STATE, kTxtNoPlayFile));
    }
    FL* pFL = vpSysGetFL(pSystem);
    int iResult = playBlocks(pSystem, pFL, &cursor);
    if (iResult < 0) {
        return end(iResult);
    }
    // Asked for after the blocks are played, because the best-candidate blocks of this step were
    // handed to PL by playBlock.
    if (pBest != nullptr) {
        iResult = GetRecordedBestCandidate(&pSystem->pl, pBest);
        if (iResult < 0) {
            return end(VP_ERR_TRACE(hErr, iResult, kTxtBestFailed));
        }
    }
    // The outputs are written only for a complete step; on the paths through the lambda above the
    // host's time stamp and GPS time keep their old values.
    if (pi32GpsTime != nullptr) {
        *pi32GpsTime = cursor.i32GpsTime;
    }
    *pui32TimeStamp = cursor.ui32TimeStamp;
    return lock.release(0);
}

int vpSysClosePlayFile(VPSystem* pSystem)
{
    if (!isSystem(pSystem)) {
        return badSignature(pSystem);
    }
    utErrList_o* hErr = pSystem->utilities.hErrList;
    UtSemGuard lock(pSystem->utilities.hSem, hErr, nullptr, kTxtUnlockAfterClose);
    if (lock.failed()) {
        return lock.code();
    }
    int iResult = 0;
    // Closing without a play file is no error and returns 0.
    if (pSystem->hPlayFile != nullptr) {
        const int32_t i32Close = utIOClose(pSystem->hPlayFile);
        if (i32Close < 0) {
            iResult = VP_ERR_TRACE(hErr, i32Close, VP_TXT_CLOSE_FAILED);
        }
    }
    // Both are cleared even when the close failed, so vpSysPlayStep refuses to run until
    // vpSysPlayData has opened a file again.
    pSystem->hPlayFile = nullptr;
    pSystem->pPlayDIL = nullptr;
    return lock.release(iResult);
}

int vpSysRewindPlayFile(VPSystem* pSystem)
{
    return underLock(pSystem, [pSystem] {
        utErrList_o* hErr = pSystem->utilities.hErrList;
        if (pSystem->hPlayFile == nullptr) {
            return VP_ERR_FAIL(hErr, VP_ERR_FILE_STATE, kTxtRewindNoFile);
        }
        // Only the file position changes, back to the byte-order flag; the restored system state,
        // the swap flag and the play DIL stay as they are.
        const int32_t i32Result = utIOSetPosition(pSystem->hPlayFile, UT_IO_SEEK_START, 0);
        return i32Result < 0 ? VP_ERR_TRACE(hErr, i32Result, kTxtSetPositionPlayFailed) : 0;
    });
}
