// Map-error evaluators: the attribute-2 state machine with its promotion, and the heading window
// with its pool shift ahead.
#include "zel/pos/vp/pl/maperroreval.h"

#include <algorithm>
#include <cstdlib>

#include "utlist.h"
#include "zel/pos/vp/geometry/vpgeometry.h"
#include "zel/pos/vp/pl/vpsegflags.h"
#include "zel/pos/vp/vperrorhandling.h"
#include "zel/pos/vp/vppl.h"
#include "zel/pos/vp/vpplcycle.h"
#include "zel/pos/vp/vpplout.h"
#include "zel/pos/vp/vpplpool.h"
#include "zel/pos/vp/vpplsegment.h"
#include "zel/pos/vp/vpplsegx.h"
#include "zel/pos/vp/vpplutil.h"

namespace {

const char* const kTxtShiftFailed = "vpPLPoolShift failed in MapErrorEval";
const char* const kTxtTransferFailed = "vpPLPoolTransfer failed";
const char* const kTxtPadFailed = "vpPLPoolPad failed";
const char* const kTxtSegmentProbsFailed = "vpPLPoolUpdateSegmentProbs failed";
const char* const kTxtCandidatesFailed = "PoolUpdateToCandidates failed";

// MapErrorStateEval.
constexpr double kTransitionDistance = 1500.0;  ///< cm driven before a state changes
constexpr int32_t kMaxCyclesWithoutGnss = 10;
// The test uses >, so a candidate passes up to and including 29999, just under 30 degrees.
constexpr int32_t kMaxPromotionHeadingDiff = 29999;  ///< millidegrees
constexpr int32_t kMinPromotionProb = 350;
constexpr uint32_t kNearPromotion = 10000;  ///< cm from the DR position
constexpr uint32_t kFarPromotion = 15000;

// MapErrorEval.
constexpr int32_t kMinSpeed = 150;               ///< cm/s
// A difference of 34999 is rejected and 35000 accepted, so the two headings must be at least 35
// degrees apart.
constexpr int32_t kMinHeadingDiff = 34999;       ///< millidegrees: the drive has turned away
constexpr int32_t kMaxHeadingDiffChange = 35000;
constexpr int32_t kMinPrevHeadingDiff = 9999;
constexpr int32_t kSegmentSplit = 2000;          ///< cm: the two rules of the ahead-shift
constexpr int32_t kMinRemaining = 800;           ///< cm
constexpr int32_t kMaxExtraShift = 3500;         ///< cm
constexpr int32_t kMaxShortLink = 2500;          ///< cm
constexpr int32_t kPreloadLength = 9999;         ///< cm
constexpr int32_t kMaxPreloadDepth = 64;         ///< links, against loops of links without length
constexpr int64_t kMinSecondsBetweenShifts = 19;

// --- the state table ------------------------------------------------------------------------

struct StateInputs {
    // stepState fills both fields after survey and stepGnss have run, so the rows judge the values
    // of the current cycle.
    bool bGnssRecent;
    int32_t i32Attribute2Count;
};

enum class StateEffect {
    kAdvance,        ///< add the cycle's distance; at 1500 cm enter the target with distance 0
    kClearDistance,  ///< distance 0
    kEnter,          ///< the target at once, distance 0
};

// A row reads: in i32State, when applies holds, carry out effect. i32Target matters for kAdvance
// and kEnter; a kClearDistance row leaves the state as it is whatever its target says.
struct StateRule {
    int32_t i32State;
    bool (*applies)(const StateInputs&);
    StateEffect effect;
    int32_t i32Target;
};

bool always(const StateInputs&) { return true; }
bool gnssRecent(const StateInputs& in) { return in.bGnssRecent; }
bool gnssLost(const StateInputs& in) { return !in.bGnssRecent; }
bool noAttribute2(const StateInputs& in) { return in.i32Attribute2Count <= 0; }
bool anyAttribute2(const StateInputs& in) { return in.i32Attribute2Count != 0; }
bool zeroAttribute2(const StateInputs& in) { return in.i32Attribute2Count == 0; }

// Per state the rows in order; the first that applies decides.
const StateRule kStateRules[] = {
    {0, gnssRecent, StateEffect::kAdvance, 1},
    {0, always, StateEffect::kClearDistance, 0},
    {1, gnssLost, StateEffect::kAdvance, 0},
    {1, noAttribute2, StateEffect::kClearDistance, 0},
    {1, always, StateEffect::kAdvance, 2},
    {2, gnssLost, StateEffect::kAdvance, 3},
    {2, anyAttribute2, StateEffect::kClearDistance, 0},
    {2, always, StateEffect::kAdvance, 1},
    {3, gnssRecent, StateEffect::kEnter, 2},
    {3, zeroAttribute2, StateEffect::kEnter, 0},
    {3, always, StateEffect::kClearDistance, 0},
};

// --- shared helpers -------------------------------------------------------------------------

PLOutCandidate* tryCandidateAt(utList_o* hList, int32_t i)
{
    // A missing list and an index past its end both give null, which lets promote loop to
    // kMaxCandidates without asking for the size.
    void* p = nullptr;
    return hList == nullptr || utListTryGetItem(hList, i, &p) < 0 ? nullptr : static_cast<PLOutCandidate*>(p);
}

/// The L-pool segment of a map id, or null.
PLSegment* poolSegment(PL* pPL, const VPDBId& id)
{
    // List positions start at 1, so an index of 0 or below counts as not found.
    const int iIndex = vpPoolFindPLSeg(pPL, pPL->lPool, id);
    void* p = nullptr;
    return iIndex > 0 && utListTryGetItem(pPL->lPool, iIndex, &p) >= 0 ? static_cast<PLSegment*>(p) : nullptr;
}

/// The pool segment of a successor record, loading the node's successors into the pool when it
/// is missing; null when it stays missing.
PLSegment* loadedSuccessor(PL* pPL, PLSegment* pSegment, int iNode, const SuccessorInfo& record)
{
    // The pool is searched first and the node's successors are loaded when that fails. The status
    // of the load is dropped because the second search decides the result.
    PLSegment* s = poolSegment(pPL, record.linkId);
    if (s == nullptr) {
        (void)vpPLSegGetSuccessors(pPL, pSegment, iNode, 1);
        s = poolSegment(pPL, record.linkId);
    }
    return s;
}

/// The segment can be entered from the node: driven from its right node or from its left node.
bool connectedAhead(const PLSegment& s, const zel::nav::middleware::interface::types::routing::GlobalIntersectionId& node)
{
    // The right node pairs with node 2 and the left node with node 1. A one-way link that ends at
    // the node is therefore refused: if its right node is the node but it is passable from node 1
    // alone, neither half holds.
    return (s.nodeId[PL_NODE_RIGHT] == node && vpSegIsPassableFromNode2(s)) ||
           (s.nodeId[PL_NODE_LEFT] == node && vpSegIsPassableFromNode1(s));
}

bool isDirection(int32_t i32Direction)
{
    return i32Direction == VP_LEFT_TO_RIGHT || i32Direction == VP_RIGHT_TO_LEFT;
}

double cycleDistance(const PL* pPL)
{
    const FLCallBacks& cb = pPL->flCallBacks;
    // A missing callback or a failed call counts as no movement. The state machine can then still
    // clear its distance or enter a state at once, but gains nothing towards 1500 cm.
    if (cb.hFL == nullptr || cb.pfGetDistance == nullptr) {
        return 0.0;
    }
    int32_t i32Distance = 0;
    double dVariance = 0.0;
    return cb.pfGetDistance(cb.hFL, &i32Distance, &dVariance, 0) < 0 ? 0.0 : i32Distance;
}

/// Candidate i goes to the head with the head's probability; the former head goes where its new
/// probability belongs. All or nothing: on a list failure both return to their places.
bool promoteToHead(PL* pPL, utList_o* hList, int32_t i)
{
    utErrList_o* hErr = pPL->utilities.hErrList;
    void* pCandidate = nullptr;
    // Candidate i is taken out before the head, while its index is still valid; removing the head
    // first would move it to i - 1. The caller passes i > 1.
    if (utListRemoveItem(hList, i, &pCandidate) < 0) {
        return false;
    }
    void* pHead = nullptr;
    if (utListRemoveItem(hList, 1, &pHead) < 0) {
        (void)utListInsertHandle(hList, i, pCandidate);
        return false;
    }
    auto* c = static_cast<PLOutCandidate*>(pCandidate);
    auto* h = static_cast<PLOutCandidate*>(pHead);
    // The swap comes before the ordered insert, which has to see the former head's new
    // probability. With 800, 600, 400 and i = 3, the candidate takes 800 and the former head 400,
    // giving 800, 600, 400 again with the candidate in front.
    std::swap(c->Probability, h->Probability);
    const bool bInserted = vpInsertInOrderedList(hErr, pHead, hList, vpPLCandidateCompare) >= 0;
    if (bInserted && utListInsertHandle(hList, 1, pCandidate) >= 0) {
        return true;
    }
    // Undo in reverse: probabilities first, then the former head is taken out of its new place if
    // it got there. The head goes back to 1 before the candidate goes back to i, because i counts
    // with the head in the list.
    std::swap(c->Probability, h->Probability);
    if (bInserted) {
        void* pAgain = nullptr;
        const int32_t iAt = utListFindHandle(hList, pHead);
        if (iAt > 0) {
            (void)utListRemoveItem(hList, iAt, &pAgain);
        }
    }
    (void)utListInsertHandle(hList, 1, pHead);
    (void)utListInsertHandle(hList, i, pCandidate);
    return false;
}

}  // namespace

