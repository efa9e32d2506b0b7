// The on-road state machine of step 4: off road (0), leaving off road (4), on road (1), on road
// with the DR start captured (2) and on road under check (3); the replacement of candidate 1 by
// the best DR segment, the DR candidate while off road and the padding while under check.
#include <algorithm>
#include <cstdlib>
#include <iterator>

#include "utlist.h"
#include "zel/pos/vp/geometry/vpgeometry.h"
#include "zel/pos/vp/vperrorhandling.h"
#include "zel/pos/vp/vppl.h"
#include "zel/pos/vp/vppldatabase_nds.h"
#include "zel/pos/vp/vpplitems.h"
#include "zel/pos/vp/vpplonroadstatus.h"
#include "zel/pos/vp/vpplout.h"
#include "zel/pos/vp/vpplpool.h"
#include "zel/pos/vp/vpplsegeval.h"
#include "zel/pos/vp/vpplsegment.h"
#include "zel/pos/vp/vpplutil.h"
#include "zel/pos/vp/vptexts.h"

namespace {

// Decides once per cycle whether the vehicle is on a road and shapes the candidate list to match.
// The cycle first clears the feedback and moves the DR start, then measures the DR position
// against the best DR segment, and then runs the step of the current state, which compares the
// probability ratio with a low and a high limit. A step may prepare a replacement for candidate 1;
// the list is then refilled or given a DR candidate. One working record carries the values between
// these stages, so their order matters, and the state itself lives on in the PL object between
// cycles.
constexpr int32_t kMinCheckWidth = 1000;       // cm
constexpr int32_t kTurnForWidth = 10000;       // millidegrees
constexpr int32_t kDistanceCap = 400000;       // cm
constexpr int32_t kOnRoadDistanceMax = 399999; // cm
constexpr double kDetourFactor = 1.5;
constexpr int32_t kDetourMinStep = 200;        // cm
constexpr float kEvidenceRatio = 0.65f;
constexpr int32_t kEvidenceDistance = 1500;    // cm from the reference point
constexpr int32_t kEvidenceHeading = 15000;    // millidegrees
constexpr int32_t kEvidenceNear = 700;         // cm
constexpr int32_t kEvidenceMaxFactor = 5;
constexpr int32_t kOnRoadEntryFactor = 4;
constexpr int32_t kReplaceHeading = 24999;     // millidegrees
constexpr int32_t kReplaceLateral = 1499;      // cm
constexpr float kPosFactorReplaced = 9.0f;
constexpr int32_t kSlotKindReplaced = 3;
constexpr int32_t kLeftRoadReason = 6;
constexpr int32_t kDRCandidateNoProb = 0x8000;
constexpr float kHighRatio = 0.9f;
constexpr float kLowRatio = 0.1f;
const char* const kTxtRemove = "utListRemoveItem failed";
const char* const kTxtInsert = "utListInsertHandle Failed";

// An invalid distance counts as zero, so the distance counters stand still in such a cycle.
int32_t absDist(const PLFLData* d)
{
    return d->distValid != 0 ? std::abs(d->dist) : 0;
}

// Side of the position {lon, lat} relative to the foot point {lat, lon}: 1 east of it (north when
// the longitudes are equal), else 0.
int32_t sideOf(const int32_t* pos, int32_t footLat, int32_t footLon)
{
    if (pos[0] != footLon) {
        return pos[0] >= footLon ? 1 : 0;
    }
    return pos[1] >= footLat ? 1 : 0;
}

// An unknown heading on either side never counts as apart.
bool headingsApart(int32_t a, int32_t b, int32_t limit)
{
    return a != VP_INVALID_VALUE && b != VP_INVALID_VALUE && vpplHeadingDiffAbs(a, b) > limit;
}

// The limit is tested before adding, so the value can pass it by one step and then stays: 399990
// plus 50 gives 400040, and nothing more is added.
void addCapped(int32_t* pValue, int32_t d)
{
    if (*pValue <= kOnRoadDistanceMax) {
        *pValue += d;
    }
}

// The record is cleared first, so a null segment leaves no identifiers of an earlier road behind.
void keepSegment(OnOffRoad* o, const PLSegment* s)
{
    o->lastOnRoadSeg = PLOnRoadSegment();
    if (s != nullptr) {
        o->lastOnRoadSeg.segmentID = VPDBId(s->linkId);
        o->lastOnRoadSeg.length = s->length;
        o->lastOnRoadSeg.roadWidth = s->roadWidth;
    }
}

// The working values of one call.
struct Decision {
    Decision(PL* pPL, const PLFLData* pData) : pl(pPL), data(pData), o(&pPL->onOffRoad) {}

