// The pool passes of the calculation cycle and the integer probability model: probability
// update, segment ratings with the GPS pool, removal of improbable segments, the candidate list
// and the normalisation.
#include "zel/pos/vp/vpplpool.h"

#include <algorithm>
#include <cmath>

#include "utlist.h"
#include "zel/pos/vp/drposition.h"
#include "zel/pos/vp/geometry/vpgeometry.h"
#include "zel/pos/vp/vperrorhandling.h"
#include "zel/pos/vp/vplogger.h"
#include "zel/pos/vp/vppl.h"
#include "zel/pos/vp/vppldatabase_nds.h"
#include "zel/pos/vp/vppldbg.h"
#include "zel/pos/vp/vpplitems.h"
#include "zel/pos/vp/vpplonroadstatus.h"
#include "zel/pos/vp/vpplout.h"
#include "zel/pos/vp/vpplsegeval.h"
#include "zel/pos/vp/vpplsegment.h"
#include "zel/pos/vp/vpplsegslots.h"
#include "zel/pos/vp/vpplsegx.h"
#include "zel/pos/vp/vpplutil.h"
#include "zel/pos/vp/vpplxslt.h"

namespace {

// Carries out the pool passes of a cycle and keeps the integer probabilities of segments, slots,
// transfers and candidates on one scale. Passes run through `pass` confine a failing operation to
// its segment; the explicit loops differ in what they skip and what they report. The probability
// update resets `totalProb` and the candidate list and then rates slots and transfers;
// normalisation scales by the total gathered since that reset, so it has to come after. The GPS
// ratings of the L pool and of the GPS pool compete for the same `bestGPSSeg` and
// `runnerUpGPSSeg`, while `gpsRect` remembers where the GPS pool was last filled.
const char* const kTxtProcessFailed = "utListProcess failed";
const char* const kTxtSegmentDropped = "Segment dropped for this cycle";
// Equal to `kNormTotal` * 1024, because `scaleBy` divides by 1024: a factor of `kNormFactor` /
// total brings the total to about 65536.
constexpr int32_t kNormFactor = 67108864;  // 2^26
constexpr int32_t kNormTotal = 65536;
// Smallest probability kept after normalisation, 64 of 65536 or about 0.1 percent; smaller slots
// are destroyed and smaller pending transfers are zeroed.
constexpr int32_t kFloor = 64;
constexpr int32_t kOnRoadCurvMaxDist = 15000;
constexpr int32_t kOnRoadCurvLimit = 256500000;
constexpr int32_t kOffRoadCurvMaxDist = 10000;
constexpr int32_t kOffRoadCurvLimit = 171000000;
// Replaces a GPS variance that is zero or negative; it corresponds to a standard deviation of 2000
// units of 1e-5 degree. It also keeps the inversion in `gpsRecordOf` from dividing by zero.
constexpr double kDefaultGpsVar = 4000000.0;
// Distances in cm. Beyond 100 m between GPS and DR the GPS pool is filled on each call; below
// that, an already valid rectangle is renewed once GPS has moved more than 15 m from its centre
// and is still at least 40 m from DR.
constexpr int32_t kGpsPoolNear = 10000;
constexpr int32_t kGpsPoolMoved = 1500;
constexpr int32_t kGpsPoolMinDist = 4000;
constexpr int32_t kGpsRectHalf = 89;
// Cycle stamps are compared modulo 65535, not 65536, so the value 65535 is equivalent to 0 in the
// age calculation.
constexpr uint16_t kCycleModulus = 65535;
constexpr auto kTraceLevel = zel::common::logging::LogLevel::Trace;

// One segment operation of a pool pass, kept apart from the other segments of the pool.
struct SegmentPass {
    // Needed by `isolated_CB` for the error list and for clearing the failed segment; the wrapped
    // operation gets its own `argument` instead.
    PL* pl;
    utListProcessFunc_t pf;
    void* argument;
    const char* text;
};

// A segment whose operation fails loses its probability for this cycle, and the pass goes on with
// the next segment: one faulty segment never fails the whole calculation.
int isolated_CB(utList_o* hList, void* pItem, void* pArgument, void* pAppData)
{
    const auto* p = static_cast<const SegmentPass*>(pArgument);
    const int iResult = p->pf(hList, pItem, p->argument, pAppData);
    if (iResult < 0) {
        utErrList_o* hErr = p->pl->utilities.hErrList;
        (void)VP_ERR_TRACE(hErr, iResult, p->text);
        (void)VP_ERR_SET(hErr, UT_ERR_SEV_WARNING, VP_ERR_VALUE, kTxtSegmentDropped);
        (void)vpPLSegClearProbItems(static_cast<PLSegment*>(pItem), p->pl, 1);
    }
    // Returning 0 hides the failure from `utListProcess`; passing `iResult` on would turn this
    // into the behaviour of `strictPass`.
    return 0;
}

// A pass over every segment of the pool whose first failure fails the pass.
int strictPass(PL* pPL, utList_o* hPool, utListProcessFunc_t pf, void* pArgument)
{
    if (hPool == nullptr) {
        return 0;
    }
    const int32_t i32Result = utListProcess(hPool, pf, pArgument);
    return i32Result < 0 ? VP_ERR_TRACE(pPL->utilities.hErrList, i32Result, kTxtProcessFailed) : 0;
}

// Wraps the operation in a `SegmentPass` and runs it through `isolated_CB`. A negative result
// therefore comes from the list traversal itself, not from a segment, and a null pool counts as
// success. The wrapper lives on the stack, which is enough because it is used during the
// traversal.
int pass(PL* pPL, utList_o* hPool, utListProcessFunc_t pf, void* pArgument, const char* pszText = kTxtProcessFailed)
{
    if (hPool == nullptr) {
        return 0;
    }
    SegmentPass p{pPL, pf, pArgument, pszText};
    const int32_t i32Result = utListProcess(hPool, isolated_CB, &p);
    return i32Result < 0 ? VP_ERR_TRACE(pPL->utilities.hErrList, i32Result, pszText) : 0;
}

int clearBestSlot_CB(utList_o*, void* pItem, void*, void*)
{
    vpPLSegClearBestSlot(static_cast<PLSegment*>(pItem));
    return 0;
}

int setHeadingVar_CB(utList_o*, void* pItem, void* pArgument, void*)
{
    vpPLSegSetMapHeadingVar(static_cast<PLSegment*>(pItem), static_cast<const PL*>(pArgument));
    return 0;
}

// Multiplies by k/1024 in 64 bits, since v = 65536 with k = 67108 already exceeds 32 bits. The
// division truncates towards zero: v = 1000 with k = 512 gives 500, but v = 1 gives 0.
int32_t scaleBy(int32_t v, int32_t k)
{
    return static_cast<int32_t>(static_cast<int64_t>(k) * v / 1024);
}

// Accepts null, but it reads the state through the pointer, so a remembered segment must be
// dropped from the PL before it is destroyed.
bool isLive(const PLSegment* s)
{
    return s != nullptr && s->state == PL_SEG_LIVE;
}

// The GPS position as the rating reads it: the diagonal of the covariance in (1e-5 degree)².
struct GpsRecord {
    FLPositionInfo position;
    PLFLData data;
};

// Builds a copy of the filter data whose DR fields hold the GPS fix, so that `calcSegProb` can
// rate against GPS with the same code it uses for DR. The PL itself is not changed.
GpsRecord gpsRecordOf(const PL* pPL)
{
    const PLFLData& fl = pPL->flData;
    GpsRecord r{fl.gps, fl};
    double deg[3] = {};
    vpKFCovCmToDeg(fl.gps.adCovariance, fl.gps.i32Lat * VP_FIXED_TO_RAD, deg);
    // The middle element `deg[1]` is left out and the off-diagonal terms are set to 0, so the two
    // axes are treated as independent.
    const double x = deg[0] > 0.0 ? deg[0] : kDefaultGpsVar;
    const double y = deg[2] > 0.0 ? deg[2] : kDefaultGpsVar;
    r.position.adCovariance[0] = x;
    r.position.adCovariance[1] = r.position.adCovariance[2] = 0.0;
    r.position.adCovariance[3] = y;
    r.data.dr = r.position;
    r.data.drPosValid = 1;
    // This array is ordered longitude, latitude, whereas `projectedPoint` is ordered latitude,
    // longitude; mixing them up swaps the axes without any error.
    r.data.drPosCopy[0] = fl.gps.i32Lon;
    r.data.drPosCopy[1] = fl.gps.i32Lat;
    // Inverse of the diagonal covariance: y / (x * y) is 1 / x. With x = 4 and y = 16 the entries
    // are 0.25, 0 and 0.0625.
    r.data.drInfo[0] = static_cast<float>(y / (x * y));
    r.data.drInfo[1] = 0.0f;
    r.data.drInfo[2] = static_cast<float>(x / (x * y));
    r.data.drHdgValid = fl.gpsHdgValid;
    r.data.drHdg = fl.gpsHdg;
    r.data.drHdgVarW = fl.gpsHdgValid != 0 ? fl.gpsHdgVar * pPL->drHeadingVarWeightSq : fl.gpsHdgVar;
    return r;
}

// GPS rating of one segment: its matched point moved towards the GPS position by the road width.
int rateAgainstGps(PL* pPL, PLSegment* s, const GpsRecord& g, bool bRate)
{
    PLSegPosEval& e = s->gpsEvalRecord;
    e.kind = PL_EVAL_GPS;
    // Reset before the evaluation, so that a segment which fails or is not rated does not keep the
    // rating of an earlier cycle; `vpPLPoolPurgeGPSPool` relies on a value of 0 or less to
    // recognise it.
    e.m_ProbSegment = -1;
    const int iResult = vpplEvaluateSegment(pPL, &g.position, s, &e);
    if (iResult < 0 || !bRate) {
        return iResult;
    }
    int32_t o = s->roadWidth;
    // A road open both ways is allowed half its width around the matched point, a one-way road its
    // full width.
    if (s->allowedLeftToRight != 0 && s->allowedRightToLeft != 0) {
        o /= 2;
    }
    const int32_t t = e.m_DistPosToSegment;
    const int32_t saved[2] = {e.projectedPoint[0], e.projectedPoint[1]};
    // Within the allowance the GPS position itself becomes the matched point, so no sideways
    // offset remains. For a non-negative width this branch also takes t = 0 and keeps the
    // divisions below from dividing by zero.
    if (t - o <= 0) {
        e.projectedPoint[0] = g.position.i32Lat;
        e.projectedPoint[1] = g.position.i32Lon;
    } else {
        // Moves the point by the fraction o / t of the way to GPS. A two-way road of width 800 has
        // o = 400; at t = 1000 the point moves 40 percent, at t = 300 it would have taken the
        // branch above.
        e.projectedPoint[0] += static_cast<int32_t>(static_cast<int64_t>(g.position.i32Lat - e.projectedPoint[0]) * o / t);
        e.projectedPoint[1] += static_cast<int32_t>(static_cast<int64_t>(g.position.i32Lon - e.projectedPoint[1]) * o / t);
    }
    (void)calcSegProb(pPL, s, &e, &g.data);
    // The shift is meant for the rating alone; the record has to end with the real match on the
    // segment.
    e.projectedPoint[0] = saved[0];
    e.projectedPoint[1] = saved[1];
    CheckGPSegments(pPL, s);
    return 0;
}

void clearGpsRect(PL* pPL)
{
    pPL->gpsRect = PLGpsRect();
}

// The GPS pool around a GPS position far from the DR position.
int maintainGpsPool(PL* pPL, const GpsRecord& g)
{
    const PLFLData& fl = pPL->flData;
    const VPFixedLatLon_t gps{fl.gps.i32Lat, fl.gps.i32Lon};
    const VPFixedLatLon_t dr{fl.drPosCopy[1], fl.drPosCopy[0]};
    const int32_t D = vpGeoDistanceLatLon(&gps, &dr);
    // With GPS near DR the pool is not started afresh: without a valid rectangle nothing is added.
    // With D = 5000 and a valid rectangle, a GPS shift of 2000 from its centre renews the pool,
    // while a shift of 1000 does not.
    if (D <= kGpsPoolNear) {
        if (pPL->gpsRect.valid == 0) {
            clearGpsRect(pPL);
            return 0;
        }
        const VPFixedLatLon_t centre{pPL->gpsRect.centre[1], pPL->gpsRect.centre[0]};
        if (vpGeoDistanceLatLon(&gps, &centre) <= kGpsPoolMoved || D < kGpsPoolMinDist) {
            return 0;
        }
    }
    // Order is west, south, east, north in the fixed-point units of the position, so the box is
    // equally wide in units, not in metres, on both axes.
    const int32_t rect[4] = {fl.gps.i32Lon - kGpsRectHalf, fl.gps.i32Lat - kGpsRectHalf, fl.gps.i32Lon + kGpsRectHalf,
                             fl.gps.i32Lat + kGpsRectHalf};
    const int32_t i32Result = vpPLPoolAddPLSegsInRect(pPL, rect, pPL->gpsPool);
    if (i32Result < 0) {
        return VP_ERR_TRACE(pPL->utilities.hErrList, i32Result, "vpPLPoolAddPLSegsInRect failed");
    }
    const int32_t n = utListSize(pPL->gpsPool);
    for (int32_t i = 1; i <= n; ++i) {
        PLSegment* s = vpplSegmentAt(pPL->gpsPool, i);
        if (s == nullptr) {
            continue;
        }
        vpPLSegSetMapHeadingVar(s, pPL);
        // Segments at 4000 or more keep the rating -1 set by `rateAgainstGps`. The near ones are
        // rated from their unshifted match, without the road-width allowance used for the L pool.
        if (rateAgainstGps(pPL, s, g, false) >= 0 && s->gpsEvalRecord.m_DistPosToSegment < kGpsPoolMinDist) {
            (void)calcSegProb(pPL, s, &s->gpsEvalRecord, &g.data);
            CheckGPSegments(pPL, s);
        }
    }
    std::copy(std::begin(rect), std::end(rect), pPL->gpsRect.rect);
    pPL->gpsRect.centre[0] = fl.gps.i32Lon;
    pPL->gpsRect.centre[1] = fl.gps.i32Lat;
    pPL->gpsRect.valid = 1;
    return 0;
}

// Any direction value other than the two driving directions counts as permitted, so an undecided
// direction does not keep a segment from becoming the best.
bool permittedDirection(const PLSegment* s)
{
    switch (s->gpsEvalRecord.m_BestTravelDir) {
    case VP_LEFT_TO_RIGHT:
        return s->allowedLeftToRight != 0;
    case VP_RIGHT_TO_LEFT:
        return s->allowedRightToLeft != 0;
    default:
        return true;
    }
}

// Looks for a second GPS segment that continues the previous best one. The first segment offered
// is taken unconditionally; a later one needs a strictly higher GPS rating, a node shared with the
// previous best and travel directions that fit through that node.
void trackRunnerUp(PL* pPL, PLSegment* s)
{
    PLSegment* p = pPL->prevBestGPSSeg;
    if (!isLive(p)) {
        return;
    }
    PLSegment* r = pPL->runnerUpGPSSeg;
    if (!isLive(r)) {
        pPL->runnerUpGPSSeg = s;
        return;
    }
    int d = 0;
    int e = 0;
    if (r->gpsEvalRecord.m_ProbSegment >= s->gpsEvalRecord.m_ProbSegment || vpDBSegGetCommonNode(s, p, &d, &e) == 0) {
        return;
    }
    const int32_t pd = p->gpsEvalRecord.m_BestTravelDir;
    const int32_t sd = s->gpsEvalRecord.m_BestTravelDir;
    bool bReplace = false;
    // Equal node indices mean the two segments meet with the same end, so driving through reverses
    // the direction value; with unequal indices the value stays the same. For example d = e = 0
    // needs pd = 1 and sd = 0, and d = 1, e = 0 needs pd = sd = 1.
    if (d == e) {
        bReplace = pd != sd && ((pd == 1 && d == 0) || (pd == 0 && d == 1));
    } else {
        bReplace = pd == sd && ((pd == 1 && e == 0 && d == 1) || (pd == 0 && d == 0 && e == 1));
    }
    if (bReplace) {
        pPL->runnerUpGPSSeg = s;
    }
}

// Segments with `probSum` at or below T are destroyed when old and otherwise just emptied, which
// gives a recently stamped segment time to recover. With `bNotInRect` those touching the search
// rectangle are left as they are.
int removeLowProb(PL* pPL, int32_t T, bool bNotInRect)
{
    utErrList_o* hErr = pPL->utilities.hErrList;
    int32_t i = 1;
    while (i <= utListSize(pPL->lPool)) {
        PLSegment* s = vpplSegmentAt(pPL->lPool, i);
        if (s == nullptr || s->probSum > T) {
            ++i;
            continue;
        }
        if (bNotInRect) {
            int32_t inRect = 0;
            const int iResult = vpPLSegmentIntersectsSRectangle(s, &inRect, pPL->searchRect);
            if (iResult < 0) {
                return VP_ERR_TRACE(hErr, iResult, "vpPLSegmentIntersectsSRectangle failed");
            }
            if (inRect != 0) {
                ++i;
                continue;
            }
        }
        // Adding the modulus first keeps the difference positive across the counter wrap: counter
        // 2 and stamp 65533 give (2 + 65535 - 65533) % 65535 = 4, which already counts as old.
        const auto age = static_cast<uint16_t>((pPL->cycleCounter + kCycleModulus - s->cycleStamp) % kCycleModulus);
        // Outside the rectangle age alone decides; in the other mode a segment that still has a
        // positive DR rating is emptied but kept.
        const bool bOld = age > 3 && (bNotInRect || s->drEvalRecord.m_ProbSegment <= 0);
        if (bOld) {
            const int32_t i32Result = utListDestroyItems(pPL->lPool, i, 1);
            if (i32Result < 0) {
                return VP_ERR_TRACE(hErr, i32Result, "utListDestroyItems Failed");
            }
            // The next segment has moved to index i, so the index must not advance after a
            // removal.
            continue;
        }
        const int iResult = vpPLSegClearProbItems(s, pPL, 0);
        if (iResult < 0) {
            return VP_ERR_TRACE(hErr, iResult, "vpPLSegClearProbItems Failed");
        }
        ++i;
    }
    return 0;
}

// Scales one slot list by k; slots below the floor go, with their probability.
int rescaleSlots(PL* pPL, PLSegment* s, utList_o* hList, int32_t k, int32_t m)
{
    int32_t i = 1;
    while (hList != nullptr && i <= utListSize(hList)) {
        void* p = nullptr;
        if (utListTryGetItem(hList, i, &p) < 0) {
            break;
        }
        auto* slot = static_cast<PLSlot*>(p);
        // The slot is scaled before the test, so the amount taken off below is in the new scale.
        // `probSum` and `totalProb` must already be in that scale when this runs.
        slot->probability = scaleBy(slot->probability, k);
        if (slot->probability < m) {
            s->probSum -= slot->probability;
            pPL->totalProb -= slot->probability;
            --s->drEvalRecord.positiveSlots;
            const int32_t i32Result = utListDestroyItems(hList, i, 1);
            if (i32Result < 0) {
                return VP_ERR_TRACE(pPL->utilities.hErrList, i32Result, "utListDestroyItems failed");
            }
            continue;
        }
        ++i;
    }
    return 0;
}

}  // namespace

