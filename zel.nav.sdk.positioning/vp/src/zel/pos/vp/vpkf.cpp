// KF: construction, creation, the update cycle over the logical message ring, the message
// acceptance with the sensor switching, the DR propagation, the temperature input and the
// position set.
#include "zel/pos/vp/vpkf.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

#include "zel/pos/vp/geometry/vpgeometry.h"
#include "zel/pos/vp/vpangvel.h"
#include "zel/pos/vp/vperrorhandling.h"
#include "zel/pos/vp/vpfllearned.h"
#include "zel/pos/vp/vpflparams.h"
#include "zel/pos/vp/vpgps.h"
#include "zel/pos/vp/vplogger.h"
#include "zel/pos/vp/vprev.h"
#include "zel/pos/vp/vpspeedp.h"
#include "zel/pos/vp/vptemp.h"

namespace {

constexpr double kForcedHeadingTolerance = 0.043633;  ///< rad, 2.5 degrees
constexpr double kRadToCentiDegree = 5729.577951;
constexpr double kDegreeRad = 0.017453293;
constexpr int32_t kHeadingDeadBand = 700;         ///< 1/1000 degree
constexpr double kSetPositionVariance = 4000000.0;  ///< cm^2
constexpr int32_t kInvalidSetValue = 0x7FFFFFFF;
// Read as a signed 32-bit word this is -1000000, the same number as VP_GPS_INVALID_VALUE.
constexpr uint32_t kInvalidPositionWord = 0xFFF0BDC0;
constexpr int32_t kInitialSinceLearn = 300001;

const char* const kTxtDiffHdg = "diffHdgDeg above threshold";
const char* const kTxtDRPosZero = "DRPos 0, 0";
const char* const kTxtDeltaInfo = "pDeltaInfo";
const char* const kTxtNumDeltas = "pNumDeltas";

/// Sensor bit and payload status of the entry kinds 1 to 6.
struct KindRule {
    uint32_t ui32Bit;
    bool bSwitches;
};

// The entry kind is the index, so the rows must stay in the order of the FL_MSG kinds. Left and
// right pulses share one bit: an invalid message from either wheel asks for both to be switched
// off.
constexpr KindRule kKindRules[] = {
    {KF_SENSOR_GPS, false},           // 0 GNSS fix: its own test
    {KF_SENSOR_ANGVEL, true},         // 1 angular velocity
    {KF_SENSOR_REVERSE, true},        // 2 reverse
    {KF_SENSOR_LR_PULSE, true},       // 3 left speed pulse
    {KF_SENSOR_LR_PULSE, true},       // 4 right speed pulse
    {KF_SENSOR_CENTER_PULSE, true},   // 5 centre speed pulse
    {KF_SENSOR_ANGVEL, false},        // 6 temperature
};

/// A GNSS record bit fixed as a position word: the invalid marker of a never-set record.
double invalidPositionValue()
{
    return vpFixedPointToRad(static_cast<int32_t>(kInvalidPositionWord));
}

void invalidateRecord(DRPosition_t& record)
{
    // The marker is written after invalidate() so that the coordinates hold it whatever
    // invalidate() leaves there.
    record.invalidate();
    record.position.set(invalidPositionValue(), invalidPositionValue(), 0);
}

/// Whether the payload of a kind 1 to 6 entry is valid (its status word is 0).
bool payloadValid(const FLLogicalMsg_t& entry)
{
    // A missing payload counts as invalid for each kind, temperature included. The pulse, reverse
    // and temperature handlers rely on this, as they dereference the payload without a test of
    // their own.
    if (entry.pPayload == nullptr) {
        return false;
    }
    switch (entry.i32Kind) {
    case FL_MSG_ANGVEL:
        return static_cast<const AngVelMsg_t*>(entry.pPayload)->ui32Status == 0;
    case FL_MSG_REVERSE:
        return static_cast<const ReverseMsg_t*>(entry.pPayload)->ui32Status == 0;
    case FL_MSG_LEFT_PULSE:
    case FL_MSG_RIGHT_PULSE:
    case FL_MSG_CENTER_PULSE:
        return static_cast<const SpeedPulseMsg_t*>(entry.pPayload)->ui32Status == 0;
    default:
        return true;  // temperatures carry no status
    }
}

uint32_t payloadTime(const FLLogicalMsg_t& entry)
{
    // The message object's own time is preferred. Without one, the first four bytes of the payload
    // are taken as the time, and with neither the result is 0.
    if (entry.pMsg != nullptr) {
        return entry.pMsg->getTimeStamp();
    }
    uint32_t ui32Time = 0;
    if (entry.pPayload != nullptr) {
        std::memcpy(&ui32Time, entry.pPayload, sizeof ui32Time);
    }
    return ui32Time;
}

const FLLogicalMsg_t* nextEntry(const KF* pKF, const FLLogicalMsg_t* p)
{
    // The entries lie in one array used as a ring, so the successor of pLast is pFirst.
    return p == pKF->pLast ? pKF->pFirst : p + 1;
}

void clearStandstill(KF* pKF)
{
    // The buffer, its write index and the running sum belong together. Clearing one without the
    // others would leave a sum that no longer matches the entries.
    std::fill(std::begin(pKF->ai32Standstill), std::end(pKF->ai32Standstill), 0);
    pKF->ui32StandstillWrite = 0;
    pKF->i64StandstillSum = 0;
}

void resetHistoryAndGpsOnly(KF* pKF)
{
    vpKFClearHistory(pKF);
    KFHistory_t& h = pKF->history;
    std::fill(std::begin(h.aui8Flags), std::end(h.aui8Flags), uint8_t{0});
    // -1000000 stands for "no earlier heading difference". Zero would not do, because it is a
    // valid difference.
    h.dLastHeadingDiff = VP_GPS_INVALID_VALUE;
    h.dLastGpsHeadingChange = VP_GPS_INVALID_VALUE;
    h.dGpsTrajectoryDir = 0.0;
    h.dDrTrajectoryDir = 0.0;
    pKF->ui8GpsOnlyReversal = 0;
    pKF->dGpsOnlyReference = 0.0;
    pKF->i32OutageCount = 0;
    pKF->dOutageDistance = 0.0;
    vpKFResetGPSOnly(pKF);
}

/// The learned values: wheel records, zero offset, calibration flags and the processors.
void resetLearned(KF* pKF)
{
    for (VPSpeedFilterState_t& wheel : pKF->aWheels) {
        vpFilterStateInit(&wheel);
        vpSpeedFilterInit(&wheel);
    }
    KFAV0State_t& a = pKF->av0;
    // The whole state is zeroed first and the defaults that are not zero follow, so a new default
    // has to be set below this line.
    a = KFAV0State_t{};
    a.i32AV0 = KF_DEFAULT_AV0;
    a.ui8QualityClass = 1;
    a.ui8CountClass = 1;
    a.i16LearnTemperature = KF_NO_TEMPERATURE;
    a.i32SinceLearn = kInitialSinceLearn;
    pKF->history.ui8DistCalibrated = 0;
    pKF->history.ui8HdgCalibrated = 0;
    pKF->frontDWS.reset();
    pKF->rearDWS.reset();
    pKF->centerDistance.reset();
    pKF->ui8DWSCalibrated = 0;
    pKF->dWheelTrack = KF_DEFAULT_WHEELTRACK;
    pKF->dDwsLatAccFactor = KF_DEFAULT_DWS_LATACC_FACTOR;
}

void writeDelta(KF* pKF, uint32_t ui32Time, double dHeadingChange, double dDistance)
{
    // The count is both the fill level and the next index. A negative count is refused before the
    // cast, and a full buffer drops further deltas without an error.
    if (pKF->pDeltaInfo == nullptr || pKF->pi32NumDeltas == nullptr || *pKF->pi32NumDeltas < 0 ||
        static_cast<uint32_t>(*pKF->pi32NumDeltas) >= pKF->ui32DeltaCapacity) {
        return;
    }
    DRDeltaInfo& delta = pKF->pDeltaInfo[*pKF->pi32NumDeltas];
    delta.i32TimeStamp = static_cast<int32_t>(ui32Time);
    delta.dHeadingChange = dHeadingChange;
    // The integer heading change is in hundredths of a degree: 0.01 rad times 5729.577951 is 57.3,
    // stored as 57. The exact value stays in dHeadingChange.
    delta.i32HeadingChange = vpRoundHalfAway(dHeadingChange * kRadToCentiDegree);
    delta.i32Distance = vpRoundHalfAway(dDistance);
    ++*pKF->pi32NumDeltas;
}

/// The rear processor's distance record into the step record and, unless GNSS-only, the results.
void takeRearDistance(KF* pKF)
{
    pKF->rearDWS.getDistanceRecord(pKF->stepDistance);
    // In GNSS-only mode the results take over just the last distance. The cycle and total
    // distances and the time of the result record are then not overwritten by the wheels.
    if (pKF->ui8GpsOnly == 0) {
        pKF->distance = pKF->stepDistance;
    } else {
        pKF->distance.dLastDistance = pKF->stepDistance.dLastDistance;
    }
}

/// Per-cycle data of the processors after a GNSS fix.
void clearAfterFix(KF* pKF)
{
    // This runs after each accepted fix, also when vpKFReadGPS reported a failure. A refused fix
    // returns earlier and leaves the step record and the cycle data running. The step record is
    // reset completely here, including its total, count and time.
    vpKFRollGPS(pKF);
    pKF->stepDistance = VPDistanceRecord_t{};
    pKF->frontDWS.clearCycleData();
    pKF->rearDWS.clearCycleData();
    pKF->centerDistance.clear();
    pKF->pressure.clearCycleCounter();
    pKF->camera.clearCycleCounter();
}

void handleGpsFix(KF* pKF, const FLLogicalMsg_t& entry)
{
    // The members of the fix reach the processors as messages of their own types.
    if (entry.pDOP != nullptr) {
        // The members are passed on before the acceptance test, so the owner receives them even
        // for a fix that the filter then refuses.
        pKF->processMessage(GPSDOPMsg(*entry.pDOP));
    }
    if (entry.pPayload != nullptr) {
        pKF->processMessage(GPSPositionMsg(*static_cast<const GPSPositionMsg_t*>(entry.pPayload)));
    }
    if (entry.pVelocity != nullptr) {
        pKF->processMessage(GPSVelocityMsg(*entry.pVelocity));
    }
    if (entry.pTime != nullptr) {
        pKF->processMessage(GPSTimeMsg(*entry.pTime));
    }
    if (entry.pSatellites != nullptr) {
        pKF->processMessage(GPSSatMsg(*entry.pSatellites));
    }
    if (!vpKFAcceptMessage(pKF, entry)) {
        return;
    }
    if (vpKFReadGPS(pKF, entry) == 0) {
        // The clamp keeps the index inside the array when ui32Write has reached KF_HISTORY_SIZE.
        const KFHistoryEntry_t& h = pKF->history.aEntries[std::min(pKF->history.ui32Write, KF_HISTORY_SIZE - 1)];
        DWSCalEntry cal{};
        cal.delta = h.delta;
        // Speed is in cm/s and the index counts fixes, so one fix step is treated as one second:
        // 1500 cm/s over an index difference of 2 gives 3000 cm.
        cal.dGpsDistance = h.delta.dSpeedMean * h.delta.i32IndexDiff;
        cal.dHeadingChange = h.delta.dHeadingDiff;
        cal.dHeadingVariance = h.dQualityWeight;
        pKF->frontDWS.fillWheelInput(cal);
        pKF->rearDWS.fillWheelInput(cal);
        vpKFLearnDPP(pKF);
        // In source mode 1 vpKFUpdate overwrites drPosition with drWork at the end of the cycle.
        // The correction must therefore go into drWork, or it would be lost.
        vpKFFuseGPS(pKF, vpFLParams().i32DRSourceMode == 1 ? pKF->drWork : pKF->drPosition);
    }
    clearAfterFix(pKF);
}

void handlePulses(KF* pKF, const FLLogicalMsg_t& entry, VPSpeedFilterState_t& wheel)
{
    const auto& msg = *static_cast<const SpeedPulseMsg_t*>(entry.pPayload);
    wheel.i32LastPulses = msg.i32Pulses;
    wheel.i32PulseSum += msg.i32Pulses;
    wheel.i32PulsesSinceLearn += msg.i32Pulses;
    ++wheel.i32MsgCount;
    // The old newest time has to move to ui32PrevTime before it is overwritten, so that the two
    // times span the latest interval.
    wheel.ui32PrevTime = wheel.ui32NewestTime;
    wheel.ui32NewestTime = msg.ui32TimeStamp;
    wheel.ui8NewPulses = 1;
    // A message with zero pulses keeps the standstill data, since it does not show movement.
    if (msg.i32Pulses != 0) {
        clearStandstill(pKF);
    }
    pKF->ui8DistanceData = 1;
}

void handleCenterPulses(KF* pKF, const FLLogicalMsg_t& entry)
{
    VPSpeedFilterState_t& wheel = pKF->aWheels[VPSP_WHEELTYPE_CENTER];
    handlePulses(pKF, entry, wheel);
    const auto& msg = *static_cast<const SpeedPulseMsg_t*>(entry.pPayload);
    // Without a learned distance per pulse the message is still counted and handed on, but it
    // gives no distance and starts no propagation.
    if (vpFLParams().ui32DistanceSensor == VPFL_CENTER_SPEED_PULSE && wheel.dDppVariance != VP_UNKNOWN_VARIANCE) {
        VPDistanceRecord_t& r = pKF->stepDistance;
        const double p = msg.i32Pulses;
        r.i32Time = static_cast<int32_t>(wheel.ui32NewestTime);
        ++r.i32DistanceCount;
        // The variance grows with the square of the pulse count, but never falls below that of one
        // pulse. With 3 pulses it is 9 times dDppVariance, and with 0 pulses it is dDppVariance,
        // not zero.
        r.dDistanceVariance = std::max(wheel.dDppVariance, p * p * wheel.dDppVariance);
        // The sign comes from the last accepted reverse message, so the order of the ring entries
        // matters. 20 pulses of 2.5 cm in reverse give -50 cm.
        r.dLastDistance = p * wheel.dDpp * (pKF->ui8Reverse != 0 ? -1.0 : 1.0);
        r.dCycleDistance += r.dLastDistance;
        r.dCycleDistance2 += r.dLastDistance;
        r.dTotalDistance += r.dLastDistance;
        // The position is not moved here. The flag makes afterEntry do it once for this message
        // and then clear the flag.
        pKF->ui8CenterPropagate = 1;
    }
    if (entry.pMsg != nullptr) {
        pKF->centerDistance.processMessage(*entry.pMsg);
    }
}

void handleEntry(KF* pKF, const FLLogicalMsg_t& entry)
{
    switch (entry.i32Kind) {
    case FL_MSG_GPS:
        handleGpsFix(pKF, entry);
        break;
    // The call is made for its side effect, the request to switch the sensor on or off. The sample
    // itself was already passed on by vpKFUpdate if the entry has a message object.
    case FL_MSG_ANGVEL:
        (void)vpKFAcceptMessage(pKF, entry);
        break;
    case FL_MSG_REVERSE:
        if (vpKFAcceptMessage(pKF, entry)) {
            pKF->ui8Reverse = static_cast<const ReverseMsg_t*>(entry.pPayload)->ui8Reverse;
            // This flag latches: a later forward message clears ui8Reverse but leaves
            // ui8ReverseSeen set.
            pKF->ui8ReverseSeen = pKF->ui8Reverse != 0 ? 1 : pKF->ui8ReverseSeen;
            pKF->ui8DistanceData = 1;
            if (entry.pMsg != nullptr) {
                pKF->rearDWS.processMessage(*entry.pMsg);
                pKF->centerDistance.processMessage(*entry.pMsg);
            }
        }
        break;
    case FL_MSG_LEFT_PULSE:
    case FL_MSG_RIGHT_PULSE:
        if (vpKFAcceptMessage(pKF, entry)) {
            handlePulses(pKF, entry,
                         pKF->aWheels[entry.i32Kind == FL_MSG_LEFT_PULSE ? VPSP_WHEELTYPE_LEFT : VPSP_WHEELTYPE_RIGHT]);
        }
        break;
    case FL_MSG_CENTER_PULSE:
        if (vpKFAcceptMessage(pKF, entry)) {
            handleCenterPulses(pKF, entry);
        }
        break;
    case FL_MSG_TEMPERATURE:
        if (vpKFAcceptMessage(pKF, entry)) {
            const auto& msg = *static_cast<const TemperatureMsg_t*>(entry.pPayload);
            // The low 16 bits are read as a signed number, so 0xFFF6 becomes -10.
            vpKFTemperature(pKF, static_cast<int16_t>(msg.ui32Temperature & 0xFFFFu));
        }
        break;
    // Other kinds bypass vpKFAcceptMessage, which returns false for anything outside its table,
    // and go straight to the processors.
    default:
        if (entry.pMsg != nullptr) {
            pKF->rearDWS.processMessage(*entry.pMsg);
            pKF->centerDistance.processMessage(*entry.pMsg);
            pKF->pressure.processMessage(*entry.pMsg);
            pKF->camera.processMessage(*entry.pMsg);
        }
        // The flag is set here but not cleared when wheel data are absent. It goes back to 0 in
        // resetLearned.
        if (pKF->rearDWS.hasWheelData()) {
            pKF->ui8DWSCalibrated = 1;
        }
        break;
    }
}

/// Steps 5.3 to 5.9 after an entry was handled.
void afterEntry(KF* pKF)
{
    VPSpeedFilterState_t& left = pKF->aWheels[VPSP_WHEELTYPE_LEFT];
    VPSpeedFilterState_t& right = pKF->aWheels[VPSP_WHEELTYPE_RIGHT];
    // The marks are taken back only once both wheels have reported, so a single wheel's mark waits
    // for its partner.
    if (left.ui8NewPulses != 0 && right.ui8NewPulses != 0) {
        left.ui8NewPulses = 0;
        right.ui8NewPulses = 0;
    }
    if (pKF->ui8CenterPropagate != 0) {
        // This moves drPosition alone. In source mode 1 the result is replaced by drWork at the
        // end of the cycle.
        vpKFPropagate(pKF, pKF->drPosition, pKF->stepDistance.dLastDistance, pKF->stepDistance.dDistanceVariance);
        if (pKF->ui8DRInitialised != 0) {
            pKF->dStepHeadingChange = 0.0;
        }
        pKF->ui8CenterPropagate = 0;
    }
    DWSSensorProcessor& rear = pKF->rearDWS;
    rear.processWheelPair(pKF->ui8Reverse != 0);
    // The rate is scaled by 100 and its variance by 100 squared, so both stay in matching units.
    pKF->pressure.update(rear.dFilterRate * 100.0, rear.dFilterRateVariance * 10000.0, rear.getSpeed() / 1000.0);
    const bool bDR = vpFLParams().i32DRSourceMode == 1;
    if (bDR) {
        if (rear.isDistanceUpdated()) {
            pKF->dStepHeadingChange = rear.getHeadingChange();
            pKF->dHeadingSum += pKF->dStepHeadingChange;
        }
        takeRearDistance(pKF);
    }
    if (rear.isDistanceUpdated()) {
        const double d = rear.getLastDistance();
        const double v = rear.getDistanceVariance();
        // The position moves along the heading held before the step, and the heading change is
        // applied afterwards. Swapping the two calls would move the step along the new heading.
        // drWheel and drWork get the same step but stay separate, because a GNSS correction can go
        // into drWork.
        vpKFPropagate(pKF, pKF->drWheel, d, v);
        rear.applyHeadingToDR(pKF->drWheel);
        writeDelta(pKF, rear.getTimeStamp(), rear.getHeadingChange(), d);
        vpKFPropagate(pKF, pKF->drWork, d, v);
        rear.applyHeadingToDR(pKF->drWork);
        pKF->ui8DistanceData = 1;
        if (bDR) {
            takeRearDistance(pKF);
        }
        // Without this the next ring entry would find the mark still set and propagate the same
        // distance a second time.
        rear.clearDistanceUpdated();
    }
    if (rear.isMoving() || pKF->centerDistance.isMoving()) {
        clearStandstill(pKF);
    }
}

void beginUpdate(KF* pKF, uint32_t ui32Time, const FLLogicalMsg_t* pFirst, const FLLogicalMsg_t* pLast,
                 const FLLogicalMsg_t* pRead, const FLLogicalMsg_t* pStop)
{
    VPFLParams_t& params = vpFLParams();
    params.ui8WheelTrackLearnFlag = 1;
    // drStart keeps the state before the cycle, against which checkHeading measures movement and
    // turn. drWork starts from the same state and collects the wheel steps.
    pKF->drStart = pKF->drPosition;
    pKF->drWork = pKF->drPosition;
    pKF->av0Processor.activate();
    pKF->frontDWS.beginCycle();
    pKF->rearDWS.beginCycle();
    pKF->centerDistance.beginCycle();
    pKF->pressure.beginCycle();
    pKF->camera.beginCycle();

    pKF->ui32UpdateTime = ui32Time;
    pKF->pFirst = pFirst;
    pKF->pLast = pLast;
    pKF->pRead = pRead;
    pKF->pStop = pStop;
    // When the read and stop positions are equal at the start, this flag lets the loop handle the
    // first entry instead of ending at once.
    pKF->ui8FirstEntry = 1;
    pKF->ui8GpsFixes = 0;
    // Only the per-cycle distances restart. Total distance, time and variance carry over from the
    // cycle before.
    for (VPDistanceRecord_t* pRecord : {&pKF->stepDistance, &pKF->distance}) {
        pRecord->dLastDistance = 0.0;
        pRecord->dCycleDistance = 0.0;
        pRecord->dCycleDistance2 = 0.0;
    }
    pKF->dStepHeadingChange = 0.0;
    for (VPSpeedFilterState_t& wheel : pKF->aWheels) {
        wheel.i32PulseSum = 0;
    }
    if (pKF->pi32NumDeltas != nullptr) {
        *pKF->pi32NumDeltas = 0;
    }
    pKF->i32FusionKind = KF_FUSION_NONE;
    pKF->i32HeadingCode = KF_FUSION_NONE;
    pKF->i32PositionCode = KF_FUSION_NONE;
    pKF->ui8PositionFusion = 0;
    pKF->ui8HeadingFusion = 0;
    pKF->dGpsDistance = 0.0;
    pKF->dGpsHeadingChange = 0.0;
    pKF->gpsCurrent.i32Speed = 0;
    // The tolerance lives in the shared parameters and is set again in each cycle, so a value put
    // there from outside lasts only until the next update.
    params.dGpsFusionHdgTol = kForcedHeadingTolerance;
    pKF->gpsDelta = GPSFixDeltaInfo{};
    pKF->ui8GpsReset = 0;
    // The time of the last known distance is the base for the speed of this cycle, so it must be
    // saved before any entry is handled.
    pKF->i32StartTime = pKF->distance.i32Time;
}

void computeSpeed(KF* pKF)
{
    // A start time of 0 means no distance time was known before the cycle, so the previous speed
    // is kept.
    if (pKF->i32StartTime == 0) {
        return;
    }
    const int32_t i32Delta = pKF->distance.i32Time - pKF->i32StartTime;
    // Without progress in distance time the speed becomes 0 with an unknown variance, which also
    // avoids a division by zero below.
    if (i32Delta < 1) {
        pKF->i32Speed = pKF->i32Speed2 = 0;
        pKF->dSpeedVariance = VP_UNKNOWN_VARIANCE;
        return;
    }
    // With 0.001 s per tick, 500 ticks are 0.5 s. A cycle distance of 750 cm then gives 1500 cm/s,
    // and a distance variance of 100 becomes 100 / 0.25 = 400.
    const double t = i32Delta * pKF->dSecondsPerTick;
    pKF->i32Speed = pKF->i32Speed2 = vpRoundHalfAway(pKF->distance.dCycleDistance / t);
    pKF->dSpeedVariance = pKF->distance.dDistanceVariance == VP_UNKNOWN_VARIANCE
                              ? VP_UNKNOWN_VARIANCE
                              : pKF->distance.dDistanceVariance / (t * t);
}

void checkHeading(KF* pKF)
{
    DRPosition_t& dr = pKF->drPosition;
    const double d = pKF->drStart.dHeading - dr.dHeading;
    const int32_t D = vpRoundHalfAway(d * VP_RAD_TO_HEADING);
    // Still means that neither coordinate changed over the whole cycle, apart from rounding. The
    // heading plays no part in this test.
    const bool bStill = std::fabs(pKF->drStart.position.dLatitude - dr.position.dLatitude) <= VP_DBL_EPSILON &&
                        std::fabs(pKF->drStart.position.dLongitude - dr.position.dLongitude) <= VP_DBL_EPSILON;
    if (bStill) {
        // A vehicle that did not move cannot have turned, so the heading goes back to its start
        // value and the difference is kept as sensor drift.
        dr.dHeading = pKF->drStart.dHeading;
        pKF->dStandstillDrift = d * VP_RAD_TO_HEADING;
        pKF->dStandstillDriftAV = pKF->dStandstillDrift * vpFLParams().dAVScaleFactor;
        pKF->i32StandstillDriftTime = pKF->distance.i32Time;
    } else if (std::abs(D) < kHeadingDeadBand) {
        dr.dHeading = pKF->drStart.dHeading;
    } else {
        VP_LOG(zel::pos::vp::vpLoggerInstance(), zel::common::logging::LogLevel::Debug, kTxtDiffHdg);
    }
    if (std::fabs(d) >= kDegreeRad) {
        // While the accumulated heading still holds the invalid marker it is seeded with the start
        // heading. Adding to the marker would give a meaningless angle.
        pKF->dAccumulatedHeading =
            pKF->dAccumulatedHeading == VP_GPS_INVALID_VALUE ? pKF->drStart.dHeading : pKF->dAccumulatedHeading + d;
    }
}

void endUpdate(KF* pKF)
{
    // The test uses the rounded fixed-point values, so a position very close to 0, 0 counts as
    // well. It only writes a log line and changes nothing.
    if (vpRadToFixedPoint(pKF->drPosition.position.dLatitude) == 0 &&
        vpRadToFixedPoint(pKF->drPosition.position.dLongitude) == 0) {
        VP_LOG(zel::pos::vp::vpLoggerInstance(), zel::common::logging::LogLevel::Debug, kTxtDRPosZero);
    }
    pKF->frontDWS.endCycle();
    pKF->rearDWS.endCycle();
    pKF->centerDistance.endCycle();
    // The left and right records are taken over from the rear processor, replacing what
    // handlePulses counted in them during the cycle. The centre record remains the filter's own.
    pKF->aWheels[VPSP_WHEELTYPE_LEFT] = pKF->rearDWS.aRecords[DWS_ACTIVE_LEFT];
    pKF->aWheels[VPSP_WHEELTYPE_RIGHT] = pKF->rearDWS.aRecords[DWS_ACTIVE_RIGHT];
}

}  // namespace

