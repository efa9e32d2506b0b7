// The feedback of a cycle for the fusion layer: the matched position with its covariance, the
// heading from the road or from a closed turn, the map heading and distance, the candidate
// separation and the curve flags.
#include "zel/pos/vp/vpplfeedback.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>

#include "utlist.h"
#include "zel/pos/vp/geometry/vpgeometry.h"
#include "zel/pos/vp/pl/vpplevaluators.h"
#include "zel/pos/vp/records/vpplfldata.h"
#include "zel/pos/vp/vperrorhandling.h"
#include "zel/pos/vp/vppl.h"
#include "zel/pos/vp/vpplcurv.h"
#include "zel/pos/vp/vpplfusion.h"
#include "zel/pos/vp/vpplheading.h"
#include "zel/pos/vp/vpplio.h"
#include "zel/pos/vp/vpplitems.h"
#include "zel/pos/vp/vpplout.h"
#include "zel/pos/vp/vpplsegment.h"
#include "zel/pos/vp/vpplturn.h"
#include "zel/pos/vp/vpplutil.h"
#include "zel/pos/vp/vptexts.h"

namespace {

const char* const kTxtSpeed = "FLGetSpeedCB failed";
const char* const kTxtHeading = "FLGetDRHeadingCB failed";
const char* const kTxtAccumulate = "vpplAccumulateDeltaInfo failed";
const char* const kTxtTurnDetect = "vpplUpdateTurnDetect failed";

// Share of totalProb that candProbSum must exceed before candidate 1 can supply a route value.
constexpr double kCandidateShare = 0.25;
// Lowest probability of a runner, relative to candidate 1, for its route value to count.
constexpr double kRunnerShare = 0.2;
constexpr double kMaxBestProb = 3.6e9;
constexpr int32_t kMinFeedbackSpeed = 200;       ///< cm/s
constexpr int32_t kModeSpeed = 300;              ///< cm/s
constexpr int32_t kModeDistance = 1200;          ///< cm since the last position feedback
constexpr int32_t kFullLateral = 300;            ///< cm
// Remainder per distance up to which a closed turn corrects in full; above it the correction is
// clipped, and beyond kTurnRatioScale dropped.
constexpr double kTurnRatioKeep = 0.04;
constexpr double kTurnRatioScale = 0.068;
// Turns 1/1000 degree into radians, so 90000 becomes about 1.5708, the unit of the DR heading
// change it is paired with.
constexpr double kFeedbackMilliDegToRad = VP_PI_TO_14_DECIMALS / 180000.0;

// The segment's value for the candidate's direction; false without a filled entry.
bool segmentValue(const PLOutCandidate* c, double* pValue)
{
    // The direction is tested because it indexes routeMark below. On false the output stays
    // untouched, so callers preset it.
    if (c == nullptr || c->state != 1 || c->segment == nullptr || (c->Direction != 0 && c->Direction != 1)) {
        return false;
    }
    *pValue = c->segment->routeMark[c->Direction];
    return true;
}

// The segment heading or its reverse, whichever lies nearer the DR heading.
int32_t nearerSense(int32_t i32Segment, int32_t i32Dr)
{
    // Adding or subtracting the half turn by case keeps a heading of one full circle inside it:
    // 270 degrees becomes 90, and 90 becomes 270. On a tie the segment's own heading wins.
    const int32_t reverse = i32Segment >= VP_HEADING_HALF ? i32Segment - VP_HEADING_HALF : i32Segment + VP_HEADING_HALF;
    return vpplHeadingDiffAbs(i32Segment, i32Dr) <= vpplHeadingDiffAbs(reverse, i32Dr) ? i32Segment : reverse;
}

// Scales the DR covariance for the matched position: a factor above 1 makes the fused position
// count less, one below 1 more.
void scaledCovariance(PLFeedback* fb, const PLFLData* d, double dFactor)
{
    for (int i = 0; i < 4; ++i) {
        fb->position.adCovariance[i] = d->dr.adCovariance[i] * dFactor;
    }
}

// Without a callback the speed stays 0 and the heading VP_INVALID_VALUE. Speed 0 gives heading
// weight 0 in feedbackWeights, so no matched position is fused then. The variances are read only
// because the callbacks take them.
int readSpeedAndHeading(PL* pPL, int32_t* pSpeed, int32_t* pHeading)
{
    utErrList_o* hErr = pPL->utilities.hErrList;
    FL* hFL = pPL->flCallBacks.hFL;
    double dVariance = -1.0;
    *pSpeed = 0;
    *pHeading = VP_INVALID_VALUE;
    if (pPL->flCallBacks.pfGetSpeed != nullptr) {
        const int rc = pPL->flCallBacks.pfGetSpeed(hFL, pSpeed, &dVariance);
        if (rc < 0) {
            return VP_ERR_TRACE(hErr, rc, kTxtSpeed);
        }
    }
    if (pPL->flCallBacks.pfGetDRHeading != nullptr) {
        const int rc = pPL->flCallBacks.pfGetDRHeading(hFL, pHeading, &dVariance);
        if (rc < 0) {
            return VP_ERR_TRACE(hErr, rc, kTxtHeading);
        }
    }
    return 0;
}

// One heading regression sample of the cycle with candidate 1.
void regressionSample(PL* pPL, const PLOutCandidate* q)
{
    // Off the road a sample of zeros is added, which keeps the window moving. Its map heading of 0
    // also makes vpplHeadingRegressionAdd count the next sample's map change as 0, so no jump
    // arises on returning to a road.
    const uint8_t ui8OnRoad = pPL->onOffRoad.IsOnRoad;
    double d = 0.0;
    double map = 0.0;
    if (ui8OnRoad == 1) {
        if (q == nullptr || q->segment == nullptr || pPL->flCallBacks.hFL == nullptr) {
            return;
        }
        DRDeltaInfo sum{};
        // A failure here only drops the sample; detectTurn sums the deltas again and does report
        // an error.
        if (vpplAccumulateDeltaInfo(pPL, &sum) < 0) {
            return;
        }
        d = sum.dHeadingChange;
        map = q->HeadingFromSegment * kFeedbackMilliDegToRad;
    }
    vpplHeadingRegressionAdd(&pPL->fusion.regression, d, map, pPL->flData.gpsTime != 0);
}

// A closed turn off the road corrects the DR heading by the turn's remainder; true when it did.
bool turnCorrection(PL* pPL, const PLFLData* d, PLFeedback* fb)
{
    const zel::pos::vp::TurnInfoProbe& t = pPL->headingRecord.lastTurn;
    double o = t.remainder;
    // Limits the correction by remainder per distance. At distance 1000 a remainder of 30 (0.03)
    // is used whole, 50 (0.05) shrinks to 50 * 0.04 / 0.05 = 40, and 70 (0.07) is dropped. A turn
    // without distance counts as ratio 0, which avoids the division and keeps the remainder whole.
    const double ratio = t.distance != 0 ? std::fabs(o / t.distance) : 0.0;
    if (ratio > kTurnRatioScale) {
        o = 0.0;
    } else if (ratio > kTurnRatioKeep) {
        o = o * kTurnRatioKeep / ratio;
    }
    // Set even when the remainder was dropped; the feedback then carries the normalized DR heading
    // itself.
    fb->hdgKind = PL_FB_HDG_SET;
    fb->heading = vpNormalizeHeading360(d->drHdg - static_cast<int32_t>(o));
    pPL->headingRecord.lastFlHeading = fb->heading;
    return true;
}

// The position and heading weights of the feedback from the segment's evaluation, the speed, the
// DR heading and the candidate separation.
void feedbackWeights(const PLSegment& s, int32_t v, int32_t drHeading, double x, double y, double* pA, double* pG)
{
    // Yields A, the factor on the DR covariance (0 means no position feedback), and g, the heading
    // weight. Weaker evidence raises A and so weakens the position.
    const PLSegPosEval& ev = s.drEvalRecord;
    double g = vpplHeadingWeight(v);
    const double h = ev.m_ProbSegment;
    const int32_t w = s.roadWidth;
    // Compares half the road width with the distance to the road; the + 1 prevents a division by
    // zero. For width 600 and distance 599, m = 300 / 600 = 0.5 and o = 0.25, so A grows fourfold.
    // Nearer than half the width m exceeds 1 and o stays 1.
    const double m = static_cast<double>(w / 2) / (ev.m_DistPosToSegment + 1);
    const double o = m > 0.0 && m <= 1.0 ? m * m : 1.0;
    const double a = vpplHeadingAgreement(ev.subSegHeading, drHeading, nullptr);
    double A = 0.0;
    if (g > 0.0) {
        // The parallel factor x replaces the ratio y only where the two candidates rate nearly
        // alike but x is high. If the chosen value is 0, A stays 0.
        const double r = x > 0.8 && y < 0.2 ? x : y;
        // With g = 1, r = 0.5, h = 1023 and o = 1 this gives 2 / 0.5 / 2 = 2, twice the DR
        // covariance. It needs the full g, so g is reduced only afterwards.
        A = r > 0.0 ? 2.0 / (g * r) / ((h + 1.0) / 512.0) / o : 0.0;
        g *= 0.25;
        // An agreement of 0.5 doubles A and halves g, weakening position and heading together.
        if (a > 0.0) {
            A /= a;
            g *= a;
        }
    }
    if (g == 0.0) {
        A = 0.0;
    }
    *pA = A;
    *pG = g;
}

// Fuses the matched position, scaled by the lateral offset, and the road's heading where the DR
// fits the road.
void fuseMatched(PL* pPL, const PLFLData* d, PLFeedback* fb, const PLSegment& s, int32_t lateral, double A, double g)
{
    const PLSegPosEval& ev = s.drEvalRecord;
    const int32_t w = s.roadWidth;
    if (pPL->onOffRoad.drPosFit2 != 0) {
        // Beyond half the road width there is no position feedback. Up to kFullLateral A applies
        // unchanged; above it the factor grows in proportion, so 450 cm on a road 1000 cm wide
        // gives 1.5 * A.
        const double e = w / 2 < lateral ? 0.0 : (lateral <= kFullLateral ? A : A * lateral / kFullLateral);
        if (e > 0.0 && std::isfinite(e)) {
            // Restarts the distance that vpplFeedbackMode compares with kModeDistance.
            pPL->distSinceFeedback = 0;
            fb->positionKind = PL_FB_POS_FUSE_MATCHED;
            scaledCovariance(fb, d, e);
        }
    }
    // Independent of the position above: the heading can be fused in a cycle whose position was
    // rejected, and the reverse.
    if (pPL->onOffRoad.drHdgFit != 0 && ev.subSegHeading != VP_INVALID_VALUE) {
        pPL->distSinceFeedback = 0;
        if (d->speedValid != 0 && d->speed > 0) {
            fb->hdgWeight = g;
        }
        fb->heading = nearerSense(ev.subSegHeading, d->drHdg);
        // With a weight of practically 0 the heading is filled in but its kind stays as it was, so
        // it is not requested for fusion.
        if (std::fabs(g) > VP_DBL_EPSILON) {
            fb->hdgKind = PL_FB_HDG_FUSE;
        }
        fb->hdgVar = d->drHdgVar;
    }
}

// The map heading of candidate 1 and its distances to the nodes behind and ahead.
void setMapDistance(PLFeedback* fb, const PLOutCandidate* q)
{
    // A negative heading means no map heading; all three map fields then take their invalid values
    // together.
    if (q->HeadingFromSegment < 0) {
        fb->mapHeading = VP_INVALID_VALUE;
        fb->mapReference = -1;
        fb->mapDistance = -1;
    } else {
        fb->mapHeading = q->HeadingFromSegment;
        // mapDistance counts from the node behind, mapReference to the node ahead. At 300 from the
        // left node of a segment of 1000, left to right gives distance 300 and reference 700,
        // right to left the opposite. Another direction leaves both fields unchanged.
        const int32_t l = q->segmentLength;
        const int32_t s = q->DistFromLeftNode;
        if (q->Direction == VP_RIGHT_TO_LEFT) {
            fb->mapReference = s;
            fb->mapDistance = l - s;
        } else if (q->Direction == VP_LEFT_TO_RIGHT) {
            fb->mapReference = l - s;
            fb->mapDistance = s;
        }
    }
}

// The DR deltas of the cycle and the turn detection on them.
int detectTurn(PL* pPL, const PLFLData* d, DRDeltaInfo* pSum, PLTurnOutput* pTurn)
{
    utErrList_o* hErr = pPL->utilities.hErrList;
    int rc = vpplAccumulateDeltaInfo(pPL, pSum);
    if (rc < 0) {
        return VP_ERR_TRACE(hErr, rc, kTxtAccumulate);
    }
    rc = vpplUpdateTurnDetect(pPL, d, pSum, pTurn);
    if (rc < 0) {
        return VP_ERR_TRACE(hErr, rc, kTxtTurnDetect);
    }
    return 0;
}

// Records a turn the heading ring closed; off the road it corrects the DR heading. True when the
// correction is the cycle's feedback.
bool recordClosedTurn(PL* pPL, const PLFLData* d, const DRDeltaInfo* pSum, PLFeedback* fb, bool bOnRoad)
{
    if (vpPLHeadingRingUpdate(&pPL->headingRecord, d, pSum, bOnRoad)) {
        const zel::pos::vp::TurnInfoProbe& t = pPL->headingRecord.lastTurn;
        // The history keeps the last closed turns, the oldest overwritten.
        pPL->turnHistory[static_cast<std::size_t>(pPL->fusion.turnCount) % PL_TURN_HISTORY_SIZE] = t;
        // Counts on without wrapping; the modulo at the write above picks the slot, so the counter
        // must rise only after it.
        ++pPL->fusion.turnCount;
        pPL->onOffRoad.distanceSums[0] += t.distance;
        pPL->onOffRoad.distanceSums[1] += std::abs(t.turn);
        // On the road a closed turn is only recorded, and the caller goes on to the route value.
        if (!bOnRoad) {
            (void)turnCorrection(pPL, d, fb);
            return true;
        }
    }
    return false;
}

// The best route value of candidate 1 and of the runners close to it, and the road's heading;
// false when candidate 1 does not carry the cycle.
bool bestRouteValue(PL* pPL, const PLOutCandidate* q, PLFeedback* fb)
{
    // The zero test must come first, as it guards the division. A candProbSum of 300 in a
    // totalProb of 1000 passes, exactly 250 does not.
    if (!(pPL->totalProb != 0 && static_cast<double>(pPL->candProbSum) / pPL->totalProb > kCandidateShare &&
          q->HeadingFromSegment >= 0 && q->Probability > 0)) {
        return false;
    }
    double best = 0.0;
    if (!segmentValue(q, &best)) {
        return false;
    }
    fb->bestProb = best;
    // A heading already chosen for fusion must survive; only otherwise is the candidate's own road
    // heading filled in.
    if (fb->hdgKind != PL_FB_HDG_FUSE) {
        fb->heading = q->HeadingFromSegment;
    }
    for (int32_t i = 2; i <= PL_CANDIDATE_COUNT; ++i) {
        const PLOutCandidate* c = vpplCandidateAt(pPL, i);
        // Ends the walk at the first runner that is missing, too weak or not filled, so later
        // candidates are not looked at. With candidate 1 at 500 a runner needs at least 100.
        if (c == nullptr || c->Probability < kRunnerShare * q->Probability || c->state != 1) {
            break;
        }
        double value = 0.0;
        if (segmentValue(c, &value)) {
            fb->bestProb = std::max(fb->bestProb, value);
        }
    }
    return true;
}

// The position feedback of candidate 1: set by GPS-only, or its projection after a detected turn.
void turnPositionFeedback(const PL* pPL, const PLFLData* d, const PLOutCandidate* q, const PLTurnOutput& turn,
                          PLFeedback* fb)
{
    const GPSOnlyInfo& gps = d->gpsOnly;
    // A GPS-only set is prepared first because the low-speed or off-road case below can still
    // withdraw it.
    if (gps.ui8GpsOnly != 0 && gps.ui8Status1 == 0 && gps.ui8Status2 == 1) {
        fb->positionKind = PL_FB_POS_SET;
        fb->reason = 1;
    }
    // f tells whether a detected turn may supply the position. Without one, or once the route
    // value reaches kMaxBestProb, the function goes on only for a pending GPS distance correction,
    // which can change the reason but not the position.
    bool f = turn.valid != 0 && q->segment != nullptr;
    if (!f || fb->bestProb >= kMaxBestProb) {
        if (pPL->distanceCorrection[PL_CORR_GPS] == 0) {
            return;
        }
        f = false;
    }
    // Replaces any scaled covariance from the matched or regression feedback with the plain DR
    // one, before the validity test reads it.
    for (int i = 0; i < 4; ++i) {
        fb->position.adCovariance[i] = d->dr.adCovariance[i];
    }
    if (vpplIsPositionValid(&fb->position, 1) == 0) {
        return;
    }
    if (pPL->distanceCorrection[PL_CORR_GPS] > pPL->distCorrectThreshold &&
        pPL->distanceCorrection[PL_CORR_GPS_BEYOND] == 0) {
        fb->reason = 7;
    }
    if (!f) {
        return;
    }
    // Overrides reason 7 where both cases hold.
    fb->reason = 8;
    // Off the road or below 200 cm/s the position kind is withdrawn, including one set earlier in
    // the cycle. An invalid speed does not count as slow.
    if (pPL->onOffRoad.InternalState != PL_ROAD_ON || (d->speedValid != 0 && d->speed < kMinFeedbackSpeed)) {
        fb->positionKind = PL_FB_POS_NONE;
        fb->posMode = 0;
    }
    const PLSegPosEval& ev = q->segment->drEvalRecord;
    // The projection is used only if it was evaluated for the candidate's own direction; otherwise
    // the position already in the record stays.
    if (ev.m_BestTravelDir == q->Direction) {
        fb->position.i32Lat = ev.projectedPoint[0];
        fb->position.i32Lon = ev.projectedPoint[1];
    }
}

}  // namespace