int vpPLPoolShift(PL* pPL, int32_t i32Distance)
{
    // The shift moves every slot by the same distance: it fails only on a pool in disorder, which
    // its callers report.
    PLShiftRequest request{pPL, nullptr, i32Distance};
    return strictPass(pPL, pPL->lPool, vpPLSegShift_CB, &request);
}

int vpPLPoolTransfer(PL* pPL, utList_o* hPool)
{
    return pass(pPL, hPool, vpPLSegTransferAll_CB, pPL);
}

// Checks the slot positions, merges both directions and checks the slots again. A failed check is
// recorded and the work continues, whereas a failed merge or a missing segment ends the whole
// pass.
int vpPLPoolCombineSlots(PL* pPL, utList_o* hPool)
{
    utErrList_o* hErr = pPL->utilities.hErrList;
    const int32_t n = utListSize(hPool);
    if (n < 0) {
        return VP_ERR_TRACE(hErr, n, "utListSize failed");
    }
    for (int32_t i = 1; i <= n; ++i) {
        PLSegment* s = vpplSegmentAt(hPool, i);
        if (s == nullptr) {
            return VP_ERR_FAIL(hErr, VP_ERR_VALUE, "utListGetItem failed");
        }
        // Slots closer than a slot length are what the combination merges: only their places count here.
        if (SlotCheckPositions(pPL, s)) {
            (void)VP_ERR_SET(hErr, UT_ERR_SEV_ERROR, VP_ERR_NOT_IMPL, "Slots are not ok before (in combine slots)");
        }
        int iResult = vpPLSegCombineLToRSlots(pPL, s);
        if (iResult < 0) {
            return VP_ERR_TRACE(hErr, iResult, "vpPLSegCombineLToRSlots failed");
        }
        iResult = vpPLSegCombineRToLSlots(pPL, s);
        if (iResult < 0) {
            return VP_ERR_TRACE(hErr, iResult, "vpPLSegCombineRToLSlots failed");
        }
        if (SlotCheck(pPL, s)) {
            (void)VP_ERR_SET(hErr, UT_ERR_SEV_ERROR, VP_ERR_NOT_IMPL, "Slots are not ok (in combine slots)");
        }
    }
    return 0;
}

