// PL: creation with the built-in defaults, destruction, parameters, the callback table and the
// small accessors of the map-matching object.
#include "zel/pos/vp/vppl.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

#include "utlist.h"
#include "utmemory.h"
#include "utsem.h"
#include "zel/pos/vp/pl/vpplevaluators.h"
#include "zel/pos/vp/sysutils/utsemguard.h"
#include "zel/pos/vp/vperrorhandling.h"
#include "zel/pos/vp/vpfl.h"
#include "zel/pos/vp/vpparamnames.h"
#include "zel/pos/vp/vpplout.h"
#include "zel/pos/vp/vpplparams.h"
#include "zel/pos/vp/vpplpool.h"
#include "zel/pos/vp/vpplprob.h"
#include "zel/pos/vp/vpplslotids.h"
#include "zel/pos/vp/vptexts.h"

// Sets up and tears down the map-matching object, feeds values into its parameters and answers
// small questions about it and the map. Most entry points take one path: test the signature, test
// the arguments, hold a PLLock, act, and return through its release. vpPLCreate has to come first,
// because it sets the signature those tests ask for; vpPLDestroy clears it again. Both parameter
// setters meet in setParam, which stores a value only while `running` is 0. Segment, shape and
// node queries go to the process-wide database accessor, and node answers can be kept in a memo
// for one position calculation.
const char* const VP_PL_SECTION_NAME = "VP PL";

