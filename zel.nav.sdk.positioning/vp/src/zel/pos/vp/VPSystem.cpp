// VPSystem: construction, creation, destruction, the runtime budgets, the look-ups of objects by
// id and name, the gyro processor's cycle and the AV0 route of played temperature frames.
#include "zel/pos/vp/VPSystem.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "uterr.h"
#include "utio.h"
#include "zel/pos/vp/geometry/vpgeometry.h"
#include "zel/pos/vp/sysutils/utsemguard.h"
#include "zel/pos/vp/sysutils/vpsyslock.h"
#include "zel/pos/vp/vperrorhandling.h"
#include "zel/pos/vp/vpparamnames.h"
#include "zel/pos/vp/vpposprocessor.h"
#include "zel/pos/vp/vpsysbuild.h"
#include "zel/pos/vp/vptexts.h"

const char* const VP_SYS_SECTION_OBJECTS = "VP System";
const char* const VP_SYS_SECTION_SYSTEM = "VP SYS";
const char* const VP_SYS_SECTION_FL = "VP FL";
const char* const VP_SYS_SECTION_DIL = "VP DIL";
const char* const VP_SYS_DIAG_NAME = "Diag";

namespace {

const char* const kTxtMinRuntimeSize = "VPSYS_MIN_RUNTIMESIZE";
const char* const kTxtAllRuntimeSize = "VPSYS_ALL_RUNTIMESIZE";
const char* const kTxtInvalidParamName = "Name for parameter is invalid";
const char* const kTxtNotImplemented = "VPSystem::SetpParam not implemented!!";
const char* const kTxtInvalidObjectID = "Invalid ObjectID";
const char* const kTxtFLNull = "FL is NULL";
const char* const kTxtNoRuntimeMemory = "Not enough memory for runtime";
const char* const kTxtChainFailed = "vpPLGetDataObject Failed";

// Largest value that fits the 16-bit budgets.
constexpr long long kMaxRuntimeSize = 0xFFFF;

using vpsys::badSignature;
using vpsys::isSystem;
using vpsys::underLock;

// The budget a "VP SYS" key names, or null.
uint16_t* budgetOf(VPSystem* pSystem, const char* pszName)
{
    // Hands out the address of the member so that the caller can check the value first and store
    // it later under the lock. Names are compared exactly, including case.
    if (std::strcmp(pszName, kTxtMinRuntimeSize) == 0) {
        return &pSystem->ui16MinRuntimeSize;
    }
    if (std::strcmp(pszName, kTxtAllRuntimeSize) == 0) {
        return &pSystem->ui16AllRuntimeSize;
    }
    return nullptr;
}

// Closes a file of the system and forgets it; a failure is traced.
void closeFile(utErrList_o* hErr, utIO_o** phFile)
{
    // A file that was never opened, or is already closed, is no error.
    if (*phFile == nullptr) {
        return;
    }
    // The handle is cleared even when closing fails, so the same file is not closed a second time.
    const int iResult = utIOClose(*phFile);
    if (iResult < 0) {
        (void)VP_ERR_TRACE(hErr, iResult, VP_TXT_CLOSE_FAILED);
    }
    *phFile = nullptr;
}


}  // namespace

// The budgets hold their defaults and the handles are null from here on, but there are no
// utilities yet: memory, error list and semaphore arrive with vpSysCreate. pl, fl and dil each get
// a pointer back to this system, so it must stay at its address.
VPSystem::VPSystem()
    : VPObject(VP_SIG_SYSTEM, VP_NAME_SYSTEM, nullptr), playVersion{}, fnSysInfoCallBackReadRun(nullptr),
      fnSysInfoCallBackWriteRun(nullptr), hPlayFile(nullptr), hRecordFile(nullptr), pPlayDIL(nullptr),
      ui16MinRuntimeSize(VPSYS_DEFAULT_MIN_RUNTIMESIZE), ui16AllRuntimeSize(VPSYS_DEFAULT_ALL_RUNTIMESIZE),
      ui8PlaySwap(0), pFirstObject(&pl), pl(this), fl(this), dil(this)
{
}

