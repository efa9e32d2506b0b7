// FL: creation and destruction, registration of the sensor objects, message routing and the
// message-processor list.
#include "zel/pos/vp/vpfl.h"

#include <algorithm>

#include "zel/pos/vp/camerasensor.h"
#include "zel/pos/vp/records/vpmsgtypes.h"
#include "zel/pos/vp/sysutils/utsemguard.h"
#include "zel/pos/vp/vpaccelerometer.h"
#include "zel/pos/vp/vpangvel.h"
#include "zel/pos/vp/vpdiffspeedp.h"
#include "zel/pos/vp/vpdil.h"
#include "zel/pos/vp/vperrorhandling.h"
#include "zel/pos/vp/vpexternalgyro.h"
#include "zel/pos/vp/vpflrecord.h"
#include "zel/pos/vp/vpgps.h"
#include "zel/pos/vp/vppressure.h"
#include "zel/pos/vp/vprev.h"
#include "zel/pos/vp/vpsas.h"
#include "zel/pos/vp/vpsignatures.h"
#include "zel/pos/vp/vpspeedp.h"
#include "zel/pos/vp/vptemp.h"

namespace {

// Keeps one FL object's references to its sensor objects and routes messages to them. vpFLCreate
// sets the signature and allocates two buffers; most public vpFL functions then test that
// signature and work under the utilities' semaphore. Registration finds an ObjectID from the
// object's signature and stores the object in the matching member, which MapMessageToObject later
// picks by message type. FL::processMessage is a separate path that hands a message to the
// processors in the list. vpFLDestroy clears the signature, which makes the checked functions
// refuse the object from then on.
const char* const kTxtUnknownType = "unknown message type in FL::MapMessageToObject";
const char* const kTxtInvalidObject = "Invalid sensor object";
const char* const kTxtNotRegistered = "Sensor object is not registered";
const char* const kTxtExtGyroNotRegistered = "Sensor ExtGyro object is not registered";
const char* const kTxtWheelType = "Invalid speed pulse wheel type";
const char* const kTxtWheelTypeFailed = "vpSpeedPulseGetWheelType failed";
const char* const kTxtDiffType = "invalid diff speed pulse type";
const char* const kTxtObj = "pObj";

/// A reference of FL that refuses a second object.
struct UniqueSlot {
    uint8_t ui8ObjectID;
    const char* pszDuplicate;
};

const char* const kTxtDupGps = "GPS object has already been registered";
const char* const kTxtDupCenter = "Center speed pulse object has already been registered";
const char* const kTxtDupLeft = "Left speed pulse object has already been registered";
const char* const kTxtDupRight = "Right speed pulse object has already been registered";
const char* const kTxtDupReverse = "Reverse object has already been registered";
const char* const kTxtDupAngVel = "Angular velocity object has already been registered";
const char* const kTxtDupTemperature = "Temperature object has already been registered";

// Also serves a null FL, where no error list can be reached and null is passed in its place.
int badSignature(const FL* pFL)
{
    return VP_ERR_FAIL(pFL != nullptr ? pFL->utilities.hErrList : nullptr, VP_ERR_SIG_FL, nullptr);
}

// The signature is set in vpFLCreate and cleared in vpFLDestroy, so this holds only between the
// two.
bool alive(const FL* pFL)
{
    return pFL != nullptr && pFL->GetSignature() == VP_SIG_FL;
}

/// Stores `pObject` in `slot`; a held reference fails with `pszDuplicate` unless that is null.
template <class T>
int take(FL* pFL, T*& slot, ISensorObject* pObject, const char* pszDuplicate)
{
    // A null text marks a slot whose object may be replaced. With a text, even registering the
    // held object a second time fails.
    if (slot != nullptr && pszDuplicate != nullptr) {
        return VP_ERR_FAIL(pFL->utilities.hErrList, VP_ERR_VALUE, pszDuplicate);
    }
    // The slot is written only after the cast has succeeded, so a wrong object type leaves the
    // earlier reference in place.
    T* pTyped = dynamic_cast<T*>(pObject);
    if (pTyped == nullptr) {
        return VP_ERR_FAIL(pFL->utilities.hErrList, VP_ERR_VALUE, kTxtInvalidObject);
    }
    slot = pTyped;
    return 0;
}

template <class T>
int release(FL* pFL, T*& slot, ISensorObject* pObject, const char* pszText)
{
    // Only the object that holds the slot can empty it. Both sides are compared as ISensorObject
    // pointers, because the address of a T may differ from that of its base.
    if (slot == nullptr || static_cast<ISensorObject*>(slot) != pObject) {
        return VP_ERR_FAIL(pFL->utilities.hErrList, VP_ERR_VALUE, pszText);
    }
    slot = nullptr;
    return 0;
}

/// The speed-pulse reference of a wheel type, with its duplicate text; null for another type.
VPSpeedPulse** speedPulseSlot(FL* pFL, SPWheelType_t eType, const char** ppszDuplicate)
{
    switch (eType) {
    case VPSP_WHEELTYPE_CENTER:
        *ppszDuplicate = kTxtDupCenter;
        // The address of the member is returned, so registration and removal can write the chosen
        // slot through one path.
        return &pFL->pCenterSpeedPulse;
    case VPSP_WHEELTYPE_LEFT:
        *ppszDuplicate = kTxtDupLeft;
        return &pFL->pLeftSpeedPulse;
    case VPSP_WHEELTYPE_RIGHT:
        *ppszDuplicate = kTxtDupRight;
        return &pFL->pRightSpeedPulse;
    // The duplicate text is not set here; callers start it at null and test the returned slot
    // first.
    default:
        return nullptr;
    }
}

int speedPulseType(FL* pFL, ISensorObject* pObject, SPWheelType_t* pType)
{
    const int rc = vpSpeedPulseGetWheelType(dynamic_cast<VPSpeedPulse*>(pObject), pType);
    // The type behind pType may be used only when this function returns 0; positive results are
    // folded into 0.
    if (rc < 0) {
        return VP_ERR_TRACE(pFL->utilities.hErrList, rc, kTxtWheelTypeFailed);
    }
    return 0;
}

void freeBuffers(FL* pFL)
{
    // Each pointer is nulled after its free, so the function can run again: vpFLDestroy calls it,
    // and the destructor calls it once more.
    if (pFL->pRing != nullptr) {
        utMemFree(pFL->utilities.hMem, pFL->pRing);
        pFL->pRing = nullptr;
    }
    if (pFL->pDeltaInfo != nullptr) {
        utMemFree(pFL->utilities.hMem, pFL->pDeltaInfo);
        pFL->pDeltaInfo = nullptr;
    }
}

}  // namespace

