// Runtime images: the fixed blocks, the save with its budgets, the build from an image and the
// restore of the image's blocks into the objects of the engine.
#include "zel/pos/vp/vpsysruntime.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "utio.h"
#include "utlist.h"
#include "zel/pos/vp/VPSystem.h"
#include "zel/pos/vp/sysutils/utsemguard.h"
#include "zel/pos/vp/sysutils/vpsyslock.h"
#include "zel/pos/vp/vperrorhandling.h"
#include "zel/pos/vp/vpfileblock.h"
#include "zel/pos/vp/vpflruntime.h"
#include "zel/pos/vp/vpflstep.h"
#include "zel/pos/vp/vpplruntime.h"
#include "zel/pos/vp/vpsensorobject.h"
#include "zel/pos/vp/vpsignatures.h"
#include "zel/pos/vp/vpsysbuild.h"
#include "zel/pos/vp/vptexts.h"

namespace {

const char* const kTxtRunFileNull = "hRunFile NULL";
const char* const kTxtRuntimeOpenFailed = "utIOOpen failed for hRuntimeFile";
const char* const kTxtSetPositionFailed = "utIOSetPosition failed for hRuntimeFile";
const char* const kTxtRuntimeGetPositionFailed = "utIOGetPosition failed for hRuntimeFile";
const char* const kTxtCloseAtEnd = "utIOClose failed at end of fn";
const char* const kTxtCloseAfterRead = "utIOClose failed after utIOReadBlock failed";
const char* const kTxtNameAssignFailed = "vpFileWriteNameAssign_Header failed";
const char* const kTxtNoPL = "hPL w/in vpSys is NULL";
const char* const kTxtNoList = "DIL Object list not present";
const char* const kTxtTooManyRuntimeObjects = "More objects than a runtime image can name";
const char* const kTxtUnknownVersion = "Unknown VPSYS_FILEVERSION";
const char* const kTxtNoMemory = "Not enough memory for runtime";
const char* const kTxtSysRuntimeTypeInvalid = "RuntimeType invalid ";
const char* const kTxtInvalidDIL = "Invalid DIL Object";
const char* const kTxtFLFailed = "vpFLSaveRuntime failed";
const char* const kTxtPLFailed = "vpPLSaveRuntime failed";
const char* const kTxtSysInfoWriteFailed = "fnSysInfoCallBackWriteRun failed";
const char* const kTxtSysInfoReadFailed = "fnSysInfoCallBackReadRun failed";
const char* const kTxtNoFLMemory = "Not enough Runtime mem to save FL";
const char* const kTxtNoPLMemory = "Not enough Runtime mem to save PL";
const char* const kTxtNoSysInfoMemory = "Not enough Runtime mem to save SYSINFO";
const char* const kTxtRunFileNullBuild = "Run File NULL";
const char* const kTxtReadHeaderFailedFile = "vpFileReadHeader failed for hRuntimeFile";
const char* const kTxtRuntimeFirstNotVersion = "First dataheader not VERSION_INFO";
const char* const kTxtNoData = "No data to read in hRuntimeFile";
const char* const kTxtInvalidNameAssign = "Invalid Object in NameAssign Datablock, vpSysFromRuntime";
const char* const kTxtReadNameAssignFailed = "vpFileReadNameAssign failed";
const char* const kTxtNotRead = "Header indicates data in file, but data not read";
const char* const kTxtBadObject = "Bad object within File headers";
const char* const kTxtNoNameAssign = "Sensor runtime block without NameAssign";
const char* const kTxtFuncFailure = "Func Failure in vpSysFromRuntime";
const char* const kTxtListItemFailed = "utListGetItem failed for DILLIst";
const char* const kTxtShortBlock = "Block shorter than its record";

/// File versions with which a full image may be written.
constexpr uint16_t kFullImageVersions[] = {2, 3, VPSYS_FILEVERSION};
/// Entries of the id table: every id a header can carry.
constexpr int kIdTableSize = 256;

using vpsys::badSignature;
using vpsys::isSystem;

/// Skips the bytes of a block beyond the record that its reader keeps.
int skipSurplus(utErrList_o* hErr, utIO_o* hFile, uint16_t ui16Length, uint16_t ui16Record)
{
    // A longer block is accepted, so that a file may carry more fields than this reader knows.
    // With a length of 10 and a record of 6, the file moves on by 4 bytes and stands at the next
    // header; without that step the 4 bytes would be read as a header.
    if (ui16Length <= ui16Record) {
        return 0;
    }
    const int32_t i32Result = utIOSetPosition(hFile, UT_IO_SEEK_CURRENT, ui16Length - ui16Record);
    return i32Result < 0 ? VP_ERR_TRACE(hErr, i32Result, kTxtSetPositionFailed) : 0;
}

/// Reads exactly n bytes: 0, or 0x900F when fewer are there.
int readExactly(utErrList_o* hErr, utIO_o* hFile, void* pData, uint32_t n)
{
    if (n == 0) {
        return 0;
    }
    // The n bytes are asked for as one element, so the result counts whole blocks: a block cut
    // short by the end of the file comes back as 0, not as a smaller byte count.
    const int32_t i32Result = utIOReadBlock(hFile, pData, n, 1);
    if (i32Result < 0) {
        return VP_ERR_TRACE(hErr, i32Result, VP_TXT_READ_RUNTIME_FAILED);
    }
    return i32Result == 0 ? VP_ERR_FAIL(hErr, VP_ERR_FILE, kTxtNotRead) : 0;
}

/// Writes a block: header and payload.
int writeBlock(utErrList_o* hErr, utIO_o* hFile, uint8_t ui8Type, uint8_t ui8Id, const uint8_t* pData, uint16_t n)
{
    int iResult = vpFileWriteHeader(hErr, hFile, ui8Type, ui8Id, n);
    if (iResult < 0) {
        return VP_ERR_TRACE(hErr, iResult, VP_TXT_WRITE_HEADER_FAILED);
    }
    // An empty payload leaves just the header with length 0. Both restore loops end at a header of
    // length 0, so such a block closes the part of the image they read.
    if (n == 0) {
        return 0;
    }
    iResult = utIOWriteBlock(hFile, pData, n, 1);
    if (iResult < 0) {
        return VP_ERR_TRACE(hErr, iResult, VP_TXT_CANNOT_WRITE);
    }
    return iResult == 0 ? VP_ERR_FAIL(hErr, VP_ERR_FILE, VP_TXT_CANNOT_WRITE) : 0;
}

// Closes the file on the way out without losing the first error: a negative iResult is returned
// even when closing fails too. If iResult is a success, the close error becomes the result, so a
// file that could not be closed is not reported as done.
int closeRuntimeAfter(utErrList_o* hErr, utIO_o* hFile, int iResult, const char* pszText)
{
    const int32_t i32Close = utIOClose(hFile);
    if (i32Close < 0) {
        const int iTraced = VP_ERR_TRACE(hErr, i32Close, pszText);
        return iResult < 0 ? iResult : iTraced;
    }
    return iResult;
}

// A missing list counts as empty, so loops from 1 to this size simply do not run.
int listSize(utList_o* hList)
{
    return hList == nullptr ? 0 : utListSize(hList);
}

// Items are numbered from 1, and the callers loop from 1 to listSize inclusive. A failed lookup
// gives nullptr, which the callers have to test before use.
VPObject* listItem(utList_o* hList, int i)
{
    void* pItem = nullptr;
    return utListGetItem(hList, i, &pItem) < 0 ? nullptr : static_cast<VPObject*>(pItem);
}

// Sensor ids form two separate runs, and an id outside both is refused. The result decides whether
// an object may be cast to ISensorObject or created by vpSysNewSensorObjectById, so a new sensor
// id must fall into one of the runs here, and its signature into those of isSensorSignature.
bool isSensorObjectID(uint8_t ui8ObjectID)
{
    return (ui8ObjectID >= VP_OBJID_GPS && ui8ObjectID <= VP_OBJID_ANGVEL) ||
           (ui8ObjectID >= VP_OBJID_TEMPERATURE && ui8ObjectID <= VP_OBJID_CAMERA);
}

// The same two runs as in isSensorObjectID, but over the signatures that live objects carry.
// dispatchBlock relies on it before its cast to ISensorObject.
bool isSensorSignature(uint16_t ui16Signature)
{
    return (ui16Signature >= VP_SIG_GPS && ui16Signature <= VP_SIG_ANGVEL) ||
           (ui16Signature >= VP_SIG_TEMPERATURE && ui16Signature <= VP_SIG_CAMERA);
}

/// A part of an image built in the runtime buffer, checked against the budget and written.
int writePart(VPSystem* pSystem, utIO_o* hFile, uint8_t ui8Type, uint16_t ui16Size, uint32_t ui32Used,
              uint16_t ui16Budget, const char* pszNoMemory)
{
    utErrList_o* hErr = pSystem->utilities.hErrList;
    const RawMemBuffer& buffer = pSystem->runtimeBuffer;
    // The sum must stay below the budget with 3 bytes added. With a budget of 1000 and 600 bytes
    // used, a part of 396 gives 999 and is written, while one of 397 gives 1000 and fails. The
    // capacity and overflow tests keep a size that the buffer does not really hold from being
    // written out. ui32Used is not changed here; the caller adds the part afterwards.
    if (ui32Used + ui16Size + 3u >= ui16Budget || ui16Size > buffer.GetCapacity() || buffer.Overflowed()) {
        return VP_ERR_FAIL(hErr, VP_ERR_RUNTIME_MEM, pszNoMemory);
    }
    return writeBlock(hErr, hFile, ui8Type, 0, buffer.GetBlock(), ui16Size);
}

/// Block 3 of every listed sensor object whose image is not empty; *pui32Used counts the bytes.
int saveSensorBlocks(VPSystem* pSystem, utIO_o* hFile, utList_o* hList, const VPVersionInfo_t* pVersion,
                     uint32_t* pui32Used)
{
    utErrList_o* hErr = pSystem->utilities.hErrList;
    const int n = listSize(hList);
    // The list position goes into the one-byte id of the block header, so a longer list could not
    // be numbered without ambiguity.
    if (n > static_cast<int>(VP_MAX_FILE_OBJECTS)) {
        return VP_ERR_FAIL(hErr, VP_ERR_FILE, kTxtTooManyRuntimeObjects);
    }
    for (int i = 1; i <= n; ++i) {
        VPObject* pObject = listItem(hList, i);
        uint8_t ui8ObjectID = 0;
        // One item that is missing or is not a sensor fails the whole save, since the cast below
        // is valid for sensor objects alone.
        if (pObject == nullptr || vpGetObjectIdFromSignature(pObject, &ui8ObjectID) < 0 ||
            !isSensorObjectID(ui8ObjectID)) {
            return VP_ERR_FAIL(hErr, VP_ERR_ID, kTxtInvalidDIL);
        }
        auto* pSensor = static_cast<ISensorObject*>(pObject);
        // First of two passes: this buffer was never given memory by Create, and the call serves
        // to learn the size. The second pass writes into a buffer of exactly that size.
        // SaveRuntime must therefore report the same size both times, because the object must not
        // change in between; the caller's lock has to cover both calls.
        RawMemBuffer measure;
        uint16_t ui16Size = 0;
        int iResult = pSensor->SaveRuntime(VPSYS_RUNTIME_FULL, &measure, &ui16Size, pVersion->ui16FileVersion);
        if (iResult < 0) {
            return VP_ERR_TRACE(hErr, iResult, pObject->GetName());
        }
        // An object without runtime data gets no block. Its NameAssign record is still in the
        // file, and on restore the object is just not touched.
        if (ui16Size == 0) {
            continue;
        }
        RawMemBuffer image;
        iResult = image.Create(&pSystem->utilities, 1, ui16Size);
        if (iResult >= 0) {
            iResult = pSensor->SaveRuntime(VPSYS_RUNTIME_FULL, &image, &ui16Size, pVersion->ui16FileVersion);
        }
        if (iResult < 0) {
            return VP_ERR_TRACE(hErr, iResult, pObject->GetName());
        }
        // The id is the position in the list, the same number that vpSysSaveRuntimeSystem gave the
        // object in its NameAssign block. The list must not change between the two loops, or the
        // images would be restored into other objects.
        iResult = writeBlock(hErr, hFile, VP_BLOCK_SENSOR_RUNTIME, static_cast<uint8_t>(i), image.GetBlock(),
                             ui16Size);
        if (iResult < 0) {
            return iResult;
        }
        *pui32Used += ui16Size + VP_HEADER_SIZE;
    }
    return 0;
}

// --- restore --------------------------------------------------------------------------------------

struct IdEntry {
    // Tells an id that no NameAssign block named from one whose name has no object in this engine.
    // dispatchBlock fails on the first case and drops the block in the second.
    bool bPresent = false;
    VPObject* pObject = nullptr;
};

/// Reads the NameAssign blocks from the current header on into the id table; leaves *pHeader at
/// the first other header and *pi32Position at its start.
int readNameAssigns(VPSystem* pSystem, utIO_o* hFile, uint8_t ui8Swap, std::vector<IdEntry>& table,
                    VPHeader* pHeader, int32_t* pi32Position, int* piRead)
{
    utErrList_o* hErr = pSystem->utilities.hErrList;
    while (*piRead > 0 && pHeader->ui8Type == VP_BLOCK_NAME_ASSIGN) {
        VPNameAssign_t record{};
        int iResult = vpFileReadNameAssign(hErr, hFile, pHeader->ui16Length, &record, ui8Swap);
        if (iResult < 0) {
            return VP_ERR_TRACE(hErr, iResult, kTxtReadNameAssignFailed);
        }
        VPObject* pObject = nullptr;
        // The search covers the system, not just the object list as in createNamedObjects, so the
        // result may also be FL or PL; dispatchBlock has a branch for each of them.
        iResult = vpSysGetObjectByName(pSystem, record.szName, &pObject);
        if (iResult < 0) {
            return VP_ERR_TRACE(hErr, iResult, record.szName);
        }
        // An unknown name is a warning and not an error: the entry is stored as present with a
        // null object, and the rest of the image can still be restored.
        if (pObject == nullptr) {
            (void)VP_ERR_SET(hErr, UT_ERR_SEV_WARNING, VP_ERR_FILE, record.szName);
        }
        // The id is one byte and the table has 256 entries, so the index cannot leave it. If an id
        // comes twice, the later block replaces the earlier one.
        table[pHeader->ui8Id] = IdEntry{true, pObject};
        // The position is taken before the next header is read. If that header is not a
        // NameAssign, the caller can go back to its first byte.
        iResult = utIOGetPosition(hFile, pi32Position);
        if (iResult < 0) {
            return VP_ERR_TRACE(hErr, iResult, kTxtRuntimeGetPositionFailed);
        }
        *piRead = vpFileReadHeader(hErr, hFile, pHeader, ui8Swap);
        if (*piRead < 0) {
            return VP_ERR_TRACE(hErr, *piRead, VP_TXT_READ_RUNTIME_FAILED);
        }
    }
    return 0;
}

/// The block types of an image after its NameAssign blocks.
bool isImageBlock(uint8_t ui8Type)
{
    // These types must match the cases of dispatchBlock. A type listed here without a case there
    // would make dispatchBlock return 1 and end the restore at that block; a type with a case but
    // not listed here would never reach it.
    return ui8Type == VP_BLOCK_SENSOR_RUNTIME || ui8Type == VP_BLOCK_FL_RUNTIME || ui8Type == VP_BLOCK_PL_RUNTIME ||
           ui8Type == VP_BLOCK_SYSINFO;
}

/// Hands one block of the image to its reader; 1 when the block is not part of the image.
int dispatchBlock(VPSystem* pSystem, const VPHeader& header, RawMemBuffer* pBuffer, uint8_t ui8Swap,
                  const VPVersionInfo_t* pVersion, const std::vector<IdEntry>& table)
{
    utErrList_o* hErr = pSystem->utilities.hErrList;
    FL* pFL = vpSysGetFL(pSystem);
    int iResult = 0;
    switch (header.ui8Type) {
    case VP_BLOCK_SENSOR_RUNTIME: {
        const IdEntry& entry = table[header.ui8Id];
        // The NameAssign blocks come first in an image, so the table is complete by now and an id
        // without an entry means a damaged file.
        if (!entry.bPresent) {
            return VP_ERR_FAIL(hErr, VP_ERR_FILE, kTxtNoNameAssign);
        }
        // The payload has already been read into the buffer, so returning 0 is enough to pass over
        // the block.
        if (entry.pObject == nullptr) {
            return 0;
        }
        // The object is chosen by name, and its real type is known only from its signature. The
        // signature must therefore be tested before each cast; an object of another type gets a
        // warning and its block is dropped.
        const uint16_t ui16Signature = entry.pObject->GetSignature();
        if (ui16Signature == VP_SIG_FL) {
            iResult = vpFLRestoreRuntime(static_cast<FL*>(entry.pObject), pBuffer, header.ui16Length, ui8Swap);
        } else if (ui16Signature == VP_SIG_PL) {
            iResult = vpPLRestoreRuntime(static_cast<PL*>(entry.pObject), pBuffer, header.ui16Length, ui8Swap,
                                         pVersion);
        } else if (isSensorSignature(ui16Signature)) {
            iResult = static_cast<ISensorObject*>(entry.pObject)->RestoreRuntime(pBuffer);
        } else {
            (void)VP_ERR_SET(hErr, UT_ERR_SEV_WARNING, VP_ERR_FILE, kTxtBadObject);
        }
        break;
    }
    // FL and PL have a block type of their own and need no table entry. In this form the header id
    // is not looked at; vpSysSaveRuntimeObjects writes it as 0.
    case VP_BLOCK_FL_RUNTIME:
        iResult = vpFLRestoreRuntime(pFL, pBuffer, header.ui16Length, ui8Swap);
        break;
    case VP_BLOCK_PL_RUNTIME:
        iResult = vpPLRestoreRuntime(&pSystem->pl, pBuffer, header.ui16Length, ui8Swap, pVersion);
        break;
    case VP_BLOCK_SYSINFO:
        // Without a callback of the host the block is passed over, so an image with SYSINFO can
        // also be restored by a host that does not use it.
        if (pSystem->fnSysInfoCallBackReadRun != nullptr) {
            iResult = pSystem->fnSysInfoCallBackReadRun(pSystem, ui8Swap, pBuffer, header.ui16Length,
                                                        pVersion->ui16FileVersion);
            if (iResult < 0) {
                return VP_ERR_TRACE(hErr, iResult, kTxtSysInfoReadFailed);
            }
        }
        break;
    default:
        // A positive result is no error: the caller stops, goes back to the start of this header
        // and leaves the block to whoever reads the file next.
        return 1;
    }
    return iResult < 0 ? VP_ERR_TRACE(hErr, iResult, nullptr) : 0;
}

/// Creates the sensor objects that the NameAssign blocks from the current header on name.
int createNamedObjects(VPSystem* pSystem, utIO_o* hFile, uint8_t ui8Swap, utSem_o* hMsgLock)
{
    utErrList_o* hErr = pSystem->utilities.hErrList;
    VPHeader header{};
    int iRead = vpFileReadHeader(hErr, hFile, &header, ui8Swap);
    if (iRead < 0) {
        return VP_ERR_FAIL(hErr, VP_ERR_FILE, kTxtReadHeaderFailedFile);
    }
    if (iRead == 0) {
        return VP_ERR_FAIL(hErr, VP_ERR_FILE, kTxtNoData);
    }
    // The pass ends at the end of the file, at a header of length 0 or at the first other block
    // type. Its final position does not matter, because vpSysFromRuntime sets the file back before
    // the restore.
    while (iRead > 0 && header.ui16Length != 0 && header.ui8Type == VP_BLOCK_NAME_ASSIGN) {
        VPNameAssign_t record{};
        int iResult = vpFileReadNameAssign(hErr, hFile, header.ui16Length, &record, ui8Swap);
        if (iResult < 0) {
            return VP_ERR_FAIL(hErr, VP_ERR_FILE, kTxtReadHeaderFailedFile);
        }
        VPObject* pFound = nullptr;
        // An object already in the list is kept. This also covers a name that occurs twice in the
        // image: the first record creates and registers the object, the second finds it.
        iResult = vpDILGetObjectByName(&pSystem->dil, record.szName, &pFound);
        if (iResult < 0) {
            return VP_ERR_TRACE(hErr, iResult, record.szName);
        }
        if (pFound == nullptr) {
            const uint8_t id = record.ui8ObjectID;
            // Sensors are the one kind created here. The other ids named in the condition below
            // belong to no listed sensor and are passed over silently; an id outside them gives a
            // warning, and the pass goes on.
            if (isSensorObjectID(id)) {
                ISensorObject* pObject = vpSysNewSensorObjectById(id, &pSystem->dil);
                if (pObject == nullptr) {
                    return VP_ERR_FAIL(hErr, VP_ERR_NO_MEMORY, record.szName);
                }
                // Create comes before vpDILRegister, so that the list receives an object that
                // already has its name. Later records are looked up by that name.
                iResult = pObject->Create(&pSystem->utilities, &pSystem->diag, record.szName, hMsgLock);
                if (iResult >= 0) {
                    iResult = vpDILRegister(&pSystem->dil, pObject);
                }
                // Until the registration has succeeded the object belongs to this function, which
                // must free it on each failure. Destroy is called just when the signature is set;
                // an object whose Create left VP_SIG_NONE is only deleted.
                if (iResult < 0) {
                    if (pObject->GetSignature() != VP_SIG_NONE) {
                        (void)pObject->Destroy();
                    }
                    delete pObject;
                    return VP_ERR_TRACE(hErr, iResult, record.szName);
                }
            } else if (!(id >= VP_OBJID_FL && id <= VP_OBJID_PL) && id != 5 && id != VP_OBJID_SYSTEM) {
                (void)VP_ERR_SET(hErr, UT_ERR_SEV_WARNING, VP_ERR_FILE, kTxtInvalidNameAssign);
            }
        }
        // vpFileReadNameAssign consumes the full length of its block, surplus included, so the
        // file stands at the next header here.
        iRead = vpFileReadHeader(hErr, hFile, &header, ui8Swap);
        if (iRead < 0) {
            return VP_ERR_FAIL(hErr, VP_ERR_FILE, kTxtReadHeaderFailedFile);
        }
    }
    return 0;
}

/// Registers every listed object with FL.
int registerWithFL(VPSystem* pSystem)
{
    utErrList_o* hErr = pSystem->utilities.hErrList;
    utList_o* hList = nullptr;
    if (vpDILGetList(&pSystem->dil, &hList) < 0 || hList == nullptr) {
        return VP_ERR_FAIL(hErr, VP_ERR_OBJ_LIST, kTxtNoList);
    }
    const int n = listSize(hList);
    for (int i = 1; i <= n; ++i) {
        VPObject* pObject = listItem(hList, i);
        if (pObject == nullptr) {
            return VP_ERR_FAIL(hErr, VP_ERR_OBJ_LIST, kTxtListItemFailed);
        }
        // The cast is made without a test of the signature, so the list must hold nothing but
        // sensor objects. The first failure stops the loop and leaves the objects before it
        // registered; vpSysFromRuntime then abandons the whole build.
        const int iResult = FLRegister(&pSystem->fl, static_cast<ISensorObject*>(pObject));
        if (iResult < 0) {
            return VP_ERR_TRACE(hErr, iResult, VP_TXT_FL_REGISTER_FAILED);
        }
    }
    return 0;
}

/// Opens the image, reads its byte-order byte and VERSION_INFO.
int openImage(VPSystem* pSystem, utIO_o* hFile, uint8_t* pui8Swap, VPVersionInfo_t* pVersion)
{
    utErrList_o* hErr = pSystem->utilities.hErrList;
    // A failed open returns directly, as there is nothing to close. Every later failure in this
    // function closes the file, so the caller must not close it again. On success the file stays
    // open and stands just behind VERSION_INFO.
    int iResult = utIOOpen(hFile, UT_IO_MODE_READ);
    if (iResult < 0) {
        return VP_ERR_TRACE(hErr, iResult, kTxtRuntimeOpenFailed);
    }
    iResult = utIOSetPosition(hFile, UT_IO_SEEK_START, 0);
    if (iResult < 0) {
        return closeRuntimeAfter(hErr, hFile, VP_ERR_TRACE(hErr, iResult, kTxtSetPositionFailed), kTxtCloseAfterRead);
    }
    // This byte must be read before any header, because it is the swap flag that the header and
    // field readers take.
    iResult = utIOReadBlock(hFile, pui8Swap, 1, 1);
    if (iResult <= 0) {
        return closeRuntimeAfter(hErr, hFile, iResult < 0 ? VP_ERR_TRACE(hErr, iResult, VP_TXT_READ_RUNTIME_FAILED)
                                                   : VP_ERR_FAIL(hErr, VP_ERR_FILE, VP_TXT_READ_RUNTIME_FAILED),
                          kTxtCloseAfterRead);
    }
    VPHeader header{};
    iResult = vpFileReadHeader(hErr, hFile, &header, *pui8Swap);
    // The end of the file, result 0, is a failure here, unlike in the restore loops, where it ends
    // the image normally.
    if (iResult <= 0) {
        return closeRuntimeAfter(hErr, hFile, VP_ERR_FAIL(hErr, VP_ERR_FILE, VP_TXT_READ_HEADER_FAILED), kTxtCloseAfterRead);
    }
    if (header.ui8Type != VP_BLOCK_VERSION_INFO) {
        return closeRuntimeAfter(hErr, hFile, VP_ERR_FAIL(hErr, VP_ERR_FILE, kTxtRuntimeFirstNotVersion), kTxtCloseAfterRead);
    }
    iResult = vpFileReadVersionInfo(hErr, hFile, header.ui16Length, pVersion, *pui8Swap);
    if (iResult < 0) {
        return closeRuntimeAfter(hErr, hFile, VP_ERR_TRACE(hErr, iResult, kTxtReadHeaderFailedFile), kTxtCloseAfterRead);
    }
    return 0;
}

/// The start both image readers share: a valid system and file, the system lock and an opened
/// image. Runs step(hErr, ui8Swap, version) on the image and releases the lock with its result;
/// with bTraceOpen a failed opening is traced once more.
template <typename Step>
int readImageLocked(VPSystem* pSystem, utIO_o* hRunFile, const char* pszNullText, bool bTraceOpen, Step step)
{
    // The signature is tested before anything else, as the error list and the semaphore are
    // reached through pSystem.
    if (!isSystem(pSystem)) {
        return badSignature(pSystem);
    }
    utErrList_o* hErr = pSystem->utilities.hErrList;
    if (hRunFile == nullptr) {
        return VP_ERR_FAIL(hErr, VP_ERR_NULL_ARG, pszNullText);
    }
    UtSemGuard lock(pSystem->utilities.hSem, hErr);
    if (lock.failed()) {
        return lock.code();
    }
    uint8_t ui8Swap = 0;
    VPVersionInfo_t version{};
    // When opening fails the file needs no further care here. Once it has succeeded, step takes
    // over the open file and has to close it on each of its paths.
    const int iOpen = openImage(pSystem, hRunFile, &ui8Swap, &version);
    if (iOpen < 0) {
        return lock.release(bTraceOpen ? VP_ERR_TRACE(hErr, iOpen, kTxtFuncFailure) : iOpen);
    }
    // The step runs completely under the lock. Its result goes through release, so the result of
    // the step and that of the unlocking come back as one code.
    return lock.release(step(hErr, ui8Swap, version));
}

}  // namespace

