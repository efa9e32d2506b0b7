// FL: the step, the selection of the next dead-reckoning message, the GNSS fix scan, the merge
// into the logical message ring and the resynchronisation after a backward step time.
#include "zel/pos/vp/vpflstep.h"

#include <cstring>

#include "zel/pos/vp/camerasensor.h"
#include "zel/pos/vp/sysutils/utsemguard.h"
#include "zel/pos/vp/vpaccelerometer.h"
#include "zel/pos/vp/vpangvel.h"
#include "zel/pos/vp/vpdiag.h"
#include "zel/pos/vp/vpdiffspeedp.h"
#include "zel/pos/vp/vpdil.h"
#include "zel/pos/vp/vperrorhandling.h"
#include "zel/pos/vp/vpexternalgyro.h"
#include "zel/pos/vp/vpfl.h"
#include "zel/pos/vp/vpflcb.h"
#include "zel/pos/vp/vppressure.h"
#include "zel/pos/vp/vprev.h"
#include "zel/pos/vp/vpsas.h"
#include "zel/pos/vp/vpspeedp.h"
#include "zel/pos/vp/vptemp.h"

namespace {

// With a step time of 5000 the resynchronisation keeps messages up to and including 7000 and drops
// those above.
constexpr uint32_t kResyncWindow = 2000;  ///< ms after the step time that stay in the frames

/// The wheel of the last chosen differential wheel-pulse message (0 at start).
uint32_t g_ui32LastWheel = 0;

void event(FL* pFL, uint16_t ui16Id, uint32_t ui32Value)
{
    // Diagnosis is optional; without it events vanish silently and the step behaves the same.
    if (pFL->pDiag != nullptr) {
        vpDiagSetEvent(pFL->pDiag, ui16Id, static_cast<int32_t>(ui32Value));
    }
}

/// The next message of an object's window without taking it; null when none.
template <class Obj>
const typename Obj::Message* peek(Obj* pObject)
{
    typename Obj::Message* pMsg = nullptr;
    // A sensor that is not configured has a null object and looks just like one with an empty
    // window, so callers need no test of their own.
    if (pObject == nullptr || pObject->vpBufferVeskGetNext(&pMsg, 0) < 0) {
        return nullptr;
    }
    return pMsg;
}

/// A candidate of the selection.
struct Candidate {
    const ISensorMessage* pMsg = nullptr;
    const void* pPayload = nullptr;
    ISensorObject* pObject = nullptr;
    int32_t i32Kind = FL_MSG_OTHER;
    // Starts at the largest value so that the first message in time wins against it.
    uint32_t ui32Time = 0xFFFFFFFFu;
    // The mapper's wheel number, counted from 1; 0 means that the candidate is not a differential
    // wheel message.
    uint32_t ui32Wheel = 0;
    // Index into apPeeked, or -1 for sensors that have no slot there.
    int iPeekSlot = -1;
};

template <class Obj>
void consider(Candidate& best, Obj* pObject, int32_t i32Kind, uint32_t T, int iPeekSlot = -1,
              const ISensorMessage** ppPeeked = nullptr, uint32_t ui32Wheel = 0)
{
    const auto* pMsg = peek(pObject);
    // The slot is written before any test, so it also shows a message that is later than T, and
    // becomes null when the window is empty.
    if (ppPeeked != nullptr) {
        *ppPeeked = pMsg;
    }
    if (pMsg == nullptr) {
        return;
    }
    const uint32_t t = pMsg->getTimeStamp();
    // The comparison is strict, so on equal times the object considered first wins. With two
    // messages at 500 the order of the calls in select() decides, while one at 499 beats both.
    if (t <= T && t < best.ui32Time) {
        best.pMsg = pMsg;
        best.pPayload = &pMsg->m_msg;
        best.pObject = pObject;
        best.i32Kind = i32Kind;
        best.ui32Time = t;
        best.ui32Wheel = ui32Wheel;
        best.iPeekSlot = iPeekSlot;
    }
}

Candidate select(FL* pFL, uint32_t T)
{
    Candidate best;
    FLStep_t& s = pFL->step;
    // Nothing is consumed here: select() can be repeated with the same result until take() is
    // called. The order of these calls is the priority at equal times.
    consider(best, pFL->pAngVel, FL_MSG_ANGVEL, T, FL_PEEK_ANGVEL, &s.apPeeked[FL_PEEK_ANGVEL]);
    consider(best, pFL->pTemperature, FL_MSG_TEMPERATURE, T, FL_PEEK_TEMPERATURE, &s.apPeeked[FL_PEEK_TEMPERATURE]);
    consider(best, pFL->pReverse, FL_MSG_REVERSE, T, FL_PEEK_REVERSE, &s.apPeeked[FL_PEEK_REVERSE]);
    consider(best, pFL->pCenterSpeedPulse, FL_MSG_CENTER_PULSE, T, FL_PEEK_CENTER, &s.apPeeked[FL_PEEK_CENTER]);
    consider(best, pFL->pLeftSpeedPulse, FL_MSG_LEFT_PULSE, T, FL_PEEK_LEFT, &s.apPeeked[FL_PEEK_LEFT]);
    consider(best, pFL->pRightSpeedPulse, FL_MSG_RIGHT_PULSE, T, FL_PEEK_RIGHT, &s.apPeeked[FL_PEEK_RIGHT]);
    // The wheels from the one after the last chosen, all four in turn.
    for (uint32_t i = 1; i <= DWSSensorMapper::kWheels; ++i) {
        // After wheel 2 the order is 3, 4, 1, 2; at the start, with 0, it is 1, 2, 3, 4. As equal
        // times favour the first one considered, the rotation keeps one wheel from always going
        // ahead of the others.
        const uint32_t ui32Wheel = (g_ui32LastWheel + i - 1) % DWSSensorMapper::kWheels + 1;
        consider(best, pFL->dwsMapper.getWheelSensor(ui32Wheel), FL_MSG_OTHER, T, -1, nullptr, ui32Wheel);
    }
    consider(best, pFL->pSteerAngle, FL_MSG_OTHER, T);
    consider(best, pFL->pExternalGyro, FL_MSG_OTHER, T);
    consider(best, pFL->pPressure, FL_MSG_OTHER, T);
    consider(best, pFL->pCamera, FL_MSG_OTHER, T);
    consider(best, pFL->pAccelerometer, FL_MSG_OTHER, T);
    return best;
}

/// Takes the chosen message out of its window.
void take(const Candidate& c)
{
    if (c.pObject != nullptr) {
        c.pObject->SkipVeskMsg();
    }
    if (c.ui32Wheel != 0) {
        // The last wheel is stored as 0, which leads to wheel 1 next, just as the start value
        // does. The variable belongs to the file and not to an FL, so all instances share it.
        g_ui32LastWheel = c.ui32Wheel == DWSSensorMapper::kWheels ? 0 : c.ui32Wheel;
    }
}

uint32_t recordTime(const GPSMsg_t* pRecord)
{
    // Every record kind starts with its time stamp, so the first four bytes of the union serve for
    // all tags without looking at the tag.
    uint32_t t = 0;
    std::memcpy(&t, &pRecord->u, sizeof t);
    return t;
}

bool complete(const FL* pFL, const FLGpsFix_t& f)
{
    const uint32_t ui32Tol = static_cast<uint32_t>(pFL->i16GpsTimeStampTol);
    // Satellites and time are not required, because appendFix() can use saved ones. With a start
    // of 1000 and a tolerance of 100, a record at 1099 counts and one at 1100 does not.
    for (const GPSMsg_t* p : {f.pPosition, f.pVelocity, f.pDOP}) {
        if (p == nullptr) {
            return false;
        }
        const uint32_t t = recordTime(p);
        // The test against the start comes first; without it an earlier time would wrap in the
        // unsigned subtraction.
        if (t < f.ui32Start || t - f.ui32Start >= ui32Tol) {
            return false;
        }
    }
    return true;
}

void dropOpen(FL* pFL, FLGpsFix_t& f)
{
    // Only position and velocity are reported as dropped. The reset then clears the other record
    // pointers, the start time and the state as well.
    if (f.pPosition != nullptr) {
        event(pFL, VPFL_EVENT_POSITION_DROPPED, recordTime(f.pPosition));
    }
    if (f.pVelocity != nullptr) {
        event(pFL, VPFL_EVENT_VELOCITY_DROPPED, recordTime(f.pVelocity));
    }
    f = FLGpsFix_t{};
}

/// A position or velocity record replaces a held one (an event for the dropped one) and opens the fix.
void replace(FL* pFL, FLGpsFix_t& f, const GPSMsg_t*& pSlot, const GPSMsg_t* pRecord, uint16_t ui16Event)
{
    if (pSlot != nullptr) {
        event(pFL, ui16Event, recordTime(pSlot));
    }
    // The slot is a reference to the pointer inside the fix, so the newest record of a kind takes
    // the place of the older one.
    pSlot = pRecord;
    f.ui8State = FL_FIX_OPEN;
}

int join(FL* pFL, FLGpsFix_t& f, const GPSMsg_t* pRecord)
{
    switch (pRecord->ui8Tag) {
    case VP_GPS_TAG_POSITION:
        replace(pFL, f, f.pPosition, pRecord, VPFL_EVENT_POSITION_DROPPED);
        return 0;
    case VP_GPS_TAG_VELOCITY:
        replace(pFL, f, f.pVelocity, pRecord, VPFL_EVENT_VELOCITY_DROPPED);
        return 0;
    case VP_GPS_TAG_DOP:
        // DOP, satellite and time records replace earlier ones without an event and do not open
        // the fix; only position and velocity do that.
        f.pDOP = pRecord;
        return 0;
    case VP_GPS_TAG_SATELLITES:
        f.pSatellites = pRecord;
        return 0;
    case VP_GPS_TAG_TIME:
        f.pTime = pRecord;
        return 0;
    default:
        return VP_ERR_FAIL(pFL->utilities.hErrList, VP_ERR_SIG_GPS, nullptr);
    }
}

/// Scans the GNSS frame for the next fix at or before T; exhausted when none is complete.
int nextFix(FL* pFL, uint32_t T)
{
    FLStep_t& s = pFL->step;
    FLGpsFix_t& f = s.fix;
    f = FLGpsFix_t{};
    // Assumed until a complete fix is found, so each early return leaves merge() with no fix to
    // append.
    s.ui8GpsExhausted = 1;
    VPGPS* pGps = pFL->pGPS;
    if (pGps == nullptr) {
        return 0;
    }
    const uint32_t ui32Tol = static_cast<uint32_t>(pFL->i16GpsTimeStampTol);
    const GPSMsg_t* pEnd = nullptr;
    int rc = 0;
    for (;;) {
        GPSMsg_t* pRecord = nullptr;
        // This call moves the read position on, so each record that is read but not used has to be
        // given back by the rewind at the end.
        rc = pGps->vpBufferVeskGetNext(&pRecord, 1);
        if (rc < 0 || pRecord == nullptr) {
            break;
        }
        const uint32_t t = recordTime(pRecord);
        if (t > T) {
            pEnd = pRecord;
            break;
        }
        if (f.pFirst == nullptr) {
            f.pFirst = pRecord;
            f.ui32Start = t;
        } else if (t - f.ui32Start > ui32Tol) {
            // The record lies outside the tolerance of the group. If the group is complete, the
            // record is left for the next fix; if not, the group is dropped and this record starts
            // a new one.
            if (complete(pFL, f)) {
                pEnd = pRecord;
                break;
            }
            dropOpen(pFL, f);
            f.pFirst = pRecord;
            f.ui32Start = t;
        }
        rc = join(pFL, f, pRecord);
        if (rc < 0) {
            return rc;
        }
    }
    // Evaluated again after the loop, since the scan can also end because the records ran out or
    // one lies after T.
    if (complete(pFL, f)) {
        f.ui8State = FL_FIX_COMPLETE;
        s.ui8GpsExhausted = 0;
    } else if (f.ui8State == FL_FIX_OPEN && T - f.ui32Start > ui32Tol) {
        // More time than the tolerance has passed since the start, so the missing records can no
        // longer arrive in time. With a start of 1000 and a tolerance of 100, T = 1050 keeps the
        // fix open and T = 1200 drops it.
        dropOpen(pFL, f);
    }
    // An open fix goes back to its first record, so the next step reads the whole group again
    // together with what has arrived since. Otherwise only the record that ended the scan is
    // returned.
    const GPSMsg_t* pRewind = (s.ui8GpsExhausted != 0 && f.ui8State == FL_FIX_OPEN) ? f.pFirst : pEnd;
    if (pRewind != nullptr) {
        pGps->vpBufferRewindVeskMsg(pRewind);
    }
    return rc < 0 ? rc : 0;
}

uint32_t fixTime(const FLGpsFix_t& f)
{
    // An open fix may hold only a velocity so far; its start then stands in for the position time.
    return f.pPosition != nullptr ? recordTime(f.pPosition) : f.ui32Start;
}

void append(FL* pFL, const FLLogicalMsg_t& entry, uint32_t ui32Time)
{
    FLStep_t& s = pFL->step;
    const uint32_t n = static_cast<uint32_t>(pFL->i16BufferSize);
    // A full ring overwrites its oldest entry and the count stays at n. With n = 4 and the write
    // index at 1, entry 1 is replaced and the oldest is then entry 2. The size must not be 0, as
    // it is the divisor below.
    if (s.ui32Count == n) {
        event(pFL, VPFL_EVENT_RING_OVERFLOW, ui32Time);
    } else {
        ++s.ui32Count;
    }
    pFL->pRing[s.ui32Write] = entry;
    s.ui32Write = (s.ui32Write + 1) % n;
}

void appendFix(FL* pFL)
{
    FLStep_t& s = pFL->step;
    const FLGpsFix_t& f = s.fix;
    const uint32_t t = fixTime(f);
    // The ring has to stay in time order for the filter, so a fix older than the last merged entry
    // is reported and left out. An equal time is accepted.
    if (t < s.ui32LastMerged) {
        event(pFL, VPFL_EVENT_LATE_FIX, t);
        return;
    }
    s.ui32LastMerged = t;
    FLLogicalMsg_t entry{};
    entry.i32Kind = FL_MSG_GPS;
    // Position, velocity and DOP are used without a null test, because merge() calls this only
    // while a complete fix is held. The entry holds pointers into the records and no copies.
    entry.pPayload = &f.pPosition->u.position;
    entry.pVelocity = &f.pVelocity->u.velocity;
    entry.pDOP = &f.pDOP->u.dop;
    constexpr size_t kFlagOffset = sizeof(uint32_t);  // the byte after the time stamp
    // A missing satellite or time record is replaced by the one that FLEndPositioningCB saved. If
    // the flag byte of the saved one is 0, the pointer in the entry stays null.
    if (f.pSatellites != nullptr) {
        entry.pSatellites = &f.pSatellites->u.sat;
    } else if (reinterpret_cast<const uint8_t*>(&s.savedSatellites)[kFlagOffset] != 0) {
        entry.pSatellites = &s.savedSatellites;
    }
    if (f.pTime != nullptr) {
        entry.pTime = &f.pTime->u.time;
    } else if (reinterpret_cast<const uint8_t*>(&s.savedTime)[kFlagOffset] != 0) {
        entry.pTime = &s.savedTime;
    }
    append(pFL, entry, t);
}

void handle(FL* pFL, const Candidate& c)
{
    FLStep_t& s = pFL->step;
    // Messages of kind FL_MSG_OTHER are accepted even when late, and their payload is left null.
    // Known kinds must not be older than the last merged entry.
    if (c.ui32Time >= s.ui32LastMerged || c.i32Kind == FL_MSG_OTHER) {
        s.ui32LastMerged = c.ui32Time;
        FLLogicalMsg_t entry{};
        entry.i32Kind = c.i32Kind;
        entry.pMsg = c.pMsg;
        entry.pPayload = c.i32Kind == FL_MSG_OTHER ? nullptr : c.pPayload;
        append(pFL, entry, c.ui32Time);
        return;
    }
    if (c.iPeekSlot >= 0) {
        // The late message has already been taken from its window and is not merged, so its peek
        // slot must not go on pointing to it.
        s.apPeeked[c.iPeekSlot] = nullptr;
    }
    event(pFL, VPFL_EVENT_LATE_MESSAGE, c.ui32Time);
}

/// Takes out of a window every message above the limit, up to the first at or below it.
template <class Obj>
void dropAbove(Obj* pObject, uint32_t ui32Limit)
{
    for (;;) {
        const auto* pMsg = peek(pObject);
        if (pMsg == nullptr || pMsg->getTimeStamp() <= ui32Limit) {
            return;
        }
        pObject->SkipVeskMsg();
    }
}

void dropGpsAbove(VPGPS* pGps, uint32_t ui32Limit)
{
    if (pGps == nullptr) {
        return;
    }
    for (;;) {
        GPSMsg_t* pRecord = nullptr;
        if (pGps->vpBufferVeskGetNext(&pRecord, 1) < 0 || pRecord == nullptr) {
            return;
        }
        // The record has already been read here, unlike in dropAbove(), so the first one to be
        // kept has to be put back.
        if (recordTime(pRecord) <= ui32Limit) {
            pGps->vpBufferRewindVeskMsg(pRecord);
            return;
        }
    }
}

void resynchronise(FL* pFL, uint32_t T)
{
    const uint32_t ui32Limit = T + kResyncWindow;
    dropGpsAbove(pFL->pGPS, ui32Limit);
    dropAbove(pFL->pAngVel, ui32Limit);
    dropAbove(pFL->pTemperature, ui32Limit);
    dropAbove(pFL->pReverse, ui32Limit);
    dropAbove(pFL->pCenterSpeedPulse, ui32Limit);
    dropAbove(pFL->pLeftSpeedPulse, ui32Limit);
    dropAbove(pFL->pRightSpeedPulse, ui32Limit);
    // With 0 as the last merged time no message or fix counts as late, so those before the old
    // time are merged again.
    pFL->step.ui32LastMerged = 0;
    pFL->kf.distance.i32Time = 0;
    event(pFL, VPFL_EVENT_RESYNC, T);
}

int merge(FL* pFL, uint32_t T)
{
    FLStep_t& s = pFL->step;
    // The ring is filled anew in each step; entries from the step before are not carried over.
    s.ui32Write = 0;
    s.ui32Count = 0;
    // A step time before the last merged entry means that time has jumped back. Without the
    // resynchronisation the new messages would be refused as late.
    if (T < s.ui32LastMerged) {
        resynchronise(pFL, T);
    }
    Candidate d = select(pFL, T);
    int rc = nextFix(pFL, T);
    while (rc >= 0) {
        if (d.pMsg == nullptr) {
            // No sensor message is left up to T: the remaining complete fixes are appended, and
            // the step ends when there are none.
            if (s.ui8GpsExhausted != 0) {
                break;
            }
            appendFix(pFL);
            rc = nextFix(pFL, T);
            continue;
        }
        // Strictly earlier, so at equal times the sensor message goes first. With messages at 900
        // and 950 and a fix at 950, the ring gets 900, 950 and then the fix.
        if (s.ui8GpsExhausted == 0 && fixTime(s.fix) < d.ui32Time) {
            appendFix(pFL);
            rc = nextFix(pFL, T);
            continue;
        }
        // An earlier fix is still waiting for records. Merging the message now would make that fix
        // late once it is complete, so merging stops here.
        if (s.ui8GpsExhausted != 0 && s.fix.ui8State == FL_FIX_OPEN && fixTime(s.fix) < d.ui32Time) {
            break;  // the message stays in its window for the next step
        }
        take(d);
        handle(pFL, d);
        d = select(pFL, T);
    }
    return rc;
}

}  // namespace

