// The fusion decision, the candidate separation and its evaluator codes, the parallel-road factor,
// the feedback permission of a road, heading agreement and weight, the lateral-offset memo and the
// heading regression window.
#include "zel/pos/vp/vpplfusion.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "utlist.h"
#include "zel/pos/vp/geometry/vpgeometry.h"
#include "zel/pos/vp/pl/vpplevaluators.h"
#include "zel/pos/vp/records/vpplfldata.h"
#include "zel/pos/vp/vperrorhandling.h"
#include "zel/pos/vp/vppl.h"
#include "zel/pos/vp/vpplfeedback.h"
#include "zel/pos/vp/vpplout.h"
#include "zel/pos/vp/vpplsegment.h"
#include "zel/pos/vp/vpplslotupdate.h"
#include "zel/pos/vp/vpplutil.h"
#include "zel/pos/vp/vptexts.h"

namespace {

const char* const kTxtDistance = "FLGetDistanceCB failed";

// Difference at which vpplHeadingAgreement reaches 0 and changes to its small tail.
constexpr int32_t kEighth = 45000;                  ///< millidegrees
constexpr int32_t kHeadingChangeSpan = 5000;         ///< cm ahead of the candidate
constexpr int32_t kMaxHeadingChange = 40000;
constexpr int32_t kMinDistToEnd = 2000;              ///< cm
constexpr double kParallelThreshold = 2.5e7;
// Smaller DR changes enter the regression as 0, which keeps slight heading noise out of the sums.
constexpr double kSmallDrChange = 0.01;              ///< rad

// --- evaluator codes -------------------------------------------------------------------------

int32_t elevatedCode(const PLEvaluatorFlags& f, int32_t)
{
    return f.confirmed && f.result ? PL_SEPARATION_SLOPE : PL_SEPARATION_ELEVATED;
}

int32_t exchangedCode(const PLEvaluatorFlags&, int32_t)
{
    return PL_SEPARATION_EXCHANGED;
}

// An unconfirmed slope gets its own code, a confirmed one with a decision the slope code;
// otherwise the numeric separation passes through.
int32_t slopeCode(const PLEvaluatorFlags& f, int32_t i32Separation)
{
    if (!f.confirmed) {
        return PL_SEPARATION_SLOPE_UNCONFIRMED;
    }
    return f.decision ? PL_SEPARATION_SLOPE : i32Separation;
}

// One table row: applies selects it, code supplies the result. Row order matters: with
// exchangeFlag, decision and result set and forced and active clear, both the slope row and the
// last row apply, and the slope row wins by standing first.
struct EvaluatorRule {
    bool (*applies)(const PLEvaluatorFlags&);
    int32_t (*code)(const PLEvaluatorFlags&, int32_t);
};

// The rows in order; the first that applies decides.
const EvaluatorRule kEvaluatorRules[] = {
    {[](const PLEvaluatorFlags& f) { return (!f.exchangeFlag || f.forced) && f.decision; }, elevatedCode},
    {[](const PLEvaluatorFlags& f) { return f.exchangeFlag && !f.forced && !f.decision && f.exchanged; },
     exchangedCode},
    {[](const PLEvaluatorFlags& f) { return f.exchangeFlag && !f.forced && f.result && !f.active; }, slopeCode},
    {[](const PLEvaluatorFlags& f) { return f.exchangeFlag && !f.forced && f.decision; }, elevatedCode},
};

// --- fusion decision -------------------------------------------------------------------------

/// The chain of connected segments around the best candidate's, growing at both ends.
struct SegmentChain {
    // Holds one entry per candidate. DetermineFusion adds a candidate at most once, so the pushes,
    // which do not check the capacity, cannot overrun it.
    const PLSegment* items[PL_CANDIDATE_COUNT];
    int32_t count = 0;