// Spreads probability within the slot lists first and across the nodes second; the second pass is
// skipped if the first could not traverse the pool.
int vpPLPoolConvolution(PL* pPL, utList_o* hPool)
{
    const int iResult = pass(pPL, hPool, vpPLSegConvolve_CB, pPL);
    return iResult < 0 ? iResult : pass(pPL, hPool, vpPLSegConvolveXfer_CB, pPL);
}

int vpPLPoolPad(PL* pPL, const PLFLData* pData, utList_o* hPool)
{
    // The flag is true for a driven distance of 0 as well, so standing still is treated like
    // driving forwards.
    PLPadRequest request{pPL, pData->dist >= 0};
    return pass(pPL, hPool, vpPadAllCandidates, &request);
}

int vpPLPoolUpdateHeadingVariances(PL* pPL, utList_o* hPool)
{
    return pass(pPL, hPool, setHeadingVar_CB, pPL);
}

int vpPLPoolCheckSlots(PL* pPL, utList_o* hPool)
{
    return pass(pPL, hPool, vpPLSegRespaceSlots, pPL, "PoolCheckSlots - utListProcess failed");
}

int vpPLPoolClearProbItems(PL* pPL, utList_o* hPool)
{
    const int32_t n = hPool != nullptr ? utListSize(hPool) : 0;
    for (int32_t i = 1; i <= n; ++i) {
        if (PLSegment* s = vpplSegmentAt(hPool, i)) {
            const int iResult = vpPLSegClearProbItems(s, pPL, 1);
            if (iResult < 0) {
                return VP_ERR_TRACE(pPL->utilities.hErrList, iResult, "vpPLSegClearProbItems failed");
            }
        }
    }
    return 0;
}

