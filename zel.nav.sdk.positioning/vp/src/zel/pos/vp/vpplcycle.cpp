// The calculation cycle of the map matcher: CalcCurrentPosition, the step counter, the six
// steps, the reading of the fusion layer's results and the timings log.
#include "zel/pos/vp/vpplcycle.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>
#include <mutex>

#include "china/casm/sm/TransformationInfo.h"
#include "utlist.h"
#include "zel/common/logging/Logger.h"
#include "zel/common/system/TickTime.h"
#include "zel/nav/sdk/positioning/LaneMatchingType.h"
#include "zel/pos/vp/geometry/vpgeometry.h"
#include "zel/pos/vp/sysutils/utsemguard.h"
#include "zel/pos/vp/vperrorhandling.h"
#include "zel/pos/vp/vpfl.h"
#include "zel/pos/vp/vplogger.h"
#include "zel/pos/vp/vppl.h"
#include "zel/pos/vp/vpplcand.h"
#include "zel/pos/vp/vppldatabase_nds.h"
#include "zel/pos/vp/vpplcurv.h"
#include "zel/pos/vp/vpplfeedback.h"
#include "zel/pos/vp/vpplio.h"
#include "zel/pos/vp/vpplitems.h"
#include "zel/pos/vp/vpplonroadstatus.h"
#include "zel/pos/vp/vpplout.h"
#include "zel/pos/vp/vpplpool.h"
#include "zel/pos/vp/vpplutil.h"
#include "zel/pos/vp/vpsignatures.h"

const char* const VPPL_TIMINGS_LOGGER_NAME = "zel.nav.sdk.positioning.timings";

namespace {

const char* const kTxtStartTime = "Postimings CalcCurrentPosition - StartTime: ";
const char* const kTxtExecTime = "Postimings CalcCurrentPosition - ExecTime: ";
const char* const kTxtTimeStamp = " TimeStamp: ";
const char* const kTxtStep0Exit = "vpplCalcStep0 ErrorExit";

constexpr int kStepCount = 6;
// Up to one second of cycle time this is the whole distance limit; for longer cycles readDistance
// scales it with the elapsed time. A larger reading counts as no distance at all, not as a clipped
// one.
constexpr int32_t kMaxDistance = 8900;
constexpr int32_t kMaxSpeed = 8900;
// Without movement, a new DR position at most this far from the last one is discarded in step 0,
// so position drift at standstill does not reach the matching.
constexpr int32_t kStandstillHold = 1499;
constexpr int32_t kTravelledLimit = 49999;
constexpr int32_t kMovedDistance = 500;
constexpr int32_t kMovedHeading = 3000;
constexpr int32_t kGpsResetDistance = 10000;
// Leaving the forced GPS-only mode takes a higher speed off road than on road. The comparison is
// strict: on road 350 keeps the mode and 351 ends it.
constexpr int32_t kGpsOnlyOffSpeedOnRoad = 350;
constexpr int32_t kGpsOnlyOffSpeedOffRoad = 550;
constexpr double kFixedSqToMetreSq = 1.239202903;
constexpr double kChiSquare95 = 5.99;

// Ratios by the DR heading variance: {limit, ratios with the GPS-only flag clear, set}.
struct RatioRow {
    // Exclusive upper bound. The rows must stay sorted by rising limit, because
    // vpplSetOnOffRoadRatios takes the first one whose limit lies above the variance.
    double limit;
    float clear[3];
    float set[3];
};
const RatioRow kRatioRows[] = {
    {6.25e8, {0.33f, 0.65f, 0.65f}, {0.40f, 0.75f, 0.75f}},
    {2.025e9, {0.33f, 0.67f, 0.65f}, {0.43f, 0.77f, 0.77f}},
    {3.6e9, {0.33f, 0.69f, 0.65f}, {0.47f, 0.79f, 0.79f}},
};
const RatioRow kRatioOtherwise = {0.0, {0.40f, 0.70f, 0.65f}, {0.50f, 0.80f, 0.80f}};

// The logger is built on the first call. call_once makes concurrent first callers wait for that
// one construction, so the dereference at the end does not meet an empty pointer.
const zel::common::logging::Logger& timingsLogger()
{
    static std::once_flag once;
    static std::unique_ptr<zel::common::logging::Logger> logger;
    std::call_once(once, [] { logger = std::make_unique<zel::common::logging::Logger>(VPPL_TIMINGS_LOGGER_NAME); });
    return *logger;
}

// The text is passed as a callable rather than a finished string, so nothing is formatted when the
// statement has no stream. Each line starts with the current time in milliseconds.
template <class Expression>
void logTimings(const Expression& write)
{
    zel::common::logging::ScopedLogger statement = timingsLogger().log(zel::common::logging::LogLevel::Info);
    if (std::ostream* out = statement.getStream()) {
        *out << zel::common::system::getCurrentTimeMs() << ' ';
        write(*out);
    }
}

}  // namespace

void vpplLogTiming(const char* pszText, uint64_t ui64Milliseconds)
{
    logTimings([&](std::ostream& out) { out << pszText << ui64Milliseconds << "ms"; });
}