FL* vpSysGetFL(VPSystem* pSystem)
{
    // FL is taken from PL and not from pSystem->fl directly, so the caller gets the FL that PL
    // works with. The result is nullptr when PL cannot give one.
    FL* pFL = nullptr;
    return vpPLGetFL(&pSystem->pl, &pFL) < 0 ? nullptr : pFL;
}

// --- fixed blocks -------------------------------------------------------------------------------

int vpFileWriteVersionInfo_Header(utErrList_o* hErrList, utIO_o* hFile, const VPVersionInfo_t* pVersion)
{
    // The payload is built field by field through a moving cursor and not copied from the struct,
    // so padding never reaches the file. vpFileReadVersionInfo has to read the fields in the same
    // order: 2 bytes of version, then 4 bytes of value.
    uint8_t aui8Payload[VP_VERSION_INFO_SIZE];
    uint8_t* pCursor = aui8Payload;
    vpWriteUint16(pVersion->ui16FileVersion, &pCursor);
    vpWriteUint32(pVersion->ui32Value, &pCursor);
    return writeBlock(hErrList, hFile, VP_BLOCK_VERSION_INFO, 0, aui8Payload, VP_VERSION_INFO_SIZE);
}

int vpFileReadVersionInfo(utErrList_o* hErrList, utIO_o* hFile, uint16_t ui16Length, VPVersionInfo_t* pVersion,
                          uint8_t ui8Swap)
{
    if (ui16Length < VP_VERSION_INFO_SIZE) {
        return VP_ERR_FAIL(hErrList, VP_ERR_FILE, kTxtShortBlock);
    }
    uint8_t aui8Payload[VP_VERSION_INFO_SIZE];
    int iResult = readExactly(hErrList, hFile, aui8Payload, VP_VERSION_INFO_SIZE);
    if (iResult < 0) {
        return iResult;
    }
    const uint8_t* pCursor = aui8Payload;
    // The fields go into a local first and are handed over once the surplus has been skipped.
    // After a failure the caller's record is unchanged.
    VPVersionInfo_t version{};
    vpReadUint16(&version.ui16FileVersion, &pCursor, ui8Swap);
    vpReadUint32(&version.ui32Value, &pCursor, ui8Swap);
    iResult = skipSurplus(hErrList, hFile, ui16Length, VP_VERSION_INFO_SIZE);
    if (iResult >= 0) {
        *pVersion = version;
    }
    return iResult;
}

