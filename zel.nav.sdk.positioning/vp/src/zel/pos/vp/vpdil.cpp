// VPDIL: registration, look-up, the per-step window closing, and the frames of record files.
#include "zel/pos/vp/vpdil.h"

#include <cstring>

#include "utio.h"
#include "utmemory.h"
#include "zel/pos/vp/sysutils/utsemguard.h"
#include "zel/pos/vp/vperrorhandling.h"
#include "zel/pos/vp/vpparamnames.h"
#include "zel/pos/vp/vpsensorobject.h"

namespace {

// Keeps the sensor objects in one list and runs the engine's per-step and record-file work over
// it. vpDILCreate has to come first, as it makes the list; the vpDIL functions after it go through
// underLock, which checks the signature and holds the semaphore. When recording,
// vpDILBeginWriteFile writes the object names as a directory, and vpDILWriteVeskToFile then writes
// frames tagged with list positions. When playing, vpDILReadDirectory matches recorded positions
// to present ones by name, and vpDILReadVeskFromFile routes frames through that map. Positions
// count from 1, which leaves 0 free to mean "not mapped".
const char* const kTxtInvalidCreate = "Invalid Object in list when creating vesk";
const char* const kTxtInvalidWrite = "Invalid Object in list when writing vesk to file";
const char* const kTxtInvalidRead = "Invalid Object in list while reading vesk";
const char* const kTxtNoMatch = "No match per vpDILUnRegister";
const char* const kTxtTooManyObjects = "More objects than a directory block holds";

// Item release of the object list: the object is destroyed and deleted.
int releaseObject(utList_o*, utMem_o*, void* pItem, void*)
{
    auto* pObject = static_cast<VPObject*>(pItem);
    // An object that has already been destroyed carries VP_SIG_NONE and is only deleted, not
    // destroyed a second time.
    if (pObject->GetSignature() != VP_SIG_NONE) {
        (void)pObject->Destroy();
    }
    delete pObject;
    return 0;
}

int badSignature(const VPDIL* pDIL)
{
    return VP_ERR_FAIL(pDIL != nullptr ? pDIL->utilities.hErrList : nullptr, VP_ERR_SIG_DIL, nullptr);
}

bool isDIL(const VPDIL* pDIL)
{
    return pDIL != nullptr && pDIL->GetSignature() == VP_SIG_DIL;
}

int listSize(const VPDIL* pDIL)
{
    // Before vpDILCreate and after Destroy there is no list; it counts as empty, so loops over it
    // do not run.
    return pDIL->hObjectList != nullptr ? utListSize(pDIL->hObjectList) : 0;
}

VPObject* listItem(const VPDIL* pDIL, int iPosition, int* piResult)
{
    void* pItem = nullptr;
    *piResult = utListGetItem(pDIL->hObjectList, iPosition, &pItem);
    // Failure is reported through *piResult, with null returned; callers test it before they use
    // the pointer.
    if (*piResult < 0) {
        *piResult = VP_ERR_TRACE(pDIL->utilities.hErrList, *piResult, "utListGetItem");
        return nullptr;
    }
    return static_cast<VPObject*>(pItem);
}

int invalidObject(const VPDIL* pDIL, const char* pszText)
{
    return VP_ERR_SET(pDIL->utilities.hErrList, UT_ERR_SEV_ERROR, VP_ERR_OBJ_LIST, pszText);
}

// Writes the header and payload of one block.
int writeBlock(const VPDIL* pDIL, uint8_t ui8Type, uint8_t ui8Id, const uint8_t* pData, uint16_t ui16Length)
{
    utErrList_o* hErr = pDIL->utilities.hErrList;
    int iResult = vpFileWriteHeader(hErr, pDIL->hRecordFile, ui8Type, ui8Id, ui16Length);
    if (iResult < 0) {
        return VP_ERR_TRACE(hErr, iResult, "vpFileWriteHeader");
    }
    // A block without payload consists of its header alone.
    if (ui16Length == 0) {
        return 0;
    }
    iResult = utIOWriteBlock(pDIL->hRecordFile, pData, ui16Length, 1);
    if (iResult < 0) {
        return VP_ERR_TRACE(hErr, iResult, "Cannot write file");
    }
    // A result of 0 means nothing was written. It is not a negative code, so it has to be turned
    // into an error here.
    return iResult == 0 ? VP_ERR_FAIL(hErr, VP_ERR_FILE, "Cannot write file") : 0;
}

int writeDirectory(VPDIL* pDIL)
{
    utErrList_o* hErr = pDIL->utilities.hErrList;
    const int n = listSize(pDIL);
    if (n < 0) {
        return VP_ERR_TRACE(hErr, n, "utListSize");
    }
    // The count is stored in one byte and the block length in 16 bits, so the list size is limited
    // before either is narrowed.
    if (static_cast<uint32_t>(n) > VP_MAX_FILE_OBJECTS) {
        return VP_ERR_FAIL(hErr, VP_ERR_FILE, kTxtTooManyObjects);
    }
    // One count byte, then 31 bytes for each name: three objects take 3 * 31 + 1 = 94 bytes.
    const uint32_t ui32Bytes = static_cast<uint32_t>(n) * VP_DIL_DIRECTORY_NAME + 1;
    void* pBlock = nullptr;
    int iResult = utMemAlloc(pDIL->utilities.hMem, 1, ui32Bytes, &pBlock);
    if (iResult < 0) {
        return VP_ERR_TRACE(hErr, iResult, "utMemAlloc");
    }
    auto* pBytes = static_cast<uint8_t*>(pBlock);
    // Zeroing the block first supplies the terminator behind each name and the padding of the
    // directory.
    std::memset(pBytes, 0, ui32Bytes);
    pBytes[0] = static_cast<uint8_t>(n);
    for (int i = 1; i <= n && iResult >= 0; ++i) {
        VPObject* pObject = listItem(pDIL, i, &iResult);
        if (pObject != nullptr) {
            // Object i starts at byte 1 + (i - 1) * 31, so the second name begins at byte 32.
            // vpDILReadDirectory relies on the same layout.
            std::memcpy(pBytes + 1 + (i - 1) * VP_DIL_DIRECTORY_NAME, pObject->GetName(), VP_OBJECT_NAME_LEN);
        }
    }
    // A failed look-up skips the write, so no half-filled directory reaches the file; the buffer
    // is freed either way.
    if (iResult >= 0) {
        iResult = writeBlock(pDIL, VP_BLOCK_DIL_DIRECTORY, 0, pBytes, static_cast<uint16_t>(ui32Bytes));
    }
    (void)utMemFree(pDIL->utilities.hMem, pBlock);
    return iResult < 0 ? iResult : 0;
}

// The frames of one sensor object: one block each, all with the object's index as id.
int writeFrames(VPDIL* pDIL, ISensorObject* pSensor, uint8_t ui8Id)
{
    utErrList_o* hErr = pDIL->utilities.hErrList;
    int iMore = 0;
    do {
        uint16_t ui16Bytes = 0;
        uint8_t* pData = nullptr;
        // Each call hands over one buffer from hMem, which is freed below. A positive result asks
        // for another round, because a large window can span several frames.
        iMore = pSensor->WriteVeskToBuffer(pDIL->utilities.hMem, &ui16Bytes, &pData,
                                           pDIL->recordVersion.ui16FileVersion);
        if (iMore < 0) {
            return VP_ERR_TRACE(hErr, iMore, "WriteVeskToBuffer");
        }
        // An empty frame writes no block, yet the loop still goes on if the sensor reports more.
        int iResult = ui16Bytes != 0 ? writeBlock(pDIL, VP_BLOCK_SENSOR_FRAME, ui8Id, pData, ui16Bytes) : 0;
        if (pData != nullptr) {
            (void)utMemFree(pDIL->utilities.hMem, pData);
        }
        // Checked only after the buffer has been freed, so that a failed write does not leak it.
        if (iResult < 0) {
            return iResult;
        }
    } while (iMore > 0);
    return 0;
}

// Runs `work` under the object lock after the signature check.
template <typename Work>
int underLock(VPDIL* pDIL, Work work)
{
    // The signature is checked before locking because the semaphore is itself a member of the
    // object.
    if (!isDIL(pDIL)) {
        return badSignature(pDIL);
    }
    UtSemGuard lock(pDIL->utilities.hSem, pDIL->utilities.hErrList);
    if (lock.failed()) {
        return lock.code();
    }
    // The work runs with the lock held, so the helpers it calls, such as writeDirectory and
    // listItem, take no lock of their own.
    return lock.release(work());
}

}  // namespace