    bool contains(const PLSegment* s) const { return std::find(items, items + count, s) != items + count; }
    void pushFront(const PLSegment* s)
    {
        // Shifts the entries up by one; the ranges overlap, so the copy has to run from the back.
        std::copy_backward(items, items + count, items + count + 1);
        items[0] = s;
        ++count;
    }
    void pushBack(const PLSegment* s) { items[count++] = s; }
};

// Tests the permission for the candidate's own direction; a candidate with neither direction
// passes as drivable. The segment must not be null.
bool drivable(const PLOutCandidate& c)
{
    if (c.Direction == VP_LEFT_TO_RIGHT) {
        return c.segment->allowedLeftToRight != 0;
    }
    if (c.Direction == VP_RIGHT_TO_LEFT) {
        return c.segment->allowedRightToLeft != 0;
    }
    return true;
}

// G connects with L at a shared node: G has two links there, or it is G's one exit and L may be
// driven away from it.
bool connects(const PLSegment* g, const PLSegment* l)
{
    // Two candidates on one link, such as its two directions, are not a continuation of each
    // other.
    if (g->linkId == l->linkId) {
        return false;
    }
    int nodeG = 0;
    int nodeL = 0;
    if (vpDBSegGetCommonNode(g, l, &nodeG, &nodeL) == 0) {
        return false;
    }
    if (g->succCount[nodeG] == 2) {
        return true;
    }
    // Away from the shared node means left to right if that node is L's left one, otherwise right
    // to left.
    const bool bAway = nodeL == PL_NODE_LEFT ? l->allowedLeftToRight != 0 : l->allowedRightToLeft != 0;
    return g->exitCount[nodeG] == 1 && bAway;
}

int32_t drProb(const PLOutCandidate* c)
{
    return c->segment->drEvalRecord.m_ProbSegment;
}

// A failed access is traced and returned through pRc. A null item gives nullptr with pRc
// untouched, so callers preset it.
PLOutCandidate* candidateAt(PL* pPL, int32_t i, int* pRc)
{
    void* pItem = nullptr;
    const int32_t rc = utListGetItem(pPL->hPOCandidates, i, &pItem);
    if (rc < 0) {
        *pRc = VP_ERR_TRACE(pPL->utilities.hErrList, rc, VP_TXT_GET_ITEM_FAILED);
        return nullptr;
    }
    return static_cast<PLOutCandidate*>(pItem);
}

// The pair is stored latitude first, unlike the longitude-first position of PLOutCandidate.
VPFixedLatLon_t latLonOf(const int32_t* pLatLon)
{
    return {pLatLon[0], pLatLon[1]};
}

// The rating of a bearing as a map heading against the DR heading; an unknown bearing rates 1024.
int32_t bearingRating(PL* pPL, const PLFLData* pData, int32_t i32Bearing)
{
    // 1024 turns into a parallel factor of 1 - 1024 / 1024 = 0, so an unknown bearing never
    // suggests parallel roads.
    if (i32Bearing == VP_INVALID_VALUE) {
        return 1024;
    }
    const PLFLHeadingRecord fl = vpPLFLHeadingOf(pData);
    return vpPLHdgProb(i32Bearing, 0, 0.0f, 0.0f, pPL, vpPLDefaultMapHeadingVar(pPL), &fl, false, kParallelThreshold);
}

bool isEndShapePoint(const PLSegment* s, const VPFixedLatLon_t& q)
{
    // Index 1 asks for the first shape point and -1 for the last. The && reads a point only after
    // its lookup succeeded.
    PLSubSeg* pFirst = nullptr;
    PLSubSeg* pLast = nullptr;
    const bool bFirst = vpPLSegGetSubSeg(s, 1, &pFirst) && pFirst->latitude == q.i32Lat && pFirst->longitude == q.i32Lon;
    const bool bLast = vpPLSegGetSubSeg(s, -1, &pLast) && pLast->latitude == q.i32Lat && pLast->longitude == q.i32Lon;
    return bFirst || bLast;
}

// --- heading regression ----------------------------------------------------------------------

enum RegressionSeries { CD, CC, DD, PD, PP, PDD, CQ, CC2, QQ };

double correlation(double xy, double xx, double yy)
{
    // A zero product means one series did not change within the window; the correlation is then 0
    // instead of a division by zero.
    const double den = xx * yy;
    return den > 0.0 ? xy / std::sqrt(den) : 0.0;
}

}  // namespace

int32_t vpplEvaluatorSeparation(const PLEvaluatorFlags& f, int32_t i32Separation)
{
    for (const EvaluatorRule& rule : kEvaluatorRules) {
        if (rule.applies(f)) {
            return rule.code(f, i32Separation);
        }
    }
    return i32Separation;
}