namespace {

const char* const kTxtBadSignatureText = "Bad signature";
const char* const kTxtLockFailedPL = "utSemObjectLock Failed - PL object";
const char* const kTxtUnlockFailedPL = "utSemObjectUnlock Failed - PL object";
const char* const kTxtRunning = "Do not change params while PL is running";
const char* const kTxtInvalidParam = "Invalid Config parameter";
const char* const kTxtValueNull = "pValue is NULL";
const char* const kTxtNameOrValueNull = "Name or Value is NULL";
const char* const kTxtSetpParamExit = "vpPLSetpParam ErrorExit";
const char* const kTxtSetStringParamExit = "vpPLSetStringParam ErrorExit";
const char* const kTxtCallbacksNull = "pFLCallBacks Null";
const char* const kTxtCallbacksFLNull = "pFLCallBacks->hFL Null";
const char* const kTxtCallbackMissing = "Required FLCallback is NULL";
const char* const kTxtPLBadSignature = "PL: Bad Signature";
const char* const kTxtPoolCreate = "vpPLPoolCreate failed";
const char* const kTxtCreateExit = "vpPLCreate Errorexit";

// Scale of the map matcher's integer probabilities.

utErrList_o* errListOf(const PL* pPL)
{
    // A null PL gives a null error list, so a signature failure can still be reported when there
    // is no object at all.
    return pPL != nullptr ? pPL->utilities.hErrList : nullptr;
}

// Reports a failed vpIsPL test. It reads the error list of the rejected object, so pPL must be
// null or point to a constructed PL, though that PL may be one not yet created or already
// destroyed.
int badSignature(const PL* pPL, const char* pszText, uint32_t ui32Severity = UT_ERR_SEV_FAILURE)
{
    return VP_ERR_SET(errListOf(pPL), ui32Severity, VP_ERR_SIG_PL, pszText);
}

// Scoped lock on the PL's own semaphore; the two texts name the lock and unlock failures. The
// constructor reads pPL->utilities, so pPL must not be null. Callers test failed() before touching
// guarded data and hand their result to release() to end the lock early.
class PLLock : public UtSemGuard {
public:
    PLLock(PL* pPL, const char* pszLock = VP_TXT_LOCK_FAILED, const char* pszUnlock = VP_TXT_PL_UNLOCK_FAILED)
        : UtSemGuard(pPL->utilities.hSem, pPL->utilities.hErrList, pszLock, pszUnlock)
    {
    }
};

// --- parameters -------------------------------------------------------------------------

bool isFalseText(const char* pszValue)
{
    // Three exact spellings count; a mixed form such as "fALSE" is not recognised and reads as
    // true.
    return std::strcmp(pszValue, "FALSE") == 0 || std::strcmp(pszValue, "False") == 0 ||
           std::strcmp(pszValue, "false") == 0;
}

// Widens a typed value to double, which holds every int32 and float exactly, so the later check
// and conversion need one code path. The pointee's type is not tested: the caller must pass a
// pointer to the type that the parameter's table entry names.
double readTyped(PLParamRead read, const void* pValue)
{
    switch (read) {
    case PLParamRead::I32:
        return *static_cast<const int32_t*>(pValue);
    case PLParamRead::F32:
        return *static_cast<const float*>(pValue);
    default:
        return *static_cast<const double*>(pValue);
    }
}

// Text counterpart of readTyped. The number parsers stop at the first character that does not fit:
// "12abc" reads as 12, and text without a leading number reads as 0, which is then left to
// passesCheck to accept or refuse.
double readText(PLParamRead read, const char* pszValue)
{
    switch (read) {
    case PLParamRead::DecInt:
        return static_cast<double>(std::strtol(pszValue, nullptr, 10));
    case PLParamRead::Bool:
        // Everything but the false spellings gives 1, the text "0" included.
        return isFalseText(pszValue) ? 0.0 : 1.0;
    default:
        return std::strtod(pszValue, nullptr);
    }
}

// Tests the value as the caller gave it, before any scaling, squaring or truncation. The bounds
// are inclusive, and a NaN fails Unit, ZeroOne and AtLeastOne because its comparisons are false.
bool passesCheck(PLParamCheck check, double x)
{
    switch (check) {
    case PLParamCheck::Unit:
        return x >= 0.0 && x <= 1.0;
    case PLParamCheck::ZeroOne:
        return x == 0.0 || x == 1.0;
    case PLParamCheck::AtLeastOne:
        return x >= 1.0;
    case PLParamCheck::NonZero:
        return x != 0.0;
    default:
        return true;
    }
}

// The truncated value when it fits an i32; a value out of range or not a number does not.
bool truncateToInt(double x, int32_t* pOut)
{
    // Truncation comes before the range test, so 2147483647.5 becomes 2147483647 and fits, while
    // 2147483648.0 does not. -0.7 becomes 0.
    const double t = std::trunc(x);
    // Written as a negated "inside the range" so that a NaN, for which both comparisons are false,
    // is refused too. Casting such a value or one out of range to int32_t would be undefined
    // behaviour.
    if (!(t >= static_cast<double>(std::numeric_limits<int32_t>::min()) &&
          t <= static_cast<double>(std::numeric_limits<int32_t>::max()))) {
        return false;
    }
    *pOut = static_cast<int32_t>(t);
    return true;
}

// Converts x into its stored form and stores it; false when x has no stored form.
bool storeParam(PL_o& pl, const PLParamSpec& spec, double x)
{
    // The target is a set of pointers into this PL; which of them is used follows from spec.store,
    // so the two must agree in the parameter table.
    const PLParamTarget target = spec.target(pl);
    int32_t i32Value = 0;
    switch (spec.store) {
    case PLParamStore::Int:
        if (!truncateToInt(x, &i32Value)) {
            return false;
        }
        *target.pInt = i32Value;
        return true;
    // The fraction is scaled first and truncated afterwards; the other order would turn every
    // fraction below 1 into 0.
    case PLParamStore::Prob:
        if (!truncateToInt(x * PL_PROB_SCALE, &i32Value)) {
            return false;
        }
        *target.pInt = i32Value;
        return true;
    // Stores the complement: 0.25 is kept as three quarters of PL_PROB_SCALE, 1 as 0, and 0 as the
    // full scale.
    case PLParamStore::OneMinusProb:
        if (!truncateToInt((1.0 - x) * PL_PROB_SCALE, &i32Value)) {
            return false;
        }
        *target.pInt = i32Value;
        return true;
    case PLParamStore::Float:
        *target.pFloat = static_cast<float>(x);
        return true;
    // Keeps the square, so 3 is stored as 9 and the sign of the input is lost.
    case PLParamStore::Square:
        *target.pFloat = static_cast<float>(x * x);
        return true;
    case PLParamStore::Byte:
        *target.pByte = x != 0.0 ? 1 : 0;
        return true;
    }
    // Reached only for a store kind the switch does not handle; setParam then reports it like a
    // value out of range.
    return false;
}

// The shared path of both setters after the argument checks: lock, running test, table,
// conversion. `pValue` is the typed value, or null for the text form with `pszValue`.
int setParam(PL* pPL, uint16_t ui16Id, const void* pValue, const char* pszValue, const char* pszExit)
{
    utErrList_o* hErr = pPL->utilities.hErrList;
    // One lock spans the reading of `running` and the store, so for other holders of the semaphore
    // the test and the change are a single step.
    PLLock lock(pPL);
    if (lock.failed()) {
        return VP_ERR_TRACE(hErr, lock.code(), pszExit);
    }
    const int iRunning = pPL->running;
    int iResult = 0;
    const PLParamSpec* pSpec = vpPLFindParam(ui16Id);
    // A null pValue is the mark of the text form, which is why vpPLSetpParam has to refuse null
    // before it calls here.
    const bool bText = pValue == nullptr;
    if (iRunning != 0) {
        // A running PL is reported before the id is looked at, so even an unknown id gives the
        // running error then.
        iResult = VP_ERR_FAIL(hErr, VP_ERR_SIG_PL, kTxtRunning);
    } else if (pSpec == nullptr || (bText ? pSpec->text : pSpec->typed) == PLParamRead::None) {
        // An id without a table entry and an entry that cannot be set in the form used (typed or
        // text) end in the same error.
        iResult = VP_ERR_FAIL(hErr, VP_ERR_PARAM, kTxtInvalidParam);
    } else {
        const double x = bText ? readText(pSpec->text, pszValue) : readTyped(pSpec->typed, pValue);
        // Check and conversion both come before the member is written, so a refused value leaves
        // the old one in place.
        if (!passesCheck(pSpec->check, x)) {
            iResult = VP_ERR_FAIL(hErr, VP_ERR_VALUE, bText ? pSpec->pszTextCheckText : pSpec->pszTypedCheckText);
        } else if (!storeParam(*pPL, *pSpec, x)) {
            iResult = VP_ERR_FAIL(hErr, VP_ERR_VALUE, VP_TXT_OUT_OF_RANGE);
        }
    }
    iResult = lock.release(iResult);
    if (iResult < 0) {
        return VP_ERR_TRACE(hErr, iResult, pszExit);
    }
    // A nonzero `running` was turned into a failure above, so a successful call returns 0 here.
    return iRunning;
}

// --- candidate list ---------------------------------------------------------------------

int destroyCandidate(utList_o*, utMem_o* hMem, void* pItem, void*)
{
    // The records are built by placement new in utMemAlloc memory, so the destructor has to be
    // called by hand before the block goes back. The list calls this for its items, and
    // fillCandidates calls it directly for a record that no list owns yet.
    static_cast<PLOutCandidate*>(pItem)->~PLOutCandidate();
    return utMemFree(hMem, pItem);
}

// Creates the list and fills it with PL_CANDIDATE_COUNT initialised records. After a failure in
// the loop the part-filled list stays in hPOCandidates, and vpPLCreate destroys it.
int fillCandidates(PL* pPL)
{
    utErrList_o* hErr = pPL->utilities.hErrList;
    int32_t i32Result = utListCreate(&pPL->hPOCandidates, &pPL->poolUtilities, PL_CANDIDATE_COUNT, 0, nullptr,
                                     nullptr, nullptr, nullptr, destroyCandidate);
    if (i32Result < 0) {
        // Cleared so that the caller's destroyList finds nothing to destroy.
        pPL->hPOCandidates = nullptr;
        return VP_ERR_TRACE(hErr, i32Result, "utListCreate failed");
    }
    for (int i = 0; i < PL_CANDIDATE_COUNT; ++i) {
        void* pMemory = nullptr;
        i32Result = utMemAlloc(pPL->utilities.hMem, 1, sizeof(PLOutCandidate), &pMemory);
        if (i32Result < 0) {
            return VP_ERR_TRACE(hErr, i32Result, "utMemAlloc failed");
        }
        auto* pCandidate = new (pMemory) PLOutCandidate();
        vpPLSlotPosInit(&pCandidate->slot, 0);
        vpPLOutCandidateInit(pCandidate);
        i32Result = utListInsertHandle(pPL->hPOCandidates, -1, pCandidate);
        if (i32Result < 0) {
            // The insertion failed, so the list will not free this record; without this call it
            // would leak.
            destroyCandidate(nullptr, pPL->utilities.hMem, pCandidate, nullptr);
            return VP_ERR_TRACE(hErr, i32Result, "utListInsertHandle failed");
        }
    }
    return 0;
}

// Destroys a list and clears its handle; the failure is traced with `pszText`.
int destroyList(utErrList_o* hErr, utList_o** phList, const char* pszText)
{
    // An absent list counts as destroyed, which lets callers go through all their lists without
    // knowing which were created.
    if (*phList == nullptr) {
        return 0;
    }
    const int32_t i32Result = utListDestroy(*phList);
    if (i32Result < 0) {
        // The handle is kept on failure; it is cleared only once the list is really gone.
        return VP_ERR_TRACE(hErr, i32Result, pszText);
    }
    *phList = nullptr;
    return 0;
}

int createPool(PL* pPL, utList_o** phPool)
{
    // An existing pool is kept, so creating the same object again does not overwrite and lose its
    // handle.
    return *phPool != nullptr ? 0 : vpPLPoolCreate(pPL, phPool);
}

// Every member but the lists, the parameters included, at its creation value.
void setCreationDefaults(PL* pPL)
{
    // Leaves the pools and the candidate list alone, as vpPLCreate makes those itself. `running`
    // becomes 0 here, which opens the parameters to the setters.
    pPL->bColdStart = 1;
    pPL->running = 0;
    pPL->routeList = nullptr;
    pPL->prevTotalProb = pPL->totalProb = 0;
    pPL->bestCandProb = pPL->candProbSum = pPL->prevCandProbSum = 0;
    pPL->probRatio = 0.55f;
    pPL->drProbSum = 0;
    pPL->setPositionMode = pPL->setPositionTime = pPL->setPositionCount = 0;
    pPL->dbId = VPDBId();
    pPL->curvMaxDist = 10000;
    pPL->curvMetricLimit = 171000000;
    pPL->gpsResetFlag = 0;
    pPL->gpsResetDistance = 0;
    std::fill(std::begin(pPL->distanceCorrection), std::end(pPL->distanceCorrection), 0);
    pPL->searchCentre = PLSearchCentre();
    pPL->cosLat = 1.0f;
    CMBufInit(&pPL->cmBuf);
    vpplTurnInfoInit(&pPL->turnInfo);
    pPL->feedback = PLFeedback();
    vpPLSetDefaultParams(pPL);
}

}  // namespace