int vpFileWriteNameAssign_Header(utErrList_o* hErrList, utIO_o* hFile, uint8_t ui8Id, const VPNameAssign_t* pRecord,
                                 uint16_t* pui16RunningSize)
{
    // The running size is counted even when hFile is null, so a caller can measure the NameAssign
    // blocks without writing them. It is raised before the write and is not taken back if that
    // fails.
    if (pui16RunningSize != nullptr) {
        *pui16RunningSize = static_cast<uint16_t>(*pui16RunningSize + VPSYS_NAME_ASSIGN_BYTES);
    }
    if (hFile == nullptr) {
        return 0;
    }
    // The zeroed array pads short names. A name of VP_LABEL_SIZE characters or more fills the
    // field without a terminator, and what goes beyond it is cut off.
    uint8_t aui8Payload[VP_NAME_ASSIGN_SIZE] = {};
    aui8Payload[0] = pRecord->ui8ObjectID;
    std::memcpy(aui8Payload + 1, pRecord->szName, strnlen(pRecord->szName, VP_LABEL_SIZE));
    return writeBlock(hErrList, hFile, VP_BLOCK_NAME_ASSIGN, ui8Id, aui8Payload, VP_NAME_ASSIGN_SIZE);
}

// The swap flag has no name because it is not needed: the record is one id byte and a run of
// characters, which read the same in either byte order.
int vpFileReadNameAssign(utErrList_o* hErrList, utIO_o* hFile, uint16_t ui16Length, VPNameAssign_t* pRecord,
                         uint8_t)
{
    if (ui16Length < VP_NAME_ASSIGN_SIZE) {
        return VP_ERR_FAIL(hErrList, VP_ERR_FILE, kTxtShortBlock);
    }
    uint8_t aui8Payload[VP_NAME_ASSIGN_SIZE];
    int iResult = readExactly(hErrList, hFile, aui8Payload, VP_NAME_ASSIGN_SIZE);
    if (iResult < 0) {
        return iResult;
    }
    iResult = skipSurplus(hErrList, hFile, ui16Length, VP_NAME_ASSIGN_SIZE);
    if (iResult < 0) {
        return iResult;
    }
    pRecord->ui8ObjectID = aui8Payload[0];
    std::memcpy(pRecord->szName, aui8Payload + 1, VP_LABEL_SIZE);
    // A name that fills the field has no terminator in the file, so one is set behind it. szName
    // must have room for VP_LABEL_SIZE + 1 characters.
    pRecord->szName[VP_LABEL_SIZE] = '\0';
    return 0;
}