namespace {

// Dereferences pPL, so the null check in CalcCurrentPosition has to come before any use of it.
utErrList_o* errOf(const PL* pPL)
{
    return pPL->utilities.hErrList;
}

// The PL writes its record blocks only into a record file of version 257.
bool recording(const PL* pPL)
{
    return pPL->recordFile != nullptr && pPL->recordVersion == PL_RECORD_VERSION;
}

// The result may be null. Callers test it before reading the filter state; the callbacks receive
// it as it is.
FL* flOf(const PL* pPL)
{
    return pPL->flCallBacks.hFL;
}

// A term of the information matrix as a float: beyond the float range it is the largest float.
float informationTerm(double d)
{
    // Converting a double outside the float range is undefined in C++, hence the clamp before the
    // cast. An infinite term also ends at the largest float, while NaN is passed on unchanged.
    constexpr double kMax = std::numeric_limits<float>::max();
    return static_cast<float>(std::isnan(d) ? d : std::clamp(d, -kMax, kMax));
}

// Inverts the 2x2 covariance by its determinant and stores three terms, since the two off-diagonal
// ones are equal in a symmetric matrix. For c = {4, 0, 0, 2} the determinant is 8 and the result
// is 0.25, 0, 0.5. A zero determinant yields infinite terms or NaN, which informationTerm then
// handles.
void invertCovariance(const double* c, float* info)
{
    const double det = c[0] * c[3] - c[1] * c[2];
    info[0] = informationTerm(c[3] / det);
    info[1] = informationTerm(-c[1] / det);
    info[2] = informationTerm(c[0] / det);
}

// A radius in cm as the cycle keeps it: beyond the 32-bit range (or not a number, as from a
// covariance with an infinite term) it is the largest radius, which the limit then cuts.
int32_t boundedRadius(double dCm)
{
    constexpr double kMaxRadius = static_cast<double>(INT32_MAX);
    // The comparison is negated on purpose: NaN fails every comparison, so it lands here and gives
    // the largest radius. Written as "dCm >= kMaxRadius", NaN would fall through to the last line
    // and become radius 0.
    if (!(dCm < kMaxRadius)) {
        return INT32_MAX;
    }
    return dCm > 0.0 ? static_cast<int32_t>(dCm) : 0;
}

// Search radius (cm) of the 95 % ellipse of a valid DR covariance.
int32_t searchRadiusOf(const PL* pPL, const double* c)
{
    const double cl = pPL->cosLat;
    const double a = c[0] * kFixedSqToMetreSq;
    const double b = c[3] * kFixedSqToMetreSq * cl * cl;
    const double x = c[1] * kFixedSqToMetreSq * cl;
    // The larger eigenvalue of the symmetric 2x2 matrix, that is, the variance in square metres
    // along the long axis of the error ellipse. With lambda = 4 the radius is 100 * sqrt(5.99 * 4)
    // = 489 cm after truncation.
    const double lambda = (a + b + std::sqrt((a - b) * (a - b) + 4.0 * x * x)) / 2.0;
    return boundedRadius(100.0 * std::sqrt(kChiSquare95 * lambda));
}

// Cuts the radius to maxSearchRadius. pCounted is set only when no cut was needed; a radius equal
// to the maximum counts as uncut. Callers without interest in that pass null.
void limitRadius(const PL* pPL, PLFLData* r, bool* pCounted)
{
    if (r->searchRadius > pPL->maxSearchRadius) {
        r->searchRadius = pPL->maxSearchRadius;
    } else if (pCounted != nullptr) {
        *pCounted = true;
    }
}

// Step 4 of the read: the search centre follows the DR position or dead reckoning.
void updateSearchCentre(PL* pPL, PLFLData* r, uint8_t prevDistValid, int32_t prevDist, double prevDistVar,
                        uint8_t prevHdgValid, int32_t prevHdg)
{
    PLSearchCentre& c = pPL->searchCentre;
    bool bCounted = false;
    bool bCase4 = true;
    // Only an unset centre takes over the DR position and its information terms. Once set, it is
    // moved by the previous cycle's distance along the previous cycle's heading, and it stays
    // where it is when either of them is missing.
    if (c.ui8Valid == 0) {
        if (r->drPosValid != 0) {
            c.ui8Valid = 1;
            c.i32Lon = r->drPosCopy[0];
            c.i32Lat = r->drPosCopy[1];
            std::copy(std::begin(r->drInfo), std::end(r->drInfo), c.afInfo);
        }
        limitRadius(pPL, r, &bCounted);
    } else if (prevDistValid != 0) {
        if (prevHdgValid != 0) {
            const double h = prevHdg * VP_HEADING_TO_RAD;
            c.i32Lat += static_cast<int32_t>(prevDist * VP_FIXED_PER_CM * vpCos(static_cast<float>(h)));
            c.i32Lon += static_cast<int32_t>(prevDist * VP_FIXED_PER_CM * vpSin(static_cast<float>(h)) * pPL->cosLat);
            if (r->drPosValid != 0) {
                limitRadius(pPL, r, &bCounted);
            }
        } else if (r->drPosValid != 0) {
            limitRadius(pPL, r, &bCounted);
            bCase4 = false;
        }
        if (r->drPosValid == 0) {
            // Without a DR position the uncertainty of the last distance widens the radius by one
            // standard deviation: a variance of 2500 adds 50. The max guards the root, because an
            // invalid distance carries the variance -1.
            r->searchRadius = boundedRadius(r->searchRadius + std::sqrt(std::max(0.0, prevDistVar)));
            limitRadius(pPL, r, nullptr);
        }
    } else {
        limitRadius(pPL, r, nullptr);
    }
    // With a DR position readDRPosition has already set cosLat from that latitude. Without one it
    // has to follow the centre, which may just have moved.
    if (bCase4 && r->drPosValid == 0 && !bCounted && c.ui8Valid != 0) {
        pPL->cosLat = static_cast<float>(vpCos(static_cast<float>(c.i32Lat * VP_FIXED_TO_RAD)));
    }
}

bool transformChanged(const PLFLData& raw, const PLFLData& cur)
{
    if (raw.drPosValid != 0) {
        return raw.drPosCopy[0] != cur.drPosCopy[0] || raw.drPosCopy[1] != cur.drPosCopy[1];
    }
    // The choice between DR and GPS is made from the raw data for both sides, so the same kind of
    // position is compared before and after the transformation.
    const FLPositionInfo& a = vpplIsPositionValid(&raw.dr, 1) != 0 ? raw.dr : raw.gps;
    const FLPositionInfo& b = vpplIsPositionValid(&raw.dr, 1) != 0 ? cur.dr : cur.gps;
    return a.i32Lon != b.i32Lon || a.i32Lat != b.i32Lat;
}

// GPS-only switching of set-position mode 3 (item 4 of step 0).
void gpsOnlySwitch(PL* pPL)
{
    FL* hFL = flOf(pPL);
    // Step 0 calls this before it reads the fusion layer, so the validity flags, the speed and the
    // raw GPS data tested here are those of the previous cycle.
    const PLFLData& r = pPL->flData;
    if (hFL == nullptr || pPL->setPositionMode != 3 || r.speedValid == 0) {
        return;
    }
    const PLFLData& raw = pPL->flDataRaw;
    if (vpplIsPositionValid(&raw.gps, 1) != 0 && raw.gpsHdgValid != 0 && vpFLIsGPSOnly(hFL) == 0) {
        (void)vpFLSetGPSOnlyMode(hFL, 1, VPFL_GPSONLY_EXTERNAL);
        // Returns right after switching on, so one call cannot switch the mode on and off again.
        // The speed test below is reached on a later cycle, once the filter reports GPS-only.
        return;
    }
    const int32_t limit = vpPLIsOnRoad(pPL) ? kGpsOnlyOffSpeedOnRoad : kGpsOnlyOffSpeedOffRoad;
    if (hFL->ui8ForcedGpsOnly != 0 && vpFLIsGPSOnly(hFL) != 0 && r.flSpeed > limit) {
        (void)vpFLSetGPSOnlyMode(hFL, 0, VPFL_GPSONLY_EXTERNAL);
        // Clearing the mode ends the procedure: the first test of this function now fails, so
        // GPS-only is not forced again until something sets mode 3 anew.
        pPL->setPositionMode = 0;
    }
}

// Turns the measured distance into the distance for the pool shift. A pending roundabout
// correction takes precedence; the on-link correction is added only when that one is zero. Both
// were computed in step 4 of an earlier cycle.
int shiftDistance(PL* pPL, int32_t l)
{
    int32_t& r = pPL->distanceCorrection[PL_CORR_ROUNDABOUT];
    const int32_t a = pPL->distanceCorrection[PL_CORR_ON_LINK];
    if (r == 0) {
        return l + a;
    }
    if (r > 0) {
        return l + r;
    }
    // A negative correction larger than the movement is used up in part, and the pool stays where
    // it is. With l = 100 and r = -300 the result is 0 and r becomes -200. With l = 400 and r =
    // -300 the result is 100. Since r is a reference, the remainder is stored in the PL.
    if (l < -r) {
        r += l;
        return 0;
    }
    return l + r;
}

// Items 13 to 16 of step 0: the shift, the search rectangle and the transfer.
int moveAndSearch(PL* pPL)
{
    utErrList_o* hErr = errOf(pPL);
    const PLFLData& r = pPL->flData;
    const bool bReady = vpplIsReady(pPL);
    // The search is dropped only while vpPLIsOnRoad holds. rectUpdated then becomes 0, and
    // prevRectUpdated keeps the earlier value so that removeAndRank can look at two cycles
    // together.
    bool bSearch = true;
    // The sum stops growing once it has passed the limit, which keeps it from overflowing on long
    // drives: 49990 plus 300 gives 50290, and nothing is added after that. Reversing counts as
    // travel because of the absolute value.
    if (r.distValid != 0 && pPL->travelledTotal <= kTravelledLimit) {
        pPL->travelledTotal += std::abs(r.dist);
    }
    if (r.dist != 0) {
        if (pPL->totalProb == 0) {
            // item 15
        } else if (!bReady) {
            pPL->prevRectUpdated = pPL->rectUpdated;
            if (vpPLIsOnRoad(pPL)) {
                pPL->rectUpdated = 0;
                bSearch = false;
            }
        } else {
            // The shift comes before the search and the transfer, so both work on places that have
            // already been moved by this cycle's distance.
            const int iResult = vpPLPoolShift(pPL, shiftDistance(pPL, r.dist));
            if (iResult < 0) {
                return VP_ERR_TRACE(hErr, iResult, "vpPLPoolShift failed");
            }
            pPL->prevRectUpdated = pPL->rectUpdated;
            if (vpPLIsOnRoad(pPL) && r.distValid != 0) {
                pPL->rectUpdated = 0;
                bSearch = false;
            }
        }
    } else {
        pPL->prevRectUpdated = pPL->rectUpdated;
        if (pPL->totalProb != 0 && vpPLIsOnRoad(pPL) && r.distValid != 0) {
            pPL->rectUpdated = 0;
            bSearch = false;
        }
    }
    if (bSearch) {
        pPL->rectUpdated = 1;
        if (bReady) {
            if (r.drPosValid == 0 && pPL->searchCentre.ui8Valid == 0) {
                // With neither a DR position nor a centre there is nothing to place a rectangle
                // around, so the flag set above is taken back to its earlier value.
                pPL->rectUpdated = pPL->prevRectUpdated;
                if (r.distValid == 0) {
                    return 0;
                }
            } else {
                int32_t changed = 0;
                int iResult = vpplUpdateBoundingRect(pPL, &pPL->flData, pPL->cosLat, &changed);
                if (iResult < 0) {
                    return VP_ERR_TRACE(hErr, iResult, "vpplUpdateBoundingRect failed");
                }
                pPL->rectChanged = changed;
                // Segments are loaded only when the rectangle really changed. This happens before
                // vpPLPoolTransfer below, so newly added segments are already in the pool when the
                // transfer runs.
                if (changed != 0) {
                    iResult = vpPLPoolAddPLSegsInRect(pPL, pPL->searchRect, pPL->lPool);
                    if (iResult < 0) {
                        return VP_ERR_TRACE(hErr, iResult, "vpPLPoolAddPLSegsInRect failed");
                    }
                }
            }
        }
        if (r.distValid == 0) {
            return 0;
        }
    }
    if (r.dist == 0 || pPL->totalProb == 0 || !bReady) {
        return 0;
    }
    if (pPL->bProbUpdate != 0) {
        // The counter runs from 0 to 0xFFFE and then restarts at 0, so this step does not produce
        // 0xFFFF. It advances only in cycles that update probabilities.
        pPL->cycleCounter = pPL->cycleCounter >= 0xFFFE ? 0 : static_cast<uint16_t>(pPL->cycleCounter + 1);
    }
    const int iResult = vpPLPoolTransfer(pPL, pPL->lPool);
    return iResult < 0 ? VP_ERR_TRACE(hErr, iResult, "vpPLPoolTransfer failed") : 0;
}

// The window hook, the GPS reorder and the evaluator hook of step 3.
int runEvaluators(PL* pPL)
{
    utErrList_o* hErr = errOf(pPL);
    int32_t i32Result = vpPLWindowHook(pPL);
    if (i32Result < 0) {
        return VP_ERR_TRACE(hErr, i32Result, "candidate update based on turn angle failed");
    }
    FL* hFL = flOf(pPL);
    // The DOP message may be null, either without a filter or before the filter has one; it is
    // handed on in that state.
    const GPSDOPMsg_t* pDop = hFL != nullptr ? hFL->kf.pLastDOP : nullptr;
    vpPLNotifyEvaluatorCall("gpsReorder", 0);
    i32Result = pPL->gpsReorder.checkAndReorderCandidatesByGPS(pPL->bestGPSSeg, pPL->hPOCandidates, pDop);
    if (i32Result < 0) {
        return VP_ERR_TRACE(hErr, i32Result, "checkAndReorderCandidatesByGPS failed");
    }
    i32Result = vpPLEvaluatorHook(pPL);
    return i32Result < 0 ? VP_ERR_TRACE(hErr, i32Result, "Candidates update slot prob by height failed") : 0;
}

// At standstill the ranking is kept and only the motion fields of the candidates are renewed. The
// speed becomes 0, or VP_INVALID_VALUE when the cycle has none. A missing list entry is reported
// but does not stop the loop. Positions in the list count from 1.
void standstillRefresh(PL* pPL)
{
    const PLFLData& r = pPL->flData;
    for (int32_t i = 1; i <= PL_CANDIDATE_COUNT; ++i) {
        PLOutCandidate* c = vpplListCandidateAt(pPL->hPOCandidates, i);
        if (c == nullptr) {
            (void)VP_ERR_FAIL(errOf(pPL), VP_ERR_VALUE, "utListGetItem POC failed");
            continue;
        }
        c->reverse = r.reverse;
        c->speedFromFL = r.speedValid != 0 ? 0 : VP_INVALID_VALUE;
        c->DistanceFromFL = 0;
    }
}

int removeAndRank(PL* pPL, int32_t T)
{
    utErrList_o* hErr = errOf(pPL);
    int iResult = 0;
    // Low-probability segments go when neither of the last two cycles searched a rectangle. When
    // both did and the rectangle changed, only those outside it are candidates for removal. In a
    // mixed pair nothing is removed, so segments just loaded survive the change from one state to
    // the other.
    if (pPL->prevRectUpdated == 0 && pPL->rectUpdated == 0) {
        iResult = vpPLPoolRemoveLowProbPLSegs(pPL, &T);
        if (iResult < 0) {
            return VP_ERR_TRACE(hErr, iResult, "vpPLPoolRemoveLowProbPLSegs failed");
        }
    } else if (pPL->prevRectUpdated != 0 && pPL->rectUpdated != 0 && pPL->rectChanged != 0) {
        iResult = vpPLPoolRemoveLowProbPLSegsNotInRect(pPL, &T);
        if (iResult < 0) {
            return VP_ERR_TRACE(hErr, iResult, "vpPLPoolRemoveLowProbPLSegsNotInRect failed");
        }
    }
    iResult = PoolUpdateToCandidates(pPL);
    if (iResult < 0) {
        return VP_ERR_TRACE(hErr, iResult, "PoolUpdateToCandidates failed");
    }
    iResult = runEvaluators(pPL);
    if (iResult < 0) {
        return iResult;
    }
    // Normalising comes last, because the hooks in runEvaluators may still change probabilities
    // after the candidates have been built.
    iResult = vpPLPoolCalcTotalProbAndNormalize(pPL);
    return iResult < 0 ? VP_ERR_TRACE(hErr, iResult, "vpPLPoolCalcTotalProbAndNormalize failed") : 0;
}

// Item 3 of step 4: the GPS, roundabout and along-link distance corrections.
int distanceCorrections(PL* pPL)
{
    utErrList_o* hErr = errOf(pPL);
    int32_t* corr = pPL->distanceCorrection;
    // Reset first, so that a cycle without a valid GPS position leaves no correction from an
    // earlier one.
    corr[PL_CORR_GPS] = 0;
    const PLFLData& r = pPL->flData;
    int iResult = 0;
    if (vpplIsPositionValid(&r.gps, 1) != 0) {
        iResult = vpplComputeDistanceCorrection(pPL, &r.gps, &corr[PL_CORR_GPS]);
        if (iResult < 0) {
            return VP_ERR_TRACE(hErr, iResult, "vpplComputeDistanceCorrection failed");
        }
    }
    iResult = vpplComputeDistanceCorrectionRoundAbout(pPL, &corr[PL_CORR_ROUNDABOUT]);
    if (iResult >= 0) {
        // Without a best candidate the on-link correction is not computed and keeps its last
        // value.
        const PLOutCandidate* best = vpplListCandidateAt(pPL->hPOCandidates, 1);
        iResult = best != nullptr
                      ? vpplDistanceCorrectionOnLink(best, pPL->onOffRoad.DistanceOnRoad, &r, &corr[PL_CORR_ON_LINK])
                      : 0;
    }
    return iResult < 0 ? VP_ERR_TRACE(hErr, iResult, "vpplComputeDistanceCorrectionRoundAbout failed") : 0;
}

}  // namespace

