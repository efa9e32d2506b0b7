// Setting the map matcher's position from outside and the map events.
#include "zel/pos/vp/vpplsetpos.h"

#include "zel/pos/vp/sysutils/utsemguard.h"
#include "zel/pos/vp/vperrorhandling.h"
#include "zel/pos/vp/vpfl.h"
#include "zel/pos/vp/vppl.h"
#include "zel/pos/vp/vppldatabase_nds.h"
#include "zel/pos/vp/vpplcycle.h"
#include "zel/pos/vp/vpplio.h"
#include "zel/pos/vp/vpplonroadstatus.h"
#include "zel/pos/vp/vpplout.h"
#include "zel/pos/vp/vpplpool.h"
#include "zel/pos/vp/vpplsegment.h"
#include "zel/pos/vp/vpplutil.h"
#include "zel/pos/vp/vpsignatures.h"
#include "zel/pos/vp/vpspeedp.h"

namespace {

// The one mode for which vpPLSetPosition passes 0 instead of 1 when it replaces the slots after a
// reset.
constexpr int32_t kModeGpsOnly = 3;

// A null pPL has no error list to offer, so the error is then raised with a null list.
int signatureError(PL* pPL)
{
    return VP_ERR_FAIL(pPL != nullptr ? pPL->utilities.hErrList : nullptr, VP_ERR_SIG_PL, nullptr);
}

// The fusion layer's results read again, the raw copy kept and the current one transformed.
int readFusionLayer(PL* pPL)
{
    const int iResult = vpPLReadFLData(pPL, &pPL->flData);
    if (iResult < 0) {
        return VP_ERR_TRACE(pPL->utilities.hErrList, iResult, "vpPLReadFLData failed");
    }
    // The raw copy has to be taken first, because the transformation changes flData in place.
    pPL->flDataRaw = pPL->flData;
    vpplTransformFLData(&pPL->flData);
    return 0;
}

// The L pool from the segments around the position, rated.
int searchAround(PL* pPL)
{
    // Callers run readFusionLayer first, as the search rectangle is computed from flData. The
    // steps build on each other: rectangle, segments inside it, then the heading variances of
    // those segments.
    utErrList_o* hErr = pPL->utilities.hErrList;
    // Set on every search, since reading the fusion layer's results again refills flData.
    pPL->flData.searchRadius = PL_SEARCH_RADIUS_DEFAULT;
    int32_t changed = 0;
    int iResult = vpplUpdateBoundingRect(pPL, &pPL->flData, pPL->cosLat, &changed);
    if (iResult < 0) {
        return VP_ERR_TRACE(hErr, iResult, "vpplUpdateBoundingRect failed");
    }
    pPL->rectChanged = changed;
    iResult = vpPLPoolAddPLSegsInRect(pPL, pPL->searchRect, pPL->lPool);
    if (iResult < 0) {
        return VP_ERR_TRACE(hErr, iResult, "vpPLPoolAddPLSegsInRect failed");
    }
    iResult = vpPLPoolUpdateHeadingVariances(pPL, pPL->lPool);
    if (iResult < 0) {
        return VP_ERR_TRACE(hErr, iResult, "vpPLPoolUpdateHeadingVariances failed");
    }
    // Reached only when every step succeeded; after an error the flag keeps its former value.
    pPL->bProbUpdate = 1;
    return 0;
}

// Both pools, the candidates, the on-road state and every segment reference start again.
int forgetTheMap(PL* pPL)
{
    // The first pool that cannot be cleared ends the function, and the candidates and the on-road
    // state then stay as they were.
    for (utList_o* hPool : {pPL->lPool, pPL->gpsPool}) {
        const int iResult = vpPLPoolClear(pPL, hPool);
        if (iResult < 0) {
            return iResult;
        }
    }
    const int iResult = vpPOCandListInit(pPL, &pPL->flData);
    if (iResult < 0) {
        return VP_ERR_TRACE(pPL->utilities.hErrList, iResult, "vpPOCandListInit failed");
    }
    vpplOnOffRoadInit(&pPL->onOffRoad);
    pPL->searchCentre = PLSearchCentre();
    pPL->bestGPSProbMemo = pPL->bestGPSSeg != nullptr ? pPL->bestGPSSeg->gpsEvalRecord.m_ProbSegment : 0;
    pPL->bestGPSSeg = pPL->prevBestGPSSeg = pPL->runnerUpGPSSeg = nullptr;
    pPL->onRoadBestSeg[PL_BEST_POSITION_SEG] = pPL->onRoadBestSeg[PL_BEST_PROBE_SEG] = nullptr;
    vpplClearExchangeMemo(pPL);
    // Cleared like the pointers above, so that no later step follows a segment that is no longer
    // in a pool.
    pPL->prevBest.segment = nullptr;
    pPL->dbId = VPDBId();
    return 0;
}

// The speed-pulse sensor is told that a position was set.
void markSpeedPulse(PL* pPL)
{
    FL* hFL = pPL->flCallBacks.hFL;
    VPObject* pObject = nullptr;
    // The sensor is optional: without a fusion layer or a speed-pulse object nothing happens and
    // no error is raised. The signature is checked before the cast below, which does no check of
    // its own.
    if (hFL == nullptr || vpFLGetDataObject(hFL, VP_HOST_NAME_SPEEDPULSE, &pObject) < 0 || pObject == nullptr ||
        pObject->GetSignature() != VP_SIG_SPEEDPULSE) {
        return;
    }
    (void)static_cast<VPSpeedPulse*>(pObject)->SetPosSetFlag(1);
}

}  // namespace