    PL* pl;
    const PLFLData* data;
    OnOffRoad* o;
    PLOutCandidate* first = nullptr;
    PLSegment* check = nullptr;       // S, the best DR segment
    PLSegment* probe = nullptr;       // the best probe segment
    // The minimum holds when there is no check segment or no valid DR position, since the width is
    // then not computed.
    int32_t t = kMinCheckWidth;
    // Foot point and along-distance may be used only while this is valid.
    int32_t lateral = VP_INVALID_VALUE;
    VPFixedLatLon_t foot{};
    int32_t along = VP_INVALID_VALUE;
    float p = 0.0f;
    float r1 = 0.0f;
    float r2 = 0.0f;
    int32_t d = 0;                    // |distance| of the cycle
    bool drValid = false;
    // Sampled once in prepare; a later change of candidate 1 does not alter it, and the padding at
    // the end still goes by this value.
    bool firstPositive = false;
    bool hasReplacement = false;
    PLOutCandidate replacement;
    bool drFeedbackValid = false;
    FLPositionInfo drFeedback{0, 0, {-1.0, -1.0, -1.0, -1.0}};

    utErrList_o* err() const { return pl->utilities.hErrList; }
    int32_t state() const { return o->InternalState; }
    void setState(int32_t s) { (void)vpplSetOnOffRoadState(o, s); }
    // Has to be called after steps that may reorder or refill the list, because the pointer kept
    // in the record would otherwise name a candidate that is no longer at place 1.
    int rereadFirst()
    {
        first = vpplListCandidateAt(pl->hPOCandidates, 1);
        return first != nullptr ? 0 : VP_ERR_FAIL(err(), VP_ERR_VALUE, VP_TXT_GET_ITEM_FAILED);
    }
    void feedbackFromDRStart()
    {
        // Feedback is given only after enough distance on the road. The result is dropped on
        // purpose: without a valid DR start the position just carries covariances of -1.
        if (o->DistanceOnRoad > pl->onRoadDistanceReset) {
            (void)vpplDRFeedbackPosition(pl, &pl->feedback.position);
        }
    }
};

// Items 1 to 6: feedback cleared, DR start moved, candidate 1, the FL copy and the segment kept.
int prepare(Decision& x)
{
    PL* pPL = x.pl;
    PLFeedback& fb = pPL->feedback;
    fb.positionKind = PL_FB_POS_NONE;
    fb.position = FLPositionInfo{0, 0, {-1.0, -1.0, -1.0, -1.0}};
    int32_t dLat = 0;
    int32_t dLon = 0;
    const int iResult = vpplDRDisplacement(pPL, x.data, &dLat, &dLon);
    if (iResult < 0) {
        return iResult;
    }
    // The stored start travels with the vehicle, so it stays comparable with the current DR
    // position. The array is {lon, lat}, hence the longitude step goes first.
    x.o->DRPosStart[0] += dLon;
    x.o->DRPosStart[1] += dLat;
    const int iFirst = x.rereadFirst();
    if (iFirst < 0) {
        return iFirst;
    }
    x.drValid = vpplIsPositionValid(&x.data->dr, 1) != 0;
    if (x.drValid && x.state() == PL_ROAD_ON) {
        x.o->flCopy[0] = x.data->dr;
    }
    pPL->posFactorOnRoadSq = PL_POS_FACTOR_ON_ROAD_SQ_DEFAULT;
    if (x.o->IsOnRoad != 0 && x.data->distValid != 0 && x.first->segment != nullptr) {
        x.first->segment->onRoadDistance += x.data->dist;
    }
    // While steadily on road the reference is wiped each cycle, so the next check measures a fresh
    // one, and the segment kept is the last one confirmed.
    if (x.state() == PL_ROAD_ON) {
        x.o->lateralRef = 0;
        x.o->lateralSide = PL_SIDE_NONE;
        keepSegment(x.o, x.first->segment);
    }
    x.p = pPL->probRatio;
    x.r1 = x.o->ratios[0];
    x.r2 = x.o->ratios[1];
    x.d = absDist(x.data);
    x.firstPositive = x.first->Probability > 0;
    return 0;
}

// Item 7: the best DR segment S, the check width t and the lateral reference.
void checkSegment(Decision& x)
{
    PL* pPL = x.pl;
    // Runs even without a valid DR position, because it also stores the best segments that
    // drSegmentStep reads.
    vpplSelectBestSegments(pPL, pPL->lPool, &x.check, &x.probe);
    const PLSegment* S = x.check;
    if (S == nullptr || !x.drValid) {
        return;
    }
    int32_t w = S->roadWidth;
    if (S->typeB != 0) {
        const int32_t a = pPL->turnInfo.accAngle;
        // The smaller factor applies when the accumulated angle and attr29 agree in this way. A
        // width of 600 becomes 1200 here and 1500 otherwise.
        const bool bDouble = (a >= kTurnForWidth && S->attr29 == 0) || (a <= -kTurnForWidth && S->attr29 != 0);
        w = bDouble ? 2 * w : w * 5 / 2;
    }
    // Narrow roads are widened to 1000 cm, so a small lateral error does not take the vehicle off
    // the road.
    x.t = std::max(w, kMinCheckWidth);
    const VPFixedLatLon_t P{x.data->dr.i32Lat, x.data->dr.i32Lon};
    int32_t index = 0;
    if (vpplDistanceToLocus(S, &P, &x.foot, &x.lateral, x.err(), &x.along, &index) < 0) {
        x.lateral = VP_INVALID_VALUE;
    }
    OnOffRoad* o = x.o;
    // The reference is taken when the check begins and then held, 0 meaning none yet. Later cycles
    // compare with it and do not follow the drift.
    if ((o->previousState == PL_ROAD_ON || x.p < x.r1) && o->lateralRef == 0) {
        if (x.lateral != VP_INVALID_VALUE) {
            const int32_t pos[2] = {x.data->dr.i32Lon, x.data->dr.i32Lat};
            // Capped at the check width: a first distance of 1800 with a width of 1000 is kept as
            // 1000.
            o->lateralRef = std::min(x.lateral, x.t);
            o->lateralSide = sideOf(pos, x.foot.i32Lat, x.foot.i32Lon);
        } else {
            // Without a measurement the side stays unset, and state 3 then skips its comparison of
            // sides.
            o->lateralRef = VP_INVALID_VALUE;
            o->lateralSide = PL_SIDE_NONE;
        }
    }
}

// Item 8: the DR feedback position when candidate 1 has no positive probability; every cycle the
// best DR segment's identifiers and the DR monitor (its fit flags gate the map feedback, so they
// follow the road whatever candidate 1's probability).
void drSegmentStep(Decision& x)
{
    PL* pPL = x.pl;
    if (!x.firstPositive && (x.state() == PL_ROAD_ON_DR_START || x.state() == PL_ROAD_ON_CHECK) &&
        x.o->DistanceOnRoad > pPL->onRoadDistanceReset) {
        (void)vpplDRFeedbackPosition(pPL, &pPL->feedback.position);
        // Only a valid feedback position is remembered; fillDRCandidate then uses it in place of
        // the current DR position.
        if (vpplIsPositionValid(&pPL->feedback.position, 1) != 0) {
            x.drFeedbackValid = true;
            x.drFeedback = pPL->feedback.position;
        }
    }
    pPL->dbId = x.check != nullptr ? VPDBId(x.check->linkId) : VPDBId();
    if (const PLSegment* b = pPL->onRoadBestSeg[PL_BEST_POSITION_SEG]) {
        vpplDRMonitor(x.o, b->roadWidth, b->drEvalRecord.m_DistPosToSegment, b->drEvalRecord.m_HeadingProb);
    }
}

// The replacement of candidate 1 by T at its DR foot point; the foot point and along-distance of
// item 7 when given. A T whose DR evaluation has no foot point in this cycle (its point unset) makes
// no replacement: candidate 1 stays as it is.
void fillReplacement(Decision& x, PLSegment* T, const VPFixedLatLon_t* pFoot, int32_t i32Along)
{
    const PLSegPosEval& evaluated = T->drEvalRecord;
    if (pFoot == nullptr &&
        (evaluated.projectedPoint[0] == VP_INVALID_VALUE || evaluated.projectedPoint[1] == VP_INVALID_VALUE)) {
        return;
    }
    x.first->slotKind = kSlotKindReplaced;
    x.pl->posFactorOnRoadSq = kPosFactorReplaced;
    const PLSegPosEval& e = T->drEvalRecord;
    PLOutCandidate& R = x.replacement;
    // Copies candidate 1 first, so whatever is not overwritten below, such as its probability and
    // its FL heading, carries over to the replacement.
    R = *x.first;
    R.segmentID = VPDBId(T->linkId);
    // The evaluation stores its point as {lat, lon} while a candidate stores {lon, lat}, which is
    // why the indices cross.
    R.position[0] = R.outputPosition[0] = pFoot != nullptr ? pFoot->i32Lon : e.projectedPoint[1];
    R.position[1] = R.outputPosition[1] = pFoot != nullptr ? pFoot->i32Lat : e.projectedPoint[0];
    // The along-distance belongs to the foot point passed in; with the evaluation's point the
    // evaluation's own distance is used, so both always describe the same place.
    R.DistFromLeftNode = pFoot != nullptr && i32Along != VP_INVALID_VALUE ? i32Along : e.m_DistPosFromLeftNode;
    R.Direction = e.m_BestTravelDir;
    R.HeadingFromSegment = e.bestHeading;
    R.segmentLength = T->length;
    R.slotKind = kSlotKindReplaced;
    R.segment = T;
    x.hasReplacement = true;
}

// Item 5 of state 3: the replacement by T and what the ratio makes of it.
int replaceBy(Decision& x, PLSegment* T, const PLSegment* K)
{
    fillReplacement(x, T, nullptr, VP_INVALID_VALUE);
    // A low ratio keeps state 3 and adds the DR start as feedback. A ratio between the limits also
    // keeps state 3, and a high one may end the check.
    if (x.p < x.r1) {
        x.feedbackFromDRStart();
        return 0;
    }
    if (x.p > x.r2) {
        const PLOutCandidate& c = *x.first;
        // A high ratio alone is not enough: if the segment's heading differs from the FL heading
        // by 25 degrees or more, the check goes on.
        if (headingsApart(T->drEvalRecord.bestHeading, c.HeadingFromFL, kReplaceHeading)) {
            // A candidate 1 without a segment counts as laterally near: the heading alone decides.
            const bool bKeep = headingsApart(c.HeadingFromSegment, c.HeadingFromFL, kReplaceHeading) ||
                               (K != nullptr && K->drEvalRecord.m_DistPosToSegment > kReplaceLateral);
            // A replacement that fillReplacement refused stays refused; this test can only drop
            // one.
            x.hasReplacement = x.hasReplacement && bKeep;
            return 0;
        }
        x.setState(PL_ROAD_ON);
        x.o->state3Distance = 0;
        return x.rereadFirst();
    }
    // padUnderCheck clears the flag at the end of a cycle in state 3, so it is raised again here
    // for the candidate list step that follows.
    x.o->IsOnRoad = 1;
    return 0;
}

int state0(Decision& x)
{
    OnOffRoad* o = x.o;
    // The counters of state 4 start from zero here, and the distance of this cycle does not enter
    // them, because state 4 first runs in the next cycle that updates the probabilities.
    if (x.p > x.r2) {
        x.setState(PL_ROAD_LEAVING_OFF);
        o->DistanceUnkOff = o->counterB = o->evidence = o->detour = 0;
    }
    o->totalDistance += x.d;
    o->counterA += x.d;
    return 0;
}

// Evidence of state 4: the DR position close to and heading along the best probe segment.
void addEvidence(Decision& x)
{
    const PLOutCandidate& c = *x.first;
    VPFixedLonLat_t Q{c.position[0], c.position[1]};
    int32_t H = c.HeadingFromSegment;
    // The best probe segment is preferred; candidate 1's own position and heading serve only when
    // there is none.
    if (const PLSegment* b = x.probe) {
        Q = VPFixedLonLat_t{b->drEvalRecord.projectedPoint[1], b->drEvalRecord.projectedPoint[0]};
        H = b->drEvalRecord.bestHeading;
    }
    const VPFixedLonLat_t P{x.data->dr.i32Lon, x.data->dr.i32Lat};
    const auto U = static_cast<int32_t>(vpGeoDistanceLonLat(&P, &Q));
    if (H == VP_INVALID_VALUE || U >= kEvidenceDistance || c.HeadingFromFL == VP_INVALID_VALUE ||
        vpplHeadingDiffAbs(H, c.HeadingFromFL) > kEvidenceHeading) {
        return;
    }
    // The factor runs from 1 to 5 and n grows by one per 100 cm beyond 700, but is at least 1.
    // With ratio 0.8 and 500 cm driven, 600 cm away gives 5 * 500 / 1 = 2500, while 1000 cm away
    // gives 833 and so the minimum of twice the distance, 1000.
    const int32_t k = std::clamp(static_cast<int32_t>((x.p - kEvidenceRatio) * 100.0f), 1, kEvidenceMaxFactor);
    const int32_t n = U > kEvidenceNear && (U - kEvidenceNear) / 100 != 0 ? (U - kEvidenceNear) / 100 : 1;
    x.o->evidence += static_cast<uint32_t>(std::max(2 * x.d, k * x.d / n));
}

int state4(Decision& x)
{
    PL* pPL = x.pl;
    OnOffRoad* o = x.o;
    if (x.data->distValid != 0 && x.d != 0) {
        o->totalDistance += x.d;
        // Counting stops once the cap is reached, which keeps the counter from overflowing on a
        // long drive off road.
        if (o->DistanceUnkOff < static_cast<uint32_t>(kDistanceCap)) {
            o->DistanceUnkOff += static_cast<uint32_t>(x.d);
        }
        if (x.p > x.r2 && o->counterB < static_cast<uint32_t>(kDistanceCap)) {
            o->counterB += static_cast<uint32_t>(x.d);
        }
        const VPFixedLonLat_t a{pPL->prevBest.position[0], pPL->prevBest.position[1]};
        const VPFixedLonLat_t b{x.first->position[0], x.first->position[1]};
        // A candidate that moved more than 1.5 times the driven distance has probably jumped
        // between roads. With 400 cm driven, a move of over 600 cm adds 200 to the penalty.
        if (vpGeoDistanceLonLat(&a, &b) > x.d * kDetourFactor && x.d > kDetourMinStep) {
            o->detour += static_cast<uint32_t>(x.d / 2);
        }
    }
    if (x.p < x.r1) {
        x.setState(PL_ROAD_OFF);
        o->evidence = 0;
        return 0;
    }
    // Between the two limits nothing is decided; the counters are kept for the next cycle.
    if (!(x.p > x.r2)) {
        return 0;
    }
    if (x.p > kEvidenceRatio) {
        addEvidence(x);
    }
    const int64_t B = o->counterB;
    // Percentage of all distance to distance with a high ratio; the added 1 avoids a division by
    // zero.
    const int64_t q = static_cast<int64_t>(o->DistanceUnkOff) * 100 / (B + 1);
    // With 6000 cm in all, 5000 cm at a high ratio, evidence 3000 and detour 500, q is 119 and the
    // score 5000 + 3000 - 595 = 7405. A threshold of 1500 asks for more than 6000, so the road is
    // entered.
    const int64_t score = B + o->evidence - q * o->detour / 100;
    if (score > kOnRoadEntryFactor * static_cast<int64_t>(pPL->offRoadDistThreshold) &&
        B > pPL->offRoadDistThreshold) {
        x.setState(PL_ROAD_ON);
        o->DistanceOnRoad = o->totalDistance = o->state3Distance = 0;
        // The state is already on road when the pool is rebuilt, and a failure returns without
        // setting it back. Candidate 1 is fetched again afterwards.
        const int iResult = vpPLPoolDeleteSlotsAndXferAndReplaceByZEL(pPL, 1);
        if (iResult < 0) {
            return VP_ERR_TRACE(x.err(), iResult, "vpPLPoolDeleteSlotsAndXferAndReplaceByZEL failed");
        }
        return x.rereadFirst();
    }
    return 0;
}

int state1(Decision& x)
{
    OnOffRoad* o = x.o;
    const bool bCandidate = x.first->Probability >= 1;
    // With the initial limits 0.40 and 0.70, a ratio of 0.55 and a positive candidate captures the
    // DR start and gives state 2; 0.30 goes on to state 3.
    if (x.p < x.r2 && bCandidate) {
        o->DRValid = 1;
        o->DRPosStart[0] = x.data->dr.i32Lon;
        o->DRPosStart[1] = x.data->dr.i32Lat;
        o->flCopy[1] = x.data->dr;
        keepSegment(o, x.first->segment);
        // Passing through state 2 even when state 3 follows at once leaves 2, not 1, as the
        // previous state.
        x.setState(PL_ROAD_ON_DR_START);
        if (x.p < x.r1) {
            x.setState(PL_ROAD_ON_CHECK);
        }
    } else if (x.p < x.r1) {
        x.setState(PL_ROAD_ON_CHECK);
    } else if (x.data->distValid != 0) {
        addCapped(&o->DistanceOnRoad, x.d);
        o->state3Distance += x.d;
    }
    return 0;
}

int state2(Decision& x)
{
    OnOffRoad* o = x.o;
    if (x.p < x.r1) {
        x.setState(PL_ROAD_ON_CHECK);
        if (x.check != nullptr) {
            // The foot point from checkSegment belongs to this same segment, so it is reused when
            // it was measured; otherwise the segment's DR evaluation supplies the point.
            fillReplacement(x, x.check, x.lateral != VP_INVALID_VALUE ? &x.foot : nullptr, x.along);
            x.feedbackFromDRStart();
        }
        return 0;
    }
    if (x.data->distValid != 0) {
        addCapped(&o->DistanceOnRoad, x.d);
        o->state3Distance += x.d;
    }
    // Leaving state 2 upwards needs a ratio strictly above the second limit; a ratio equal to it
    // stays here.
    if (x.p > x.r2) {
        x.setState(PL_ROAD_ON);
    }
    return 0;
}

// The vehicle has left the road.
void leaveRoad(Decision& x)
{
    // The reason is set in the feedback alongside the state change, and the on-road distances
    // restart from zero for the next road.
    x.pl->feedback.reason = kLeftRoadReason;
    x.setState(PL_ROAD_OFF);
    x.o->DistanceOnRoad = x.o->counterA = x.o->state3Distance = 0;
}

int state3(Decision& x)
{
    OnOffRoad* o = x.o;
    PLSegment* K = x.first->segment;
    PLSegment* S = x.check;
    // A best segment that may not be driven in its best travel direction gives way to candidate
    // 1's segment. With a ratio below the first limit the tests below still have to pass.
    if (K != nullptr && S != nullptr && K != S) {
        const int32_t dir = S->drEvalRecord.m_BestTravelDir;
        const bool bBlocked = (dir == VP_LEFT_TO_RIGHT && S->allowedLeftToRight == 0) ||
                              (dir == VP_RIGHT_TO_LEFT && S->allowedRightToLeft == 0);
        if (bBlocked) {
            S = K;
            if (x.p >= x.r1) {
                return replaceBy(x, K, K);
            }
        }
    }
    if (x.lateral != VP_INVALID_VALUE && o->lateralSide != PL_SIDE_NONE && S != nullptr) {
        const int32_t pos[2] = {x.data->dr.i32Lon, x.data->dr.i32Lat};
        const PLSegPosEval& e = S->drEvalRecord;
        const int32_t sigma = sideOf(pos, e.projectedPoint[0], e.projectedPoint[1]);
        // On the same side the change is the difference of the distances, on the other side their
        // sum. From a reference of 300, a distance of 900 is a change of 600 or 1200; at a width
        // of 1000 only the second counts as too far.
        const int64_t delta = sigma == o->lateralSide ? std::llabs(static_cast<int64_t>(x.lateral) - o->lateralRef)
                                                      : static_cast<int64_t>(x.lateral) + o->lateralRef;
        // Both the change and the segment's own DR distance must exceed the width before the
        // segment is given up, so a vehicle that was already far to the side is not dropped for
        // that alone.
        if (!(delta > x.t && e.m_DistPosToSegment > x.t)) {
            return replaceBy(x, S, K);
        }
    }
    // Last chance to stay: candidate 1's segment is still accepted if its distance lies within the
    // check width of the reference.
    if (K != nullptr && x.p >= x.r1 &&
        std::llabs(static_cast<int64_t>(K->drEvalRecord.m_DistPosToSegment) - o->lateralRef) <= x.t) {
        return replaceBy(x, K, K);
    }
    leaveRoad(x);
    return 0;
}

// Item 9: the transitions by state.
using StateStep = int (*)(Decision&);
// Indexed by the state value, so the order must follow the numbers of the PL_ROAD constants.
const StateStep kStateSteps[] = {state0, state1, state2, state3, state4};

// The probability of the DR candidate.
int32_t drCandidateProb(const PL* pPL)
{
    const int32_t b = pPL->bestCandProb;
    const float p = pPL->probRatio;
    // With no best probability to scale, a fixed value is used.
    if (b < 1) {
        return kDRCandidateNoProb;
    }
    // The factor stays between 10/9 and 10, which also rules out a division by zero. A best
    // probability of 900 gives 1000 at ratio 0.95, 1800 at 0.5 and 9000 at 0.05.
    if (p > kHighRatio) {
        return static_cast<int32_t>(10LL * b / 9);
    }
    if (p < kLowRatio) {
        return 10 * b;
    }
    return static_cast<int32_t>(static_cast<float>(b) / p);
}

// The DR candidate: candidate 1's (or the replacement's) values at the DR position.
void fillDRCandidate(Decision& x, PLOutCandidate* c, bool bAtDR)
{
    const PLFLData* d = x.data;
    *c = x.hasReplacement ? x.replacement : *x.first;
    // Without this the candidate keeps the position it was copied with, that of the replacement or
    // of candidate 1.
    if (bAtDR) {
        const FLPositionInfo& at = x.drFeedbackValid ? x.drFeedback : d->dr;
        c->position[0] = c->outputPosition[0] = at.i32Lon;
        c->position[1] = c->outputPosition[1] = at.i32Lat;
    }
    c->state = 0;
    c->travelValue = 0;
    c->HeadingFromFL = d->drHdgValid != 0 ? d->drHdg : VP_INVALID_VALUE;
    c->DistanceFromFL = d->distValid != 0 ? d->dist : VP_INVALID_VALUE;
    c->Probability = drCandidateProb(x.pl);
}

// The DR candidate from place 30 at place 1 (with a valid DR position), else back at the end.
int insertDRCandidate(Decision& x)
{
    utErrList_o* hErr = x.err();
    utList_o* hList = x.pl->hPOCandidates;
    void* pItem = nullptr;
    // The last item is taken out and reused, so the list keeps its length and no candidate is
    // allocated; what it held before is lost.
    if (utListRemoveItem(hList, PL_CANDIDATE_COUNT, &pItem) < 0) {
        return VP_ERR_FAIL(hErr, VP_ERR_VALUE, kTxtRemove);
    }
    auto* c = static_cast<PLOutCandidate*>(pItem);
    fillDRCandidate(x, c, x.drValid);
    // Position -1 appends. Without a valid DR position candidate 1 therefore keeps its place.
    if (utListInsertHandle(hList, x.drValid ? 1 : -1, c) < 0) {
        return VP_ERR_FAIL(hErr, VP_ERR_VALUE, kTxtInsert);
    }
    return x.rereadFirst();
}

// Item 10 without a replacement.
int candidateList(Decision& x)
{
    PL* pPL = x.pl;
    const bool bNoSums = pPL->candProbSum <= 0 && pPL->prevCandProbSum <= 0;
    // With no probability at all the vehicle is off road whatever the state step decided, and the
    // DR candidate leads the list.
    if (pPL->totalProb == 0 || bNoSums) {
        x.setState(PL_ROAD_OFF);
        return insertDRCandidate(x);
    }
    // State 4 also lands here, so the DR candidate leads until the road is entered.
    if (x.o->IsOnRoad == 0) {
        return insertDRCandidate(x);
    }
    x.first->state = x.first->Probability < 0 || x.first->Direction == 2 ? 0 : 1;
    return 0;
}

// Item 10 with a replacement: candidate 1 refilled as the DR candidate at place 1.
int refillFirst(Decision& x, PLOutCandidate** ppRefilled)
{
    utList_o* hList = x.pl->hPOCandidates;
    void* pItem = nullptr;
    if (utListRemoveItem(hList, 1, &pItem) < 0) {
        return VP_ERR_FAIL(x.err(), VP_ERR_VALUE, kTxtRemove);
    }
    auto* c = static_cast<PLOutCandidate*>(pItem);
    // This content is temporary: the item stands in as the DR candidate during the exchange test
    // and is then overwritten with the replacement.
    fillDRCandidate(x, c, true);
    if (utListInsertHandle(hList, 1, c) < 0) {
        return VP_ERR_FAIL(x.err(), VP_ERR_VALUE, kTxtInsert);
    }
    *ppRefilled = c;
    return x.rereadFirst();
}

// Item 13: the padding while under check without a positive candidate.
int padUnderCheck(Decision& x)
{
    PL* pPL = x.pl;
    utErrList_o* hErr = x.err();
    // Cleared at the end of each cycle in state 3 while the state itself stays, so readers of the
    // flag see off road during a check.
    x.o->IsOnRoad = 0;
    if (x.firstPositive || pPL->bProbUpdate == 0) {
        return 0;
    }
    int iResult = vpPLPoolPad(pPL, x.data, pPL->lPool);
    if (iResult < 0) {
        return VP_ERR_TRACE(hErr, iResult, "vpPLPoolPad failed");
    }
    pPL->rectUpdated = 1;
    int32_t changed = 0;
    iResult = vpplUpdateBoundingRect(pPL, x.data, pPL->cosLat, &changed);
    if (iResult < 0) {
        return VP_ERR_TRACE(hErr, iResult, "vpplUpdateBoundingRect failed");
    }
    pPL->rectChanged = changed;
    // New segments are loaded only when the bounding rectangle really changed; the padding above
    // works on the pool as it is.
    if (changed != 0 && vpPLPoolAddPLSegsInRect(pPL, pPL->searchRect, pPL->lPool) < 0) {
        return VP_ERR_FAIL(hErr, VP_ERR_VALUE, "vpPLPoolAddPLSegsInRect failed");
    }
    return 0;
}

}  // namespace