PLEvaluatorFlags vpplEvaluatorFlags(const PL* pPL)
{
    // The flags are filled by position, so this order must match the field order of
    // PLEvaluatorFlags.
    const ElevatedRoadEval& e = vpPLElevatedRoadEval();
    const SlopeDataEval& s = vpPLSlopeDataEval();
    return {pPL->candidateExchanged == 1, e.getDecision(), e.isBestCandidateExchanged(), e.isForcedExchange(),
            s.isConfirmed(), s.isActive(), s.getResultFlag()};
}

// Finds the best candidate and its strongest rival that is not merely a continuation of the same
// road. Segments joined to the chain around the best one are absorbed, so they do not lower the
// separation. Without a rival the competitor stays null.
int DetermineFusion(PL* pPL, PLOutCandidate** ppBest, PLOutCandidate** ppCompetitor)
{
    *ppBest = nullptr;
    *ppCompetitor = nullptr;
    int rc = 0;
    PLOutCandidate* b = candidateAt(pPL, 1, &rc);
    if (b == nullptr) {
        return rc;
    }
    *ppBest = b;
    // Probability -1 marks an entry without a candidate; the best one is still handed out, but no
    // competitor is searched.
    if (b->Probability == -1 || b->segment == nullptr) {
        return 0;
    }
    SegmentChain chain;
    chain.pushBack(b->segment);
    PLOutCandidate* k = nullptr;
    for (int32_t i = 2; i <= PL_CANDIDATE_COUNT; ++i) {
        int rcItem = 0;
        // From candidate 2 on, a failed access is traced and ends the search, yet the function
        // still succeeds with what it has found.
        PLOutCandidate* c = candidateAt(pPL, i, &rcItem);
        if (c == nullptr || c->Probability == -1 || c->segment == nullptr) {
            break;
        }
        // Skipped candidates neither join the chain nor compete.
        if (!drivable(*c) || chain.contains(c->segment)) {
            continue;
        }
        // Each absorbed segment becomes the new end, so a later candidate can connect through it
        // without touching the best segment.
        if (connects(c->segment, chain.items[0])) {
            chain.pushFront(c->segment);
            continue;
        }
        if (connects(c->segment, chain.items[chain.count - 1])) {
            chain.pushBack(c->segment);
            continue;
        }
        // At most two rivals are compared. If candidates 2 and 3 are both unconnected, the one
        // with the higher DR probability wins and the walk ends at 3; if 2 joined the chain, 3 is
        // taken alone.
        if (k == nullptr || drProb(c) > drProb(k)) {
            k = c;
        }
        if (i > 2) {
            break;
        }
    }
    *ppCompetitor = k;
    return 0;
}

// Compares the DR probabilities p1 and p2. For 800 and 600 the ratio becomes 0.25 and the
// separation 250 per mille. For 800 and 1000 the rival is stronger: the ratio is 1 - 0.8 = 0.2 and
// the separation 0.
int vpplCandidateSeparation(PL* pPL, const PLFLData* pData, double* pParallel, double* pRatio,
                            int32_t* pSeparation, const PLOutCandidate* pBest, const PLOutCandidate* pCompetitor)
{
    *pParallel = 0.0;
    if (pBest == nullptr || pCompetitor == nullptr || pBest->segment == nullptr || pCompetitor->segment == nullptr) {
        *pRatio = 1.0;
        *pSeparation = PL_SEPARATION_NONE;
        return 0;
    }
    const int32_t p1 = drProb(pBest);
    const int32_t p2 = drProb(pCompetitor);
    // Guards the division below; a best candidate without a positive rating counts as not
    // separated at all.
    if (p1 <= 0) {
        *pRatio = 1.0;
        *pSeparation = 0;
        return 0;
    }
    const int iParallel = vpplParallelFactor(pPL, pData, pBest, pCompetitor, pParallel);
    const double ratio = static_cast<double>(p2) / p1;
    if (ratio > 1.0) {
        *pRatio = std::fabs(1.0 - 1.0 / ratio);
        *pSeparation = 0;
    } else {
        *pRatio = std::fabs(1.0 - ratio);
        *pSeparation = static_cast<int32_t>(std::floor(*pRatio * 1000.0 + 0.5));
    }
    // Both candidates project onto one point inside the segment, so the ratio is forced to 1. The
    // separation keeps the value from the probabilities.
    if (iParallel == 1) {
        *pRatio = 1.0;
    }
    return 0;
}