// Saves the previous candidate sum, resets the totals and the candidate list, then runs three
// passes over the L pool with a temporarily scaled DR information matrix. The saved sum is what
// normalisation later uses for `probRatio`.
int vpPLPoolUpdateProbsAndPLOut(PL* pPL)
{
    utErrList_o* hErr = pPL->utilities.hErrList;
    pPL->prevCandProbSum = pPL->candProbSum;
    pPL->prevTotalProb = 0;
    pPL->totalProb = 0;
    pPL->evalIndex = -1;
    pPL->lastCandProb = -1;
    int iResult = vpPOCandListInit(pPL, &pPL->flData);
    if (iResult < 0) {
        return VP_ERR_TRACE(hErr, iResult, "vpPOCandListInit failed");
    }
    const bool bOnRoad = vpPLOnRoad(pPL->onOffRoad);
    const float f = bOnRoad ? vpplOnRoadPositionFactor(pPL) : pPL->posFactorOffRoadSq;
    pPL->curvMaxDist = bOnRoad ? kOnRoadCurvMaxDist : kOffRoadCurvMaxDist;
    pPL->curvMetricLimit = bOnRoad ? kOnRoadCurvLimit : kOffRoadCurvLimit;
    float* info = pPL->flData.drInfo;
    const float saved[3] = {info[0], info[1], info[2]};
    // Dividing the inverse covariance by f widens the assumed position error; the off-diagonal
    // term is also doubled. With f = 4 the values 8, 2, 8 become 2, 1, 2. A factor of 0 leaves
    // them untouched and avoids the division.
    if (f != 0.0f) {
        info[0] = saved[0] / f;
        info[1] = 2.0f * saved[1] / f;
        info[2] = saved[2] / f;
    }
    // The old best slots must go before the two rating passes, or a result of the last cycle could
    // survive. Errors are carried in `iResult` instead of returned, because the matrix still has
    // to be scaled back.
    iResult = pass(pPL, pPL->lPool, clearBestSlot_CB, pPL);
    if (iResult >= 0) {
        iResult = pass(pPL, pPL->lPool, vpPLSegUpdateLinkBasedProb, pPL);
    }
    if (iResult >= 0) {
        iResult = pass(pPL, pPL->lPool, UpdateCandidatesByXfer_CB, pPL);
    }
    if (f != 0.0f) {
        // Reverses the scaling above, including the doubling: 2, 1, 2 with f = 4 gives 8, 2, 8
        // again. Leaving early would hand the scaled matrix to later users of `flData`.
        info[0] = info[0] * f;
        info[1] = info[1] * f * 0.5f;
        info[2] = info[2] * f;
    }
    return iResult;
}