// Puts the object in its empty state only. Pools and candidates are made by vpPLCreate, which can
// report a failure by its return code.
PL::PL(VPObject* pOwner) : VPObject(VP_SIG_NONE, VP_NAME_PL, pOwner)
{
    vpPLHeadingRecordInit(&headingRecord);
    vpPLKeyCountClear(&keyCount);
}

int PL::Destroy()
{
    return vpPLDestroy(this);
}

int PL::SetpParam(uint16_t ui16ParamId, void* pValue)
{
    return vpPLSetpParam(this, ui16ParamId, pValue);
}

int PL::SetStringParam(const char* pszName, const char* pszValue)
{
    return vpPLSetStringParam(this, pszName, pszValue);
}

bool PL::isRoadNetworkAvailable() const
{
    // Looks at the L pool alone; segments in the GPS pool do not count. No lock is taken.
    return lPool != nullptr && utListSize(lPool) > 0;
}

// Turns a constructed PL into a usable one. Missing utilities or memory, a failed L pool and a
// failed candidate list end it with an error; a failed GPS pool or map switch-on is only traced,
// and creation goes on.
int vpPLCreate(PL* pPL, const utUtilities_t* pUtilities, VPDiag* pDiagRecord, const char* pszName)
{
    if (pUtilities == nullptr) {
        return VP_ERR_FAIL(nullptr, VP_ERR_NO_UTILITIES, "pUtilities");
    }
    if (pUtilities->hMem == nullptr) {
        return VP_ERR_FAIL(pUtilities->hErrList, VP_ERR_NO_MEMORY, "hMemory");
    }
    utErrList_o* hErr = pUtilities->hErrList;
    pPL->ui16Signature = VP_SIG_PL;
    pPL->SetUtilities(pUtilities);
    pPL->poolUtilities = *pUtilities;
    // Must be cleared before the candidate list is created from these utilities. Everything else
    // in the copy stays equal, so list and records share the same memory handle.
    pPL->poolUtilities.hSem = nullptr;
    pPL->pDiagRecord = pDiagRecord;
    pPL->SetName(pszName != nullptr ? pszName : VP_NAME_PL);

    pPL->dbAccessor = &IVPDatabaseAccessor::getInstance();
    vpPLSlotIdsReset();

    int32_t i32Result = createPool(pPL, &pPL->lPool);
    if (i32Result < 0) {
        return VP_ERR_TRACE(hErr, i32Result, kTxtPoolCreate);
    }
    i32Result = createPool(pPL, &pPL->gpsPool);
    if (i32Result < 0) {
        (void)VP_ERR_TRACE(hErr, i32Result, kTxtPoolCreate);
    }

    setCreationDefaults(pPL);

    // A list left from an earlier creation is reused with its records as they are.
    if (pPL->hPOCandidates == nullptr) {
        i32Result = fillCandidates(pPL);
        if (i32Result < 0) {
            (void)destroyList(hErr, &pPL->lPool, "utListDestroy failed");
            (void)destroyList(hErr, &pPL->gpsPool, "utListDestroy failed");
            (void)destroyList(hErr, &pPL->hPOCandidates, "utListDestroy failed");
            return VP_ERR_TRACE(hErr, i32Result, kTxtCreateExit);
        }
    }

    // Map use is set to off first, so the switch-on below starts from a known state.
    pPL->bUseDbase = 0;
    i32Result = vpPLSetUseDbase(pPL, 1);
    if (i32Result < 0) {
        (void)VP_ERR_TRACE(hErr, i32Result, "vpPLSetDBInfo failed");
    }

    vpPLProbLookupInit(pPL);
    pPL->cycleCounter = 0x7FFF;
    pPL->travelledTotal = 0;
    pPL->calcArg = 0;
    // Drops a processor installed earlier, so vpPLSetLaneMatchProcessor has to be called after
    // creation.
    pPL->laneMatchProcessor.reset();
    vpPLResetEvaluators();
    pPL->gpsReorder.reset();
    vpPLHeadingRecordInit(&pPL->headingRecord);
    return 0;
}