VPSystem::~VPSystem()
{
    // Destroy clears the signature, so a system that was destroyed explicitly is not torn down
    // again here.
    if (GetSignature() == VP_SIG_SYSTEM) {
        (void)DestroyAll();
    }
}

// Releases what the system itself holds; PL and the objects below it are the business of
// DestroyAll. A step that fails is recorded and the next one still runs. A second call ends at the
// signature check.
int VPSystem::Destroy()
{
    if (!isSystem(this)) {
        return badSignature(this);
    }
    utErrList_o* hErr = utilities.hErrList;
    UtSemGuard lock(utilities.hSem, hErr);
    // Without the lock nothing is released and the signature stays valid, so the call can be
    // repeated.
    if (lock.failed()) {
        return lock.code();
    }
    closeFile(hErr, &hRecordFile);
    closeFile(hErr, &hPlayFile);
    (void)runtimeBuffer.Free();
    if (vpCosTb_DestroyFixedPt() < 0) {
        (void)VP_ERR_FAIL(hErr, VP_ERR_VALUE, "vpCosTb_DestroyFixedPt failed");
    }
    if (vpAtan2Tb_Destroy() < 0) {
        (void)VP_ERR_FAIL(hErr, VP_ERR_VALUE, "vpAtan2Tb_Destroy failed");
    }
    (void)diag.Destroy();
    // Cleared last and still under the lock: from here on the entry points that check the
    // signature refuse this system.
    ui16Signature = VP_SIG_NONE;
    return lock.release(0);
}

int VPSystem::DestroyAll()
{
    // Destroy takes its own guard on the semaphore while this lock is held.
    return underLock(this, [this] {
        // PL goes first, because Destroy invalidates the system the objects below still point to.
        // A PL without its signature is skipped.
        if (pl.GetSignature() == VP_SIG_PL) {
            const int iResult = vpPLDestroyAll(&pl);
            // Recorded only: the teardown goes on, and the return value is that of Destroy.
            if (iResult < 0) {
                (void)VP_ERR_TRACE(utilities.hErrList, iResult, nullptr);
            }
        }
        // Whatever PL's destroy-all could not reach (no callback table installed).
        vpSysAbandonBuild(this);
        return Destroy();
    });
}

int VPSystem::SetpParam(uint16_t, void*)
{
    if (!isSystem(this)) {
        return badSignature(this);
    }
    return VP_ERR_FAIL(utilities.hErrList, VP_ERR_NOT_IMPL, kTxtNotImplemented);
}

// Accepts just the two runtime budgets. Name and value are checked completely before the lock is
// taken, so a refused call changes nothing.
int VPSystem::SetStringParam(const char* pszName, const char* pszValue)
{
    if (!isSystem(this)) {
        return badSignature(this);
    }
    utErrList_o* hErr = utilities.hErrList;
    if (pszName == nullptr) {
        return VP_ERR_FAIL(hErr, VP_ERR_NULL_ARG, "pName NULL");
    }
    if (pszValue == nullptr) {
        return VP_ERR_FAIL(hErr, VP_ERR_NULL_ARG, "pValue NULL");
    }
    uint16_t* pBudget = budgetOf(this, pszName);
    if (pBudget == nullptr) {
        // A name that the general parameter table does not know either gets an additional entry in
        // the error list. The call fails with VP_ERR_PARAM in both cases, since a known parameter
        // that is no budget cannot be set here.
        if (vpGetParamIdFromName(pszName) < 0) {
            (void)VP_ERR_FAIL(hErr, VP_ERR_ID, kTxtInvalidParamName);
        }
        return VP_ERR_FAIL(hErr, VP_ERR_PARAM, pszName);
    }
    // A budget is a 16-bit byte count: a value that does not fit is refused, not truncated.
    errno = 0;
    // strtoll signals overflow through errno alone, and a success does not reset it, hence the
    // clearing before the call.
    const long long llValue = std::strtoll(pszValue, nullptr, 10);
    // "65535" is the largest value accepted; "65536" and "-1" fail the range test, and a number
    // too long for long long is caught by ERANGE.
    if (errno == ERANGE || llValue < 0 || llValue > kMaxRuntimeSize) {
        const std::string text = std::string("Invalid range for ") + pszName;
        return VP_ERR_FAIL(hErr, VP_ERR_PARAM, text.c_str());
    }
    return underLock(this, [&] {
        *pBudget = static_cast<uint16_t>(llValue);
        return 0;
    });
}