// --- MapErrorStateEval ----------------------------------------------------------------------

MapErrorStateEval::MapErrorStateEval()
    : m_i32State(0),
      m_dDistance(0.0),
      m_i32Attribute2Count(0),
      m_i32OtherCount(0),
      m_bHeadOnAttribute2(0),
      m_bGnssRecent(0),
      m_i32CyclesWithoutGnss(0),
      m_bExchanged(false),
      m_i32SeenCount(0)
{
    reset();
}

MapErrorStateEval::~MapErrorStateEval() = default;

void MapErrorStateEval::reset()
{
    m_i32State = 0;
    m_dDistance = 0.0;
    m_i32Attribute2Count = 0;
    m_i32OtherCount = 0;
    m_bHeadOnAttribute2 = 0;
    m_bGnssRecent = 0;
    m_i32CyclesWithoutGnss = 0;
    m_bExchanged = false;
    // The entries of m_aSeen may stay as they are, since wasSeen reads no further than this count.
    m_i32SeenCount = 0;
}

int32_t MapErrorStateEval::evaluate(PL* pPL, utList_o* hPOCandidates)
{
    // Cleared before the null check, so isExchanged does not report an exchange from an earlier
    // cycle.
    m_bExchanged = false;
    if (pPL == nullptr) {
        return 0;
    }
    const double dDistance = cycleDistance(pPL);
    survey(pPL, hPOCandidates);
    // A gpsTime of 0 stands for a cycle without a GNSS position. This step and the survey must
    // precede stepState, which reads their results.
    stepGnss(pPL->flData.gpsTime != 0);
    stepState(dDistance);
    // Tested after the step, so the cycle that enters the active state can already promote, and a
    // cycle that leaves it does not.
    if (m_i32State == kStateActive) {
        promote(pPL, hPOCandidates);
    }
    return 0;
}