// The order matters: the fusion layer gets the new position first, its results are read back next,
// and only then is the L pool filled around them. Without a reset the pool and the candidates
// stay, and only the vehicle state, the mode, time and count, and the fusion data change.
int vpPLSetPosition(PL* pPL, uint16_t ui16Flags, int32_t i32Lon, int32_t i32Lat, int32_t i32Heading, int32_t i32Mode,
                    uint8_t ui8Reset)
{
    if (!vpIsPL(pPL)) {
        return signatureError(pPL);
    }
    utErrList_o* hErr = pPL->utilities.hErrList;
    // From here on every exit after a successful lock goes through lock.release, which also
    // carries the result code to the caller.
    UtSemGuard lock(pPL->utilities.hSem, hErr, VP_TXT_LOCK_FAILED, VP_TXT_UNLOCK_FAILED);
    if (lock.failed()) {
        return lock.code();
    }
    int iResult = 0;
    if (ui8Reset != 0) {
        iResult = vpPOCandListInit(pPL, &pPL->flData);
        if (iResult < 0) {
            return lock.release(VP_ERR_TRACE(hErr, iResult, "vpPOCandListInit failed"));
        }
        vpplOnOffRoadInit(&pPL->onOffRoad);
        pPL->searchCentre = PLSearchCentre();
    }
    // The callback is optional; without it the position arguments go nowhere and the fusion data
    // is simply read again.
    if (pPL->flCallBacks.pfSetVehicleState != nullptr) {
        iResult = pPL->flCallBacks.pfSetVehicleState(pPL->flCallBacks.hFL, ui16Flags, i32Lon, i32Lat, i32Heading, i32Mode);
        if (iResult < 0) {
            return lock.release(VP_ERR_TRACE(hErr, iResult, "FLSetVehicleStateCB failed"));
        }
    }
    pPL->setPositionMode = i32Mode;
    // This is the time of the previous cycle, not the moment of the call.
    pPL->setPositionTime = static_cast<int32_t>(pPL->prevCycleTime);
    ++pPL->setPositionCount;
    iResult = readFusionLayer(pPL);
    if (iResult < 0) {
        return lock.release(iResult);
    }
    if (ui8Reset != 0) {
        // The search adds segments to the pool, so the old ones must go first. Each following step
        // runs only if the one before it succeeded, and the first error is the one returned.
        iResult = vpPLPoolClear(pPL, pPL->lPool);
        if (iResult >= 0) {
            iResult = searchAround(pPL);
        }
        if (iResult >= 0) {
            iResult = vpPLPoolUpdateSegmentProbs(pPL, 1);
            if (iResult < 0) {
                iResult = VP_ERR_TRACE(hErr, iResult, "vpPLPoolUpdateSegmentProbs failed");
            }
        }
        if (iResult >= 0) {
            iResult = vpPLPoolDeleteSlotsAndXferAndReplaceByZEL(pPL, i32Mode != kModeGpsOnly ? 1 : 0);
            if (iResult < 0) {
                iResult = VP_ERR_TRACE(hErr, iResult, "vpPLPoolDeleteSlotsAndXferAndReplaceByZEL failed");
            }
        }
        if (iResult < 0) {
            return lock.release(iResult);
        }
    }
    markSpeedPulse(pPL);
    return lock.release(0);
}