int vpFLGetNextSensorMessage(FL* pFL, uint32_t ui32Time, uint32_t* pui32MsgTime, int32_t* pi32Kind,
                             uint8_t* pui8None, FLLogicalMsg_t* pEntry)
{
    *pEntry = FLLogicalMsg_t{};
    pEntry->i32Kind = FL_MSG_OTHER;
    *pui8None = 1;
    // Returns 0 whether or not a message is found; the caller has to look at *pui8None. Without a
    // message the time and kind outputs are not written.
    const Candidate c = select(pFL, ui32Time);
    if (c.pMsg == nullptr) {
        return 0;
    }
    take(c);
    *pui32MsgTime = c.ui32Time;
    *pi32Kind = c.i32Kind;
    *pui8None = 0;
    pEntry->i32Kind = c.i32Kind;
    pEntry->pMsg = c.pMsg;
    pEntry->pPayload = c.i32Kind == FL_MSG_OTHER ? nullptr : c.pPayload;
    return 0;
}

int vpFLStartPositioning(FL* pFL, uint32_t ui32Time)
{
    if (pFL == nullptr || pFL->GetSignature() != VP_SIG_FL) {
        return VP_ERR_FAIL(pFL != nullptr ? pFL->utilities.hErrList : nullptr, VP_ERR_SIG_FL, nullptr);
    }
    UtSemGuard lock(pFL->utilities.hSem, pFL->utilities.hErrList);
    if (lock.failed()) {
        return lock.code();
    }
    FLStep_t& s = pFL->step;
    const uint8_t ui8Calibrated = pFL->kf.ui8DWSCalibrated;
    // Acts only on the change from uncalibrated to calibrated, so a GPS-only mode that is set
    // later is not undone at each step.
    if (ui8Calibrated != 0 && s.ui8PrevDWSCalibrated == 0 && vpFLIsGPSOnly(pFL) != 0) {
        vpFLSetGPSOnlyMode(pFL, 0, VPFL_GPSONLY_EXTERNAL);
    }
    s.ui8PrevDWSCalibrated = ui8Calibrated;
    // A forced GPS-only mode wins over the current one. It is copied into the filter before the
    // update that reads this step's messages.
    pFL->kf.ui8GpsOnly = static_cast<uint8_t>(pFL->ui8ForcedGpsOnly != 0 ? 1 : vpFLIsGPSOnly(pFL));
    utErrList_o* hErr = pFL->utilities.hErrList;
    if (pFL->pDIL != nullptr) {
        // Builds the windows for this step time, so it has to come before merge(), which reads
        // them.
        int rc = vpDILCreateVesk(pFL->pDIL, ui32Time);
        if (rc < 0) {
            return lock.release(VP_ERR_TRACE(hErr, rc, nullptr));
        }
        if (pFL->hRecordFile != nullptr) {
            rc = vpDILWriteVeskToFile(pFL->pDIL);
            // A failed recording is traced but does not stop the positioning.
            if (rc < 0) {
                (void)VP_ERR_TRACE(hErr, rc, nullptr);
            }
        }
    }
    int rc = merge(pFL, ui32Time);
    if (rc < 0) {
        return lock.release(VP_ERR_TRACE(hErr, rc, nullptr));
    }
    FLLogicalMsg_t* pFirst = pFL->pRing;
    // Points to the last entry itself and not one past it.
    FLLogicalMsg_t* pLast = pFirst + pFL->i16BufferSize - 1;
    FLLogicalMsg_t* pWrite = pFirst + s.ui32Write;
    // The oldest entry lies count places behind the write index. With n = 8, write 3 and count 3
    // it is (3 + 8 - 3) % 8 = 0. For a full ring it equals the write pointer, so an empty ring is
    // marked by null instead.
    FLLogicalMsg_t* pRead = s.ui32Count == 0 ? nullptr
                                             : pFirst + (s.ui32Write + pFL->i16BufferSize - s.ui32Count) %
                                                            static_cast<uint32_t>(pFL->i16BufferSize);
    rc = vpKFUpdate(&pFL->kf, ui32Time, pFirst, pLast, pRead, pWrite);
    return lock.release(rc < 0 ? VP_ERR_TRACE(hErr, rc, nullptr) : 0);
}

int FLEndPositioningCB(FL* pFL, const void* pFeedback)
{
    if (pFL == nullptr || pFL->GetSignature() != VP_SIG_FL) {
        return VP_ERR_FAIL(pFL != nullptr ? pFL->utilities.hErrList : nullptr, VP_ERR_SIG_FL, nullptr);
    }
    UtSemGuard lock(pFL->utilities.hSem, pFL->utilities.hErrList);
    if (lock.failed()) {
        return lock.code();
    }
    const int rc = vpKFFeedback(&pFL->kf, static_cast<const PLFeedback*>(pFeedback));
    if (rc < 0) {
        return lock.release(VP_ERR_TRACE(pFL->utilities.hErrList, rc, nullptr));
    }
    FLGpsFix_t& f = pFL->step.fix;
    // Copied by value, because nextFix() clears the pointers of the fix at its next scan.
    // appendFix() uses the copies for fixes that come without these records. If the feedback
    // failed, the earlier copies stay.
    if (f.pSatellites != nullptr) {
        pFL->step.savedSatellites = f.pSatellites->u.sat;
    }
    if (f.pTime != nullptr) {
        pFL->step.savedTime = f.pTime->u.time;
    }
    return lock.release(0);
}