void MapErrorStateEval::survey(PL* pPL, utList_o* hPOCandidates)
{
    m_i32Attribute2Count = 0;
    m_i32OtherCount = 0;
    m_bHeadOnAttribute2 = 0;
    m_i32SeenCount = 0;
    // Off road or without candidates the counts stay 0, which makes an active machine go idle, or
    // to the watching state if GNSS is recent.
    const int32_t n = hPOCandidates != nullptr ? utListSize(hPOCandidates) : 0;
    if (!vpPLIsOnRoad(pPL) || n <= 0) {
        return;
    }
    // The cap also protects m_aSeen, which has kMaxCandidates entries and gains at most one per
    // pass.
    for (int32_t i = 1; i <= std::min(n, kMaxCandidates); ++i) {
        const PLOutCandidate* c = tryCandidateAt(hPOCandidates, i);
        if (c == nullptr || !c->segmentID.isValid() || c->segment == nullptr) {
            continue;
        }
        if (vpSegHasAttribute2(*c->segment)) {
            // The attribute-2 link runs into a link that already carries a candidate nearer the
            // head of the list, so the survey drops its attribute-2 result and stops.
            // m_i32OtherCount is at least 1 by then, which keeps hasCorrection false.
            if (leadsToEarlierCandidate(pPL, *c->segment, c->Direction)) {
                m_i32Attribute2Count = 0;
                m_bHeadOnAttribute2 = 0;
                return;
            }
            ++m_i32Attribute2Count;
            if (i == 1) {
                m_bHeadOnAttribute2 = 1;
            }
        } else {
            ++m_i32OtherCount;
            m_aSeen[m_i32SeenCount++] = c->segmentID;
        }
    }
}