// Gives the members their start values only. The buffers, the utilities and the signature come
// from vpFLCreate, so the checked functions cannot be used before it. Both buffers are sized there
// from i16BufferSize.
FL::FL(VPObject* pParentObject)
    : VPObject(0, VP_NAME_FL, pParentObject),
      hRecordFile(nullptr),
      ui16RecordVersion(0),
      pDiag(nullptr),
      pDIL(nullptr),
      pAngVel(nullptr),
      pTemperature(nullptr),
      pReverse(nullptr),
      pLeftSpeedPulse(nullptr),
      pRightSpeedPulse(nullptr),
      pCenterSpeedPulse(nullptr),
      pGPS(nullptr),
      dwsMapper(this),
      pSteerAngle(nullptr),
      pExternalGyro(nullptr),
      pPressure(nullptr),
      pCamera(nullptr),
      pAccelerometer(nullptr),
      kf(this),
      pRing(nullptr),
      pDeltaInfo(nullptr),
      i32NumDeltas(0),
      ui8ForcedGpsOnly(0),
      step{},
      i16DrTimeStampTol(VPFL_DEFAULT_DRTIMESTAMPTOL),
      i16GpsTimeStampTol(VPFL_DEFAULT_GPSTIMESTAMPTOL),
      i16BufferSize(VPFL_DEFAULT_BUFFERSIZE)
{
}

// After vpFLDestroy this finds nothing to free. Otherwise it still needs a valid hMem, so the
// memory utility must outlive the FL object. The registered sensor objects are not deleted.
FL::~FL()
{
    freeBuffers(this);
}