void vpplTransformFLData(PLFLData* r)
{
    auto& t = china::casm::sm::TransformationInfo::getInstance();
    for (FLPositionInfo* p : {&r->dr, &r->gps}) {
        if (vpplIsPositionValid(p, 1) == 0) {
            continue;
        }
        VPFixedLonLat_t out{};
        // When the transformation reports failure the original coordinates stay in place.
        // Positions are changed in place, so a caller that needs the raw ones must copy them
        // first, as step 0 does with flDataRaw.
        if (t.transformFixed({p->i32Lon, p->i32Lat}, out)) {
            p->i32Lon = out.i32Lon;
            p->i32Lat = out.i32Lat;
        }
    }
    // drPosCopy has to follow the transformed DR position, because the search centre and
    // transformChanged read the copy rather than dr.
    if (r->drPosValid != 0) {
        r->drPosCopy[0] = r->dr.i32Lon;
        r->drPosCopy[1] = r->dr.i32Lat;
    }
}

bool vpplIsReady(const PL* pPL)
{
    // bUseDbase must be exactly 1 here, whereas step 4 accepts any non-zero value for its output
    // flag. Nearly all pool work in the steps depends on this test.
    return pPL->bColdStart == 0 && pPL->bUseDbase == 1;
}

void vpplSetOnOffRoadRatios(PL* pPL, const PLFLData* pData)
{
    const RatioRow* pRow = &kRatioOtherwise;
    if (pData->drHdgValid != 0) {
        for (const RatioRow& row : kRatioRows) {
            // Takes the first row whose limit lies above the variance. A variance of 1e9 fails
            // 6.25e8 and passes 2.025e9, giving 0.33, 0.67, 0.65 with the GPS-only flag clear. At
            // 3.6e9 or more no row fits and kRatioOtherwise stays.
            if (pData->drHdgVar < row.limit) {
                pRow = &row;
                break;
            }
        }
    }
    const float* ratios = pData->gpsOnly.ui8GpsOnly != 0 ? pRow->set : pRow->clear;
    std::copy(ratios, ratios + 3, pPL->onOffRoad.ratios);
}