void GyroAV0Processor::deactivate()
{
    IGyroAV0Processor::deactivate();
    // Zero stands for "nothing forwarded yet", so the same sensor value is forwarded again after a
    // deactivation.
    i32LastForwarded = 0;
}

void GyroAV0Processor::update(FL* pFL, const AngVelMsg_t* pSample)
{
    if (pSample == nullptr) {
        return;
    }
    constexpr uint32_t kSensorAV0State = 1;
    const int32_t i32Value = static_cast<int32_t>(pSample->aui32Reserved[0]);
    // A value is forwarded only in sensor state 1 and only when it differs from the last one, so
    // repeated samples do not set the same offset again.
    if (pSample->aui32Reserved[1] != kSensorAV0State || i32Value == i32LastForwarded) {
        return;
    }
    vpFLSetAV0Second(pFL, i32Value, static_cast<int32_t>(kSensorAV0State));
    vpFLSetAV0(pFL, i32Value, static_cast<int32_t>(kSensorAV0State));
    i32LastForwarded = i32Value;
}

KF::KF(VPObject* pParentObject) : VPObject(0, "KF", pParentObject), KF_t{}
{
    // KF_t{} has zeroed all state, but 0, 0 is a real place. The records are therefore marked
    // invalid before anything can read them. Owner, utilities and delta buffer follow in
    // vpKFCreate.
    invalidateRecord(drPosition);
    invalidateRecord(drStart);
    invalidateRecord(drWork);
    invalidateRecord(drWheel);
    invalidateRecord(gpsCurrent);
    invalidateRecord(gpsPrevious);
    resetLearned(this);
    resetHistoryAndGpsOnly(this);
}