int FL::Destroy()
{
    return vpFLDestroy(this);
}

int FL::processMessage(const ISensorMessage& msg)
{
    // Processors run in the order they were added, and their results are not looked at. One must
    // not remove itself from inside this call, since erasing the current entry invalidates the
    // loop's iterator.
    for (ISensorMessageProcessor* pProcessor : processors) {
        pProcessor->processMessage(msg);
    }
    return 1;
}

void FL::changeRequestedMode(uint32_t ui32Bit, bool bOn, uint32_t ui32Time)
{
    // Read before the change is applied, because the record needs the mode as it was.
    const uint32_t ui32Previous = kf.ui32CurrentMode;
    // A record is written only when the call reports a change; a request it answers with false
    // leaves no trace in the file.
    if (vpKFApplyModeChange(&kf, ui32Bit, bOn)) {
        const int iRecord = vpFLRecordRequestedBit(this, ui32Previous, kf.ui32RequestedMode, ui32Bit, ui32Time);
        // A failed record is traced but does not undo the mode change, and the caller is not told.
        if (iRecord < 0) {
            (void)VP_ERR_TRACE(utilities.hErrList, iRecord, nullptr);
        }
    }
}

int FL::MapMessageToObject(const ISensorMessage* pMsg, ISensorObject** ppObject)
{
    *ppObject = nullptr;
    // A null message is not an error: the result is 0 and the object is null.
    if (pMsg == nullptr) {
        return 0;
    }
    // A known type whose object is not registered gives 0 with a null object, since casting a null
    // slot yields null. Callers must therefore test the pointer as well as the result.
    switch (pMsg->getMsgType()) {
    case VP_MSG_GPS_DOP:
    case VP_MSG_GPS_POSITION:
    case VP_MSG_GPS_SATELLITES:
    case VP_MSG_GPS_TIME:
    case VP_MSG_GPS_VELOCITY:
        *ppObject = static_cast<ISensorObject*>(pGPS);
        break;
    case VP_MSG_ANGULAR_VELOCITY:
        *ppObject = static_cast<ISensorObject*>(pAngVel);
        break;
    // Speed pulse messages go to the center object; the left and right references are not
    // consulted here.
    case VP_MSG_SPEED_PULSE:
        *ppObject = static_cast<ISensorObject*>(pCenterSpeedPulse);
        break;
    case VP_MSG_REVERSE:
        *ppObject = static_cast<ISensorObject*>(pReverse);
        break;
    case VP_MSG_TEMPERATURE:
        *ppObject = static_cast<ISensorObject*>(pTemperature);
        break;
    case VP_MSG_DIFF_SPEED_PULSE:
        // The wheel index is in the message body, so the concrete type is needed. If the cast
        // fails, the object stays null and the result is 0.
        if (const auto* pDws = dynamic_cast<const DiffSpeedPulseMsg*>(pMsg)) {
            *ppObject = static_cast<ISensorObject*>(dwsMapper.getWheelSensor(pDws->m_msg.ui32WheelIndex));
        }
        break;
    case VP_MSG_STEERING_ANGLE:
        *ppObject = static_cast<ISensorObject*>(pSteerAngle);
        break;
    case VP_MSG_EXTERNAL_GYRO:
        *ppObject = static_cast<ISensorObject*>(pExternalGyro);
        break;
    case VP_MSG_PRESSURE:
        *ppObject = static_cast<ISensorObject*>(pPressure);
        break;
    case VP_MSG_ACCELEROMETER:
        *ppObject = static_cast<ISensorObject*>(pAccelerometer);
        break;
    case VP_MSG_CAMERA:
        *ppObject = static_cast<ISensorObject*>(pCamera);
        break;
    // Only a type without a case is an error. A new message type needs a case here before it can
    // reach a sensor object.
    default:
        return VP_ERR_FAIL(utilities.hErrList, VP_ERR_ID, kTxtUnknownType);
    }
    return 0;
}