// Decides whether a cycle may update probabilities. Small movements are summed over cycles until
// distance or heading passes its limit, and then both sums restart. Steps of 200 give 200, 400,
// 600, so the third cycle returns true. Off road, or with the distance or heading invalid, the
// answer is true at once.
bool vpplHasMovedEnough(PL* pPL, const PLFLData* pData)
{
    int32_t* acc = pPL->moveAccumulators;
    if (pData->distValid != 0 && pData->drHdgValid != 0) {
        acc[0] += std::abs(pData->dist);
        // curvHeadingChangeSum must already belong to this cycle, which is why step 0 runs
        // vpPLCurvMetric before this check.
        acc[1] += std::abs(10 * pPL->curvHeadingChangeSum);
        const bool bMoved = acc[0] > kMovedDistance || acc[1] > kMovedHeading || !vpPLIsOnRoad(pPL);
        if (!bMoved) {
            return false;
        }
    }
    acc[0] = acc[1] = 0;
    return true;
}

namespace {

// Reads the fusion layer's DR position and moves the search area with it.
int readDRPosition(PL* pPL, PLFLData* r)
{
    utErrList_o* hErr = errOf(pPL);
    const FLCallBacks& cb = pPL->flCallBacks;
    FL* hFL = cb.hFL;
    // The motion in r still belongs to the previous cycle, since clearMotion runs only after this
    // function. It is saved here because updateSearchCentre moves the centre by it.
    const uint8_t prevDistValid = r->distValid;
    const int32_t prevDist = r->dist;
    const double prevDistVar = r->distVar;
    const uint8_t prevHdgValid = r->drHdgValid;
    const int32_t prevHdg = r->drHdg;
    if (r->drPosValid != 0) {
        r->searchRadius = PL_SEARCH_RADIUS_DEFAULT;
    }
    r->dr = FLPositionInfo{0, 0, {-1.0, -1.0, -1.0, -1.0}};
    r->drPosValid = 0;
    r->drPosCopy[0] = r->drPosCopy[1] = 0;
    r->gps = FLPositionInfo{0, 0, {-1.0, -1.0, -1.0, -1.0}};
    r->gpsTime = 0;
    r->height = PLHeightData();
    int32_t gpsReset = 0;
    if (cb.pfGetDRPosition != nullptr) {
        const int iResult = cb.pfGetDRPosition(hFL, &r->dr, &gpsReset);
        if (iResult < 0) {
            return VP_ERR_TRACE(hErr, iResult, "vpFLGetDRPositionCB failed ");
        }
    }
    if (vpplIsPositionValid(&r->dr, 1) != 0) {
        r->drPosValid = 1;
        r->drPosCopy[0] = r->dr.i32Lon;
        r->drPosCopy[1] = r->dr.i32Lat;
        invertCovariance(r->dr.adCovariance, r->drInfo);
        if (hFL != nullptr) {
            r->reverse = hFL->kf.ui8Reverse;
        }
        // cosLat must be renewed before searchRadiusOf, which scales the longitude terms of the
        // covariance with it.
        pPL->cosLat = static_cast<float>(vpCos(static_cast<float>(r->dr.i32Lat * VP_FIXED_TO_RAD)));
        r->searchRadius = searchRadiusOf(pPL, r->dr.adCovariance);
        // While the pool holds no probability and the last cycle searched, the radius is widened
        // by twice the last distance to allow for the movement since then: a distance of 1000 adds
        // 2000.
        if (pPL->totalProb == 0 && pPL->rectUpdated != 0 && prevDistValid != 0 && prevDist != 0) {
            r->searchRadius = boundedRadius(r->searchRadius + 2.0 * prevDist);
        }
        if (gpsReset != 0) {
            // The flag makes step 3 pad the pool even on road, until enough distance has been
            // travelled since the reset.
            pPL->gpsResetFlag = 1;
        }
    } else {
        r->searchRadius = PL_SEARCH_RADIUS_DEFAULT;
    }
    updateSearchCentre(pPL, r, prevDistValid, prevDist, prevDistVar, prevHdgValid, prevHdg);
    return 0;
}

// Keeps the last speed as the previous one and clears the motion of the cycle before it is read.
void clearMotion(PLFLData* r)
{
    // The previous speed has to be saved before the fields below are cleared. The validity flags
    // and the negative variances set here are what remains when a later read delivers nothing
    // usable.
    r->prevSpeedValid = r->speedValid;
    r->prevSpeed = r->speed;
    r->prevSpeedVar = r->speedVar;
    r->drHdgValid = 0;
    r->drHdg = 0;
    r->distValid = 0;
    r->dist = 0;
    r->speedValid = 0;
    r->speed = 0;
    r->flSpeed = 0;
    r->drHdgVar = r->drHdgVarW = -1.0;
    r->distVar = -1.0;
    r->speedVar = r->speedVarCopy = -1.0;
    r->speedValidCopy = 0;
}

// Reads the distance of the cycle; one longer than the cycle allows is left invalid.
int readDistance(PL* pPL, PLFLData* r)
{
    const FLCallBacks& cb = pPL->flCallBacks;
    int32_t dist = 0;
    double var = -1.0;
    if (cb.pfGetDistance != nullptr) {
        const int iResult = cb.pfGetDistance(cb.hFL, &dist, &var, 2);
        if (iResult < 0) {
            return VP_ERR_TRACE(errOf(pPL), iResult, "FLGetDistanceCB failed");
        }
    }
    const uint32_t dt = pPL->cycleTime - pPL->prevCycleTime;
    // For 1001 to 9999 ms the limit grows with the time: 2000 ms allows 17800. Shorter cycles, and
    // gaps of 10 s or more, get the plain 8900. The unsigned difference stays correct across a
    // wrap of the time stamp, and a stamp running backwards gives a huge value that also ends at
    // 8900.
    const int64_t limit = dt >= 1001 && dt <= 9999 ? static_cast<int64_t>(dt) * kMaxDistance / 1000 : kMaxDistance;
    // A negative variance means that no distance was delivered, which is also the start value when
    // the callback is missing. The distance then stays 0 and invalid from clearMotion.
    if (var >= 0.0 && std::abs(static_cast<int64_t>(dist)) <= limit) {
        r->distValid = 1;
        r->dist = dist;
        r->distVar = var;
    }
    return 0;
}

// Reads the speed, and the filter's own speed beside it.
int readSpeed(PL* pPL, PLFLData* r)
{
    const FLCallBacks& cb = pPL->flCallBacks;
    FL* hFL = cb.hFL;
    int32_t speed = 0;
    double var = -1.0;
    if (cb.pfGetSpeed != nullptr) {
        const int iResult = cb.pfGetSpeed(hFL, &speed, &var);
        if (iResult < 0) {
            return VP_ERR_TRACE(errOf(pPL), iResult, "FLGetSpeedCB failed");
        }
    }
    if (var >= 0.0 && std::abs(speed) <= kMaxSpeed) {
        r->speedValid = r->speedValidCopy = 1;
        r->speed = speed;
        r->speedVar = r->speedVarCopy = var;
    }
    // flSpeed is set even if the speed above was rejected, since the filter's own value has no
    // limit here. Without a filter it falls back to the accepted speed, or 0.
    r->flSpeed = hFL != nullptr ? hFL->kf.i32Speed : r->speed;
    return 0;
}

int readDRHeading(PL* pPL, PLFLData* r)
{
    const FLCallBacks& cb = pPL->flCallBacks;
    int32_t hdg = 0;
    double var = -1.0;
    if (cb.pfGetDRHeading != nullptr) {
        const int iResult = cb.pfGetDRHeading(cb.hFL, &hdg, &var);
        if (iResult < 0) {
            return VP_ERR_TRACE(errOf(pPL), iResult, "FLGetDRHeadingCB failed");
        }
    }
    if (var >= 0.0) {
        r->drHdgValid = 1;
        r->drHdg = hdg;
        r->drHdgVar = var;
        // The weighted variance is kept beside the plain one. Both stay -1 when the heading is
        // invalid, so neither may be used without testing drHdgValid.
        r->drHdgVarW = var * pPL->drHeadingVarWeightSq;
    }
    return 0;
}

// Reads the GPS position, heading and speed and the GPS-only settings.
int readGPS(PL* pPL, PLFLData* r)
{
    utErrList_o* hErr = errOf(pPL);
    const FLCallBacks& cb = pPL->flCallBacks;
    FL* hFL = cb.hFL;
    int32_t gpsTime = 0;
    if (cb.pfGetGPSPosition != nullptr) {
        // The position and its time were reset in readDRPosition, so this function has to run
        // after it; otherwise the fresh GPS position would be wiped.
        const int iResult = cb.pfGetGPSPosition(hFL, &r->gps, &gpsTime);
        if (iResult < 0) {
            return VP_ERR_TRACE(hErr, iResult, "vpFLGetGPSPositionCB failed");
        }
    }
    r->gpsTime = static_cast<uint32_t>(gpsTime);
    r->gpsHdgValid = 0;
    r->gpsHdg = 0;
    r->gpsHdgVar = -1.0;
    int32_t hdg = 0;
    double var = -1.0;
    if (cb.pfGetGPSHeading != nullptr) {
        const int iResult = cb.pfGetGPSHeading(hFL, &hdg, &var);
        if (iResult < 0) {
            return VP_ERR_TRACE(hErr, iResult, "FLGetGPSHeadingCB failed");
        }
        if (var >= 0.0) {
            r->gpsHdgValid = 1;
            r->gpsHdg = hdg;
            r->gpsHdgVar = var;
        }
    }
    if (hFL != nullptr) {
        int32_t gpsSpeed = 0;
        (void)vpFLGetGPSSpeed(hFL, &gpsSpeed);
        r->gpsSpeed = static_cast<uint32_t>(gpsSpeed);
        r->gpsFlagA = r->gpsFlagB = 1;
    }
    if (cb.pfGetGPSConfig != nullptr) {
        const int iResult = cb.pfGetGPSConfig(hFL, &r->gpsOnly);
        if (iResult < 0) {
            return VP_ERR_TRACE(hErr, iResult, "FLGetGPSConfigCB failed");
        }
    }
    return 0;
}

}  // namespace