bool MapErrorStateEval::wasSeen(const VPDBId& id) const
{
    return std::find(m_aSeen, m_aSeen + m_i32SeenCount, id) != m_aSeen + m_i32SeenCount;
}

bool MapErrorStateEval::leadsToEarlierCandidate(PL* pPL, const PLSeg& segment, int32_t i32Direction) const
{
    if (!isDirection(i32Direction)) {
        return false;
    }
    // This uses the segment's stored successor records and loads nothing, so a link that is not in
    // the pool is passed over.
    const int iNode = vpNodeAhead(i32Direction);
    const auto& node = segment.nodeId[iNode];
    const VPDBId self(segment.linkId);
    for (const SuccessorInfo& record : segment.succInfo[iNode]) {
        // The records include the segment's own link, which must not count as a way onward.
        if (record.linkId == self) {
            continue;
        }
        const PLSegment* s = poolSegment(pPL, record.linkId);
        if (s != nullptr && connectedAhead(*s, node) && !vpSegHasAttribute2(*s) && wasSeen(VPDBId(s->linkId))) {
            return true;
        }
    }
    return false;
}

void MapErrorStateEval::stepGnss(bool bGnssPosition)
{
    if (bGnssPosition) {
        m_bGnssRecent = 1;
        m_i32CyclesWithoutGnss = 0;
        return;
    }
    ++m_i32CyclesWithoutGnss;
    // Ten cycles in a row without a position are tolerated; the eleventh clears the flag, and a
    // single position sets it again.
    if (m_i32CyclesWithoutGnss > kMaxCyclesWithoutGnss) {
        m_bGnssRecent = 0;
    }
}

void MapErrorStateEval::stepState(double dDistance)
{
    const StateInputs in{m_bGnssRecent != 0, m_i32Attribute2Count};
    // The row order carries meaning: in state 2 lost GNSS is checked before the attribute-2 count,
    // so the machine can move towards state 3 even when the count is 0. Each state ends in a row
    // that applies unconditionally or, in state 3, after the two special cases.
    for (const StateRule& rule : kStateRules) {
        if (rule.i32State != m_i32State || !rule.applies(in)) {
            continue;
        }
        switch (rule.effect) {
        case StateEffect::kAdvance:
            // The sum is shared by the rows of a state: 1000 cm gathered in state 1 towards 2 also
            // count towards 0 once GNSS is lost. Surplus is dropped on a change; cycles of 600 cm
            // reach 1800 in the third, and the new state starts at 0.
            m_dDistance += dDistance;
            if (m_dDistance >= kTransitionDistance) {
                m_i32State = rule.i32Target;
                m_dDistance = 0.0;
            }
            break;
        case StateEffect::kClearDistance:
            m_dDistance = 0.0;
            break;
        case StateEffect::kEnter:
            m_i32State = rule.i32Target;
            m_dDistance = 0.0;
            break;
        }
        return;
    }
}