int VPSystem::FileWriteHeader(utErrList_o* hErrList, utIO_o* hFile, uint8_t ui8Type, uint8_t ui8Id,
                              uint16_t ui16Length)
{
    return vpFileWriteHeader(hErrList, hFile, ui8Type, ui8Id, ui16Length);
}

// Returns a pointer into FL's kf member, or null while PL or FL is not there. It stays valid only
// as long as FL does, and the caller must not delete it. The update time is written on success
// only and may be left out by passing null.
IGyroAV0Processor* VPSystem::GetGyroAV0Processor(int32_t* pi32UpdateTime)
{
    if (pl.GetSignature() != VP_SIG_PL) {
        return nullptr;
    }
    VPObject* pObject = nullptr;
    // A successful look-up can still yield no object, so the signature is checked as well; it is
    // also what justifies the cast below.
    if (vpSysGetObject(this, VP_OBJID_FL, &pObject) < 0 || !vpObjectSignatureEquals(pObject, VP_SIG_FL)) {
        return nullptr;
    }
    auto* pFL = static_cast<FL*>(pObject);
    if (pi32UpdateTime != nullptr) {
        *pi32UpdateTime = static_cast<int32_t>(pFL->kf.ui32UpdateTime);
    }
    return &pFL->kf.av0Processor;
}

// Second stage after the constructor, which has already set the signature tested here. Missing
// utilities, missing memory or a failing diag end the creation with an error; a missing runtime
// buffer does not.
int vpSysCreate(VPSystem* pSystem, const utUtilities_t* pUtilities)
{
    if (!isSystem(pSystem)) {
        return badSignature(pSystem);
    }
    // Set before the utilities are examined, so that a refused creation also leaves null handles
    // and default budgets.
    pSystem->hPlayFile = nullptr;
    pSystem->hRecordFile = nullptr;
    pSystem->pPlayDIL = nullptr;
    pSystem->ui16MinRuntimeSize = VPSYS_DEFAULT_MIN_RUNTIMESIZE;
    pSystem->ui16AllRuntimeSize = VPSYS_DEFAULT_ALL_RUNTIMESIZE;
    pSystem->pFirstObject = &pSystem->pl;
    if (pUtilities == nullptr) {
        // There are no utilities and therefore no error list to report to.
        return VP_ERR_FAIL(nullptr, VP_ERR_NO_UTILITIES, "pUtilities NULL");
    }
    // The error list may be null, unlike the memory handle: the callback is installed only if
    // there is a list.
    utErrList_o* hErr = pUtilities->hErrList;
    if (pUtilities->hMem == nullptr) {
        return VP_ERR_FAIL(hErr, VP_ERR_NO_MEMORY, "hMemory NULL");
    }
    // From here on the system has its own error list and semaphore, which Destroy and the look-ups
    // below use.
    pSystem->SetUtilities(pUtilities);
    if (hErr != nullptr) {
        (void)utErrSetCallback(hErr, vpErrorCallback);
    }
    pSystem->fnSysInfoCallBackReadRun = nullptr;
    pSystem->fnSysInfoCallBackWriteRun = nullptr;
    int iResult = pSystem->diag.Create(pUtilities, VP_SYS_DIAG_NAME);
    if (iResult < 0) {
        return VP_ERR_TRACE(hErr, iResult, "m_Diag.Create");
    }
    // Without the buffer the system still works; saves then fail (vpSysGetRuntimeBuffer).
    iResult = pSystem->runtimeBuffer.Create(pUtilities, 1, VPSYS_RUNTIME_BUFFER_SIZE);
    if (iResult < 0) {
        (void)VP_ERR_TRACE(hErr, iResult, nullptr);
    }
    (void)vpCosTb_CreateFixedPt(pUtilities);
    (void)vpAtan2Tb_Create(pUtilities);
    return 0;
}