int vpPLReadFLData(PL* pPL, PLFLData* r)
{
    // Must come first: it needs the last cycle's distance and heading, which clearMotion erases
    // directly afterwards.
    int iResult = readDRPosition(pPL, r);
    if (iResult < 0) {
        return iResult;
    }
    clearMotion(r);
    iResult = readDistance(pPL, r);
    if (iResult < 0) {
        return iResult;
    }
    iResult = readSpeed(pPL, r);
    if (iResult < 0) {
        return iResult;
    }
    iResult = readDRHeading(pPL, r);
    if (iResult < 0) {
        return iResult;
    }
    // The ratios need the heading variance just read. The GPS-only settings are still those of the
    // previous cycle at this point, because readGPS fetches them last.
    vpplSetOnOffRoadRatios(pPL, r);
    // The cold start ends with the first cycle that has heading, DR position and distance
    // together; a valid distance of 0 is enough. From then on vpplIsReady depends on the database
    // flag alone, as far as this read is concerned.
    if (pPL->bColdStart != 0 && r->drHdgValid != 0 && r->drPosValid != 0 && r->distValid != 0) {
        pPL->bColdStart = 0;
    }
    return readGPS(pPL, r);
}

int vpplCalcStep0(PL* pPL)
{
    utErrList_o* hErr = errOf(pPL);
    // Copied by value before anything in the cycle touches the list, so prevBest keeps the result
    // of the last cycle even when the candidates are rebuilt.
    if (PLOutCandidate* best = vpplListCandidateAt(pPL->hPOCandidates, 1)) {
        pPL->prevBest = *best;
    }
    int iResult = recording(pPL) ? vpPLWriteSyncFrame(pPL) : 0;
    if (iResult < 0) {
        // The inner trace names the call that failed and the outer one the exit of the step, so
        // the error list shows both levels.
        return VP_ERR_TRACE(hErr, VP_ERR_TRACE(hErr, iResult, "vpPLWriteSyncFrame failed"), kTxtStep0Exit);
    }
    iResult = recording(pPL) ? vpPLWriteFilePLMarker(pPL, pPL->calcArg, pPL->cycleTime) : 0;
    if (iResult < 0) {
        return VP_ERR_TRACE(hErr, VP_ERR_TRACE(hErr, iResult, "vpPLWriteFilePLMarker failed"), kTxtStep0Exit);
    }
    FL* hFL = flOf(pPL);
    if (hFL != nullptr) {
        hFL->kf.setRoadNetworkAvailable(pPL->isRoadNetworkAvailable() ? 1 : 0);
    }
    gpsOnlySwitch(pPL);
    pPL->feedback.positionKind = 0;
    pPL->feedback.reason = 0;
    if (pPL->flCallBacks.pfStartPositioning != nullptr) {
        iResult = pPL->flCallBacks.pfStartPositioning(hFL, pPL->cycleTime);
        if (iResult < 0) {
            return VP_ERR_TRACE(hErr, VP_ERR_TRACE(hErr, iResult, "vpFLStartPositioning failed"), kTxtStep0Exit);
        }
    }
    // A reference, not a copy: until vpPLReadFLData runs below, it shows the motion of the
    // previous cycle. The distance since feedback and the segment reset therefore follow the last
    // cycle's movement.
    const PLFLData& prev = pPL->flData;
    if (prev.distValid != 0 && prev.dist != 0 && vpplIsReady(pPL)) {
        pPL->distSinceFeedback += prev.dist;
        for (utList_o* hPool : {pPL->lPool, pPL->gpsPool}) {
            if (hPool != nullptr && utListProcess(hPool, vpPLSegResetCycle_CB, nullptr) < 0) {
                return VP_ERR_TRACE(hErr, VP_ERR_FAIL(hErr, VP_ERR_VALUE, "utListProcess failed"), kTxtStep0Exit);
            }
        }
    }
    iResult = vpPLCurvMetric(pPL);
    if (iResult < 0) {
        return VP_ERR_TRACE(hErr, VP_ERR_TRACE(hErr, iResult, "vpPLGetDRDeltaData failed"), kTxtStep0Exit);
    }
    // A full copy, taken before the read overwrites flData. The standstill check further down
    // needs the previous position in its transformed form.
    const PLFLData kept = pPL->flData;
    iResult = vpPLReadFLData(pPL, &pPL->flData);
    if (iResult < 0) {
        return VP_ERR_TRACE(hErr, VP_ERR_TRACE(hErr, iResult, "vpPLReadFLData failed"), kTxtStep0Exit);
    }
    // The raw data is saved between reading and transforming. Step 4 needs both versions to move
    // the feedback back into the fusion layer's coordinates.
    pPL->flDataRaw = pPL->flData;
    vpplTransformFLData(&pPL->flData);
    pPL->transformChanged = transformChanged(pPL->flDataRaw, pPL->flData) ? 1 : 0;
    PLFLData& r = pPL->flData;
    if (r.distValid == 0 || r.dist == 0) {
        const VPFixedLonLat_t a{r.dr.i32Lon, r.dr.i32Lat};
        const VPFixedLonLat_t b{kept.dr.i32Lon, kept.dr.i32Lat};
        // The new position is replaced by the kept one when there was no movement and the two lie
        // close together. Validity, copies and information terms go with it so that they stay
        // consistent. A larger jump is accepted even at standstill. flDataRaw keeps the fresh
        // position.
        if (vpGeoDistanceLonLat(&a, &b) <= kStandstillHold) {
            r.dr = kept.dr;
            r.drPosValid = kept.drPosValid;
            r.drPosCopy[0] = kept.drPosCopy[0];
            r.drPosCopy[1] = kept.drPosCopy[1];
            std::copy(std::begin(kept.drInfo), std::end(kept.drInfo), r.drInfo);
        }
    }
    // The transformed data is written first and the raw data second; a reader of the record file
    // has to rely on this order.
    for (const PLFLData* pRecord : {&pPL->flData, &pPL->flDataRaw}) {
        iResult = recording(pPL) ? vpPLRecordFLData(pPL, pRecord) : 0;
        if (iResult < 0) {
            return VP_ERR_TRACE(hErr, VP_ERR_TRACE(hErr, iResult, "vpPLRecordFLData failed"), kTxtStep0Exit);
        }
    }
    if (!vpplIsReady(pPL)) {
        iResult = vpPOCandListInit(pPL, &r);
        if (iResult < 0) {
            return VP_ERR_TRACE(hErr, VP_ERR_TRACE(hErr, iResult, "vpPOCandListInit failed"), kTxtStep0Exit);
        }
    }
    // Evaluated before moveAndSearch, which uses the flag for the cycle counter, and valid through
    // the later steps.
    pPL->bProbUpdate = vpplHasMovedEnough(pPL, &r) ? 1 : 0;
    iResult = moveAndSearch(pPL);
    return iResult < 0 ? VP_ERR_TRACE(hErr, iResult, kTxtStep0Exit) : 0;
}