KF::~KF() = default;

// The message is only relayed to the owner. The result is 1 even without one, so it does not tell
// whether anybody received the message.
int KF::processMessage(const ISensorMessage& msg)
{
    if (pOwner != nullptr) {
        pOwner->processMessage(msg);
    }
    return 1;
}

int vpKFCreate(KF* pKF, IKFOwner* pOwner, const utUtilities_t* pUtilities, VPDiag* pDiag, DRDeltaInfo* pDeltaInfo,
               int32_t* pi32NumDeltas, uint32_t ui32DeltaCapacity)
{
    // The utilities are checked first because the later failures are reported through their error
    // list.
    if (pUtilities == nullptr) {
        return VP_ERR_FAIL(nullptr, VP_ERR_NO_UTILITIES, nullptr);
    }
    if (pDeltaInfo == nullptr) {
        return VP_ERR_FAIL(pUtilities->hErrList, VP_ERR_NULL_ARG, kTxtDeltaInfo);
    }
    if (pi32NumDeltas == nullptr) {
        return VP_ERR_FAIL(pUtilities->hErrList, VP_ERR_NULL_ARG, kTxtNumDeltas);
    }
    pKF->pOwner = pOwner;
    pKF->pDiag = pDiag;
    pKF->ui8ForceGPSFeedback = 0;
    pKF->ui8RoadNetwork = 0;
    resetLearned(pKF);
    pKF->dAVFactor = 0.0;
    pKF->dSecondsPerTick = 0.001;
    resetHistoryAndGpsOnly(pKF);
    pKF->SetUtilities(pUtilities);
    // The parameters are shared by everything that calls vpFLParams(), so creating a filter resets
    // them for all users. This must come before vpKFSetDerivedConstants at the end, which computes
    // from them.
    vpFLParams() = vpFLDefaultParams();
    pKF->pDeltaInfo = pDeltaInfo;
    pKF->pi32NumDeltas = pi32NumDeltas;
    pKF->ui32DeltaCapacity = ui32DeltaCapacity;
    *pi32NumDeltas = 0;
    pKF->pFirst = pKF->pLast = pKF->pRead = pKF->pStop = nullptr;
    pKF->gpsConsistency = KFGPSConsistency_t{};
    pKF->dFeedbackHeading = -1.0;
    pKF->curve = KFCurve_t{};
    pKF->i32HeadingResult = -1;
    pKF->i32FusionKind = pKF->i32HeadingCode = pKF->i32PositionCode = 0;
    invalidateRecord(pKF->gpsCurrent);
    pKF->gpsCurrent.i32Further = 0;  // time 0: empty
    // The previous fix starts as a copy of the emptied current one, so neither holds a usable fix
    // before the first is read.
    pKF->gpsPrevious = pKF->gpsCurrent;
    pKF->ui32Configured = KF_INITIAL_CONFIGURED;
    pKF->ui32CurrentMode = KF_INITIAL_MODE;
    pKF->ui32RequestedMode = KF_INITIAL_MODE;
    pKF->ui32Reasons = 0;
    clearStandstill(pKF);
    pKF->i16Temperature = KF_NO_TEMPERATURE;
    pKF->av0.i32SinceLearn = kInitialSinceLearn;
    pKF->av0.ui8QualityClass = 1;
    pKF->av0.ui8CountClass = 1;
    return vpKFSetDerivedConstants(pKF);
}