int vpplParallelFactor(PL* pPL, const PLFLData* pData, const PLOutCandidate* pBest,
                       const PLOutCandidate* pCompetitor, double* pFactor)
{
    const VPFixedLatLon_t p{pData->dr.i32Lat, pData->dr.i32Lon};
    const VPFixedLatLon_t q1 = latLonOf(pBest->segment->drEvalRecord.projectedPoint);
    const VPFixedLatLon_t q2 = latLonOf(pCompetitor->segment->drEvalRecord.projectedPoint);
    const bool bSame = q1.i32Lat == q2.i32Lat && q1.i32Lon == q2.i32Lon;
    const int32_t d12 = vpGeoDistanceLatLon(&q1, &q2);
    // If the projections lie at least as far apart as the farther one is from the DR position, as
    // with roads on either side of it, the factor is 0. Distances 300 and 500 on the same side
    // give about 200 between them and go on to the bearing test; on opposite sides they give 800
    // and stop here.
    if (d12 >= std::max(vpGeoDistanceLatLon(&p, &q1), vpGeoDistanceLatLon(&p, &q2))) {
        *pFactor = 0.0;
    } else if (bSame) {
        *pFactor = 0.0;
    } else {
        // Rates the line between the projections as if it were a road, in both senses, and keeps
        // the better fit. A line across the DR heading rates low: 256 gives 1 - 256 / 1024 = 0.75.
        // One along the heading rates high and pushes the factor towards 0.
        const int32_t h12 = vpHeadingfromLongLat(pPL->cosLat, &q1, &q2, 0, nullptr);
        const int32_t h21 = vpHeadingfromLongLat(pPL->cosLat, &q2, &q1, 1, nullptr);
        const int32_t best = std::max(bearingRating(pPL, pData, h12), bearingRating(pPL, pData, h21));
        *pFactor = static_cast<double>(1.0f - static_cast<float>(best) / 1024.0f);
    }
    // A common projection away from the ends of the best segment overrides the 0 from above;
    // return value 1 tells vpplCandidateSeparation to force its ratio.
    if (bSame && !isEndShapePoint(pBest->segment, q1)) {
        *pFactor = 1.0;
        return 1;
    }
    return 0;
}

int vpplFeedbackAllowed(const PLOutCandidate* pBest)
{
    if (pBest == nullptr || pBest->segment == nullptr) {
        return 0;
    }
    const PLSegment& s = *pBest->segment;
    if (s.drEvalRecord.m_ProbSegment < 0 || s.typeA != 0) {
        return 0;
    }
    // A bend of 40 degrees or more within the next 50 m forbids feedback, whichever way it turns.
    if (std::abs(vpPLSegHeadingChangeInRange(&s, pBest->DistFromLeftNode, kHeadingChangeSpan, pBest->Direction)) >=
        kMaxHeadingChange) {
        return 0;
    }
    // Without a known direction there is no node ahead to examine, so only the distance to the
    // segment end decides.
    if (pBest->Direction != VP_LEFT_TO_RIGHT && pBest->Direction != VP_RIGHT_TO_LEFT) {
        return pBest->distToSegmentEnd > kMinDistToEnd ? 1 : 0;
    }
    const int node = pBest->Direction == VP_LEFT_TO_RIGHT ? PL_NODE_RIGHT : PL_NODE_LEFT;
    // Any one condition suffices: two links at the node ahead, enough distance to it, or a single
    // exit. A junction width of 3000 demands more than 3000 cm, one of 500 still more than 2000.
    const bool bAhead = s.succCount[node] == 2 ||
                        pBest->distToSegmentEnd > std::max(kMinDistToEnd, s.junctionWidth[node]) ||
                        s.exitCount[node] == 1;
    return bAhead ? 1 : 0;
}