int vpplCalcStep1(PL* pPL, const PLFLData* pData)
{
    if (pData->distValid == 0 || pData->dist == 0 || pPL->totalProb == 0 || !vpplIsReady(pPL)) {
        return 0;
    }
    // Runs only if the vehicle moved and the pool holds probability, the same conditions under
    // which step 0 transferred places between segments.
    const int iResult = vpPLPoolCombineSlots(pPL, pPL->lPool);
    return iResult < 0 ? VP_ERR_TRACE(errOf(pPL), iResult, "vpPLPoolCombineSlots failed") : 0;
}

int vpplCalcStep2(PL* pPL, const PLFLData* pData)
{
    // Beyond the conditions of step 1 this also waits for bProbUpdate, so slow driving is spread
    // by one convolution per accumulated movement instead of one in each cycle.
    if (pData->distValid == 0 || pData->dist == 0 || pPL->totalProb == 0 || !vpplIsReady(pPL) ||
        pPL->bProbUpdate == 0) {
        return 0;
    }
    const int iResult = vpPLPoolConvolution(pPL, pPL->lPool);
    return iResult < 0 ? VP_ERR_TRACE(errOf(pPL), iResult, "vpPLPoolConvolution failed") : 0;
}

int vpplCalcStep3(PL* pPL)
{
    utErrList_o* hErr = errOf(pPL);
    PLFLData& r = pPL->flData;
    const int32_t d = r.dist;
    const bool bReady = vpplIsReady(pPL);
    int iResult = vpPLPoolUpdateHeadingVariances(pPL, pPL->lPool);
    if (iResult < 0) {
        return VP_ERR_TRACE(hErr, iResult, "vpPLPoolUpdateHeadingVariances failed");
    }
    if (bReady && (r.drPosValid != 0 || pPL->searchCentre.ui8Valid != 0)) {
        // On road with a valid distance the pool is not padded, unless a GPS reset is being worked
        // off.
        const bool bSkip = pPL->totalProb != 0 && vpPLIsOnRoad(pPL) && r.distValid != 0 && pPL->gpsResetFlag == 0;
        if (!bSkip) {
            // The padding grows with the best candidate but never falls below initialPadding. A
            // fraction of 64 and a best probability of 2048 give 64 * 2048 / 1024 = 128. The
            // product is formed in 64 bits because it can exceed the 32-bit range.
            pPL->paddingAmount =
                pPL->totalProb == 0
                    ? pPL->initialPadding
                    : std::max(pPL->initialPadding,
                               static_cast<int32_t>(static_cast<int64_t>(pPL->paddingFraction) * pPL->bestCandProb / 1024));
            if (pPL->gpsResetFlag != 0 && r.distValid != 0) {
                pPL->gpsResetDistance += d;
                // Once the distance since the reset passes the limit the flag is cleared, but this
                // cycle is still padded because bSkip was decided before.
                if (pPL->gpsResetDistance > kGpsResetDistance) {
                    pPL->gpsResetDistance = 0;
                    pPL->gpsResetFlag = 0;
                }
            }
            iResult = vpPLPoolPad(pPL, &r, pPL->lPool);
            if (iResult < 0) {
                return VP_ERR_TRACE(hErr, iResult, "vpPLPoolPad failed");
            }
        }
    }
    if (r.distValid != 0 && d != 0 && bReady) {
        iResult = vpPLPoolUpdateProbsAndPLOut(pPL);
        if (iResult < 0) {
            return VP_ERR_TRACE(hErr, iResult, "vpPLPoolUpdateProbsAndPLOut failed");
        }
        iResult = vpPLPoolCheckSlots(pPL, pPL->lPool);
        if (iResult < 0) {
            return VP_ERR_TRACE(hErr, iResult, "vpPLPoolCheckSlots failed");
        }
    }
    if (r.distValid != 0 && bReady) {
        // The segment probabilities are updated in each cycle with a valid distance, even if the
        // vehicle has hardly moved, so the flag is forced to 1 for this one call. It is restored
        // before the result is tested, so an error does not leave it changed.
        const uint8_t saved = pPL->bProbUpdate;
        pPL->bProbUpdate = 1;
        iResult = vpPLPoolUpdateSegmentProbs(pPL, 1);
        pPL->bProbUpdate = saved;
        if (iResult < 0) {
            return VP_ERR_TRACE(hErr, iResult, "vpPLPoolUpdateSegmentProbs failed");
        }
    }
    // Standstill ends the step here: no removal, ranking or normalising takes place. A cycle
    // without a valid distance does not stop here and goes on to removeAndRank.
    if (r.distValid != 0 && d == 0) {
        standstillRefresh(pPL);
        return 0;
    }
    // The removal threshold is taken from the total before purging and removing. The division is
    // an integer one, so a total below 1024 gives 0.
    const int32_t T = pPL->totalProb / 1024;
    if (r.distValid != 0) {
        (void)vpPLPoolPurgeGPSPool(pPL);
    }
    return removeAndRank(pPL, T);
}