// Offers a freshly rated segment as best GPS segment, so its rating must be complete before the
// call. The first one offered after the reset is taken without a direction test, and
// `trackRunnerUp` then sees the segment whether it won or not.
void CheckGPSegments(PL* pPL, PLSegment* s)
{
    auto& log = zel::pos::vp::vpLoggerInstance();
    VP_LOG(log, kTraceLevel,
           "CheckGPSegments" << " Called pPLSeg: " << s->linkId << " GPS-Prob: " << s->gpsEvalRecord.m_ProbSegment
                             << " DR-Prob: " << s->drEvalRecord.m_ProbSegment);
    PLSegment* c = pPL->bestGPSSeg;
    if (c == nullptr) {
        pPL->bestGPSSeg = s;
    } else {
        const bool bHigher = c->gpsEvalRecord.m_ProbSegment < s->gpsEvalRecord.m_ProbSegment;
        const bool bEqual = c->gpsEvalRecord.m_ProbSegment == s->gpsEvalRecord.m_ProbSegment;
        const bool bCloser = s->gpsEvalRecord.m_DistPosToSegment < c->gpsEvalRecord.m_DistPosToSegment;
        const bool bPermitted = permittedDirection(s);
        VP_LOG(log, kTraceLevel,
               " curr GPS-Seg: " << c->linkId << " GPS-Dist: " << s->gpsEvalRecord.m_DistPosToSegment
                                 << " bHigherGPSProb: " << bHigher << " bEqualGPSProb: " << bEqual
                                 << " bCloserToSeg: " << bCloser << " bTravelDir: " << s->gpsEvalRecord.m_BestTravelDir
                                 << " bTravelDirOfGPSPermitted: " << bPermitted);
        // A current best that is no longer live gives way at once. Otherwise the direction must be
        // permitted and the rating higher, or equal with a smaller distance: 500 at distance 300
        // beats 500 at distance 400.
        if (!isLive(c) || (bPermitted && (bHigher || (bCloser && bEqual)))) {
            VP_LOG(log, kTraceLevel, " best GPS-Seg: " << c->linkId);
            VP_LOG(log, kTraceLevel, " new   GPS-Seg: " << s->linkId);
            pPL->bestGPSSeg = s;
        }
    }
    // Both branches above leave `bestGPSSeg` set, so it can be read without a null test.
    pPL->bestGPSProbMemo = pPL->bestGPSSeg->gpsEvalRecord.m_ProbSegment;
    trackRunnerUp(pPL, s);
}

