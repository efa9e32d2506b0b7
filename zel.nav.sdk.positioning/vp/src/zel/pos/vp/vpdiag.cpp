// VPDiag: the diagnosis event counters.
#include "zel/pos/vp/vpdiag.h"

#include <limits>

#include "zel/pos/vp/sysutils/utsemguard.h"
#include "zel/pos/vp/vperrorhandling.h"

namespace {

const char* const kTxtInvalidEvent = "Invalid EventID";
const char* const kTxtEventRange = "EventID out of Range";
const char* const kTxtDiagBadSignature = "Incorrect object signature";
const char* const kTxtDiagLockFailed = "utSemObjectLock Failed - Diag object";
const char* const kTxtDiagUnlockFailed = "utSemObjectUnLock Failed - Diag object";

int warn(utErrList_o* hErr, uint32_t number, const char* text)
{
    return VP_ERR_SET(hErr, UT_ERR_SEV_WARNING, number, text);
}

// Checks of the getters and the clear: the signature, then the pointers.
int checkDiag(VPDiag* pDiag, const void* pEvent, const void* pEventID)
{
    // The null test must come first because GetSignature is called on the object, and a null
    // object has no error list to report to. Callers stop on a negative result and run this check
    // before locking, as the lock reads the object's utilities.
    if (pDiag == nullptr || pDiag->GetSignature() != VP_SIG_DIAG) {
        return warn(pDiag != nullptr ? pDiag->utilities.hErrList : nullptr, VP_ERR_SIG_DIAG, kTxtDiagBadSignature);
    }
    if (pEvent == nullptr) {
        return VP_ERR_FAIL(pDiag->utilities.hErrList, VP_ERR_NULL_ARG, "pEvent NULL");
    }
    if (pEventID == nullptr) {
        return VP_ERR_FAIL(pDiag->utilities.hErrList, VP_ERR_NULL_ARG, "pEventID NULL");
    }
    return 0;
}

// The diag object's lock, with its own failure texts.
class DiagLock : public UtSemGuard {
public:
    explicit DiagLock(VPDiag* pDiag)
        : UtSemGuard(pDiag->utilities.hSem, pDiag->utilities.hErrList, kTxtDiagLockFailed, kTxtDiagUnlockFailed)
    {
    }
};

// The first set event from `first` on: 1 with record and id, else count 0, id 12 and 0.
int findEvent(VPDiag* pDiag, uint32_t first, VPDiagEvent_t* pEvent, uint16_t* pEventID)
{
    // A count of 0 marks an unset entry. A start at or beyond VP_DIAG_EVENTS skips the loop and
    // gives the empty answer.
    for (uint32_t id = first; id < VP_DIAG_EVENTS; ++id) {
        if (pDiag->aEvents[id].ui16Count != 0) {
            *pEvent = pDiag->aEvents[id];
            *pEventID = static_cast<uint16_t>(id);
            return 1;
        }
    }
    // Only the count is cleared, so the first and last values in the caller's record keep their
    // old contents and mean nothing after a 0.
    pEvent->ui16Count = 0;
    *pEventID = VP_DIAG_ALL_EVENTS;
    return 0;
}

}  // namespace

VPDiag::VPDiag() : VPObject(VP_SIG_DIAG, VP_NAME_DIAG, nullptr), aEvents{} {}

// Must run before events are set or read, since DiagLock takes its semaphore and error list from
// the utilities handed over here.
int VPDiag::Create(const utUtilities_t* pUtilities, const char* pszName)
{
    if (pUtilities == nullptr) {
        return VP_ERR_FAIL(nullptr, VP_ERR_NO_UTILITIES, "pUtilities NULL");
    }
    ui16Signature = VP_SIG_DIAG;
    SetName(pszName);
    SetUtilities(pUtilities);
    for (VPDiagEvent_t& event : aEvents) {
        // Zeroing the count is enough to empty an entry, because vpDiagSetEvent stores a new first
        // value whenever it finds 0.
        event.ui16Count = 0;
    }
    return 0;
}

int VPDiag::Destroy()
{
    return 0;
}