void MapErrorStateEval::promote(PL* pPL, utList_o* hPOCandidates)
{
    // The first candidate that meets all the conditions settles the cycle, whether it is promoted,
    // confirmed or sends the machine to idle; later ones are not tried.
    for (int32_t i = 1; i <= kMaxCandidates; ++i) {
        const PLOutCandidate* c = tryCandidateAt(hPOCandidates, i);
        if (c == nullptr || vpplHeadingDiffAbs(c->HeadingFromFL, c->HeadingFromSegment) > kMaxPromotionHeadingDiff ||
            c->Probability <= kMinPromotionProb || c->segment == nullptr || !vpSegHasAttribute2(*c->segment)) {
            continue;
        }
        // A head that qualifies needs no list change and skips the distance check, yet it still
        // sets the exchanged flags below.
        bool bDone = i == 1;  // the head is confirmed
        if (!bDone) {
            const VPFixedLonLat_t position{c->position[0], c->position[1]};
            const VPFixedLonLat_t dr{pPL->flData.dr.i32Lon, pPL->flData.dr.i32Lat};
            const uint32_t d = vpGeoDistanceLonLat(&position, &dr);
            // Up to 10000 cm is accepted. Up to 15000 cm passes if the survey counted attribute-2
            // candidates and no others, so 12000 cm passes then but goes idle with one other
            // candidate. Beyond 15000 cm the machine goes idle in either case.
            if (d > kNearPromotion && (m_i32Attribute2Count <= 0 || m_i32OtherCount > 0 || d > kFarPromotion)) {
                m_i32State = kStateIdle;
                return;
            }
            bDone = m_i32State == kStateActive && promoteToHead(pPL, hPOCandidates, i);
        }
        // A failed list exchange leaves both flags alone, as the list is then meant to be back in
        // its former order.
        if (bDone) {
            m_bExchanged = true;
            pPL->candidateExchanged = 1;
        }
        return;
    }
}

// --- MapErrorEval ---------------------------------------------------------------------------

void MapErrorEval::reset()
{
    // Zero entries have a heading difference of 0, which evaluate rejects, so no shift can happen
    // until the last slot is filled by the sixth head.
    std::fill(m_aWindow, m_aWindow + kWindow, HeadingEntry{0, 0});
    m_i32Entries = 0;
    m_ui32LastShiftStamp = 0;
    m_bShifted = false;
}

int32_t MapErrorEval::update(PL* pPL, utList_o* hPOCandidates)
{
    if (pPL == nullptr || !vpPLIsOnRoad(pPL)) {
        return 0;
    }
    const PLOutCandidate* pHead = tryCandidateAt(hPOCandidates, 1);
    if (pHead != nullptr) {
        // The entry is written before evaluate runs, because evaluate reads the newest heading
        // from the last slot.
        if (m_i32Entries < kWindow) {
            m_aWindow[m_i32Entries++] = {pHead->HeadingFromSegment, pHead->HeadingFromFL};
        }
        (void)evaluate(pPL, pHead);
    }
    // The oldest entry is dropped after the evaluation, which frees the last slot for the next
    // head. From then on the count moves between 5 and 6.
    if (m_i32Entries == kWindow) {
        std::copy(m_aWindow + 1, m_aWindow + kWindow, m_aWindow);
        m_aWindow[kWindow - 1] = {0, 0};
        m_i32Entries = kWindow - 1;
    }
    return 0;
}