int vpFLCreate(FL* pFL, const utUtilities_t* pUtilities, VPDiag* pDiag, const char* pszName)
{
    // Without utilities there is no error list either, so this failure is raised with a null list.
    if (pUtilities == nullptr) {
        return VP_ERR_FAIL(nullptr, VP_ERR_NO_UTILITIES, nullptr);
    }
    if (pUtilities->hMem == nullptr) {
        return VP_ERR_FAIL(pUtilities->hErrList, VP_ERR_NO_MEMORY, nullptr);
    }
    pFL->ui16Signature = VP_SIG_FL;
    pFL->SetUtilities(pUtilities);
    pFL->pDiag = pDiag;
    // A null name falls back to the default, the name that vpFLGetDataObject then compares with.
    pFL->SetName(pszName != nullptr ? pszName : VP_NAME_FL);
    pFL->ui8ForcedGpsOnly = 0;
    // Sensor references are dropped, so objects must be registered after this call. The wheel
    // mapper, pDIL and the processor list are not reset here.
    pFL->pAngVel = nullptr;
    pFL->pTemperature = nullptr;
    pFL->pReverse = nullptr;
    pFL->pLeftSpeedPulse = pFL->pRightSpeedPulse = pFL->pCenterSpeedPulse = nullptr;
    pFL->pGPS = nullptr;
    pFL->pSteerAngle = nullptr;
    pFL->pExternalGyro = nullptr;
    pFL->pPressure = nullptr;
    pFL->pCamera = nullptr;
    pFL->pAccelerometer = nullptr;
    // The one count is used for both buffers, for the fill and for vpKFCreate. The size must be
    // positive, as a negative one would turn into a huge unsigned count.
    const uint32_t ui32Entries = static_cast<uint32_t>(pFL->i16BufferSize);
    int rc = 0;
    // A buffer that is already held is reused, so i16BufferSize must not have changed since it was
    // allocated.
    if (pFL->pRing == nullptr) {
        void* p = nullptr;
        rc = utMemAlloc(pUtilities->hMem, ui32Entries, sizeof(FLLogicalMsg_t), &p);
        pFL->pRing = static_cast<FLLogicalMsg_t*>(p);
    }
    // Runs only if the first allocation went well; each later step tests rc in the same way, so
    // the first error is the one traced at the end.
    if (rc >= 0 && pFL->pDeltaInfo == nullptr) {
        void* p = nullptr;
        rc = utMemAlloc(pUtilities->hMem, ui32Entries, sizeof(DRDeltaInfo), &p);
        pFL->pDeltaInfo = static_cast<DRDeltaInfo*>(p);
    }
    if (rc >= 0) {
        // Gives each ring entry its default values, whether the memory is new or reused.
        std::fill(pFL->pRing, pFL->pRing + ui32Entries, FLLogicalMsg_t{});
        pFL->i16DrTimeStampTol = VPFL_DEFAULT_DRTIMESTAMPTOL;
        pFL->i16GpsTimeStampTol = VPFL_DEFAULT_GPSTIMESTAMPTOL;
        // Receives the delta buffer and the address of i32NumDeltas, so both belong to FL but are
        // shared with kf.
        rc = vpKFCreate(&pFL->kf, pFL, pUtilities, pDiag, pFL->pDeltaInfo, &pFL->i32NumDeltas, ui32Entries);
    }
    // Both buffers are given back whichever step failed, so no half-built pair remains.
    if (rc < 0) {
        freeBuffers(pFL);
        return VP_ERR_TRACE(pUtilities->hErrList, rc, nullptr);
    }
    return 0;
}

int vpFLDestroy(FL* pFL)
{
    if (!alive(pFL)) {
        return badSignature(pFL);
    }
    // The signature test comes before the lock, because hSem can only be read from a valid FL.
    UtSemGuard lock(pFL->utilities.hSem, pFL->utilities.hErrList);
    if (lock.failed()) {
        return lock.code();
    }
    // Cleared while the lock is held. A second vpFLDestroy then ends in the signature error
    // instead of repeating the teardown.
    pFL->ui16Signature = VP_SIG_NONE;
    // Wheel indexes start at 1 and include kWheels, so a loop from 0 would miss the last wheel.
    for (uint32_t i = 1; i <= DWSSensorMapper::kWheels; ++i) {
        pFL->dwsMapper.setWheelSensor(nullptr, i);
    }
    freeBuffers(pFL);
    return lock.release(0);
}