int vpFileWriteLabel(utErrList_o* hErrList, utIO_o* hFile, const char* pszLabel)
{
    // Like the names, the label has a fixed length in the file: a shorter one is padded with
    // zeros, a longer one is cut.
    uint8_t aui8Payload[VP_LABEL_SIZE] = {};
    std::memcpy(aui8Payload, pszLabel, strnlen(pszLabel, VP_LABEL_SIZE));
    return writeBlock(hErrList, hFile, VP_BLOCK_LABEL, 0, aui8Payload, VP_LABEL_SIZE);
}

// --- save -------------------------------------------------------------------------------------

int vpSysSaveRuntime(VPSystem* pSystem, utIO_o* hRunFile, uint8_t ui8RuntimeType, uint32_t ui32Generation)
{
    if (!isSystem(pSystem)) {
        return badSignature(pSystem);
    }
    utErrList_o* hErr = pSystem->utilities.hErrList;
    if (hRunFile == nullptr) {
        return VP_ERR_FAIL(hErr, VP_ERR_NULL_ARG, kTxtRunFileNull);
    }
    UtSemGuard lock(pSystem->utilities.hSem, hErr);
    if (lock.failed()) {
        return lock.code();
    }
    int iResult = utIOOpen(hRunFile, UT_IO_MODE_WRITE);
    if (iResult < 0) {
        return lock.release(VP_ERR_TRACE(hErr, iResult, kTxtRuntimeOpenFailed));
    }
    // The readers pass this byte on as ui8Swap, so 0 is what tells them how to take the fields
    // that follow. It has to be the first byte of the file, ahead of the first header.
    const uint8_t ui8Order = 0;
    iResult = utIOWriteBlock(hRunFile, &ui8Order, 1, 1);
    iResult = iResult < 0 ? VP_ERR_TRACE(hErr, iResult, VP_TXT_CANNOT_WRITE)
                          : (iResult == 0 ? VP_ERR_FAIL(hErr, VP_ERR_FILE, VP_TXT_CANNOT_WRITE) : 0);
    // The value field is 0 in a plain image; in a record file the same field carries the start
    // time.
    const VPVersionInfo_t version{VPSYS_FILEVERSION, 0};
    if (iResult >= 0) {
        iResult = vpFileWriteVersionInfo_Header(hErr, hRunFile, &version);
        if (iResult < 0) {
            iResult = VP_ERR_FAIL(hErr, VP_ERR_FILE, VP_TXT_VERSION_INFO_FAILED);
        }
    }
    if (iResult >= 0) {
        iResult = vpSysSaveRuntimeSystem(pSystem, hRunFile, ui8RuntimeType, &version, ui32Generation);
    }
    // The file is closed on both paths before the lock is released. A failed save keeps its own
    // error, whereas after a good save a failed close becomes the result.
    if (iResult < 0) {
        return lock.release(closeRuntimeAfter(hErr, hRunFile, iResult, VP_TXT_CLOSE_AFTER_SAVE));
    }
    return lock.release(closeRuntimeAfter(hErr, hRunFile, 0, VP_TXT_CLOSE_FAILED));
}