// PL, the system and diag are parts of the system and need no search. FL is asked of PL, and DIL
// of FL. The output is cleared first, so after an unknown id it is null.
int vpSysGetObject(VPSystem* pSystem, uint8_t ui8ObjectID, VPObject** ppObject)
{
    if (!isSystem(pSystem)) {
        return badSignature(pSystem);
    }
    utErrList_o* hErr = pSystem->utilities.hErrList;
    if (ppObject == nullptr) {
        return VP_ERR_FAIL(hErr, VP_ERR_NULL_ARG, "ppObject NULL");
    }
    return underLock(pSystem, [&] {
        *ppObject = nullptr;
        FL* pFL = nullptr;
        int iResult = 0;
        switch (ui8ObjectID) {
        case VP_OBJID_FL:
            // No FL is not an error here: the call can return 0 with a null object, which callers
            // have to test for.
            iResult = vpPLGetFL(&pSystem->pl, &pFL);
            *ppObject = pFL;
            break;
        case VP_OBJID_DIL: {
            iResult = vpPLGetFL(&pSystem->pl, &pFL);
            // For DIL a missing FL is an error, since the search cannot go on without it.
            if (iResult >= 0 && pFL == nullptr) {
                // All returns of the lambda must have the same type for it to be deduced, hence
                // the cast to int here and in the default branch.
                return static_cast<int>(VP_ERR_SET(hErr, UT_ERR_SEV_ERROR, VP_ERR_SIG_FL, kTxtFLNull));
            }
            VPDIL* pDIL = nullptr;
            if (iResult >= 0) {
                iResult = vpFLGetDIL(pFL, &pDIL);
            }
            *ppObject = pDIL;
            break;
        }
        case VP_OBJID_PL:
            *ppObject = &pSystem->pl;
            break;
        case VP_OBJID_SYSTEM:
            *ppObject = pSystem;
            break;
        case VP_OBJID_DIAG:
            *ppObject = &pSystem->diag;
            break;
        default:
            // Recorded with the severity of a warning, yet the caller still gets the return code
            // of the failure.
            return static_cast<int>(VP_ERR_SET(hErr, UT_ERR_SEV_WARNING, VP_ERR_ID, kTxtInvalidObjectID));
        }
        return iResult < 0 ? VP_ERR_TRACE(hErr, iResult, nullptr) : 0;
    });
}

int vpSysGetObjectByName(VPSystem* pSystem, const char* pszName, VPObject** ppObject)
{
    if (!isSystem(pSystem)) {
        return badSignature(pSystem);
    }
    utErrList_o* hErr = pSystem->utilities.hErrList;
    if (pszName == nullptr) {
        return VP_ERR_FAIL(hErr, VP_ERR_NULL_ARG, "ObjectName NULL");
    }
    if (ppObject == nullptr) {
        return VP_ERR_FAIL(hErr, VP_ERR_NULL_ARG, "ppObject NULL");
    }
    return underLock(pSystem, [&] {
        // The system's own name is compared before PL is asked for its data objects.
        if (vpObjectNameEquals(pSystem, pszName)) {
            *ppObject = pSystem;
            return 0;
        }
        *ppObject = nullptr;
        // The output was cleared before, so a search that succeeds without finding anything leaves
        // null; vpSysSetObjectStringParam tests for the same case.
        const int iResult = vpPLGetDataObject(&pSystem->pl, pszName, ppObject);
        return iResult < 0 ? VP_ERR_TRACE(hErr, iResult, kTxtChainFailed) : 0;
    });
}

int vpSysGetPL(VPSystem* pSystem, VPObject** ppObject)
{
    if (!isSystem(pSystem)) {
        return badSignature(pSystem);
    }
    if (ppObject == nullptr) {
        return VP_ERR_FAIL(pSystem->utilities.hErrList, VP_ERR_NULL_ARG, "ppPL NULL");
    }
    // PL is a member, so after success the pointer is not null, whether or not PL has been built.
    return underLock(pSystem, [&] {
        *ppObject = &pSystem->pl;
        return 0;
    });
}