int vpFLDestroyAll(FL* pFL)
{
    if (!alive(pFL)) {
        return badSignature(pFL);
    }
    UtSemGuard lock(pFL->utilities.hSem, pFL->utilities.hErrList);
    if (lock.failed()) {
        return lock.code();
    }
    // The DIL goes first, and a missing one counts as success. If it fails, FL is left undestroyed
    // with its signature intact, so the call can be repeated.
    int rc = pFL->pDIL != nullptr ? pFL->pDIL->DestroyAll() : 0;
    if (rc >= 0) {
        // Destroy leads to vpFLDestroy, which takes hSem again while it is held here. This path
        // therefore relies on a semaphore that one thread may take twice.
        rc = pFL->Destroy();
    }
    return lock.release(rc < 0 ? VP_ERR_TRACE(pFL->utilities.hErrList, rc, nullptr) : 0);
}

int vpFLGetDataObject(FL* pFL, const char* pszName, VPObject** ppObject)
{
    if (!alive(pFL)) {
        return badSignature(pFL);
    }
    if (pszName == nullptr) {
        return VP_ERR_FAIL(pFL->utilities.hErrList, VP_ERR_NULL_ARG, "ObjectName NULL");
    }
    if (ppObject == nullptr) {
        return VP_ERR_FAIL(pFL->utilities.hErrList, VP_ERR_NULL_ARG, "ppObject");
    }
    UtSemGuard lock(pFL->utilities.hSem, pFL->utilities.hErrList);
    if (lock.failed()) {
        return lock.code();
    }
    // FL's own name is tried first, so an object of the same name in the DIL is not reached
    // through this function.
    if (vpObjectNameEquals(pFL, pszName)) {
        *ppObject = pFL;
        return lock.release(0);
    }
    *ppObject = nullptr;
    // Without a DIL the result is 0 and the object is null, so success alone does not mean that
    // the name was found.
    const int rc = pFL->pDIL != nullptr ? vpDILGetObjectByName(pFL->pDIL, pszName, ppObject) : 0;
    return lock.release(rc);
}

int vpFLSetDIL(FL* pFL, VPDIL* pDIL)
{
    if (!alive(pFL)) {
        return badSignature(pFL);
    }
    // Null is refused, so the reference can be replaced but not removed this way.
    if (pDIL == nullptr) {
        return VP_ERR_FAIL(pFL->utilities.hErrList, VP_ERR_NULL_ARG, "pDIL");
    }
    pFL->pDIL = pDIL;
    return 0;
}

int vpFLGetDIL(FL* pFL, VPDIL** ppDIL)
{
    if (!alive(pFL)) {
        return badSignature(pFL);
    }
    // The DIL handed out may still be null with result 0 if vpFLSetDIL has not been called.
    if (ppDIL == nullptr) {
        return VP_ERR_FAIL(pFL->utilities.hErrList, VP_ERR_NULL_ARG, "ppDIL");
    }
    *ppDIL = pFL->pDIL;
    return 0;
}

/// Runs `op` (FL, object, its ObjectID) under the lock after the checks both registrations share.
template <class Op>
static int withObject(FL* pFL, ISensorObject* pObject, Op op)
{
    if (!alive(pFL)) {
        return badSignature(pFL);
    }
    if (pObject == nullptr) {
        return VP_ERR_FAIL(pFL->utilities.hErrList, VP_ERR_NULL_ARG, kTxtObj);
    }
    UtSemGuard lock(pFL->utilities.hSem, pFL->utilities.hErrList);
    if (lock.failed()) {
        return lock.code();
    }
    uint8_t ui8ObjectID = 0;
    // The kind of object is read from its signature, not named by the caller, so the ID and the
    // object cannot disagree.
    const int rc = vpGetObjectIdFromSignature(pObject, &ui8ObjectID);
    if (rc < 0) {
        return lock.release(VP_ERR_TRACE(pFL->utilities.hErrList, rc, nullptr));
    }
    // `op` gets only the ObjectID; FL and the object reach it through the lambda's captures. It
    // runs with the lock held, and its result passes through release.
    return lock.release(op(ui8ObjectID));
}