int vpKFResetLearnedState(KF* pKF)
{
    resetLearned(pKF);
    resetHistoryAndGpsOnly(pKF);
    return 0;
}

int vpKFSetDerivedConstants(KF* pKF)
{
    const VPFLParams_t& params = vpFLParams();
    pKF->dSecondsPerTick = params.dInsSampleRate / params.i16TicksPerSample;
    // A scale factor of practically zero gives a factor of 0 instead of a division by zero.
    pKF->dAVFactor = std::fabs(params.dAVScaleFactor) <= VP_DBL_EPSILON ? 0.0 : kDegreeRad / params.dAVScaleFactor;
    return 0;
}

int vpKFSetDeltaBuffer(KF* pKF, DRDeltaInfo* pDeltaInfo, uint32_t ui32DeltaCapacity)
{
    if (pDeltaInfo == nullptr) {
        return VP_ERR_FAIL(pKF->utilities.hErrList, VP_ERR_NULL_ARG, kTxtDeltaInfo);
    }
    // Only the buffer and its capacity change. The counter keeps its value until the next update
    // sets it to 0, so deltas already counted are not copied to the new buffer.
    pKF->pDeltaInfo = pDeltaInfo;
    pKF->ui32DeltaCapacity = ui32DeltaCapacity;
    return 0;
}