// Frees the lists but not the object itself, which stays with its owner. Failures to destroy a
// list are traced and do not stop the remaining ones.
int vpPLDestroy(PL* pPL)
{
    if (!vpIsPL(pPL)) {
        return badSignature(pPL, VP_TXT_BAD_SIGNATURE);
    }
    utErrList_o* hErr = pPL->utilities.hErrList;
    PLLock lock(pPL, kTxtLockFailedPL, kTxtUnlockFailedPL);
    if (lock.failed()) {
        return lock.code();
    }
    (void)destroyList(hErr, &pPL->hPOCandidates, "utListDestroy failed");
    (void)destroyList(hErr, &pPL->lPool, "utListDestroy Failed");
    (void)destroyList(hErr, &pPL->gpsPool, "utListDestroy Failed");
    (void)destroyList(hErr, &pPL->routeList, "utListDestroy Failed");
    // Cleared while the lock is held; from here on vpIsPL is false, so a second vpPLDestroy ends
    // at its signature test.
    pPL->ui16Signature = VP_SIG_NONE;
    return lock.release(0);
}

int vpPLDestroyAll(PL* pPL)
{
    if (!vpIsPL(pPL)) {
        return badSignature(pPL, VP_TXT_BAD_SIGNATURE);
    }
    utErrList_o* hErr = pPL->utilities.hErrList;
    PLLock lock(pPL, kTxtLockFailedPL, kTxtUnlockFailedPL);
    if (lock.failed()) {
        return lock.code();
    }
    // The fusion layer goes first, while the PL that holds its handle is still intact.
    if (pPL->flCallBacks.hFL != nullptr) {
        const int iResult = vpFLDestroyAll(pPL->flCallBacks.hFL);
        if (iResult < 0) {
            (void)VP_ERR_TRACE(hErr, iResult, "vpFLDestroyAll failed");
        }
    }
    // vpPLDestroy takes the PL's semaphore again while this function holds it, so the code relies
    // on a lock that its holder can take twice.
    const int iResult = vpPLDestroy(pPL);
    if (iResult < 0) {
        (void)VP_ERR_TRACE(hErr, iResult, "vpPLDestroy failed");
    }
    (void)lock.release(0);
    return 0;
}