// Writes the image without its opening byte and VERSION_INFO, into a file that is already open. It
// takes no lock and does not close the file, so the caller has to do both, as vpSysSaveRuntime
// does.
int vpSysSaveRuntimeSystem(VPSystem* pSystem, utIO_o* hFile, uint8_t ui8RuntimeType, const VPVersionInfo_t* pVersion,
                           uint32_t ui32Generation)
{
    if (!isSystem(pSystem)) {
        return badSignature(pSystem);
    }
    utErrList_o* hErr = pSystem->utilities.hErrList;
    pSystem->runtimeBuffer.Reset();
    if (pSystem->pl.GetSignature() != VP_SIG_PL) {
        return VP_ERR_FAIL(hErr, VP_ERR_FILE_STATE, kTxtNoPL);
    }
    if (ui8RuntimeType == VPSYS_RUNTIME_MINIMAL) {
        // The budget is unsigned, so a size at or below the reserve becomes 0 instead of wrapping
        // to a huge value. With 0, writePart refuses the first part and the save fails with
        // VP_ERR_RUNTIME_MEM. A minimal image passes no list and so has no names and no sensor
        // blocks.
        const uint16_t ui16Budget =
            pSystem->ui16MinRuntimeSize > VPSYS_RESERVED_BYTES ? pSystem->ui16MinRuntimeSize - VPSYS_RESERVED_BYTES : 0;
        return vpSysSaveRuntimeObjects(pSystem, hFile, nullptr, ui8RuntimeType, ui16Budget, pVersion, ui32Generation);
    }
    if (ui8RuntimeType != VPSYS_RUNTIME_FULL) {
        return VP_ERR_FAIL(hErr, VP_ERR_VALUE, kTxtSysRuntimeTypeInvalid);
    }
    utList_o* hList = nullptr;
    if (vpDILGetList(&pSystem->dil, &hList) < 0 || hList == nullptr) {
        return VP_ERR_FAIL(hErr, VP_ERR_OBJ_LIST, kTxtNoList);
    }
    uint16_t ui16Names = 0;
    const int n = listSize(hList);
    if (n > static_cast<int>(VP_MAX_FILE_OBJECTS)) {
        return VP_ERR_FAIL(hErr, VP_ERR_FILE, kTxtTooManyRuntimeObjects);
    }
    for (int i = 1; i <= n; ++i) {
        VPObject* pObject = listItem(hList, i);
        // The record starts zeroed, so the copied name stays terminated even when it is cut to
        // VP_LABEL_SIZE characters.
        VPNameAssign_t record{};
        if (pObject != nullptr) {
            (void)vpGetObjectIdFromSignature(pObject, &record.ui8ObjectID);
            const char* pszName = pObject->GetName();
            std::memcpy(record.szName, pszName, strnlen(pszName, VP_LABEL_SIZE));
        }
        // Blocks are numbered from 1 in list order. saveSensorBlocks uses the same numbers, which
        // is what ties an image to its name.
        if (vpFileWriteNameAssign_Header(hErr, hFile, static_cast<uint8_t>(i), &record, &ui16Names) < 0) {
            return VP_ERR_FAIL(hErr, VP_ERR_FILE, kTxtNameAssignFailed);
        }
    }
    // The smaller of the two sizes rules. As ui16AllRuntimeSize has 16 bits, the limit and the
    // budget taken from it below fit into 16 bits too.
    const uint32_t ui32Limit = std::min<uint32_t>(pSystem->ui16AllRuntimeSize, pSystem->runtimeBuffer.GetCapacity());
    // This test must come before the subtraction below: it ensures that at least 1 byte is left
    // and that the difference cannot wrap. With a limit of 4000 and names and reserve of 420
    // together, the budget is 3580.
    if (ui16Names + static_cast<uint32_t>(VPSYS_RESERVED_BYTES) >= ui32Limit) {
        return VP_ERR_FAIL(hErr, VP_ERR_RUNTIME_MEM, kTxtNoMemory);
    }
    if (std::find(std::begin(kFullImageVersions), std::end(kFullImageVersions), pVersion->ui16FileVersion) ==
        std::end(kFullImageVersions)) {
        (void)VP_ERR_SET(hErr, UT_ERR_SEV_WARNING, VP_ERR_FILE, kTxtUnknownVersion);
        return VP_ERR_FAIL(hErr, VP_ERR_FILE, kTxtUnknownVersion);
    }
    const auto ui16Budget = static_cast<uint16_t>(ui32Limit - ui16Names - VPSYS_RESERVED_BYTES);
    return vpSysSaveRuntimeObjects(pSystem, hFile, hList, ui8RuntimeType, ui16Budget, pVersion, ui32Generation);
}