int vpKFSetAV0(KF* pKF, int32_t i32Value, int32_t i32State)
{
    pKF->av0.i32AV0 = i32Value;
    pKF->av0.i32State = i32State;
    return 0;
}

int vpKFSetAV0Second(KF* pKF, int32_t i32Value, int32_t i32State)
{
    pKF->av0.i32Second = i32Value;
    pKF->av0.i32SecondState = i32State;
    return 0;
}

int vpKFClearAVTime(KF* pKF)
{
    pKF->ui32AVTime = 0;
    return 0;
}

int vpKFUpdate(KF* pKF, uint32_t ui32Time, const FLLogicalMsg_t* pFirst, const FLLogicalMsg_t* pLast,
               const FLLogicalMsg_t* pRead, const FLLogicalMsg_t* pStop)
{
    beginUpdate(pKF, ui32Time, pFirst, pLast, pRead, pStop);
    // The loop ends in front of pStop, which is not handled unless it is also the first entry. A
    // null read position means there is nothing to do, but the steps after the loop still run.
    while (pKF->pRead != nullptr && (pKF->ui8FirstEntry != 0 || pKF->pRead != pKF->pStop)) {
        pKF->ui8FirstEntry = 0;
        const FLLogicalMsg_t& entry = *pKF->pRead;
        pKF->pRead = nextEntry(pKF, pKF->pRead);
        if (entry.pMsg != nullptr) {
            // The owner gets the message before the filter judges it, so refused entries reach it
            // too.
            pKF->processMessage(*entry.pMsg);
        }
        handleEntry(pKF, entry);
        afterEntry(pKF);
    }
    // The working position becomes the result before checkHeading runs, because that function
    // compares and corrects drPosition.
    if (vpFLParams().i32DRSourceMode == 1) {
        pKF->drPosition = pKF->drWork;
    }
    computeSpeed(pKF);
    // In GNSS-only mode a cycle without a fix counts as an outage, and the first cycle with one
    // ends the outage and clears its count and distance.
    if (pKF->ui8GpsOnly != 0 && pKF->ui8GpsFixes == 0) {
        vpKFGPSOutageStep(pKF);
    } else if (pKF->ui8GpsOnly != 0) {
        pKF->i32OutageCount = 0;
        pKF->dOutageDistance = 0.0;
    }
    checkHeading(pKF);
    endUpdate(pKF);
    return 0;
}