// Needs fusion enabled and one of two on-road states. Then two successive speeds above 300 cm/s
// suffice; at 250 cm/s the vehicle must first cover more than 1200 cm since the last feedback, a
// distance fuseMatched resets.
int vpplFeedbackMode(PL* pPL)
{
    const int32_t s = pPL->onOffRoad.InternalState;
    if (pPL->fusion.enable == 0 || (s != PL_ROAD_ON && s != PL_ROAD_ON_DR_START)) {
        return 0;
    }
    const PLFLData& d = pPL->flData;
    if (d.speed > kModeSpeed && d.prevSpeed > kModeSpeed) {
        return 1;
    }
    return pPL->distSinceFeedback > kModeDistance ? 1 : 0;
}

int vpplBuildPositionFeedback(PL* pPL, const PLFLData* d, PLFeedback* fb)
{
    PLOutCandidate* b = nullptr;
    PLOutCandidate* k = nullptr;
    int rc = DetermineFusion(pPL, &b, &k);
    if (rc < 0) {
        return rc;
    }
    double x = 0.0;
    double y = 0.0;
    int32_t sep = 0;
    (void)vpplCandidateSeparation(pPL, d, &x, &y, &sep, b, k);
    // Stored before any of the early returns below, because vpPLUpdateFeedbackForFL hands out
    // candSeparation even when no position feedback follows.
    pPL->candSeparation = vpplEvaluatorSeparation(vpplEvaluatorFlags(pPL), sep);
    pPL->m_CandidateConfidence = pPL->candSeparation;
    // Also rules out a null candidate or segment, which the dereference below relies on.
    if (vpplFeedbackAllowed(b) == 0) {
        return 0;
    }
    const PLSegment& s = *b->segment;
    const PLSegPosEval& ev = s.drEvalRecord;
    if (ev.kind != PL_EVAL_DR) {
        return 0;
    }
    fb->position.i32Lat = ev.projectedPoint[0];
    fb->position.i32Lon = ev.projectedPoint[1];
    int32_t v = 0;
    int32_t drHeading = VP_INVALID_VALUE;
    rc = readSpeedAndHeading(pPL, &v, &drHeading);
    if (rc < 0) {
        return rc;
    }
    double A = 0.0;
    double g = 0.0;
    // Must follow the separation and the callback reads, whose results it combines.
    feedbackWeights(s, v, drHeading, x, y, &A, &g);
    int32_t lateral = 0;
    (void)vpplLateralOffsetUpdate(&pPL->fusion.lateral, pPL, b, &lateral);
    // The lateral memo is updated before this test, so its history also advances in cycles whose
    // direction does not match.
    if (ev.m_BestTravelDir != b->Direction) {
        return 0;
    }
    if (vpplFeedbackMode(pPL) != 0) {
        fuseMatched(pPL, d, fb, s, lateral, A, g);
    }
    const MapErrorStateEval& mapError = vpPLMapErrorStateEval();
    // Runs after fuseMatched on purpose of order: its weight, covariance and kinds overwrite the
    // matched ones when it applies.
    if (mapError.isActive()) {
        vpplHeadingRegressionFeedback(&pPL->fusion.regression, pPL->onOffRoad.IsOnRoad, fb, d,
                                      mapError.hasCorrection());
    }
    return 0;
}