// Compares the version of the open database with the stored one and starts the map state again
// only on a real change. The stored version is replaced at the very end.
int vpPLUpdateDatabase(PL* pPL)
{
    if (!vpIsPL(pPL)) {
        return signatureError(pPL);
    }
    utErrList_o* hErr = pPL->utilities.hErrList;
    UtSemGuard lock(pPL->utilities.hSem, hErr, VP_TXT_LOCK_FAILED, VP_TXT_UNLOCK_FAILED);
    if (lock.failed()) {
        return lock.code();
    }
    (void)vpPLSetUseDbase(pPL, 1);
    VPDBVersion version{};
    vpPLDBVersionClear(&version);
    // With no database in use or no readable version the call still succeeds, and the stored
    // version stays for the next comparison.
    if (pPL->bUseDbase == 0 || vpPLGetDBVersion(pPL, &version) < 0) {
        return lock.release(0);
    }
    // Both versions must be valid. On a first opening, with no valid stored version, the pools are
    // kept and the new version is just stored.
    if (vpPLDBVersionIsValid(&pPL->dbVersion) && vpPLDBVersionIsValid(&version) &&
        vpPLDBVersionDiffers(&pPL->dbVersion, &version)) {
        int iResult = forgetTheMap(pPL);
        if (iResult >= 0) {
            iResult = readFusionLayer(pPL);
        }
        if (iResult >= 0) {
            iResult = searchAround(pPL);
        }
        // Returning before the version is stored means that the next call sees the same difference
        // and tries the change again.
        if (iResult < 0) {
            return lock.release(iResult);
        }
    }
    const bool bRecording = pPL->recordFile != nullptr && pPL->recordVersion == PL_RECORD_VERSION;
    // Recording needs the old and the new version together, so it comes before the two assignments
    // below. Those are carried out even if recording fails; the error is reported afterwards.
    const int iResult = bRecording ? vpPLRecordDBVersionChange(pPL, &pPL->dbVersion, &version) : 0;
    pPL->prevDbVersion = pPL->dbVersion;
    pPL->dbVersion = version;
    return lock.release(iResult < 0 ? VP_ERR_TRACE(hErr, iResult, "vpPLRecordDBVersionChange failed") : 0);
}

int vpPLReleaseDatabase(PL* pPL)
{
    if (!vpIsPL(pPL)) {
        return signatureError(pPL);
    }
    vpPLKeyCountClear(&pPL->keyCount);
    utErrList_o* hErr = pPL->utilities.hErrList;
    UtSemGuard lock(pPL->utilities.hSem, hErr, VP_TXT_LOCK_FAILED, VP_TXT_UNLOCK_FAILED);
    if (lock.failed()) {
        return lock.code();
    }
    int iResult = forgetTheMap(pPL);
    if (iResult >= 0) {
        iResult = readFusionLayer(pPL);
    }
    // Done whether or not the steps above succeeded, so a failed release does not leave an update
    // flagged.
    pPL->bProbUpdate = 0;
    // Has to follow readFusionLayer, which refills flData.
    pPL->flData.searchRadius = PL_SEARCH_RADIUS_DEFAULT;
    return lock.release(iResult);
}