float vpplOnRoadPositionFactor(const PL* pPL)
{
    const float f = pPL->posFactorOnRoadSq;
    // With GNSS only, the factor is limited from above; a smaller one is kept.
    return pPL->flData.gpsOnly.ui8GpsOnly != 0 ? std::min(f, PL_GNSS_ONLY_POS_FACTOR_SQ) : f;
}

// Each stage relies on the one before: checkSegment stores the best segments that drSegmentStep
// monitors, and the state step reads the lateral distance and width measured there. A failing
// stage ends the call at once, and state changes made up to then remain.
int vpplDetermineOnRoadStatus(PL* pPL, const PLFLData* pData)
{
    Decision x(pPL, pData);
    int iResult = prepare(x);
    if (iResult < 0) {
        return iResult;
    }
    checkSegment(x);
    drSegmentStep(x);
    if (pPL->bProbUpdate != 0) {
        const int32_t s = x.state();
        // A state outside the table runs no step, and the candidate list is still handled.
        if (s >= 0 && s < static_cast<int32_t>(std::size(kStateSteps))) {
            iResult = kStateSteps[s](x);
            if (iResult < 0) {
                return iResult;
            }
        }
    }
    PLOutCandidate* refilled = nullptr;
    iResult = x.hasReplacement ? refillFirst(x, &refilled) : candidateList(x);
    if (iResult < 0) {
        return iResult;
    }
    // Read again, because the state step or the candidate list may have changed it.
    const int32_t s = x.state();
    if (s == PL_ROAD_ON || s == PL_ROAD_ON_DR_START || s == PL_ROAD_ON_CHECK) {
        iResult = testAndExchangeRACand(pPL, &x.first);
        if (iResult < 0) {
            return iResult;
        }
    } else {
        // Outside the on-road states the memo is dropped, so it does not carry over to the next
        // road.
        vpplClearExchangeMemo(pPL);
    }
    if (refilled != nullptr) {
        // The higher probability has to be taken before the item is overwritten. If candidate 1
        // had 0 and the DR candidate 1800, the replacement goes out with 1800.
        const int32_t prob = std::max(x.replacement.Probability, refilled->Probability);
        *refilled = x.replacement;
        refilled->Probability = prob;
        refilled->travelValue = 1;
    }
    // The exchange test may have altered the list, so the heading and distance of the cycle are
    // written to whichever candidate now leads.
    iResult = x.rereadFirst();
    if (iResult < 0) {
        return iResult;
    }
    x.first->HeadingFromFL = pData->drHdgValid != 0 ? pData->drHdg : VP_INVALID_VALUE;
    x.first->DistanceFromFL = pData->distValid != 0 ? pData->dist : VP_INVALID_VALUE;
    return x.state() == PL_ROAD_ON_CHECK ? padUnderCheck(x) : 0;
}