namespace {

// The feedback of the cycle, its position moved back into the fusion layer's coordinates.
int feedbackForFL(PL* pPL)
{
    const PLFLData& r = pPL->flData;
    if (r.distValid == 0 || r.drHdgValid == 0) {
        return 0;
    }
    const int iResult = vpPLUpdateFeedbackForFL(pPL, &r);
    if (iResult < 0) {
        return VP_ERR_TRACE(errOf(pPL), iResult, "vpPLUpdateFeedbackForFL failed");
    }
    FLPositionInfo& p = pPL->feedback.position;
    if (vpplIsPositionValid(&p, 1) != 0) {
        // Adds the offset between raw and current DR position, which undoes the shift of the
        // transformation. With raw longitude 1000, current 1050 and feedback 1070 the result is
        // 1020.
        p.i32Lon += pPL->flDataRaw.dr.i32Lon - r.dr.i32Lon;
        p.i32Lat += pPL->flDataRaw.dr.i32Lat - r.dr.i32Lat;
    }
    return 0;
}

}  // namespace

int vpplCalcStep4(PL* pPL)
{
    utErrList_o* hErr = errOf(pPL);
    PLFLData& r = pPL->flData;
    int iResult = 0;
    // At standstill the on-road status and the average position of the last moving cycle are kept.
    // Before the matcher is ready both are determined in any case.
    if (!(vpplIsReady(pPL) && r.distValid != 0 && r.dist == 0)) {
        iResult = vpplDetermineOnRoadStatus(pPL, &r);
        if (iResult < 0) {
            return VP_ERR_TRACE(hErr, iResult, "vpplDetermineOnRoadStatus failed");
        }
        iResult = calcPOCandListAvgPosition(pPL);
        if (iResult < 0) {
            return VP_ERR_TRACE(hErr, iResult, "calcPOCandListAvgPosition failed");
        }
    }
    pPL->feedback.flagWord = 0;
    iResult = feedbackForFL(pPL);
    if (iResult < 0) {
        return iResult;
    }
    // The corrections computed here take effect in the pool shift of the next cycle's step 0.
    iResult = distanceCorrections(pPL);
    if (iResult < 0) {
        return iResult;
    }
    if (pPL->flCallBacks.pfEndPositioning != nullptr) {
        iResult = pPL->flCallBacks.pfEndPositioning(pPL->flCallBacks.hFL, &pPL->feedback);
        if (iResult < 0) {
            return VP_ERR_TRACE(hErr, iResult, "FLEndPositioningCB failed");
        }
    }
    // Saved at the end of the step, after the calls above that may still need the heading of the
    // cycle before.
    r.prevDrHdgValid = r.drHdgValid;
    r.prevDrHdg = r.drHdg;
    r.prevDrHdgVar = r.drHdgVar;
    r.prevDrHdgVarW = r.drHdgVarW;
    if (pPL->bUseDbase != 0) {
        pPL->candOutputFlag = 1;
    }
    iResult = vpPLRecordBestCandidate(pPL);
    return iResult < 0 ? VP_ERR_TRACE(hErr, iResult, "vpPLRecordBestCandidate failed") : 0;
}