bool vpKFApplyModeChange(KF* pKF, uint32_t ui32Bit, bool bOn)
{
    const uint32_t ui32Old = pKF->ui32RequestedMode;
    const uint32_t ui32New = bOn ? (ui32Old | ui32Bit) : (ui32Old & ~ui32Bit);
    pKF->ui32RequestedMode = ui32New;
    // The current mode follows at once only if it matched the requested mode. With both at 6,
    // switching off bit 2 sets both to 4. If the current mode was already different, only the
    // request changes. The result tells whether the request changed.
    if (pKF->ui32CurrentMode == ui32Old) {
        pKF->ui32CurrentMode = ui32New;
    }
    return ui32New != ui32Old;
}

bool vpKFAcceptMessage(KF* pKF, const FLLogicalMsg_t& entry)
{
    // The range test also protects the table access below, as the kind is used directly as index.
    if (entry.i32Kind < FL_MSG_GPS || entry.i32Kind > FL_MSG_TEMPERATURE) {
        return false;
    }
    const KindRule& rule = kKindRules[entry.i32Kind];
    const bool bInUse = (pKF->ui32Configured & rule.ui32Bit) != 0 && (pKF->ui32CurrentMode & rule.ui32Bit) != 0;
    if (entry.i32Kind == FL_MSG_GPS) {
        constexpr uint32_t kFixInvalid = 0x10000;
        // A fix without a DOP member is not refused for that reason. Only a DOP member that
        // carries the invalid bit rejects it.
        return bInUse && (entry.pDOP == nullptr || (entry.pDOP->ui32FixType & kFixInvalid) == 0);
    }
    const bool bValid = payloadValid(entry);
    if (!rule.bSwitches) {
        return bInUse && bValid;
    }
    // A sensor in use that delivers an invalid payload makes the filter ask its owner to switch it
    // off, with the time of this message. The message itself is refused.
    if (bInUse && !bValid) {
        if (pKF->pOwner != nullptr) {
            pKF->pOwner->changeRequestedMode(rule.ui32Bit, false, payloadTime(entry));
        }
        return false;
    }
    // A configured sensor that is off and delivers valid data again is requested back on. This
    // message is still dropped, and later ones pass once the current mode holds the bit. Testing
    // the requested mode prevents a second request while the first is pending.
    if (!bInUse && bValid && (pKF->ui32Configured & rule.ui32Bit) != 0 &&
        (pKF->ui32RequestedMode & rule.ui32Bit) == 0) {
        if (pKF->pOwner != nullptr) {
            pKF->pOwner->changeRequestedMode(rule.ui32Bit, true, payloadTime(entry));
        }
        return false;
    }
    return bInUse && bValid;
}