double vpplHeadingAgreement(int32_t i32SegmentHeading, int32_t i32DrHeading, double* pDifference)
{
    const bool bInvalid = i32SegmentHeading == VP_INVALID_VALUE || i32DrHeading == VP_INVALID_VALUE;
    const int32_t delta = bInvalid ? i32SegmentHeading - i32DrHeading : vpplHeadingDiffAbs(i32SegmentHeading, i32DrHeading);
    const double ratio = static_cast<double>(delta) / kEighth;
    if (pDifference != nullptr) {
        *pDifference = ratio;
    }
    // For valid headings, a difference of 22500 gives 0.5 and 45000 gives 0. Beyond that a small
    // positive tail remains: 90000 gives 0.01 / 2 = 0.005.
    return delta <= kEighth ? 1.0 - ratio : 0.01 / ratio;
}

// Rises linearly between 15 and 30, so speed 24 gives 9 / 15 = 0.6. Outside 15 to 19999 it is 0,
// which stops the matched feedback in feedbackWeights.
double vpplHeadingWeight(int32_t i32Speed)
{
    if (i32Speed < 15) {
        return 0.0;
    }
    if (i32Speed < 30) {
        return (i32Speed - 15) / 15.0;
    }
    return i32Speed < 20000 ? 1.0 : 0.0;
}

int32_t vpplLateralOffsetStep(PLLateralMemo* m, int32_t i32Driven, int32_t i32Lateral, int32_t i32RoadWidth)
{
    if (i32Driven != VP_INVALID_VALUE && i32Lateral != VP_INVALID_VALUE) {
        const int32_t e = std::abs(i32Driven);
        // The change of the lateral offset counts at most up to the distance driven. Without
        // movement only a decrease remains, and h takes f itself, which avoids the division by
        // zero.
        const int32_t f = std::min(e, i32Lateral - m->prevLateral);
        const double h = e == 0 ? f : static_cast<double>(f) / e;
        // Over 100 driven, a rise of 60 (h = 0.6) adds 60 and a fall of 30 takes 30 off. A gentle
        // rise of 20 (h = 0.2) instead reduces the sum by 20 * 0.2 = 4.
        if (h < 0.0 || h > 0.4) {
            m->accumulated += f;
        } else if (h > 0.0) {
            m->accumulated -= static_cast<int32_t>(f * h);
        }
    }
    // The sum never leaves this function negative, and reaching below 0 clears the copy too.
    if (m->accumulated < 0) {
        m->accumulated = 0;
        m->copy = 0;
    }
    if (m->accumulated > i32RoadWidth / 2) {
        m->copy = m->accumulated;
    }
    // An invalid offset keeps the previous one, so the next valid value is compared with the last
    // known one.
    if (i32Lateral != VP_INVALID_VALUE) {
        m->prevLateral = i32Lateral;
    }
    return m->accumulated;
}

int vpplLateralOffsetUpdate(PLLateralMemo* pMemo, PL* pPL, const PLOutCandidate* pBest, int32_t* pValue)
{
    int32_t e = VP_INVALID_VALUE;
    if (pPL->flCallBacks.pfGetDistance != nullptr) {
        double dVariance = -1.0;
        const int rc = pPL->flCallBacks.pfGetDistance(pPL->flCallBacks.hFL, &e, &dVariance, 2);
        // A failed read is traced and treated as an unknown distance: the memo keeps its sum, and
        // the cycle goes on.
        if (rc < 0) {
            (void)VP_ERR_TRACE(pPL->utilities.hErrList, rc, kTxtDistance);
            e = VP_INVALID_VALUE;
        }
    }
    const PLSegment* s = pBest != nullptr ? pBest->segment : nullptr;
    const int32_t l = s != nullptr ? s->drEvalRecord.m_DistPosToSegment : VP_INVALID_VALUE;
    *pValue = vpplLateralOffsetStep(pMemo, e, l, s != nullptr ? s->roadWidth : 0);
    return 0;
}

void vpplHeadingRegressionInit(PLHeadingRegression* pWindow)
{
    *pWindow = PLHeadingRegression();
}