int32_t MapErrorEval::evaluate(PL* pPL, const PLOutCandidate* pHead)
{
    if (pPL == nullptr || pHead == nullptr || pHead->segment == nullptr) {
        return 0;
    }
    m_bShifted = false;
    PLSegment& s = *pHead->segment;
    const PLSegment* pPrev = pPL->prevBest.segment;
    // The head must lie on the same link as prevBest, so a cycle in which the link changes is not
    // judged. The speed must exceed 150 cm/s, which is 5.4 km/h.
    if (pHead->reverse != 0 || !pHead->segmentID.isValid() || pHead->speedFromFL <= kMinSpeed || pPrev == nullptr ||
        VPDBId(pPrev->linkId) != VPDBId(s.linkId)) {
        return 0;
    }
    const HeadingEntry& n = m_aWindow[kWindow - 1];
    const HeadingEntry& p = m_aWindow[kWindow - 2];
    // a is the current gap between driven and link heading, b the one before it. With a = 40000, b
    // must be at least 5000, or the change exceeds 35000 and the jump is ignored.
    const int32_t a = vpplHeadingDiffAbs(n.i32FromFL, n.i32FromSegment);
    const int32_t b = vpplHeadingDiffAbs(p.i32FromFL, p.i32FromSegment);
    // A link open in both directions is rejected unless it has attribute 15.
    const bool bTwoWay = vpSegIsPassableFromNode1(s) && vpSegIsPassableFromNode2(s);
    if (a <= kMinHeadingDiff || std::abs(a - b) > kMaxHeadingDiffChange || vpSegIsLinkType2(s) ||
        (bTwoWay && !vpSegHasAttribute15(s))) {
        return 0;
    }

    const int32_t L = s.length;
    const int32_t x = pHead->DistFromLeftNode;
    const int32_t i32Direction = pHead->Direction;
    // r is what remains to the node ahead and g what lies behind. For L = 3000 and x = 1800 from
    // left to right, r = 1200 and g = 1800. Without a direction both are 0 and the searches ahead
    // find nothing, so no shift follows.
    const int32_t r = i32Direction == VP_LEFT_TO_RIGHT ? L - x : (i32Direction == VP_RIGHT_TO_LEFT ? x : 0);
    const int32_t g = i32Direction == VP_LEFT_TO_RIGHT ? x : (i32Direction == VP_RIGHT_TO_LEFT ? L - x : 0);
    // With r = 1200 and g = 1800 on a 3000 cm link, both r > 800 and g > 1500 hold. Below 2000 cm
    // the remainder alone decides; at exactly 2000 cm the flag stays false.
    bool bAhead = false;
    if (L < kSegmentSplit) {
        bAhead = r > kMinRemaining;
    } else if (L > kSegmentSplit) {
        bAhead = r > kMinRemaining && g > L / 2;
    }

    vpPLPreloadSuccessorsAhead(pPL, &s, i32Direction, 0);
    // k keeps its 0 unless a short link is found, and both shifts below require one.
    int32_t k = 0;
    const bool bShortLink = vpPLFindShortLinkAhead(pPL, &s, i32Direction, &k);
    // The sign of the change in driven heading must agree with attribute 27 of the link. A change
    // of 0 agrees with neither case.
    const int32_t d = vpplHeadingDiffSigned(p.i32FromFL, n.i32FromFL);
    const bool bSide = (d < 0 && !vpSegHasAttribute27(s)) || (d > 0 && vpSegHasAttribute27(s));

    const uint32_t t = pPL->cycleTime;
    int32_t i32Shift = 0;
    if (bAhead && bShortLink) {
        // The shift covers the rest of the link, plus the short link when the turn agrees: r =
        // 1200 and k = 1800 give 3000, otherwise 1200. If b is too small there is no shift, as the
        // second rule is not tried in this case.
        const int32_t i32Extra = bSide ? std::min(k, kMaxExtraShift) : 0;
        if (r + i32Extra > 0 && b > kMinPrevHeadingDiff) {
            i32Shift = r + i32Extra;
        }
    } else if (!bAhead && r < kMinRemaining &&
               static_cast<int64_t>(t / 1000) - static_cast<int64_t>(m_ui32LastShiftStamp / 1000) >
                   kMinSecondsBetweenShifts &&
               L / 2 < g && bShortLink && bSide) {
        // Close to the node the shift is the short link's length without r. This rule waits for 20
        // whole seconds since the last shift, counted after dividing both stamps by 1000; the
        // signed 64-bit difference turns negative, not huge, if the cycle time falls below the
        // stamp.
        i32Shift = std::min(k, kMaxExtraShift);
    }
    if (i32Shift == 0) {
        return 0;
    }
    const int iStatus = vpPLPoolShift(pPL, i32Shift);
    if (iStatus < 0) {
        return VP_ERR_TRACE(pPL->utilities.hErrList, iStatus, kTxtShiftFailed);
    }
    // Stamped after a successful shift of either kind, so a failed one does not delay the next
    // attempt.
    m_ui32LastShiftStamp = t;
    m_bShifted = true;
    (void)vpPLMapErrorPoolChain(pPL);
    // The caller gets the status of the shift; the pool chain's own result is not passed on.
    return iStatus;
}

// --- the walks ahead and the pool chain ----------------------------------------------------