bool vpKFDRKnown(const KF* pKF)
{
    return pKF->ui8DRInitialised != 0 && pKF->drPosition.dHeadingVariance != VP_UNKNOWN_VARIANCE;
}

void vpKFPropagate(KF* pKF, DRPosition_t& position, double d, double dVariance)
{
    // Dead reckoning starts by itself with the first record that has a valid position and known
    // variances. Until then steps are ignored. The flag belongs to the filter, so once one record
    // has started it, the others are moved without this test.
    if (pKF->ui8DRInitialised == 0) {
        if (position.position.ui8Valid == 0 || dVariance == VP_UNKNOWN_VARIANCE ||
            position.dHeadingVariance == VP_UNKNOWN_VARIANCE) {
            return;
        }
        pKF->ui8DRInitialised = 1;
    }
    const float fHeading = static_cast<float>(position.dHeading);
    const double c = vpCos(fHeading);
    const double s = vpSin(fHeading);
    // Heading 0 points north, so the cosine moves the latitude and the sine the longitude.
    // Meridians converge towards the poles, hence the division by the cosine of the latitude: at
    // 60 degrees the same eastward distance changes the longitude twice as much as at the equator.
    const double dLat = d * c / VP_EARTH_RADIUS_CM;
    const double dLon = d * s / (vpCos(static_cast<float>(position.position.dLatitude)) * VP_EARTH_RADIUS_CM);
    position.moveBy(dLat, dLon);

    const VPFLParams_t& params = vpFLParams();
    // The rows are north and east, the columns the derivatives by heading and by distance. At
    // heading 0 and d = 100 this is {{0, 1}, {100, 0}}: distance variance goes into the north
    // term, heading variance times 10000 into the east term.
    const double J[2][2] = {{-d * s, c}, {d * c, s}};
    // An unknown heading variance (-1) adds no heading term instead of shrinking the covariance.
    const double dHeadingVariance = position.dHeadingVariance == VP_UNKNOWN_VARIANCE ? 0.0 : position.dHeadingVariance;
    const double Q[2] = {params.ui32DrCovHdgFactor * dHeadingVariance, params.ui32DrCovDistFactor * dVariance};
    double P[4];
    for (int r = 0; r < 2; ++r) {
        for (int k = 0; k < 2; ++k) {
            P[r * 2 + k] = position.adCovariance[r * 2 + k] + J[r][0] * Q[0] * J[k][0] + J[r][1] * Q[1] * J[k][1];
        }
    }
    // If either diagonal term exceeds the limit, the whole old covariance stays, so its four
    // values remain consistent. The position has moved all the same.
    if (P[0] <= KF_MAX_COVARIANCE && P[3] <= KF_MAX_COVARIANCE) {
        std::copy(std::begin(P), std::end(P), position.adCovariance);
    }
}