void vpplHeadingRegressionAdd(PLHeadingRegression* w, double dDrChange, double dMapHeading, bool bFix)
{
    double c = dMapHeading - w->prevMapHeading;
    // The first sample has no predecessor, and a previous map heading of 0 comes from an off-road
    // sample among others; neither yields a change.
    if (w->initialised == 0 || std::fabs(w->prevMapHeading) <= VP_DBL_EPSILON) {
        c = 0.0;
    }
    const double d = std::fabs(dDrChange) < kSmallDrChange ? 0.0 : dDrChange;
    const double cp = w->prevC;
    const double dp = w->prevD;
    // The order must match RegressionSeries. Three triples of product and squares pair the map
    // change with the DR change of the same cycle, the previous map change with the current DR
    // change, and the current map change with the previous DR change, so a lag of one cycle either
    // way is covered.
    const double values[PL_REGRESSION_SERIES] = {c * d, c * c, d * d, cp * d, cp * cp, d * d, c * dp, c * c, dp * dp};
    for (int k = 0; k < PL_REGRESSION_SERIES; ++k) {
        // Adds the new product and removes the one leaving the window, so no sum over all entries
        // is needed. It must run before the slot is overwritten on the next line.
        w->sums[k] += values[k] - w->series[k][w->write];
        w->series[k][w->write] = values[k];
    }
    w->prevC = c;
    w->prevD = d;
    w->prevMapHeading = dMapHeading;
    w->initialised = 1;
    w->write = (w->write + 1) % PL_REGRESSION_WINDOW;
    if (w->write == 0) {
        w->full = 1;
    }
    // Counts the samples since the last one with a GPS time; vpplHeadingRegressionCorrelation
    // waits for enough of them.
    w->cyclesSinceFix = bFix ? 0 : w->cyclesSinceFix + 1;
}

int vpplHeadingRegressionCorrelation(PLHeadingRegression* w, uint8_t ui8OnRoad, double* pCorrelation)
{
    *pCorrelation = 0.0;
    // Leaving the road empties the window, so samples from before and after are not mixed.
    if (ui8OnRoad != 1) {
        vpplHeadingRegressionInit(w);
        return 0;
    }
    // Returns 0 for no statement, which the caller must tell apart from a computed correlation of
    // 0.
    if (w->cyclesSinceFix < PL_REGRESSION_MIN_CYCLES) {
        return 0;
    }
    const double* s = w->sums;
    *pCorrelation = std::max({correlation(s[CD], s[CC], s[DD]), correlation(s[PD], s[PP], s[PDD]),
                              correlation(s[CQ], s[CC2], s[QQ])});
    return 1;
}

void vpplHeadingRegressionFeedback(PLHeadingRegression* w, uint8_t ui8OnRoad, PLFeedback* pFeedback,
                                   const PLFLData* pData, bool bCorrection)
{
    if (ui8OnRoad == 0) {
        return;
    }
    double r = 0.0;
    // Too few cycles end the function unless a correction is pending, which then goes on with
    // correlation 0 and the fixed weights.
    if (vpplHeadingRegressionCorrelation(w, ui8OnRoad == 1 ? 1 : 0, &r) == 0) {
        if (!bCorrection) {
            return;
        }
        r = 0.0;
    }
    double weight = -1.0;
    double factor = 1.0;
    // The fixed values continue the formula below at r = 0.8, where 0.6 * 0.8 = 0.48 and 20 * 0.2
    // is about 4. With a correction, r = 0.9 gives weight 0.54 and factor 2; without one, r = 0.6
    // gives 0.36 and 8.
    if (bCorrection && r <= 0.8) {
        weight = 0.48;
        factor = 3.999999999999999;
    } else if ((bCorrection && r <= 1.0) || (!bCorrection && r > 0.0 && r <= 1.0)) {
        weight = 0.6 * r;
        factor = std::max(1.0, 20.0 * (1.0 - r));
    }
    // The preset -1 survives when no branch applied, for instance a correlation of 0 or less
    // without a correction; the feedback then stays as it was.
    if (weight < 0.0) {
        return;
    }
    pFeedback->hdgWeight = weight;
    for (int i = 0; i < 4; ++i) {
        pFeedback->position.adCovariance[i] = pData->dr.adCovariance[i] * factor;
    }
    // Without a correction only the weight and covariance change, and the kinds chosen earlier
    // decide whether they are used.
    if (bCorrection) {
        pFeedback->positionKind = PL_FB_POS_FUSE_MATCHED;
        pFeedback->hdgKind = PL_FB_HDG_FUSE;
    }
}