// Writes the parts in the order sensors, FL, PL, SYSINFO. The last three are built one after
// another in the same runtime buffer, so each must be in the file before the buffer is reset for
// the next. ui32Used carries the bytes spent so far, payloads and headers, from part to part.
int vpSysSaveRuntimeObjects(VPSystem* pSystem, utIO_o* hFile, utList_o* hList, uint8_t ui8RuntimeType,
                            uint16_t ui16Budget, const VPVersionInfo_t* pVersion, uint32_t ui32Generation)
{
    if (!isSystem(pSystem)) {
        return badSignature(pSystem);
    }
    utErrList_o* hErr = pSystem->utilities.hErrList;
    // writePart takes its bytes from pSystem->runtimeBuffer, so the buffer filled through this
    // pointer has to be that same one.
    RawMemBuffer* pBuffer = nullptr;
    int iResult = vpSysGetRuntimeBuffer(pSystem, &pBuffer);
    if (iResult < 0) {
        return iResult;
    }
    uint32_t ui32Used = 0;
    if (ui8RuntimeType == VPSYS_RUNTIME_FULL && hList != nullptr) {
        // Sensor blocks are written without a look at the budget; their sum is first checked when
        // the FL part goes through writePart.
        iResult = saveSensorBlocks(pSystem, hFile, hList, pVersion, &ui32Used);
        if (iResult < 0) {
            return iResult;
        }
    }
    pBuffer->Reset();
    uint16_t ui16Size = 0;
    iResult = vpFLSaveRuntime(vpSysGetFL(pSystem), ui8RuntimeType, pBuffer, &ui16Size);
    if (iResult < 0) {
        return VP_ERR_TRACE(hErr, iResult, kTxtFLFailed);
    }
    iResult = writePart(pSystem, hFile, VP_BLOCK_FL_RUNTIME, ui16Size, ui32Used, ui16Budget, kTxtNoFLMemory);
    if (iResult < 0) {
        return iResult;
    }
    ui32Used += ui16Size + VP_HEADER_SIZE;
    // Tested before PL is asked to save, because the room passed to it is an unsigned 16-bit
    // difference that would wrap once the budget is used up.
    if (ui32Used + 3u >= ui16Budget) {
        return VP_ERR_FAIL(hErr, VP_ERR_RUNTIME_MEM, kTxtNoPLMemory);
    }
    pBuffer->Reset();
    iResult = vpPLSaveRunTime(&pSystem->pl, ui8RuntimeType, static_cast<uint16_t>(ui16Budget - ui32Used), pBuffer,
                              &ui16Size);
    if (iResult < 0) {
        return VP_ERR_TRACE(hErr, iResult, kTxtPLFailed);
    }
    iResult = writePart(pSystem, hFile, VP_BLOCK_PL_RUNTIME, ui16Size, ui32Used, ui16Budget, kTxtNoPLMemory);
    // Without a write callback the image ends with the PL block, and the 0 of writePart is
    // returned as success.
    if (iResult < 0 || pSystem->fnSysInfoCallBackWriteRun == nullptr) {
        return iResult;
    }
    ui32Used += ui16Size + VP_HEADER_SIZE;
    if (ui32Used >= ui16Budget) {
        return VP_ERR_FAIL(hErr, VP_ERR_RUNTIME_MEM, kTxtNoSysInfoMemory);
    }
    pBuffer->Reset();
    // The size still holds that of PL. It is cleared so that a callback that leaves it alone
    // counts as having nothing to save, and no SYSINFO block is written.
    ui16Size = 0;
    iResult = pSystem->fnSysInfoCallBackWriteRun(pSystem, ui8RuntimeType, static_cast<uint16_t>(ui16Budget - ui32Used),
                                                 pBuffer, &ui16Size, pVersion->ui16FileVersion, ui32Generation);
    if (iResult < 0) {
        return VP_ERR_TRACE(hErr, iResult, kTxtSysInfoWriteFailed);
    }
    if (ui16Size == 0) {
        return 0;
    }
    return writePart(pSystem, hFile, VP_BLOCK_SYSINFO, ui16Size, ui32Used, ui16Budget, kTxtNoSysInfoMemory);
}