VPDIL::VPDIL(VPObject* pParentObject)
    : VPObject(VP_SIG_DIL, VP_NAME_DIL, pParentObject), pDiag(nullptr), hRecordFile(nullptr), recordVersion{},
      aui8DirectoryMap{}, hObjectList(nullptr)
{
}

int vpDILCreate(VPDIL* pDIL, const utUtilities_t* pUtilities, VPDiag* pDiag, const char* pszName)
{
    // The utilities are checked before pDIL because they supply the error list that the later
    // failures are reported to.
    if (pUtilities == nullptr) {
        return VP_ERR_FAIL(nullptr, VP_ERR_NO_UTILITIES, "pUtilities");
    }
    if (pUtilities->hMem == nullptr) {
        return VP_ERR_FAIL(pUtilities->hErrList, VP_ERR_NO_MEMORY, "hMemory");
    }
    if (pDIL == nullptr) {
        return VP_ERR_FAIL(pUtilities->hErrList, VP_ERR_NULL_ARG, "pDIL");
    }
    // Destroy sets the signature to VP_SIG_NONE; setting it again here lets a destroyed object be
    // created anew.
    pDIL->ui16Signature = VP_SIG_DIL;
    pDIL->pDiag = pDiag;
    pDIL->SetUtilities(pUtilities);
    pDIL->SetName(pszName != nullptr ? pszName : VP_NAME_DIL);
    // A repeated call keeps the existing list with its objects and renews only the utilities, the
    // name and the diagnosis object.
    if (pDIL->hObjectList == nullptr) {
        const int iResult = utListCreate(&pDIL->hObjectList, pUtilities, 0, 0, nullptr, nullptr, nullptr, nullptr,
                                         releaseObject);
        if (iResult < 0) {
            // A null handle makes listSize report an empty list and lets a later call try again.
            pDIL->hObjectList = nullptr;
            return VP_ERR_TRACE(pUtilities->hErrList, iResult, "utListCreate failed");
        }
    }
    return 0;
}