int vpplCalcNextStep(PL* pPL, uint32_t ui32TimeStamp)
{
    utErrList_o* hErr = errOf(pPL);
    const int k = pPL->stepCounter;
    // The counter advances before the step runs, so a failing step leaves it at the following one.
    // After step 5, or for a value above the range, it returns to 0.
    pPL->stepCounter = k + 1 >= kStepCount ? 0 : k + 1;
    int iResult = 0;
    switch (k) {
    case 0:
        pPL->prevCycleTime = pPL->cycleTime;
        pPL->cycleTime = ui32TimeStamp;
        pPL->running = 1;
        iResult = vpplCalcStep0(pPL);
        break;
    case 1:
        iResult = vpplCalcStep1(pPL, &pPL->flData);
        break;
    case 2:
        iResult = vpplCalcStep2(pPL, &pPL->flData);
        break;
    case 3:
        iResult = vpplCalcStep3(pPL);
        break;
    case 4:
        iResult = vpplCalcStep4(pPL);
        break;
    case 5:
        if (zel::nav::sdk::positioning::LaneMatchingType.load() == 0) {
            // Returning 5 skips lane matching but still counts as the last step, which ends the
            // loop in CalcCurrentPosition.
            return 5;
        }
        iResult = CalcStep5(pPL);
        break;
    default:
        return VP_ERR_FAIL(hErr, VP_ERR_CALC, "NextStep is invalid");
    }
    if (iResult < 0) {
        return VP_ERR_TRACE(hErr, iResult, "vpplCalcNextStep ErrorExit");
    }
    return k;
}

int CalcCurrentPosition(PL* pPL, int32_t i32GpsTime, uint32_t ui32TimeStamp, uint32_t* pOut)
{
    zel::pos::vp::vpLoggerInstance().setTimeStamp(ui32TimeStamp);
    // Taken before the lock is requested, so the logged execution time includes waiting for the
    // semaphore.
    const uint64_t t0 = zel::common::system::getCurrentTimeMs();
    logTimings([&](std::ostream& out) { out << kTxtStartTime << t0 << "ms"; });
    if (pPL == nullptr || pPL->GetSignature() != VP_SIG_PL) {
        return VP_ERR_SET(pPL != nullptr ? errOf(pPL) : nullptr, UT_ERR_SEV_WARNING, VP_ERR_SIG_PL, "Bad Signature");
    }
    utErrList_o* hErr = errOf(pPL);
    pPL->calcArg = i32GpsTime;
    pPL->onRoadBestSeg[0] = nullptr;
    pPL->candSeparation = 0;
    UtSemGuard lock(pPL->utilities.hSem, hErr, VP_TXT_LOCK_FAILED, VP_TXT_UNLOCK_FAILED);
    if (lock.failed()) {
        return lock.code();
    }
    pPL->feedback.flagWord = 0;
    // The memo is switched on only for the duration of the step loop. Each way out of the loop has
    // to switch it off again, while the lock is still held.
    vpPLSetSuccessorMemo(pPL, true);
    int iStep = 0;
    do {
        // The return value is the number of the step just finished. Values 0 to 4 continue the
        // loop, 5 ends it, and a negative one is an error.
        iStep = vpplCalcNextStep(pPL, ui32TimeStamp);
        if (iStep < 0) {
            vpPLSetSuccessorMemo(pPL, false);
            (void)lock.release(0);
            // The step's error is returned and the result of the release is dropped, so a failed
            // unlock cannot hide the original cause.
            return iStep;
        }
    } while (iStep <= 4);
    vpPLSetSuccessorMemo(pPL, false);
    if (pOut != nullptr) {
        // Packed while the lock is held: quality in bits 0 to 15, the first status in 16 to 23,
        // the second in 24 to 31. Quality 5 with states 2 and 1 gives 0x01020005. The cast to 16
        // unsigned bits keeps a negative quality from filling the upper half: -1 becomes
        // 0x0000FFFF.
        const GPSOnlyInfo& g = pPL->flData.gpsOnly;
        *pOut = static_cast<uint32_t>(static_cast<uint16_t>(g.i16Quality)) |
                (static_cast<uint32_t>(g.ui8Status1) << 16) | (static_cast<uint32_t>(g.ui8Status2) << 24);
    }
    const int iResult = lock.release(0);
    if (iResult < 0) {
        return iResult;
    }
    const uint64_t t1 = zel::common::system::getCurrentTimeMs();
    logTimings([&](std::ostream& out) { out << kTxtExecTime << (t1 - t0) << "ms" << kTxtTimeStamp << ui32TimeStamp; });
    return 0;
}