// Rates the L pool first and fills the GPS pool afterwards, so GPS-pool segments compete against
// the best one found in the L pool. A segment whose evaluation fails is skipped and adds nothing
// to `drProbSum`.
int vpPLPoolUpdateSegmentProbs(PL* pPL, uint8_t ui8WithGps)
{
    const PLFLData& fl = pPL->flData;
    const bool bGps = ui8WithGps != 0 && vpplIsPositionValid(&fl.gps, 1) != 0;
    const GpsRecord g = gpsRecordOf(pPL);
    // The old best has to be copied here, before `bestGPSSeg` is cleared below; it is the
    // reference `trackRunnerUp` compares with. A previous best that is still live is kept.
    if (!isLive(pPL->prevBestGPSSeg)) {
        pPL->prevBestGPSSeg = pPL->bestGPSSeg;
    }
    pPL->bestGPSProbMemo = pPL->bestGPSSeg != nullptr ? pPL->bestGPSSeg->gpsEvalRecord.m_ProbSegment : 0;
    pPL->bestGPSSeg = nullptr;
    pPL->runnerUpGPSSeg = nullptr;
    pPL->drProbSum = 0;
    const int32_t n = pPL->lPool != nullptr ? utListSize(pPL->lPool) : 0;
    for (int32_t i = 1; i <= n; ++i) {
        PLSegment* s = vpplSegmentAt(pPL->lPool, i);
        if (s == nullptr) {
            continue;
        }
        s->drEvalRecord.kind = PL_EVAL_DR;
        if (vpplEvaluateSegment(pPL, &fl.dr, s, &s->drEvalRecord) >= 0) {
            (void)calcSegProb(pPL, s, &s->drEvalRecord, &fl);
            pPL->drProbSum += s->drEvalRecord.m_ProbSegmentPPoint;
        }
        if (bGps) {
            (void)rateAgainstGps(pPL, s, g, true);
        }
    }
    // The GPS pool is left alone unless a probability update is running, the GPS position is
    // valid, the database is usable and there is a DR position to measure the distance from.
    if (pPL->bProbUpdate == 0) {
        return 0;
    }
    if (bGps && pPL->isDatabaseUsable() && fl.drPosValid != 0) {
        return maintainGpsPool(pPL, g);
    }
    return 0;
}