int VPDIL::SetpParam(uint16_t, void* pValue)
{
    if (pValue == nullptr) {
        return VP_ERR_FAIL(utilities.hErrList, VP_ERR_NULL_ARG, "Value");
    }
    return VP_ERR_FAIL(utilities.hErrList, VP_ERR_PARAM, nullptr);
}

int VPDIL::SetStringParam(const char* pszName, const char* pszValue)
{
    if (pszName == nullptr) {
        return VP_ERR_FAIL(utilities.hErrList, VP_ERR_NULL_ARG, "Name");
    }
    if (pszValue == nullptr) {
        return VP_ERR_FAIL(utilities.hErrList, VP_ERR_NULL_ARG, "Value");
    }
    // The look-up only decides which error is given: an unknown name returns the look-up's code, a
    // known one VP_ERR_PARAM.
    const int iId = vpGetParamIdFromName(pszName);
    if (iId < 0) {
        return VP_ERR_TRACE(utilities.hErrList, iId, pszName);
    }
    return VP_ERR_FAIL(utilities.hErrList, VP_ERR_PARAM, pszName);
}

int VPDIL::Destroy()
{
    int iResult = 0;
    // The list is cleared before it is destroyed, so that the objects survive; DestroyAll is the
    // call that deletes them.
    if (hObjectList != nullptr) {
        (void)utListClear(hObjectList);
        iResult = utListDestroy(hObjectList);
        hObjectList = nullptr;
        if (iResult < 0) {
            iResult = VP_ERR_TRACE(utilities.hErrList, iResult, "utListDestroy");
        }
    }
    // From here on the vpDIL functions refuse the object. The utilities go last, because the trace
    // above still needs their error list.
    ui16Signature = VP_SIG_NONE;
    ClearUtilities();
    return iResult < 0 ? iResult : 0;
}

