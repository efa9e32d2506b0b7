// FL: the result callbacks, the vehicle-state set and the GNSS-only switch.
#include "zel/pos/vp/vpflcb.h"

#include <initializer_list>
#include <utility>

#include "zel/pos/vp/drposition.h"
#include "zel/pos/vp/geometry/vpgeometry.h"
#include "zel/pos/vp/sysutils/utsemguard.h"
#include "zel/pos/vp/vperrorhandling.h"
#include "zel/pos/vp/vpfl.h"
#include "zel/pos/vp/vpflrecord.h"
#include "zel/pos/vp/vpflstep.h"

namespace {

// This is (180000 / pi) squared, about 57295.78 squared, because a variance scales with the square
// of its unit. A variance of 0.000001 rad^2 comes out as about 3282.8, a standard deviation of
// about 57.3 thousandths of a degree.
constexpr double kHeadingVarianceScale = 3282806350.0;  ///< rad^2 to (1/1000 degree)^2

/// Signature, lock and the out arguments of a getter; `get` runs under the lock.
template <class Get>
int guarded(FL* hFL, std::initializer_list<std::pair<const void*, const char*>> outs, Get get)
{
    // The signature comes before every other use of the layer, as the semaphore and error list are
    // read from it. A null layer has no error list, so its error is raised with a null one.
    if (hFL == nullptr || hFL->GetSignature() != VP_SIG_FL) {
        return VP_ERR_FAIL(hFL != nullptr ? hFL->utilities.hErrList : nullptr, VP_ERR_SIG_FL, nullptr);
    }
    // The pointers are tested in list order and the first null one names the error. This happens
    // before the lock is taken, so these exits have nothing to release.
    for (const auto& out : outs) {
        if (out.first == nullptr) {
            return VP_ERR_FAIL(hFL->utilities.hErrList, VP_ERR_NULL_ARG, out.second);
        }
    }
    UtSemGuard lock(hFL->utilities.hSem, hFL->utilities.hErrList);
    if (lock.failed()) {
        return lock.code();
    }
    get();
    // The callable returns nothing, so a getter built on this has no failure of its own: errors
    // come from the signature, a null argument or the lock.
    return lock.release(0);
}

// The conversion yields three numbers for a symmetric 2x2 matrix, and the middle one fills both
// off-diagonal places: {a, b, c} becomes {a, b, b, c}. It needs the latitude because a centimetre
// spans more degrees of longitude the farther it lies from the equator.
void toPositionInfo(const DRPosition_t& position, FLPositionInfo* pOut)
{
    pOut->i32Lon = vpRadToFixedPoint(position.position.dLongitude);
    pOut->i32Lat = vpRadToFixedPoint(position.position.dLatitude);
    double adDeg[3];
    vpKFCovCmToDeg(position.adCovariance, position.position.dLatitude, adDeg);
    pOut->adCovariance[0] = adDeg[0];
    pOut->adCovariance[1] = adDeg[1];
    pOut->adCovariance[2] = adDeg[1];
    pOut->adCovariance[3] = adDeg[2];
}

// The unknown marker passes through unscaled; multiplied, it would no longer compare equal to
// VP_UNKNOWN_VARIANCE at the reader. A heading of pi/2 rad comes out as 90000.
void toHeading(double dHeading, double dVariance, int32_t* pHdg, double* pVariance)
{
    *pHdg = vpRoundHalfAway(dHeading * VP_RAD_TO_HEADING);
    *pVariance = dVariance == VP_UNKNOWN_VARIANCE ? VP_UNKNOWN_VARIANCE : dVariance * kHeadingVarianceScale;
}

// The GNSS position, heading and speed getters share this test, so within one step they agree on
// whether there was a fix. A fix count alone is not enough; the filter must also hold a DOP
// record.
bool usedFix(const FL* hFL)
{
    return hFL->kf.ui8GpsFixes != 0 && hFL->kf.pLastDOP != nullptr;
}

}  // namespace

int FLGetDistanceCB(FL* hFL, int32_t* pDist, double* pVariance, int32_t i32Selector)
{
    return guarded(hFL, {{pDist, "pDist"}, {pVariance, "pVariance"}}, [&] {
        // The selector changes only the distance; the variance is the same field for both choices.
        const VPDistanceRecord_t& d = hFL->kf.distance;
        *pDist = vpRoundHalfAway(i32Selector == 1 ? d.dLastDistance : d.dCycleDistance);
        *pVariance = d.dDistanceVariance;
    });
}