int vpPLGetDataObject(PL* pPL, const char* pszName, VPObject** ppObject)
{
    if (!vpIsPL(pPL)) {
        return badSignature(pPL, VP_TXT_BAD_SIGNATURE);
    }
    if (pszName == nullptr) {
        return VP_ERR_FAIL(pPL->utilities.hErrList, VP_ERR_NULL_ARG, "ObjectName NULL");
    }
    if (ppObject == nullptr) {
        return VP_ERR_FAIL(pPL->utilities.hErrList, VP_ERR_NULL_ARG, "ppObject");
    }
    PLLock lock(pPL);
    if (lock.failed()) {
        return lock.code();
    }
    // The PL's own name wins over an object of the same name in the fusion layer.
    if (vpObjectNameEquals(pPL, pszName)) {
        *ppObject = pPL;
        return lock.release(0);
    }
    *ppObject = nullptr;
    // Set to null before the fusion layer is asked, so a name nobody knows, or a PL without a
    // fusion layer, gives null with result 0. The argument and lock errors above leave the
    // caller's pointer untouched.
    int iResult = 0;
    if (pPL->flCallBacks.hFL != nullptr) {
        iResult = vpFLGetDataObject(pPL->flCallBacks.hFL, pszName, ppObject);
        if (iResult < 0) {
            iResult = VP_ERR_TRACE(pPL->utilities.hErrList, iResult, nullptr);
        }
    }
    return lock.release(iResult);
}