// --- restore ------------------------------------------------------------------------------------

int vpSysRestoreRuntimeSystem(VPSystem* pSystem, utIO_o* hFile, uint8_t ui8Swap, const VPVersionInfo_t* pVersion)
{
    if (!isSystem(pSystem)) {
        return badSignature(pSystem);
    }
    utErrList_o* hErr = pSystem->utilities.hErrList;
    int32_t i32Position = 0;
    int iResult = utIOGetPosition(hFile, &i32Position);
    if (iResult < 0) {
        return VP_ERR_TRACE(hErr, iResult, kTxtRuntimeGetPositionFailed);
    }
    VPHeader header{};
    int iRead = vpFileReadHeader(hErr, hFile, &header, ui8Swap);
    if (iRead < 0) {
        return VP_ERR_TRACE(hErr, iRead, VP_TXT_READ_RUNTIME_FAILED);
    }
    if (iRead == 0) {
        return VP_ERR_FAIL(hErr, VP_ERR_FILE, kTxtNoData);
    }
    std::vector<IdEntry> table(kIdTableSize);
    // Leaves the first header after the names in header, so the loop below starts with a header
    // that has already been read, and i32Position holds its start.
    iResult = readNameAssigns(pSystem, hFile, ui8Swap, table, &header, &i32Position, &iRead);
    // The loop ends without an error at the end of the file, at a header of length 0 or at a type
    // outside the image. An image therefore need not contain every part, and in a record file
    // further blocks may follow it.
    while (iResult >= 0 && iRead > 0 && header.ui16Length != 0 && isImageBlock(header.ui8Type)) {
        // Each block gets a buffer of its own length that is freed at the end of the round, so a
        // reader must copy what it wants to keep.
        RawMemBuffer block;
        iResult = block.Create(&pSystem->utilities, 1, header.ui16Length);
        if (iResult < 0) {
            iResult = VP_ERR_TRACE(hErr, iResult, nullptr);
            break;
        }
        iResult = readExactly(hErr, hFile, block.GetBlock(), header.ui16Length);
        if (iResult < 0) {
            break;
        }
        // The RestoreRuntime of a sensor receives the buffer alone, so the buffer itself has to
        // carry the swap flag.
        block.SetSwap(ui8Swap);
        iResult = dispatchBlock(pSystem, header, &block, ui8Swap, pVersion, table);
        // Both an error and the 1 for a foreign block stop here, before the position is renewed.
        // i32Position then still points to the header of that block.
        if (iResult != 0) {
            break;
        }
        // Taken before the next header is read, so that the file can be set back to it if it turns
        // out to end the image.
        iResult = utIOGetPosition(hFile, &i32Position);
        if (iResult < 0) {
            iResult = VP_ERR_TRACE(hErr, iResult, kTxtRuntimeGetPositionFailed);
            break;
        }
        iRead = vpFileReadHeader(hErr, hFile, &header, ui8Swap);
        if (iRead < 0) {
            iResult = VP_ERR_TRACE(hErr, iRead, VP_TXT_READ_RUNTIME_FAILED);
        }
    }
    if (iResult < 0) {
        return iResult;
    }
    // The header that ended the image is read again by whoever goes on with the file.
    iResult = utIOSetPosition(hFile, UT_IO_SEEK_START, i32Position);
    return iResult < 0 ? VP_ERR_TRACE(hErr, iResult, kTxtSetPositionFailed) : 0;
}