// Setting an empty event with 7 and then 9 leaves count 2, first value 7 and last value 9.
int vpDiagSetEvent(VPDiag* pDiag, uint16_t ui16Id, int32_t i32Value)
{
    if (pDiag == nullptr) {
        return VP_ERR_FAIL(nullptr, VP_ERR_NULL_ARG, "pDiag NULL");
    }
    if (ui16Id >= VP_DIAG_EVENTS) {
        return warn(pDiag->utilities.hErrList, VP_ERR_ID, kTxtInvalidEvent);
    }
    DiagLock lock(pDiag);
    if (lock.failed()) {
        return lock.code();
    }
    VPDiagEvent_t& event = pDiag->aEvents[ui16Id];
    if (event.ui16Count == 0) {
        event.i32FirstValue = i32Value;
    }
    // After 65535 the count restarts at 1, not 0: a 0 would make the event look unset and let the
    // next call replace its first value.
    event.ui16Count = event.ui16Count == std::numeric_limits<uint16_t>::max() ? 1 : event.ui16Count + 1;
    event.i32LastValue = i32Value;
    return lock.release(0);
}

// Starts a walk in ascending id order; the id returned here is passed back to vpDiagGetNextEvent
// until that returns 0.
int vpDiagGetFirstEvent(VPDiag* pDiag, VPDiagEvent_t* pEvent, uint16_t* pEventID)
{
    int iResult = checkDiag(pDiag, pEvent, pEventID);
    if (iResult < 0) {
        return iResult;
    }
    DiagLock lock(pDiag);
    if (lock.failed()) {
        return lock.code();
    }
    return lock.release(findEvent(pDiag, 0, pEvent, pEventID));
}

// The id is both input and output: 3 on entry starts the search at 4. The lock covers a single
// call, so events may be set or cleared between two steps of a walk.
int vpDiagGetNextEvent(VPDiag* pDiag, VPDiagEvent_t* pEvent, uint16_t* pEventID)
{
    int iResult = checkDiag(pDiag, pEvent, pEventID);
    if (iResult < 0) {
        return iResult;
    }
    DiagLock lock(pDiag);
    if (lock.failed()) {
        return lock.code();
    }
    return lock.release(findEvent(pDiag, static_cast<uint32_t>(*pEventID) + 1, pEvent, pEventID));
}

int vpDiagGetEvent(VPDiag* pDiag, VPDiagEvent_t* pEvent, uint16_t ui16Id)
{
    // The address of the by-value id merely satisfies the shared pointer check; its range is
    // tested separately below.
    int iResult = checkDiag(pDiag, pEvent, &ui16Id);
    if (iResult < 0) {
        return iResult;
    }
    if (ui16Id >= VP_DIAG_EVENTS) {
        return VP_ERR_FAIL(pDiag->utilities.hErrList, VP_ERR_ID, kTxtEventRange);
    }
    DiagLock lock(pDiag);
    if (lock.failed()) {
        return lock.code();
    }
    if (pDiag->aEvents[ui16Id].ui16Count != 0) {
        *pEvent = pDiag->aEvents[ui16Id];
        return lock.release(1);
    }
    pEvent->ui16Count = 0;
    return lock.release(0);
}

int vpDiagClearEvent(VPDiag* pDiag, uint16_t ui16Id)
{
    int iResult = checkDiag(pDiag, &ui16Id, &ui16Id);
    if (iResult < 0) {
        return iResult;
    }
    // VP_DIAG_ALL_EVENTS itself is a valid argument that clears every entry, so only larger ids
    // are rejected.
    if (ui16Id > VP_DIAG_ALL_EVENTS) {
        return warn(pDiag->utilities.hErrList, VP_ERR_ID, kTxtInvalidEvent);
    }
    DiagLock lock(pDiag);
    if (lock.failed()) {
        return lock.code();
    }
    for (uint16_t id = 0; id < VP_DIAG_EVENTS; ++id) {
        if (ui16Id == VP_DIAG_ALL_EVENTS || ui16Id == id) {
            pDiag->aEvents[id].ui16Count = 0;
        }
    }
    return lock.release(0);
}