int vpPLUpdateFeedbackForFL(PL* pPL, const PLFLData* d)
{
    utErrList_o* hErr = pPL->utilities.hErrList;
    PLFeedback* fb = &pPL->feedback;
    // Only these three fields are preset; the others keep the values they came with until a step
    // below sets them.
    fb->hdgKind = PL_FB_HDG_NONE;
    fb->bestProb = -1.0;
    fb->onRoad = pPL->onOffRoad.IsOnRoad;
    if (d->distValid == 0 || d->drHdgValid == 0) {
        return 0;
    }
    PLOutCandidate* q = vpplCandidateAt(pPL, 1);
    if (q == nullptr) {
        return VP_ERR_FAIL(hErr, VP_ERR_VALUE, VP_TXT_GET_ITEM_FAILED);
    }
    // Starting position from candidate 1, stored longitude first; the projected point of the best
    // segment replaces it when feedback is allowed.
    fb->position.i32Lon = q->position[0];
    fb->position.i32Lat = q->position[1];
    // Has to precede vpplBuildPositionFeedback, which evaluates the regression window including
    // this cycle's sample.
    regressionSample(pPL, q);
    int rc = vpplBuildPositionFeedback(pPL, d, fb);
    if (rc < 0) {
        return rc;
    }
    setMapDistance(fb, q);
    fb->separation = pPL->candSeparation;

    DRDeltaInfo sum{};
    PLTurnOutput turn;
    rc = detectTurn(pPL, d, &sum, &turn);
    if (rc < 0) {
        return rc;
    }
    const bool bOnRoad = pPL->onOffRoad.IsOnRoad != 0;
    const bool bGoOn = bOnRoad && pPL->totalProb != 0;
    // The call stands on the left of the || so that the heading ring is updated in every cycle
    // that gets here, even if bGoOn is false.
    if (recordClosedTurn(pPL, d, &sum, fb, bOnRoad) || !bGoOn) {
        return 0;
    }
    if (!bestRouteValue(pPL, q, fb)) {
        return 0;
    }
    turnPositionFeedback(pPL, d, q, turn, fb);
    return 0;
}