int vpPLSetpParam(PL* pPL, uint16_t ui16ParamId, void* pValue)
{
    if (!vpIsPL(pPL)) {
        return badSignature(pPL, VP_TXT_BAD_SIGNATURE);
    }
    if (pValue == nullptr) {
        return VP_ERR_TRACE(pPL->utilities.hErrList,
                            VP_ERR_FAIL(pPL->utilities.hErrList, VP_ERR_NULL_ARG, kTxtValueNull), kTxtSetpParamExit);
    }
    return setParam(pPL, ui16ParamId, pValue, nullptr, kTxtSetpParamExit);
}

int vpPLSetStringParam(PL* pPL, const char* pszName, const char* pszValue)
{
    if (!vpIsPL(pPL)) {
        return badSignature(pPL, kTxtBadSignatureText);
    }
    utErrList_o* hErr = pPL->utilities.hErrList;
    if (pszName == nullptr || pszValue == nullptr) {
        return VP_ERR_TRACE(hErr, VP_ERR_FAIL(hErr, VP_ERR_NULL_ARG, kTxtNameOrValueNull), kTxtSetStringParamExit);
    }
    const int iId = vpGetParamIdFromName(pszName);
    // Has to be tested before the cast below, which would turn a negative code into an apparently
    // valid id. Real ids run from 0 to 96 and fit uint16_t.
    if (iId < 0) {
        return VP_ERR_TRACE(hErr, iId, kTxtSetStringParamExit);
    }
    return setParam(pPL, static_cast<uint16_t>(iId), nullptr, pszValue, kTxtSetStringParamExit);
}