int vpPLPoolRemoveLowProbPLSegs(PL* pPL, const int32_t* pThreshold)
{
    return removeLowProb(pPL, *pThreshold, false);
}

int vpPLPoolRemoveLowProbPLSegsNotInRect(PL* pPL, const int32_t* pThreshold)
{
    return removeLowProb(pPL, *pThreshold, true);
}

int vpPLPoolPurgeGPSPool(PL* pPL)
{
    utErrList_o* hErr = pPL->utilities.hErrList;
    int32_t i = 1;
    while (pPL->gpsPool != nullptr && i <= utListSize(pPL->gpsPool)) {
        PLSegment* s = vpplSegmentAt(pPL->gpsPool, i);
        int32_t inRect = 0;
        // A segment goes when it has no positive GPS rating and lies outside the last GPS
        // rectangle. If the intersection test fails, the segment stays.
        if (s != nullptr && s->gpsEvalRecord.m_ProbSegment <= 0 &&
            vpPLSegmentIntersectsSRectangle(s, &inRect, pPL->gpsRect.rect) >= 0 && inRect == 0) {
            const int32_t i32Result = utListDestroyItems(pPL->gpsPool, i, 1);
            if (i32Result < 0) {
                return VP_ERR_TRACE(hErr, i32Result, "utListDestroyItems failed");
            }
            continue;
        }
        ++i;
    }
    // An empty pool has no area to renew, so the rectangle is reset along with it.
    if (pPL->gpsPool != nullptr && utListSize(pPL->gpsPool) == 0) {
        clearGpsRect(pPL);
    }
    return 0;
}

// Builds the list from the best slots already stored in the segments, without rating anything
// again. Segments without a best slot contribute no candidate.
int PoolUpdateToCandidates(PL* pPL)
{
    utErrList_o* hErr = pPL->utilities.hErrList;
    int iResult = vpPOCandListInit(pPL, &pPL->flData);
    if (iResult < 0) {
        return VP_ERR_TRACE(hErr, iResult, "vpPOCandListInit failed");
    }
    const int32_t n = utListSize(pPL->lPool);
    if (n < 0) {
        return VP_ERR_TRACE(hErr, n, "utListSize Segs failed");
    }
    for (int32_t i = 1; i <= n; ++i) {
        PLSegment* s = vpplSegmentAt(pPL->lPool, i);
        if (s == nullptr) {
            return VP_ERR_FAIL(hErr, VP_ERR_VALUE, "utListGetItem failed");
        }
        PLSlot* pBest = nullptr;
        SlotUpdateCtx* pCtx = nullptr;
        vpPLSegGetBestSlot(s, &pBest, &pCtx);
        if (pBest == nullptr) {
            continue;
        }
        void* pItem = nullptr;
        // The list keeps a fixed number of entries: the last one is taken out, refilled and
        // inserted at its ordered place, so no candidate is allocated or freed here.
        const int32_t i32Result = utListRemoveItem(pPL->hPOCandidates, PL_CANDIDATE_COUNT, &pItem);
        if (i32Result < 0) {
            return VP_ERR_TRACE(hErr, i32Result, "utListRemoveItem failed");
        }
        auto* c = static_cast<PLOutCandidate*>(pItem);
        vpPLOutCandidateFill(c, pBest, pCtx);
        iResult = vpInsertInOrderedList(hErr, c, pPL->hPOCandidates, vpPLCandidateCompare);
        if (iResult < 0) {
            return VP_ERR_TRACE(hErr, iResult, "vpInsertInOrderedList failed");
        }
    }
    return 0;
}