int VPDIL::DestroyAll()
{
    if (!isDIL(this)) {
        return badSignature(this);
    }
    int iResult = 0;
    {
        // The inner block ends the guard's life before Destroy clears the utilities, which hold
        // the semaphore it uses.
        UtSemGuard lock(utilities.hSem, utilities.hErrList);
        if (lock.failed()) {
            return lock.code();
        }
        const int n = listSize(this);
        if (n > 0) {
            iResult = utListDestroyItems(hObjectList, 1, n);
            if (iResult < 0) {
                iResult = VP_ERR_TRACE(utilities.hErrList, iResult, "utListDestroyItems");
            }
        }
        iResult = lock.release(iResult);
    }
    // Runs even when releasing the items failed, so the list is gone in either case; the earlier
    // error is the one returned.
    const int iDestroy = Destroy();
    return iResult < 0 ? iResult : iDestroy;
}

int VPDIL::EndWriteFile()
{
    return underLock(this, [this] {
        // The handle is dropped, not closed. Later calls of vpDILWriteVeskToFile then return 0
        // without writing.
        hRecordFile = nullptr;
        return 0;
    });
}

int vpDILRegister(VPDIL* pDIL, VPObject* pNewObject)
{
    return underLock(pDIL, [&] {
        if (pNewObject == nullptr) {
            return VP_ERR_FAIL(pDIL->utilities.hErrList, VP_ERR_NULL_ARG, "pNewObject");
        }
        // Position -1 appends, so objects already listed keep the positions that directory and
        // frames refer to.
        const int iResult = utListInsertHandle(pDIL->hObjectList, -1, pNewObject);
        return iResult < 0 ? VP_ERR_TRACE(pDIL->utilities.hErrList, iResult, "utListInsertHandle") : 0;
    });
}

int vpDILUnRegister(VPDIL* pDIL, VPObject* pOldObject)
{
    return underLock(pDIL, [&] {
        utErrList_o* hErr = pDIL->utilities.hErrList;
        if (pOldObject == nullptr) {
            return VP_ERR_FAIL(hErr, VP_ERR_NULL_ARG, "pOldObject");
        }
        const int iPosition = utListFindHandle(pDIL->hObjectList, pOldObject);
        if (iPosition <= 0) {
            // Removing an object that is not listed is reported as a warning, not as an error.
            return VP_ERR_SET(hErr, UT_ERR_SEV_WARNING, VP_ERR_ID, kTxtNoMatch);
        }
        void* pRemoved = nullptr;
        // Frames are tied to list positions, so the list must stay unchanged between a directory
        // and the frames that belong to it.
        const int iResult = utListRemoveItem(pDIL->hObjectList, iPosition, &pRemoved);
        return iResult < 0 ? VP_ERR_TRACE(hErr, iResult, "utListRemoveItem() failed") : 0;
    });
}

int vpDILGetList(VPDIL* pDIL, utList_o** phList)
{
    // The caller receives the list itself, not a copy, and the lock no longer protects it once
    // this call has returned.
    return underLock(pDIL, [&] {
        if (phList == nullptr) {
            return VP_ERR_FAIL(pDIL->utilities.hErrList, VP_ERR_NULL_ARG, "phList");
        }
        *phList = pDIL->hObjectList;
        return 0;
    });
}