int vpSysFromRuntime(VPSystem* pSystem, utIO_o* hRunFile, utSem_o* hMsgLock)
{
    return readImageLocked(pSystem, hRunFile, kTxtRunFileNullBuild, true,
                           [&](utErrList_o* hErr, uint8_t ui8Swap, const VPVersionInfo_t& version) {
        const utUtilities_t* pUtilities = &pSystem->utilities;
        // PL, FL and the object list must exist before the names are read, as new sensors are
        // registered in the list and the image blocks are restored into all three kinds of object.
        // Each step runs only if the ones before it succeeded.
        int iResult = vpPLCreate(&pSystem->pl, pUtilities, &pSystem->diag, VP_PL_SECTION_NAME);
        if (iResult >= 0) {
            iResult = vpFLCreate(&pSystem->fl, pUtilities, &pSystem->diag, VP_SYS_SECTION_FL);
        }
        if (iResult >= 0) {
            iResult = vpDILCreate(&pSystem->dil, pUtilities, &pSystem->diag, VP_SYS_SECTION_DIL);
        }
        if (iResult >= 0) {
            vpSysSetFLCallbacks(pSystem);
            iResult = vpFLSetDIL(&pSystem->fl, &pSystem->dil);
        }
        // The NameAssign blocks are read twice: createNamedObjects creates the missing sensors
        // from them, then the restore reads them again to link ids to objects. This position is
        // where the second pass starts. Without the first pass the restore would find no sensors
        // and drop their blocks.
        int32_t i32Position = 0;
        if (iResult >= 0) {
            iResult = utIOGetPosition(hRunFile, &i32Position);
        }
        if (iResult >= 0) {
            iResult = createNamedObjects(pSystem, hRunFile, ui8Swap, hMsgLock);
        }
        if (iResult >= 0) {
            iResult = utIOSetPosition(hRunFile, UT_IO_SEEK_START, i32Position);
        }
        if (iResult >= 0) {
            iResult = vpSysRestoreRuntimeSystem(pSystem, hRunFile, ui8Swap, &version);
        }
        if (iResult >= 0) {
            // The sensors are registered with FL after their images have been restored, and before
            // the default objects are added.
            iResult = registerWithFL(pSystem);
        }
        if (iResult < 0) {
            // A failure at any step gives up everything built so far, so no half-restored engine
            // is left. The file is closed afterwards, and the first error is the one returned.
            vpSysAbandonBuild(pSystem);
            return closeRuntimeAfter(hErr, hRunFile, VP_ERR_TRACE(hErr, iResult, kTxtFuncFailure), kTxtCloseAfterRead);
        }
        // The default objects are an addition to an engine that is already complete: a failure
        // here is traced, but the build still counts as successful.
        const int iDefaults = vpSysAddDefaultObjects(pSystem, hMsgLock);
        if (iDefaults < 0) {
            (void)VP_ERR_TRACE(hErr, iDefaults, nullptr);
        }
        return closeRuntimeAfter(hErr, hRunFile, 0, kTxtCloseAtEnd);
    });
}

int vpSysRestoreRuntime(VPSystem* pSystem, utIO_o* hRunFile)
{
    return readImageLocked(pSystem, hRunFile, kTxtRunFileNull, false,
                           [&](utErrList_o* hErr, uint8_t ui8Swap, const VPVersionInfo_t& version) {
        // Unlike vpSysFromRuntime, this creates no objects and abandons nothing on failure. Blocks
        // whose names are unknown to the engine are dropped, and after an error the objects
        // restored before it keep their new state.
        const int iResult = vpSysRestoreRuntimeSystem(pSystem, hRunFile, ui8Swap, &version);
        if (iResult < 0) {
            return closeRuntimeAfter(hErr, hRunFile, iResult, kTxtCloseAfterRead);
        }
        FL* pFL = vpSysGetFL(pSystem);
        // Fetches the sensor messages waiting in FL and throws them away, so that none from before
        // the restore is played into the new state. The loop ends when FL reports that none is
        // left. A failed call also ends it but does not change the result, and without an FL it is
        // passed over.
        for (uint8_t ui8None = 0; pFL != nullptr && ui8None == 0;) {
            uint32_t ui32Time = 0;
            int32_t i32Kind = 0;
            FLLogicalMsg_t entry{};
            if (vpFLGetNextSensorMessage(pFL, 0xFFFFFFFFu, &ui32Time, &i32Kind, &ui8None, &entry) < 0) {
                break;
            }
        }
        return closeRuntimeAfter(hErr, hRunFile, 0, kTxtCloseAtEnd);
    });
}