// Applies the factor to slots and pending transfers after the caller has scaled `probSum` and
// `bestCandProb`. The total starts at the nominal 65536 and `rescaleSlots` subtracts what it
// removes.
int vpPLPoolRescaleOrDeleteSlotsAndTrans(PL* pPL, int32_t k)
{
    pPL->totalProb = kNormTotal;
    // Anything below 1/1024 of the best candidate is dropped, but the limit is at least 64: a best
    // of 100000 gives 97, a best of 50000 gives 64.
    const int32_t m = std::max(kFloor, pPL->bestCandProb / 1024);
    const int32_t n = utListSize(pPL->lPool);
    for (int32_t i = 1; i <= n; ++i) {
        PLSegment* s = vpplSegmentAt(pPL->lPool, i);
        if (s == nullptr) {
            continue;
        }
        for (utList_o* hList : s->slotList) {
            const int iResult = rescaleSlots(pPL, s, hList, k, m);
            if (iResult < 0) {
                return iResult;
            }
        }
        for (utList_o* hXfers : s->xferList) {
            const int32_t nx = hXfers != nullptr ? utListSize(hXfers) : 0;
            for (int32_t j = 1; j <= nx; ++j) {
                PLXfer* x = vpPLXferAt(hXfers, j);
                if (x == nullptr) {
                    continue;
                }
                vpPLXferScale(x, k);
                // A weak transfer is zeroed in place, not removed, so the list length read before
                // the loop stays valid.
                if (x->pending.probability < m) {
                    x->pending.probability = 0;
                    x->pending.distance = 0;
                }
            }
        }
    }
    return 0;
}

// Scales by one common factor so that the relations between segments, slots and candidates stay
// the same apart from rounding. A total of 0 has nothing to scale and would divide by zero, so
// everything is left as it is.
int vpPLPoolCalcTotalProbAndNormalize(PL* pPL)
{
    if (pPL->totalProb == 0) {
        return 0;
    }
    pPL->prevTotalProb = pPL->totalProb;
    // A total of 131072 gives k = 512 and halves the values; a total of 1000 gives k = 67108, a
    // factor of about 65.5. The minimum of 1 covers totals above 2^26 and keeps k usable as a
    // divisor for `probRatio`.
    const int32_t k = std::max(1, kNormFactor / pPL->totalProb);
    const int32_t n = utListSize(pPL->lPool);
    for (int32_t i = 1; i <= n; ++i) {
        if (PLSegment* s = vpplSegmentAt(pPL->lPool, i)) {
            // Must happen before the slots are rescaled, because `rescaleSlots` subtracts already
            // scaled slot values from this sum.
            s->probSum = scaleBy(s->probSum, k);
        }
    }
    pPL->bestCandProb = scaleBy(pPL->bestCandProb, k);
    int iResult = vpPLPoolRescaleOrDeleteSlotsAndTrans(pPL, k);
    if (iResult < 0) {
        return VP_ERR_TRACE(pPL->utilities.hErrList, iResult, "vpPLPoolRescaleOrDeleteSlotsAndTrans failed");
    }
    PLOutCandidate* first = vpplListCandidateAt(pPL->hPOCandidates, 1);
    int32_t p1 = first != nullptr ? scaleBy(first->Probability, k) : 0;
    if (first != nullptr) {
        first->Probability = p1;
    }
    if (p1 < 1) {
        pPL->bestCandProb = pPL->candProbSum = 0;
        pPL->candThreshold = kFloor;
    } else {
        pPL->bestCandProb = pPL->candProbSum = p1;
        // The first candidate sets the limit for the rest: 1/1024 of its value, held between 64
        // and 4095, which also fits the 16-bit field.
        pPL->candThreshold = static_cast<uint16_t>(std::max(kFloor, std::min(p1 / 1024, 0xFFF)));
    }
    for (int32_t i = 2; i <= PL_CANDIDATE_COUNT; ++i) {
        PLOutCandidate* c = vpplListCandidateAt(pPL->hPOCandidates, i);
        // The first entry without a positive probability ends the loop, as the filled candidates
        // stand at the front of the ordered list.
        if (c == nullptr || c->Probability < 1) {
            break;
        }
        c->Probability = scaleBy(c->Probability, k);
        // A candidate under the limit is marked -1 and left in its place; it does not count
        // towards `candProbSum`.
        if (c->Probability < pPL->candThreshold) {
            c->Probability = -1;
        } else {
            pPL->candProbSum += c->Probability;
        }
    }
    // Without a previous candidate sum there is nothing to compare with, so a fixed ratio is used,
    // or 0 if there is no candidate now either.
    if (pPL->prevCandProbSum < 1) {
        pPL->probRatio = pPL->candProbSum == 0 ? 0.0f : (pPL->flData.gpsOnly.ui8GpsOnly != 0 ? 0.65f : 0.55f);
    } else if (pPL->bProbUpdate != 0) {
        // Multiplying by 1024 / k takes this cycle's normalisation out again, which makes the sum
        // comparable with the previous one. With k = 512, a sum of 30000 counts as 60000; against
        // a previous 80000 the ratio is 0.75.
        pPL->probRatio = static_cast<float>(static_cast<int64_t>(pPL->candProbSum) * 1024 / k) /
                         static_cast<float>(pPL->prevCandProbSum);
    }
    (void)iResult;
    return 0;
}