static int registerObject(FL* pFL, ISensorObject* pObject, uint8_t ui8ObjectID)
{
    int rc = 0;
    // Comes before the checks below, so an object whose registration is then refused has had this
    // call too.
    pObject->ClearBuffer();
    switch (ui8ObjectID) {
    case VP_OBJID_GPS:
        rc = take(pFL, pFL->pGPS, pObject, kTxtDupGps);
        break;
    // Three slots share this ObjectID, and the object's wheel type picks one. For a left wheel the
    // slot is pLeftSpeedPulse, so a registered center object does not count as a duplicate.
    case VP_OBJID_SPEEDPULSE: {
        SPWheelType_t eType = VPSP_WHEELTYPE_CENTER;
        rc = speedPulseType(pFL, pObject, &eType);
        // The error has already been traced and eType cannot be relied on, so no slot is chosen.
        if (rc < 0) {
            break;
        }
        const char* pszDuplicate = nullptr;
        VPSpeedPulse** ppSlot = speedPulseSlot(pFL, eType, &pszDuplicate);
        rc = ppSlot == nullptr ? VP_ERR_FAIL(pFL->utilities.hErrList, VP_ERR_VALUE, kTxtWheelType)
                               : take(pFL, *ppSlot, pObject, pszDuplicate);
        break;
    }
    case VP_OBJID_REVERSE:
        rc = take(pFL, pFL->pReverse, pObject, kTxtDupReverse);
        break;
    case VP_OBJID_ANGVEL:
        rc = take(pFL, pFL->pAngVel, pObject, kTxtDupAngVel);
        break;
    case VP_OBJID_TEMPERATURE:
        rc = take(pFL, pFL->pTemperature, pObject, kTxtDupTemperature);
        break;
    case VP_OBJID_DIFFSPEEDPULSE: {
        auto* pWheel = dynamic_cast<VPDiffSpeedPulse*>(pObject);
        rc = pWheel == nullptr ? VP_ERR_FAIL(pFL->utilities.hErrList, VP_ERR_VALUE, kTxtDiffType) : 0;
        // These objects live in the mapper under their wheel type instead of in a member of FL. No
        // duplicate check is made here.
        if (pWheel != nullptr) {
            pFL->dwsMapper.setWheelSensor(pWheel, pWheel->GetWheelType());
        }
        break;
    }
    // From here on the cases pass a null text, so a later object silently takes the place of the
    // earlier one.
    case VP_OBJID_STEERANGLE:
        rc = take(pFL, pFL->pSteerAngle, pObject, nullptr);
        break;
    case VP_OBJID_EXTERNALGYRO:
        rc = take(pFL, pFL->pExternalGyro, pObject, nullptr);
        break;
    case VP_OBJID_PRESSURE:
        rc = take(pFL, pFL->pPressure, pObject, nullptr);
        break;
    case VP_OBJID_ACCELEROMETER:
        rc = take(pFL, pFL->pAccelerometer, pObject, nullptr);
        break;
    case VP_OBJID_CAMERA:
        rc = take(pFL, pFL->pCamera, pObject, nullptr);
        break;
    default:
        rc = VP_ERR_FAIL(pFL->utilities.hErrList, VP_ERR_VALUE, kTxtInvalidObject);
        break;
    }
    return rc;
}