int FLGetSpeedCB(FL* hFL, int32_t* pSpeed, double* pVariance)
{
    return guarded(hFL, {{pSpeed, "pSpeed"}, {pVariance, "pVariance"}}, [&] {
        *pSpeed = hFL->kf.i32Speed;
        *pVariance = hFL->kf.dSpeedVariance;
    });
}

int vpFLGetDRPositionCB(FL* hFL, FLPositionInfo* pDRPos, int32_t* pGPSReset)
{
    return guarded(hFL, {{pDRPos, "pDRPos"}, {pGPSReset, "pGPSReset"}}, [&] {
        toPositionInfo(hFL->kf.drPosition, pDRPos);
        *pGPSReset = hFL->kf.ui8GpsReset;
    });
}

int vpFLGetGPSPositionCB(FL* hFL, FLPositionInfo* pGPSPos, int32_t* pGPSTime)
{
    return guarded(hFL, {{pGPSPos, "pGPSPos"}, {pGPSTime, "pGPSTime"}}, [&] {
        // Position 0/0 is a real place and the call returns 0 with or without a fix, so readers
        // have to tell the two apart by the covariance of -1. With a fix, the time handed out is
        // the fix record's index field.
        if (usedFix(hFL)) {
            toPositionInfo(hFL->kf.gpsCurrent, pGPSPos);
            *pGPSTime = hFL->kf.gpsCurrent.i32FixIndex;
        } else {
            *pGPSPos = FLPositionInfo{0, 0, {-1.0, -1.0, -1.0, -1.0}};
            *pGPSTime = 0;
        }
    });
}

int FLGetDRHeadingCB(FL* hFL, int32_t* pHdg, double* pVariance)
{
    return guarded(hFL, {{pHdg, "pHdg"}, {pVariance, "pVariance"}}, [&] {
        toHeading(hFL->kf.drPosition.dHeading, hFL->kf.drPosition.dHeadingVariance, pHdg, pVariance);
    });
}

int FLGetGPSHeadingCB(FL* hFL, int32_t* pHdg, double* pVariance)
{
    return guarded(hFL, {{pHdg, "pHdg"}, {pVariance, "pVariance"}}, [&] {
        if (usedFix(hFL)) {
            toHeading(hFL->kf.gpsCurrent.dHeading, hFL->kf.gpsCurrent.dHeadingVariance, pHdg, pVariance);
        } else {
            *pHdg = 0;
            *pVariance = VP_UNKNOWN_VARIANCE;
        }
    });
}

int FLGetDRDeltaInfoCB(FL* hFL, DRDeltaInfo** ppDeltaInfo, int32_t* pNumDeltas)
{
    // The caller receives the layer's own buffer, not a copy, and the lock ends with this call.
    // Raising VPBUFFERSIZE frees that buffer, so the pointer must not be kept across a parameter
    // change.
    return guarded(hFL, {{ppDeltaInfo, "ppDeltaInfo"}, {pNumDeltas, "pNumDeltas"}}, [&] {
        *ppDeltaInfo = hFL->pDeltaInfo;
        *pNumDeltas = hFL->i32NumDeltas;
    });
}

int FLGetGPSConfigCB(FL* hFL, GPSOnlyInfo* pGPSOnlyInfo)
{
    return guarded(hFL, {{pGPSOnlyInfo, "pGPSOnlyInfo"}}, [&] {
        const KF& kf = hFL->kf;
        *pGPSOnlyInfo = GPSOnlyInfo{kf.ui8GpsOnly, static_cast<int16_t>(kf.i32GpsOnlyQuality), kf.ui8GpsOnlyFixSeen[0],
                                    kf.ui8GpsOnlyFixSeen[1]};
    });
}

int FLSetVehicleStateCB(FL* hFL, uint16_t ui16Flags, int32_t i32Lon, int32_t i32Lat, int32_t i32Heading,
                        int32_t i32Source)
{
    // There are no out arguments to test; the shared helper still supplies the signature test and
    // keeps the record and the filter change under one lock.
    return guarded(hFL, {}, [&] {
        // The record call takes latitude before longitude, the filter call below longitude before
        // latitude. All of them are int32_t, so the compiler would accept a swap.
        const int iRecord = vpFLRecordVehicleState(hFL, ui16Flags, i32Lat, i32Lon, i32Heading, i32Source);
        // A failed record is only traced; the vehicle state is still set and the call still gives
        // 0.
        if (iRecord < 0) {
            (void)VP_ERR_TRACE(hFL->utilities.hErrList, iRecord, nullptr);
        }
        vpKFSetPosition(&hFL->kf, ui16Flags & 0x03, i32Lon, i32Lat, i32Heading);
    });
}

