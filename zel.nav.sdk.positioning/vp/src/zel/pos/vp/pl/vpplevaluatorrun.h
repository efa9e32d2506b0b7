// The evaluators' part of the map matcher's probability-update step, over any evaluator set:
// the map-error update, the GNSS reorder, then the height evaluators with their gates.
#pragma once

#include <cstdint>

#include "utlist.h"
#include "zel/pos/vp/pl/vpgpsreorder.h"
#include "zel/pos/vp/vperrorhandling.h"
#include "zel/pos/vp/vpfl.h"
#include "zel/pos/vp/vppl.h"

extern const char* const VPPL_TXT_NO_CANDIDATES;       // "hPOCandidates is NULL"
extern const char* const VPPL_TXT_LIST_SIZE;           // "utListSize Failed"
extern const char* const VPPL_TXT_MAP_ERROR_UPDATE;    // "candidate update based on turn angle failed"
extern const char* const VPPL_TXT_GPS_REORDER;         // "checkAndReorderCandidatesByGPS failed"
extern const char* const VPPL_TXT_HEIGHT_EVALUATORS;   // "Candidates update slot prob by height failed"

/// The height evaluators: the map-error state always, slope and elevated road only once the
/// pressure sensor has delivered data. Their statuses are not passed on.
template <class Set>
int vpPLRunHeightEvaluators(Set& set, PL* pPL)
{
    utErrList_o* hErr = pPL->utilities.hErrList;
    pPL->candidateExchanged = 0;
    FL* hFL = pPL->flCallBacks.hFL;
    if (hFL == nullptr) {
        return 0;
    }
    utList_o* hList = pPL->hPOCandidates;
    if (hList == nullptr) {
        return VP_ERR_FAIL(hErr, VP_ERR_NULL_ARG, VPPL_TXT_NO_CANDIDATES);
    }
    const int32_t n = utListSize(hList);
    if (n < 0) {
        return VP_ERR_TRACE(hErr, n, VPPL_TXT_LIST_SIZE);
    }
    if (n == 0) {
        return 0;
    }
    (void)set.mapErrorState.evaluate(pPL, hList);
    if (hFL->kf.pressure.isAvailable() != 0) {
        (void)set.slope.evaluate(pPL, hList);
        (void)set.elevated.evaluate(pPL, hList);
    }
    return 0;
}

template <class Set>
int vpPLRunEvaluatorsOf(Set& set, PL* pPL)
{
    utErrList_o* hErr = pPL->utilities.hErrList;
    utList_o* hList = pPL->hPOCandidates;
    if (hList == nullptr) {
        return VP_ERR_FAIL(hErr, VP_ERR_NULL_ARG, VPPL_TXT_NO_CANDIDATES);
    }
    int32_t i32Result = 0;
    if (utListSize(hList) > 0) {
        i32Result = set.mapError.update(pPL, hList);
        if (i32Result < 0) {
            return VP_ERR_TRACE(hErr, i32Result, VPPL_TXT_MAP_ERROR_UPDATE);
        }
    }
    FL* hFL = pPL->flCallBacks.hFL;
    const GPSDOPMsg_t* pQuality = hFL != nullptr ? hFL->kf.pLastDOP : nullptr;
    i32Result = pPL->gpsReorder.checkAndReorderCandidatesByGPS(pPL->bestGPSSeg, hList, pQuality);
    if (i32Result < 0) {
        return VP_ERR_TRACE(hErr, i32Result, VPPL_TXT_GPS_REORDER);
    }
    const int iResult = vpPLRunHeightEvaluators(set, pPL);
    return iResult < 0 ? VP_ERR_TRACE(hErr, iResult, VPPL_TXT_HEIGHT_EVALUATORS) : 0;
}