// Copies the table, so the caller's struct need not live on; the fusion layer that hFL points to
// must.
int PL::SetFLCallbacks(const FLCallBacks* pTable, int iFlag)
{
    if (!vpIsPL(this)) {
        return badSignature(this, kTxtPLBadSignature, UT_ERR_SEV_WARNING);
    }
    utErrList_o* hErr = utilities.hErrList;
    if (pTable == nullptr) {
        return VP_ERR_FAIL(hErr, VP_ERR_SIG_FL, kTxtCallbacksNull);
    }
    if (pTable->hFL == nullptr) {
        return VP_ERR_FAIL(hErr, VP_ERR_SIG_FL, kTxtCallbacksFLNull);
    }
    PLLock lock(this);
    if (lock.failed()) {
        return lock.code();
    }
    // Every entry but [3] FLSetVehicleStateCB must be present when the table's own entries are
    // installed.
    const bool bComplete = pTable->pfStartPositioning != nullptr && pTable->pfEndPositioning != nullptr &&
                           pTable->pfGetDistance != nullptr && pTable->pfGetSpeed != nullptr &&
                           pTable->pfGetDRPosition != nullptr && pTable->pfGetGPSPosition != nullptr &&
                           pTable->pfGetDRHeading != nullptr && pTable->pfGetGPSHeading != nullptr &&
                           pTable->pfGetDRDeltaInfo != nullptr && pTable->pfGetGPSConfig != nullptr;
    int iResult = 0;
    // With a nonzero flag only hFL is taken from the table, so missing entries do not matter. With
    // flag 0 an incomplete table is refused and the installed one stays in force.
    if (iFlag != 0) {
        flCallBacks = vpFLMakeCallBacks(pTable->hFL);
    } else if (!bComplete) {
        iResult = VP_ERR_FAIL(hErr, VP_ERR_SIG_FL, kTxtCallbackMissing);
    } else {
        flCallBacks = *pTable;
    }
    return lock.release(iResult);
}

int PL::EndWriteFile()
{
    if (!vpIsPL(this)) {
        return badSignature(this, nullptr);
    }
    PLLock lock(this);
    if (lock.failed()) {
        return lock.code();
    }
    // Only forgets the handle; the file is not closed here, and recordVersion keeps its value.
    recordFile = nullptr;
    return lock.release(0);
}

// Result 0 does not promise a fusion layer: *phFL is null as long as no callback table was
// installed.
int vpPLGetFL(PL* pPL, FL** phFL)
{
    if (!vpIsPL(pPL)) {
        return badSignature(pPL, VP_TXT_BAD_SIGNATURE, UT_ERR_SEV_WARNING);
    }
    if (phFL == nullptr) {
        return VP_ERR_FAIL(pPL->utilities.hErrList, VP_ERR_NULL_ARG, "phFL");
    }
    PLLock lock(pPL);
    if (lock.failed()) {
        return lock.code();
    }
    *phFL = pPL->flCallBacks.hFL;
    return lock.release(0);
}