int vpSysSetObjectStringParam(VPSystem* pSystem, const char* pszObjectName, const char* pszName,
                              const char* pszValue)
{
    if (!isSystem(pSystem)) {
        return badSignature(pSystem);
    }
    utErrList_o* hErr = pSystem->utilities.hErrList;
    if (pszObjectName == nullptr) {
        return VP_ERR_FAIL(hErr, VP_ERR_NULL_ARG, "Objectname NULL");
    }
    // Look-up and setting share one lock, so the object cannot be removed in between by anyone who
    // takes it. Unlike vpSysGetObjectByName, the name is not compared with the system's own first.
    return underLock(pSystem, [&] {
        VPObject* pObject = nullptr;
        int iResult = vpPLGetDataObject(&pSystem->pl, pszObjectName, &pObject);
        if (iResult < 0) {
            return VP_ERR_TRACE(hErr, iResult, kTxtChainFailed);
        }
        // PL can report success without an object; here that becomes an error carrying the name
        // searched for.
        if (pObject == nullptr) {
            return VP_ERR_FAIL(hErr, VP_ERR_ID, pszObjectName);
        }
        iResult = pObject->SetStringParam(pszName, pszValue);
        // A failure is traced with the object's name; a result of 0 or more is passed on
        // unchanged.
        return iResult < 0 ? VP_ERR_TRACE(hErr, iResult, pszObjectName) : iResult;
    });
}

int vpSysAttachGyroProcessor(VPSystem* pSystem, IPosProcessor* pProcessor)
{
    // No processor means nothing to do and counts as success, before the system is looked at.
    if (pProcessor == nullptr) {
        return 0;
    }
    return underLock(pSystem, [&] {
        // Runs one cycle at once. The processor is not stored, so the caller keeps it and calls
        // again for the next cycle; the lock is held throughout process.
        const int iResult = pProcessor->process(pSystem);
        return iResult < 0 ? VP_ERR_TRACE(pSystem->utilities.hErrList, iResult, nullptr) : iResult;
    });
}

int vpSysSetSysInfoWriteCB(VPSystem* pSystem, VPSysInfoWriteRun_t pfWrite)
{
    if (pSystem == nullptr) {
        return VP_ERR_FAIL(nullptr, VP_ERR_NULL_ARG, "pSys NULL");
    }
    // Takes effect only if set after vpSysCreate, which resets both callbacks to null. Passing
    // null removes the callback.
    pSystem->fnSysInfoCallBackWriteRun = pfWrite;
    return 0;
}

int vpSysSetSysInfoReadCB(VPSystem* pSystem, VPSysInfoReadRun_t pfRead)
{
    if (pSystem == nullptr) {
        return VP_ERR_FAIL(nullptr, VP_ERR_NULL_ARG, "pSys NULL");
    }
    // As with the write callback, vpSysCreate discards a callback installed before it.
    pSystem->fnSysInfoCallBackReadRun = pfRead;
    return 0;
}

// Lends the system's own buffer object, which Destroy frees; the caller must not keep it beyond
// that. On failure the output is null.
int vpSysGetRuntimeBuffer(VPSystem* pSystem, RawMemBuffer** ppBuffer)
{
    if (!isSystem(pSystem)) {
        return badSignature(pSystem);
    }
    utErrList_o* hErr = pSystem->utilities.hErrList;
    if (ppBuffer == nullptr) {
        return VP_ERR_FAIL(hErr, VP_ERR_NULL_ARG, "ppBuffer NULL");
    }
    *ppBuffer = nullptr;
    // No block means that creating the buffer failed or that it has been freed. vpSysCreate lets
    // the first case pass, so it surfaces here, when the memory is needed.
    if (pSystem->runtimeBuffer.GetBlock() == nullptr) {
        return VP_ERR_FAIL(hErr, VP_ERR_RUNTIME_MEM, kTxtNoRuntimeMemory);
    }
    *ppBuffer = &pSystem->runtimeBuffer;
    return 0;
}