int vpDILGetObjectByName(VPDIL* pDIL, const char* pszObjectName, VPObject** ppObject)
{
    return underLock(pDIL, [&] {
        utErrList_o* hErr = pDIL->utilities.hErrList;
        if (ppObject == nullptr) {
            return VP_ERR_FAIL(hErr, VP_ERR_NULL_ARG, "ppObject");
        }
        *ppObject = nullptr;
        if (pszObjectName == nullptr) {
            return VP_ERR_FAIL(hErr, VP_ERR_NULL_ARG, "ObjectName");
        }
        // The DIL's own name is compared first and so hides a listed object of the same name.
        if (vpObjectNameEquals(pDIL, pszObjectName)) {
            *ppObject = pDIL;
            return 0;
        }
        const int n = listSize(pDIL);
        for (int i = 1; i <= n; ++i) {
            int iResult = 0;
            VPObject* pObject = listItem(pDIL, i, &iResult);
            if (iResult < 0) {
                return iResult;
            }
            if (vpObjectNameEquals(pObject, pszObjectName)) {
                *ppObject = pObject;
                return 0;
            }
        }
        return 0;
    });
}

int vpDILCreateVesk(VPDIL* pDIL, uint32_t ui32TimeStamp)
{
    return underLock(pDIL, [&] {
        const int n = listSize(pDIL);
        for (int i = 1; i <= n; ++i) {
            int iResult = 0;
            VPObject* pObject = listItem(pDIL, i, &iResult);
            if (iResult < 0) {
                return iResult;
            }
            // An object that is no sensor is reported and passed over, and a sensor's own result
            // is ignored, so one bad entry does not keep the other windows open.
            if (auto* pSensor = dynamic_cast<ISensorObject*>(pObject)) {
                (void)pSensor->CreateVesk(ui32TimeStamp);
            } else {
                (void)invalidObject(pDIL, kTxtInvalidCreate);
            }
        }
        return 0;
    });
}

int vpDILBeginWriteFile(VPDIL* pDIL, utIO_o* hRecordFile, const VPVersionInfo_t* pRecordVersion)
{
    return underLock(pDIL, [&] {
        // Without a version the one from an earlier call stays in force; writeFrames hands its
        // file version to the sensors.
        if (pRecordVersion != nullptr) {
            pDIL->recordVersion = *pRecordVersion;
        }
        if (hRecordFile == nullptr) {
            return VP_ERR_FAIL(pDIL->utilities.hErrList, VP_ERR_NULL_ARG, "hRecordFile");
        }
        // Set before the directory is written, since writeBlock takes the file from the object.
        pDIL->hRecordFile = hRecordFile;
        return writeDirectory(pDIL);
    });
}

int vpDILWriteVeskToFile(VPDIL* pDIL)
{
    return underLock(pDIL, [&] {
        // Not recording is a normal state, so the call may be made at every step.
        if (pDIL->hRecordFile == nullptr) {
            return 0;
        }
        const int n = listSize(pDIL);
        // Objects beyond the directory's limit get no frames, because their position could not be
        // named in the directory.
        for (int i = 1; i <= n && static_cast<uint32_t>(i) <= VP_MAX_FILE_OBJECTS; ++i) {
            int iResult = 0;
            VPObject* pObject = listItem(pDIL, i, &iResult);
            if (iResult < 0) {
                return iResult;
            }
            auto* pSensor = dynamic_cast<ISensorObject*>(pObject);
            if (pSensor == nullptr) {
                (void)invalidObject(pDIL, kTxtInvalidWrite);
                // The skipped object still uses up its position, which keeps the ids of later
                // objects in line with the directory.
                continue;
            }
            iResult = writeFrames(pDIL, pSensor, static_cast<uint8_t>(i));
            if (iResult < 0) {
                return iResult;
            }
        }
        return 0;
    });
}