int vpPLBeginWriteFile(PL* pPL, utIO_o* hRecordFile, uint16_t ui16RecordVersion)
{
    if (!vpIsPL(pPL)) {
        return badSignature(pPL, nullptr);
    }
    pPL->recordVersion = ui16RecordVersion;
    if (hRecordFile == nullptr) {
        return VP_ERR_FAIL(pPL->utilities.hErrList, VP_ERR_NULL_ARG, nullptr);
    }
    PLLock lock(pPL, "utSemObjectLock failed", "utSemObjectUnlock failed");
    if (lock.failed()) {
        return lock.code();
    }
    pPL->recordFile = hRecordFile;
    return lock.release(0);
}

// Takes shared ownership of the processor; the PL's share in the previous one ends with the
// assignment, and a null pointer leaves the PL without a processor. pPL must not be null, since
// the lock reads it.
int vpPLSetLaneMatchProcessor(PL* pPL, std::shared_ptr<vp::lanematching::ILaneMatchProcessor> pProcessor)
{
    PLLock lock(pPL);
    pPL->laneMatchProcessor = std::move(pProcessor);
    (void)lock.release(0);
    return 0;
}

int vpPLGetSetPositionCount(const PL* pPL)
{
    return pPL->setPositionCount;
}

// The map access is asked through the process-wide instance, so that a map installed after the
// PL was created is the one used.
std::unique_ptr<IVPSegmentAccessor> vpPLGetSegmentAccessor(PL*, const VPDBId& id)
{
    return IVPDatabaseAccessor::getInstance().getSegmentAccessor(id.toGlobalLinkId(), 1);
}

IShapePointQuery* vpPLGetShapePointQuery(PL*)
{
    return IVPDatabaseAccessor::getInstance().getShapePointQuery();
}

// Appends to pSuccessors and keeps what the caller already had there. Works with a null PL too,
// then without the memo.
int vpPLGetSuccessorInfo(PL* pPL, const zel::nav::middleware::interface::types::routing::GlobalIntersectionId& nodeId,
                         SuccessorInfoList* pSuccessors)
{
    const bool bMemo = pPL != nullptr && pPL->successorMemoOn != 0;
    if (bMemo) {
        for (const PLSuccessorMemo& m : pPL->successorMemo) {
            if (m.nodeId == nodeId) {
                // A memo hit adds the same records and returns the same status as the first query,
                // so a failed answer is repeated as well and the map is not asked again.
                pSuccessors->insert(pSuccessors->end(), m.successors.begin(), m.successors.end());
                return m.result;
            }
        }
    }
    std::unique_ptr<IDBNodeQuery> pQuery = IVPDatabaseAccessor::getInstance().createDBNodeQuery();
    if (!pQuery) {
        // Nothing is put in the memo here, so the next call for this node tries to create a query
        // again.
        return 0;
    }
    // Marks where the new records start, as the memo must not take over the caller's older ones.
    // With 2 records in the list and 3 added by the query, first is 2 and the memo keeps entries 2
    // to 4.
    const std::size_t first = pSuccessors->size();
    const int iResult = pQuery->getSuccessorInfo(nodeId, *pSuccessors);
    if (bMemo) {
        PLSuccessorMemo m;
        m.nodeId = nodeId;
        m.result = iResult;
        m.successors.assign(pSuccessors->begin() + static_cast<std::ptrdiff_t>(first), pSuccessors->end());
        pPL->successorMemo.push_back(std::move(m));
    }
    return iResult;
}

void vpPLSetSuccessorMemo(PL* pPL, bool bOn)
{
    pPL->successorMemoOn = bOn ? 1 : 0;
    // Emptied on switching on as well as off, so a calculation never starts with records read from
    // an earlier state of the map.
    pPL->successorMemo.clear();
}