bool vpPLFindShortLinkAhead(PL* pPL, PLSeg* pSegment, int32_t i32Direction, int32_t* pi32Length)
{
    if (!isDirection(i32Direction)) {
        return false;
    }
    const int iNode = vpNodeAhead(i32Direction);
    const auto& node = pSegment->nodeId[iNode];
    SuccessorInfoList records;
    (void)vpPLGetSuccessorInfo(pPL, node, &records);
    const VPDBId self(pSegment->linkId);
    // The search runs through all records without stopping, so a later match overwrites the length
    // of an earlier one. Without a match the caller's length is left untouched.
    bool bFound = false;
    for (const SuccessorInfo& record : records) {
        if (record.linkId == self) {
            continue;
        }
        const PLSegment* s = loadedSuccessor(pPL, pSegment, iNode, record);
        if (s != nullptr && vpSegHasAttribute17(*s) && connectedAhead(*s, node) && s->length <= kMaxShortLink) {
            bFound = true;
            *pi32Length = std::abs(s->length);
        }
    }
    return bFound;
}

namespace {

void preload(PL* pPL, PLSegment* pSegment, int32_t i32Direction, int32_t i32Accumulated, int iDepth)
{
    if (!isDirection(i32Direction) || iDepth >= kMaxPreloadDepth) {
        return;
    }
    const int iNode = vpNodeAhead(i32Direction);
    const auto node = pSegment->nodeId[iNode];
    const VPDBId self(pSegment->linkId);
    // A copy: loading successors may refresh the segment's own records.
    const SuccessorInfoList records = pSegment->succInfo[iNode];
    for (const SuccessorInfo& record : records) {
        if (record.linkId == self) {
            continue;
        }
        // The link is loaded before the length test, so the first link beyond the limit is in the
        // pool too; the limit stops the walk past it.
        PLSegment* s = loadedSuccessor(pPL, pSegment, iNode, record);
        if (s == nullptr) {
            continue;
        }
        // Summed in 64 bits so that adding three lengths cannot overflow. From a 3000 cm start
        // with nothing accumulated, a 4000 cm successor gives 7000, and the walk goes on from it
        // with 4000 accumulated.
        const int64_t total = static_cast<int64_t>(i32Accumulated) + s->length + pSegment->length;
        if (std::llabs(total) <= kPreloadLength) {
            // A link whose left node is the shared node is driven left to right, any other right
            // to left, so that the next call looks at its far end.
            const int32_t i32Next = s->nodeId[PL_NODE_LEFT] == node ? VP_LEFT_TO_RIGHT : VP_RIGHT_TO_LEFT;
            preload(pPL, s, i32Next, i32Accumulated + s->length, iDepth + 1);
        }
    }
}

}  // namespace

void vpPLPreloadSuccessorsAhead(PL* pPL, PLSeg* pSegment, int32_t i32Direction, int32_t i32Accumulated)
{
    preload(pPL, pSegment, i32Direction, i32Accumulated, 0);
}

int vpPLMapErrorPoolChain(PL* pPL)
{
    // Each step works on what the one before left in the pool, so the first failure ends the chain
    // and the later steps do not run.
    utErrList_o* hErr = pPL->utilities.hErrList;
    int iResult = vpPLPoolTransfer(pPL, pPL->lPool);
    if (iResult < 0) {
        return VP_ERR_TRACE(hErr, iResult, kTxtTransferFailed);
    }
    iResult = vpplCalcStep1(pPL, &pPL->flData);
    if (iResult < 0) {
        return iResult;
    }
    iResult = vpplCalcStep2(pPL, &pPL->flData);
    if (iResult < 0) {
        return iResult;
    }
    iResult = vpPLPoolPad(pPL, &pPL->flData, pPL->lPool);
    if (iResult < 0) {
        return VP_ERR_TRACE(hErr, iResult, kTxtPadFailed);
    }
    // The flag is raised for this one call and lowered before the result is checked, so a failure
    // cannot leave it set.
    pPL->bProbUpdate = 1;
    iResult = vpPLPoolUpdateSegmentProbs(pPL, 1);
    pPL->bProbUpdate = 0;
    if (iResult < 0) {
        return VP_ERR_TRACE(hErr, iResult, kTxtSegmentProbsFailed);
    }
    iResult = PoolUpdateToCandidates(pPL);
    return iResult < 0 ? VP_ERR_TRACE(hErr, iResult, kTxtCandidatesFailed) : 0;
}