int vpFLGetGPSSpeed(FL* pFL, int32_t* pi32Speed)
{
    return guarded(pFL, {{pi32Speed, "pSpeed"}},
                   [&] { *pi32Speed = usedFix(pFL) ? vpRoundHalfAway(pFL->kf.dGpsSpeed) : 0; });
}

int vpFLGetGPSFixDeltaInfo(FL* pFL, GPSFixDeltaInfo* pInfo)
{
    return guarded(pFL, {{pInfo, "pGPSFixDeltaInfo"}}, [&] { *pInfo = pFL->kf.gpsDelta; });
}

void vpFLGPSFixDeltaInfoClear(GPSFixDeltaInfo* pInfo)
{
    *pInfo = GPSFixDeltaInfo{};
}

// There is no signature test and no lock here, so the caller must pass a live layer. Only the gyro
// and the three speed-pulse references count against GNSS-only: GPS with a pressure sensor still
// gives 1, GPS with a centre pulse gives 0.
int vpFLIsGPSOnly(FL* pFL)
{
    if (pFL->ui8ForcedGpsOnly != 0) {
        return 1;
    }
    const bool bOther = pFL->pAngVel != nullptr || pFL->pCenterSpeedPulse != nullptr ||
                        pFL->pLeftSpeedPulse != nullptr || pFL->pRightSpeedPulse != nullptr;
    return pFL->pGPS != nullptr && !bOther ? 1 : 0;
}

namespace {

// The reasons form a bit set that keeps the mode on until the last bit is cleared. With 0x80000000
// and 0x1 set, clearing 0x1 gives -1 and GNSS-only stays; clearing 0x80000000 after that gives 0
// and ends it.
int switchGPSOnlyMode(FL* pFL, uint8_t ui8Mode, uint32_t ui32Reasons)
{
    KF& kf = pFL->kf;
    switch (ui8Mode) {
    case 1:
        kf.ui32CurrentMode = KF_SENSOR_GPS;
        kf.ui32Reasons |= ui32Reasons;
        // The filter's GNSS-only state is reset just on the first switch-on. A further reason
        // arriving while the mode is forced adds its bit without disturbing that state.
        if (pFL->ui8ForcedGpsOnly == 0) {
            pFL->ui8ForcedGpsOnly = 1;
            vpKFResetGPSOnly(&kf);
        }
        return 0;
    case 0:
        kf.ui32Reasons &= ~ui32Reasons;
        if (kf.ui32Reasons != 0) {
            return -1;
        }
        // The mode is taken from the requested one, not from a saved copy of the mode before the
        // switch, so a request that changed in the meantime applies now.
        kf.ui32CurrentMode = kf.ui32RequestedMode;
        pFL->ui8ForcedGpsOnly = 0;
        return 0;
    default:
        kf.ui32Reasons &= ~ui32Reasons;
        return -1;
    }
}

}  // namespace

int vpFLSetGPSOnlyMode(FL* pFL, uint8_t ui8Mode, uint32_t ui32Reasons)
{
    // The old mode has to be read before the switch overwrites it. A record is written only when
    // the mode really changes, so a second reason during GNSS-only leaves none.
    const uint32_t ui32Previous = pFL->kf.ui32CurrentMode;
    const int iResult = switchGPSOnlyMode(pFL, ui8Mode, ui32Reasons);
    if (iResult == 0 && ui32Previous != pFL->kf.ui32CurrentMode) {
        const int iRecord = vpFLRecordGPSOnlySwitch(pFL, ui32Previous, pFL->kf.ui32CurrentMode);
        if (iRecord < 0) {
            (void)VP_ERR_TRACE(pFL->utilities.hErrList, iRecord, nullptr);
        }
    }
    return iResult;
}

FLCallBacks vpFLMakeCallBacks(FL* pFL)
{
    // The entries must follow the field order of FLCallBacks. The speed and both heading getters
    // share one signature, as do the two position getters, so the compiler would not notice a
    // swap.
    return FLCallBacks{pFL,
                       vpFLStartPositioning,
                       FLEndPositioningCB,
                       FLSetVehicleStateCB,
                       FLGetDistanceCB,
                       FLGetSpeedCB,
                       vpFLGetDRPositionCB,
                       vpFLGetGPSPositionCB,
                       FLGetDRHeadingCB,
                       FLGetGPSHeadingCB,
                       FLGetDRDeltaInfoCB,
                       FLGetGPSConfigCB};
}