void vpKFTemperature(KF* pKF, int16_t i16Temperature)
{
    struct Band {
        int32_t c;
        int32_t b;
    };
    static constexpr Band kBands[] = {{30, 150}, {20, 100}, {10, 50}, {5, 30}, {3, 20}};
    pKF->i16Temperature = i16Temperature;
    const int16_t w = vpFLParams().i16GyroTempWeight;
    // The weight picks one of the five bands. Outside 1 to 5, or without a temperature, the
    // quality class is left alone, though the temperature has been stored.
    if (w < 1 || w > 5 || i16Temperature == KF_NO_TEMPERATURE) {
        return;
    }
    KFAV0State_t& a = pKF->av0;
    // The first usable temperature becomes the reference when none was learned, so its own
    // difference is 0 and costs no quality.
    if (a.i16LearnTemperature == KF_NO_TEMPERATURE) {
        a.i16LearnTemperature = i16Temperature;
    }
    const Band& band = kBands[w - 1];
    const int32_t e = std::abs(static_cast<int32_t>(i16Temperature) - a.i16LearnTemperature);
    int32_t i32Score = 5;
    if (e > band.b) {
        i32Score = 1;
    } else if (e > band.c) {
        // Between the band limits the score falls from 5 to 1 in whole steps. Weight 3 has the
        // limits 10 and 50, so a difference of 30 gives 5 - 80 / 40 = 3.
        i32Score = 5 - (4 * (e - band.c)) / (band.b - band.c);
    }
    // The class can only get worse here. A temperature that returns to the reference does not
    // raise it again.
    if (a.ui8QualityClass > i32Score) {
        a.ui8QualityClass = static_cast<uint8_t>(i32Score);
    }
}

int vpKFSetPosition(KF* pKF, uint16_t ui16Flags, int32_t i32Lon, int32_t i32Lat, int32_t i32Heading)
{
    DRPosition_t& dr = pKF->drPosition;
    if ((ui16Flags & 0x01) != 0) {
        // One invalid coordinate is enough to discard the position and stop dead reckoning until
        // vpKFPropagate finds a usable record again.
        if (i32Lat == kInvalidSetValue || i32Lon == kInvalidSetValue) {
            pKF->ui8DRInitialised = 0;
            dr.invalidate();
        } else {
            dr.setPosition(i32Lat * VP_FIXED_TO_RAD, i32Lon * VP_FIXED_TO_RAD);
            // 4000000 cm^2 is a standard deviation of 2000 cm, or 20 m, per axis. The cross terms
            // are cleared because the old correlation does not belong to the new position.
            dr.adCovariance[0] = dr.adCovariance[3] = kSetPositionVariance;
            dr.adCovariance[1] = dr.adCovariance[2] = 0.0;
        }
    }
    if ((ui16Flags & 0x02) != 0) {
        if (i32Heading == kInvalidSetValue) {
            dr.resetHeading();
            pKF->ui8DRInitialised = 0;
        } else {
            dr.setHeadingAndVariance(i32Heading * VP_HEADING_TO_RAD, KF_HEADING_VARIANCE_5DEG);
        }
        // This follows both branches, so the accumulated heading restarts from the new heading or
        // from the reset one.
        pKF->dAccumulatedHeading = dr.dHeading;
    }
    // Either flag drops the history, as its entries compare GNSS with a dead-reckoned track that
    // the new position or heading has broken off.
    if ((ui16Flags & 0x03) != 0) {
        vpKFClearHistory(pKF);
        KFHistory_t& h = pKF->history;
        std::fill(std::begin(h.aui8Flags), std::end(h.aui8Flags), uint8_t{0});
        h.dLastHeadingDiff = VP_GPS_INVALID_VALUE;
        h.dLastGpsHeadingChange = VP_GPS_INVALID_VALUE;
        pKF->ui8PositionFusion = 0;
        pKF->ui8HeadingFusion = 0;
    }
    return 0;
}

void vpKFRestoreProcessors(KF* pKF)
{
    // The resets must come first, since doing them after the records are handed over would wipe
    // the restored values.
    pKF->centerDistance.reset();
    pKF->centerDistance.speedFilter = pKF->aWheels[VPSP_WHEELTYPE_CENTER];
    pKF->frontDWS.reset();
    pKF->rearDWS.reset();
    // This is the reverse of endUpdate, which copies the wheel records from the rear processor
    // into aWheels. Without it the next cycle end would overwrite the restored records with empty
    // ones.
    pKF->rearDWS.setWheelRecords(pKF->aWheels[VPSP_WHEELTYPE_LEFT], pKF->aWheels[VPSP_WHEELTYPE_RIGHT]);
    if (pKF->rearDWS.hasWheelData()) {
        pKF->ui8DWSCalibrated = 1;
    }
}