int vpDILReadDirectory(VPDIL* pDIL, const uint8_t* pPayload, uint16_t ui16Length, uint8_t)
{
    return underLock(pDIL, [&] {
        utErrList_o* hErr = pDIL->utilities.hErrList;
        if (pPayload == nullptr) {
            return VP_ERR_FAIL(hErr, VP_ERR_NULL_ARG, "pPayload");
        }
        // Cleared before the block is checked, so a malformed directory leaves nothing mapped
        // instead of the map of an earlier one.
        std::memset(pDIL->aui8DirectoryMap, 0, sizeof pDIL->aui8DirectoryMap);
        if (ui16Length < 1) {
            return VP_ERR_FAIL(hErr, VP_ERR_FILE, "DIL directory block too short");
        }
        const uint32_t n = pPayload[0];
        // Two names need 1 + 2 * 31 = 63 bytes; a block of 62 is refused, a longer one is
        // accepted.
        if (1 + n * VP_DIL_DIRECTORY_NAME > ui16Length) {
            return VP_ERR_FAIL(hErr, VP_ERR_FILE, "DIL directory names reach past the block");
        }
        const int iSize = listSize(pDIL);
        // Names after the 30th count for the length check but are not mapped, as the map ends at
        // index 30.
        for (uint32_t k = 1; k <= n && k <= VP_DIL_MAX_DIRECTORY; ++k) {
            // The extra zero byte terminates a name that fills its whole field.
            char szName[VP_OBJECT_NAME_LEN + 1] = {};
            std::memcpy(szName, pPayload + 1 + (k - 1) * VP_DIL_DIRECTORY_NAME, VP_OBJECT_NAME_LEN);
            for (int i = 1; i <= iSize; ++i) {
                int iResult = 0;
                VPObject* pObject = listItem(pDIL, i, &iResult);
                if (iResult < 0) {
                    return iResult;
                }
                // The first object of that name wins. If the second recorded name belongs to the
                // object now at position 5, entry 2 becomes 5.
                if (vpObjectNameEquals(pObject, szName)) {
                    pDIL->aui8DirectoryMap[k] = static_cast<uint8_t>(i);
                    break;
                }
            }
            // A recorded object that is not present only warns; its entry stays 0 and its frames
            // are passed over later.
            if (pDIL->aui8DirectoryMap[k] == 0) {
                (void)VP_ERR_SET(hErr, UT_ERR_SEV_WARNING, VP_ERR_FILE_STATE, szName);
            }
        }
        return 0;
    });
}

int vpDILReadVeskFromFile(VPDIL* pDIL, const uint8_t* pPayload, uint16_t ui16Length, uint8_t ui8Id, uint8_t ui8Swap,
                          const VPVersionInfo_t* pRecordVersion)
{
    return underLock(pDIL, [&] {
        if (pPayload == nullptr) {
            return VP_ERR_FAIL(pDIL->utilities.hErrList, VP_ERR_NULL_ARG, "pPayload");
        }
        // Guards the index into the map, which has entries 0 to 30.
        if (ui8Id > VP_DIL_MAX_DIRECTORY) {
            return 0;
        }
        const int iIndex = pDIL->aui8DirectoryMap[ui8Id];
        // Entry 0 is never filled, so id 0 ends here too. The size check covers a list that has
        // become shorter since the directory was read.
        if (iIndex == 0 || iIndex > listSize(pDIL)) {
            return 0;
        }
        int iResult = 0;
        VPObject* pObject = listItem(pDIL, iIndex, &iResult);
        if (iResult < 0) {
            return iResult;
        }
        auto* pSensor = dynamic_cast<ISensorObject*>(pObject);
        if (pSensor == nullptr) {
            (void)invalidObject(pDIL, kTxtInvalidRead);
            return 0;
        }
        const uint16_t* pVersion = pRecordVersion != nullptr ? &pRecordVersion->ui16FileVersion : nullptr;
        (void)pSensor->ReadVeskFromBuffer(pPayload, ui16Length, ui8Swap, pVersion);
        // The sensor's result is dropped, so a frame it cannot read does not stop the playback.
        return 0;
    });
}