static int unregisterObject(FL* pFL, ISensorObject* pObject, uint8_t ui8ObjectID)
{
    int rc = 0;
    switch (ui8ObjectID) {
    case VP_OBJID_GPS:
        rc = release(pFL, pFL->pGPS, pObject, kTxtNotRegistered);
        break;
    case VP_OBJID_SPEEDPULSE: {
        SPWheelType_t eType = VPSP_WHEELTYPE_CENTER;
        rc = speedPulseType(pFL, pObject, &eType);
        const char* pszDuplicate = nullptr;
        // After a failed type query no slot is looked up, and the error in rc is kept as the
        // result. The duplicate text is only needed to make the call.
        VPSpeedPulse** ppSlot = rc < 0 ? nullptr : speedPulseSlot(pFL, eType, &pszDuplicate);
        if (rc >= 0) {
            rc = ppSlot == nullptr ? VP_ERR_FAIL(pFL->utilities.hErrList, VP_ERR_VALUE, kTxtWheelType)
                                   : release(pFL, *ppSlot, pObject, kTxtNotRegistered);
        }
        break;
    }
    case VP_OBJID_REVERSE:
        rc = release(pFL, pFL->pReverse, pObject, kTxtNotRegistered);
        break;
    case VP_OBJID_ANGVEL:
        rc = release(pFL, pFL->pAngVel, pObject, kTxtNotRegistered);
        break;
    case VP_OBJID_TEMPERATURE:
        rc = release(pFL, pFL->pTemperature, pObject, kTxtNotRegistered);
        break;
    case VP_OBJID_DIFFSPEEDPULSE: {
        auto* pWheel = dynamic_cast<VPDiffSpeedPulse*>(pObject);
        // The mapper must still hold this very object. If another one has since taken the wheel,
        // the call fails and the newer one stays registered.
        if (pWheel != nullptr && pFL->dwsMapper.getWheelSensor(pWheel->GetWheelType()) == pWheel) {
            pFL->dwsMapper.setWheelSensor(nullptr, pWheel->GetWheelType());
        } else {
            rc = VP_ERR_FAIL(pFL->utilities.hErrList, VP_ERR_VALUE, kTxtNotRegistered);
        }
        break;
    }
    case VP_OBJID_STEERANGLE:
        rc = release(pFL, pFL->pSteerAngle, pObject, kTxtNotRegistered);
        break;
    case VP_OBJID_EXTERNALGYRO:
        rc = release(pFL, pFL->pExternalGyro, pObject, kTxtExtGyroNotRegistered);
        break;
    default:
        rc = VP_ERR_FAIL(pFL->utilities.hErrList, VP_ERR_VALUE, kTxtInvalidObject);
        break;
    }
    return rc;
}

int FLRegister(FL* pFL, ISensorObject* pObject)
{
    // Capturing by reference is fine because withObject runs the lambda before it returns and does
    // not store it.
    return withObject(pFL, pObject, [&](uint8_t ui8ObjectID) { return registerObject(pFL, pObject, ui8ObjectID); });
}

int vpFLUnregisterObject(FL* pFL, ISensorObject* pObject)
{
    return withObject(pFL, pObject, [&](uint8_t ui8ObjectID) { return unregisterObject(pFL, pObject, ui8ObjectID); });
}

// Routes a message to at most one sensor object and does not serve the processor list. It tests no
// signature and takes no lock, so the caller must pass a valid FL.
int vpFLProcessMessage(FL* pFL, const ISensorMessage* pMsg)
{
    ISensorObject* pObject = nullptr;
    const int rc = pFL->MapMessageToObject(pMsg, &pObject);
    if (rc < 0) {
        return rc;
    }
    // Null covers both a null message and a sensor that is not registered; the message is then
    // dropped with result 0.
    if (pObject != nullptr) {
        pObject->ProcessMessage(pMsg);
    }
    return 0;
}

int vpFLAddMessageProcessor(FL* pFL, ISensorMessageProcessor* pProcessor)
{
    // Null and repeated pointers give 0 and leave the list as it was, so a processor gets each
    // message once. The list holds plain pointers, so a processor must stay alive until it is
    // removed.
    if (pProcessor == nullptr ||
        std::find(pFL->processors.begin(), pFL->processors.end(), pProcessor) != pFL->processors.end()) {
        return 0;
    }
    pFL->processors.push_back(pProcessor);
    return 1;
}

int vpFLRemoveMessageProcessor(FL* pFL, ISensorMessageProcessor* pProcessor)
{
    const auto it = std::find(pFL->processors.begin(), pFL->processors.end(), pProcessor);
    // Covers an empty list and an unknown pointer; 1 is returned only when an entry was really
    // removed.
    if (it == pFL->processors.end()) {
        return 0;
    }
    // Erasing keeps the order of the remaining processors, and with it the order in which they are
    // called.
    pFL->processors.erase(it);
    return 1;
}
