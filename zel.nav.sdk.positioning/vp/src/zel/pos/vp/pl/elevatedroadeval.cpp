// Elevated-road evaluator: the survey of the candidates, the state machine, the selection and
// promotion of a candidate and the marking of the candidates on the other level.
#include "zel/pos/vp/pl/elevatedroadeval.h"

#include <iterator>

#include "zel/pos/vp/vperrorhandling.h"
#include "zel/pos/vp/vpplout.h"
#include "zel/pos/vp/vpplsegment.h"

namespace {

const char* const kTxtExchangeFailed = "exchangeBestCandidateInList() failed";

constexpr int32_t kSearchDepth = 2;
constexpr int32_t kLongLink = 10000;              // cm: a long link of high class value 1 is searched to depth 1
constexpr int32_t kStrongProbability = 1500;      // candidates counted for the segment counts
constexpr int32_t kSelectProbability = 300;       // candidates at or below it are never chosen
constexpr int32_t kSelectHeadingDiff = 29999;     // millidegrees
constexpr int32_t kDoubtfulHeadingDiff = 18000;   // millidegrees
constexpr uint32_t kDoubtfulDistance = 2000;      // cm from the dead-reckoned position
constexpr uint32_t kPromoteDistance = 6000;       // cm: farther candidates end the state
constexpr double kElevatedAheadDistance = 15000.0;  // cm
// Upkeep runs after which the caches of the head's way are dropped. The age is compared before it
// is raised, so starting from 0 the 102nd run with a filled cache clears them.
constexpr int32_t kCacheAge = 100;
constexpr int32_t kSuppressedStatus = 3;

bool isElevated(const PLSegment& s)
{
    return s.elevationType3 != 0;
}

bool isLinkType1(const PLSegment& s)
{
    return s.isType1 != 0;
}

// A candidate with a valid map id and a segment.
const PLSegment* segmentOf(const PLOutCandidate* c)
{
    return c != nullptr && c->segmentID.isValid() ? c->segment : nullptr;
}

// What the selection walk does with a candidate.
enum class WalkStep {
    kPass,            // on to the next candidate
    kChoose,          // chosen, the walk goes on
    kPromote,         // chosen, the walk ends
    kPromoteChecked,  // chosen with the promotion checked, the walk ends
    kKeepHead,        // the head is kept: the walk ends without a promotion
};

// bBestCandExchanged as the walk sees it: the map matcher's flag or a mark of this walk.
bool exchangedBefore(IHeightEvalContext& context, bool bMarked)
{
    return context.isBestCandExchanged() || bMarked;
}

// The road of the level ahead of the segment, searched to the selection's depth.
bool isLevelAhead(ElevatedRoadSearch& search, const PLSegment* s, int32_t dir, bool bElevated)
{
    return bElevated ? search.isElevatedRoadAhead(s, dir, kSearchDepth, true)
                     : search.isGroundRoadAhead(s, dir, kSearchDepth, true);
}

// A link of link type 1 before any candidate was chosen, in a state that seeks the level
// `bSoughtElevated`: the head leading away from it is kept when the best candidate was exchanged
// before, a link leading to it is chosen.
WalkStep linkType1Step(IHeightEvalContext& context, ElevatedRoadSearch& search, const PLSegment* s, int32_t dir,
                       bool bSoughtElevated, bool bFirst, bool bMarked)
{
    // Tested before the sought level, so an exchanged head with roads of both levels ahead is kept
    // rather than chosen. Later candidates go straight to the second test.
    if (isLevelAhead(search, s, dir, !bSoughtElevated) && exchangedBefore(context, bMarked) && bFirst) {
        return WalkStep::kKeepHead;
    }
    return isLevelAhead(search, s, dir, bSoughtElevated) ? WalkStep::kChoose : WalkStep::kPass;
}

// The step of the selection walk in the state for a candidate on the segment, with the index
// chosen so far (0: none).
WalkStep selectionStep(int32_t i32State, IHeightEvalContext& context, ElevatedRoadSearch& search,
                       const PLOutCandidate& c, bool bFirst, int32_t i32Chosen, bool bMarked)
{
    const PLSegment* s = c.segment;
    const int32_t dir = c.Direction;
    const bool bElevated = isElevated(*s);
    const bool bLinkType1 = isLinkType1(*s);
    switch (i32State) {
    // The first elevated candidate ends the walk, replacing a link-type-1 candidate chosen higher
    // in the list. That earlier choice is only the fallback when no elevated candidate follows.
    case 1:
        if (bElevated) {
            return WalkStep::kPromoteChecked;
        }
        return bLinkType1 && i32Chosen == 0 ? linkType1Step(context, search, s, dir, true, bFirst, bMarked)
                                            : WalkStep::kPass;
    // Mirror of state 1 with a stricter test: a ground candidate that has an elevated road ahead
    // does not end the walk, as it may be about to leave the ground level. A link-type-1 candidate
    // can still be the fallback if a ground road lies ahead of it.
    case 2:
        if (!bElevated && !search.isElevatedRoadAhead(s, dir, kSearchDepth, true)) {
            return WalkStep::kPromoteChecked;
        }
        return bLinkType1 && i32Chosen == 0 ? linkType1Step(context, search, s, dir, false, bFirst, bMarked)
                                            : WalkStep::kPass;
    // A ground link of link type 1 with an elevated road ahead ends the walk. Until one turns up,
    // the first elevated candidate that is not of link type 1 is held as the fallback; i32Chosen
    // == 0 keeps a later one from replacing it.
    case 3:
        if (!bElevated && bLinkType1 && search.isElevatedRoadAhead(s, dir, kSearchDepth, true)) {
            return WalkStep::kPromote;
        }
        return bElevated && !bLinkType1 && i32Chosen == 0 ? WalkStep::kChoose : WalkStep::kPass;
    // A link of link type 1 with a ground road ahead ends the walk, whether it is itself elevated
    // or not. The fallback is the first ground candidate of either link type.
    case 4:
        if (bLinkType1 && search.isGroundRoadAhead(s, dir, kSearchDepth, true)) {
            return WalkStep::kPromote;
        }
        return !bElevated && i32Chosen == 0 ? WalkStep::kChoose : WalkStep::kPass;
    // State 5 ends here for each candidate, so nothing is chosen or promoted while it lasts.
    default:
        return WalkStep::kPass;
    }
}

}  // namespace

// One row of the state machine: in `state`, the first row whose condition holds applies.
struct ElevatedRoadEval::StateRow {
    using E = ElevatedRoadEval;

    int32_t state;
    bool (*when)(const E&);
    void (*apply)(E&);

    /// The rows in the order they are tried.
    static const StateRow kRows[];
    /// counter + 1; when it was above the limit: the next state and counter 0.
    static void count(E& e, int32_t i32Limit, int32_t i32Next)
    {
        // The old counter value is compared, so a change takes two cycles more than the limit:
        // with limit 9 and a counter of 0, ten calls raise it to 10 and the eleventh changes the
        // state.
        if (e.m_i32StepCounter++ > i32Limit) {
            e.m_i32State = i32Next;
            e.m_i32StepCounter = 0;
        }
    }
    /// The next state, counter 0.
    static void go(E& e, int32_t i32Next)
    {
        e.m_i32State = i32Next;
        e.m_i32StepCounter = 0;
    }
};

int32_t ElevatedRoadEval::evaluate(PL* pPL, utList_o* hPOCandidates)
{
    // No cycle runs without a list, but the per-cycle exchange flags must not keep the last
    // cycle's result. State, counts and caches stay as they were.
    if (pPL == nullptr || hPOCandidates == nullptr) {
        m_bExchanged = false;
        m_bForced = false;
        return 0;
    }
    PLHeightEvalContext context(pPL, hPOCandidates);
    return evaluate(context);
}

// The order matters: the survey fills the counts the trend reads, the trend code and class code
// drive the state step, and the selection and the marking both work in the state just reached.
// Marking comes last so that it sees the list after a promotion and the doubts raised by it.
int32_t ElevatedRoadEval::evaluate(IHeightEvalContext& context)
{
    m_bExchanged = false;
    m_bPromotionDoubtful = false;
    std::set<VPDBId> visited;
    ElevatedRoadSearch search(context, m_Caches, visited);

    survey(context, search);

    const double dDistance = vpHeightStepDistanceChecked(context.stepDistance());
    HeightTrendCounts trendCounts{m_i32State, m_Counts.elevatedAhead, m_Counts.groundAhead, m_Counts.headToElevated};
    m_i32TrendCode = m_Trend.update(trendCounts, dDistance, context.pressure(), context.cycleStamp());
    // Only the two ahead counts are taken back from the trend update. The state and headToElevated
    // were passed for reading, and a change to them there would not reach this class.
    m_Counts.elevatedAhead = trendCounts.elevatedAhead;
    m_Counts.groundAhead = trendCounts.groundAhead;

    stepState();
    selectCandidate(context, search);
    markLowerCandidates(context);

    // Runs after stepState, which therefore sees the distance of the earlier cycles only. With
    // class code 0 and steps of 1500 cm, ten cycles give 15000; from there it grows under any
    // class code, until no elevated road is ahead and it falls back to 0.
    if (m_Counts.elevatedAhead <= 0) {
        m_Counts.elevatedAheadDistance = 0.0;
        m_Counts.class1 = false;
    } else if (m_i32ClassCode == 0 || m_Counts.elevatedAheadDistance >= kElevatedAheadDistance) {
        m_Counts.elevatedAheadDistance += dDistance;
    }
    return 0;
}

// The constructor relies on this for the first values of the plain members, so a new member
// without an initialiser has to be set here too.
void ElevatedRoadEval::reset()
{
    m_i32State = 0;
    m_i32StepCounter = 0;
    m_i32ClassCode = 0;
    m_Counts = ElevatedRoadCounts();
    m_i32TrendCode = VP_TREND_NONE;
    m_Trend.reset();
    m_Caches.clear();
    m_i32ElevatedSegments = 0;
    m_i32GroundSegments = 0;
    m_bExchanged = false;
    m_i32CacheAge = 0;
    m_bDecisionOverride = false;
    m_bPromotionDoubtful = false;
    m_bForced = false;
}

// What the survey counts over the candidates.
struct ElevatedRoadEval::SurveyTally {
    int32_t i32Depth = kSearchDepth;  // the depth of the searches ahead
    int32_t i32ElevatedCount = 0;
    int32_t i32GroundCount = 0;
    bool bHeadElevated = false;
    bool bLinkType1Analysed = false;
    bool bCompared = false;  // a next link was compared
};

void ElevatedRoadEval::survey(IHeightEvalContext& context, ElevatedRoadSearch& search)
{
    // These counts start afresh each cycle, while headToElevated, elevatedAheadDistance and class1
    // carry over. Off the road the survey stops with the counts at zero, and the class code and
    // segment counts keep their last values.
    m_Counts.elevatedAhead = 0;
    m_Counts.groundAhead = 0;
    m_Counts.unresolved = 0;
    m_Counts.nextLinkRanked = false;
    m_Counts.attribute2Behind = false;
    if (!context.isOnRoad()) {
        return;
    }
    const int32_t i32PreviousHeadToElevated = m_Counts.headToElevated;
    utList_o* hList = context.candidates();
    const int32_t n = vpHeightEvalCandidateCount(hList);
    SurveyTally tally;
    for (int32_t k = 1; k <= n; ++k) {
        const PLOutCandidate* c = vpHeightEvalCandidate(hList, k);
        const PLSegment* s = segmentOf(c);
        // A skipped candidate still uses up its position. If the first entry has no usable
        // segment, the second does not become the head.
        if (s == nullptr) {
            continue;
        }
        tallyLevel(search, k, *c, tally);
        if (isLinkType1(*s)) {
            surveyLinkType1(context, search, *c, tally);
        }
    }
    updateClassCode(tally);
    cacheUpkeep(tally.bLinkType1Analysed, i32PreviousHeadToElevated);
    countSegments(context);
}

void ElevatedRoadEval::tallyLevel(ElevatedRoadSearch& search, int32_t k, const PLOutCandidate& c, SurveyTally& tally)
{
    const PLSegment* s = c.segment;
    if (isElevated(*s)) {
        ++tally.i32ElevatedCount;
        if (k == 1) {
            tally.bHeadElevated = true;
            if (!isLinkType1(*s)) {
                m_Counts.headToElevated = 0;
            }
        }
        return;
    }
    ++tally.i32GroundCount;
    // Only a head that is a ground link of another link type can extend or break the run here. For
    // other heads cacheUpkeep notices that the run did not move.
    if (k != 1 || isLinkType1(*s)) {
        return;
    }
    if (search.leadsToElevatedRoad(s, c.Direction, kSearchDepth, true)) {
        ++m_Counts.headToElevated;
        if (search.hasAttribute2LinkBehind(s, c.Direction)) {
            m_Counts.attribute2Behind = true;
        }
    } else {
        m_Counts.headToElevated = 0;
    }
}

void ElevatedRoadEval::surveyLinkType1(IHeightEvalContext& context, ElevatedRoadSearch& search,
                                       const PLOutCandidate& c, SurveyTally& tally)
{
    const PLSegment* s = c.segment;
    const int32_t dir = c.Direction;
    tally.bLinkType1Analysed = true;
    // The shorter depth is kept in the tally, so it also applies to the candidates surveyed after
    // this one in the same cycle.
    if (m_i32State != 1 && s->classValue2 == 1 && s->length > kLongLink) {
        tally.i32Depth = 1;
    }
    bool bCountedElevated = false;
    // An elevated link is not counted here even with an elevated road ahead, since following it
    // changes no level.
    if (search.isElevatedRoadAhead(s, dir, tally.i32Depth, true) && !isElevated(*s)) {
        ++m_Counts.elevatedAhead;
        bCountedElevated = true;
        nextLinkCheck(context, c, tally.bCompared);
        if (s->classValue2 == 1) {
            m_Counts.class1 = true;
        }
    }
    bool g = search.isGroundRoadAhead(s, dir, tally.i32Depth, true);
    // A ground road ahead counts only without a ground link behind; otherwise the candidate may be
    // on a link that joins two ground roads.
    if (g) {
        g = search.hasNoGroundLinkBehind(s, dir);
    }
    // A ground link with both levels ahead raises elevatedAhead and groundAhead alike. Only a
    // candidate that raised neither is unresolved.
    if (!g) {
        if (!bCountedElevated) {
            ++m_Counts.unresolved;
        }
        return;
    }
    ++m_Counts.groundAhead;
    nextLinkCheck(context, c, tally.bCompared);
}

void ElevatedRoadEval::updateClassCode(const SurveyTally& tally)
{
    // Code 0 stands for ground candidates only, 1 for elevated only, 2 for both with an elevated
    // head and 3 for both without one. A mix applies at once, but a change to 1 waits for the fall
    // hold and a change to 0 for the rise hold to run out. Without a usable candidate the code
    // stays.
    if (tally.i32ElevatedCount > 0 && tally.i32GroundCount > 0) {
        m_i32ClassCode = tally.bHeadElevated ? 2 : 3;
    } else if (tally.i32ElevatedCount > 0) {
        if (m_Trend.fallHold() <= 0) {
            m_i32ClassCode = 1;
        }
    } else if (tally.i32GroundCount > 0) {
        if (m_Trend.riseHold() <= 0) {
            m_i32ClassCode = 0;
        }
    }
}

void ElevatedRoadEval::nextLinkCheck(IHeightEvalContext& context, const PLOutCandidate& candidate, bool& bCompared)
{
    const VPDBId id = vpHeightEvalSegmentId(*candidate.segment);
    // Once a link was compared in this cycle, only links already in nextLinkCompared are looked
    // at. The set outlives the cycle, so it gains at most one new link per cycle.
    if (bCompared && m_Caches.nextLinkCompared.count(id) == 0) {
        return;
    }
    if (m_Caches.nextLink.count(id) == 0) {
        return;
    }
    // One better next link is enough: the flag stays true for the rest of the cycle and further
    // candidates cannot take it back.
    if (!m_Counts.nextLinkRanked) {
        m_Counts.nextLinkRanked = isNextLinkRankedHigher(context, candidate);
    }
    m_Caches.nextLinkCompared.insert(id);
    bCompared = true;
}

bool ElevatedRoadEval::isNextLinkRankedHigher(IHeightEvalContext& context, const PLOutCandidate& candidate)
{
    const auto it = m_Caches.nextLink.find(vpHeightEvalSegmentId(*candidate.segment));
    if (it == m_Caches.nextLink.end()) {
        return false;
    }
    utList_o* hList = context.candidates();
    const int32_t n = vpHeightEvalCandidateCount(hList);
    // The list runs from best to worst, so whichever link comes first decides. For a candidate on
    // link 5 with next link 7, the order 7, 5 gives true and 5, 7 gives false.
    for (int32_t k = 1; k <= n; ++k) {
        const PLOutCandidate* c = vpHeightEvalCandidate(hList, k);
        if (c == nullptr || !c->segmentID.isValid()) {
            continue;
        }
        if (c->segmentID == it->second) {
            return true;
        }
        if (c->segmentID == candidate.segmentID) {
            return false;
        }
    }
    return false;
}

void ElevatedRoadEval::cacheUpkeep(bool bLinkType1Analysed, int32_t i32PreviousHeadToElevated)
{
    // The links ahead are remembered while a rise or fall holds, even if no candidate has a level
    // change ahead in this cycle.
    if (m_Counts.elevatedAhead == 0 && m_Counts.groundAhead == 0 && m_Trend.riseHold() <= 0 &&
        m_Trend.fallHold() <= 0) {
        m_Caches.elevatedAhead.clear();
        m_Caches.groundAhead.clear();
        m_Caches.nextLink.clear();
        m_Caches.nextLinkCompared.clear();
    }
    if (!bLinkType1Analysed) {
        m_Caches.groundBehind.clear();
    }
    if (!m_Caches.leadsToElevated.empty() || !m_Caches.notLeading.empty() || !m_Caches.attribute2Behind.empty()) {
        // The age rises only while one of these three caches has entries, and the else branch
        // restarts it once all are empty.
        const int32_t i32Age = m_i32CacheAge++;
        if (i32Age > kCacheAge) {
            m_Caches.leadsToElevated.clear();
            m_Caches.notLeading.clear();
            m_Caches.attribute2Behind.clear();
            m_i32CacheAge = 0;
        }
    } else {
        m_i32CacheAge = 0;
    }
    // An unchanged count means the head did not extend the run in this cycle, for instance because
    // it is of link type 1 or has no segment. A run of 4 that became 5 is kept; one still at 4 is
    // dropped to 0, so the count stays one of consecutive cycles.
    if (m_Counts.headToElevated == i32PreviousHeadToElevated) {
        m_Counts.headToElevated = 0;
    }
}

void ElevatedRoadEval::countSegments(IHeightEvalContext& context)
{
    // Sets count each segment once: strong candidates on elevated segments 10, 10 and 12 give 2. A
    // probability of exactly 1500 is not counted.
    std::set<VPDBId> elevated;
    std::set<VPDBId> ground;
    utList_o* hList = context.candidates();
    const int32_t n = vpHeightEvalCandidateCount(hList);
    for (int32_t k = 1; k <= n; ++k) {
        const PLOutCandidate* c = vpHeightEvalCandidate(hList, k);
        const PLSegment* s = segmentOf(c);
        if (s != nullptr && c->Probability > kStrongProbability) {
            (isElevated(*s) ? elevated : ground).insert(c->segmentID);
        }
    }
    m_i32ElevatedSegments = static_cast<int32_t>(elevated.size());
    m_i32GroundSegments = static_cast<int32_t>(ground.size());
}

// The rows of a state go from the special to the general. In states 2 to 5 the last row always
// holds and zeroes the counter, so a wait must be made of consecutive cycles. Moving such a row up
// would cut off the ones below it.
const ElevatedRoadEval::StateRow ElevatedRoadEval::StateRow::kRows[] = {
    {0, [](const E& e) { return e.m_Counts.elevatedAhead > 0 && e.m_i32TrendCode == VP_TREND_CONFIRMED_RISE; },
     [](E& e) { e.m_i32State = 3; }},
    {0, [](const E& e) { return e.m_i32ClassCode == 1; }, [](E& e) { count(e, 9, 1); }},
    {0, [](const E& e) { return e.m_Counts.headToElevated > 9; },
     [](E& e) {
         // Ten cycles on a link leading up are enough without a trend. The override then records
         // that the rise did not confirm the climb, or that an attribute-2 link lies behind.
         go(e, 5);
         e.m_bDecisionOverride = e.m_i32TrendCode != VP_TREND_RISE || e.m_Counts.attribute2Behind;
     }},
    {0, [](const E& e) { return e.m_Counts.headToElevated > 0 && e.m_i32TrendCode == VP_TREND_RISE; },
     [](E& e) {
         go(e, 5);
         if (e.m_Counts.attribute2Behind) {
             e.m_bDecisionOverride = true;
         }
     }},
    {0, [](const E& e) { return e.m_i32ClassCode == 0; }, [](E& e) { e.m_i32StepCounter = 0; }},
    {0, [](const E& e) { return e.m_i32ClassCode == 2 || e.m_i32ClassCode == 3; },
     [](E& e) {
         // On mixed levels a counter of 0 waits for the distance test below to start it, while one
         // already running climbs each cycle. From 1, three cycles bring it to 4 and the fourth
         // switches to state 2, sooner if the distance test keeps adding its own step.
         if (e.m_i32StepCounter > 0) {
             if (e.m_i32StepCounter > 3) {
                 e.m_i32State = 2;
                 e.m_i32StepCounter = 1;
                 // State 2 is the ground state, yet the head is still elevated, so the override
                 // keeps getDecision true and keeps markLowerCandidates from acting.
                 if (e.m_i32ClassCode == 2) {
                     e.m_bDecisionOverride = true;
                 }
             } else {
                 ++e.m_i32StepCounter;
             }
         }
         if (e.m_Counts.elevatedAheadDistance > kElevatedAheadDistance &&
             (e.m_Counts.elevatedAhead <= 0 || e.m_Counts.nextLinkRanked) && !e.m_Counts.class1) {
             ++e.m_i32StepCounter;
         }
     }},
    {1, [](const E& e) { return e.m_Counts.groundAhead > 0 && e.m_i32TrendCode == VP_TREND_CONFIRMED_FALL; },
     [](E& e) { e.m_i32State = 4; }},
    {1, [](const E& e) { return e.m_i32ClassCode == 1; },
     [](E& e) {
         // An override brought into this state lapses after steady evidence: with the counter at
         // 0, the sixth cycle with only elevated candidates finds it at 5 and clears the override.
         if (e.m_i32StepCounter++ > 4) {
             e.m_bDecisionOverride = false;
             e.m_i32StepCounter = 0;
         }
     }},
    {1, [](const E& e) { return e.m_i32ClassCode == 2 || e.m_i32ClassCode == 3; },
     [](E& e) { e.m_i32StepCounter = 0; }},
    {1, [](const E& e) { return e.m_i32ClassCode == 0 && e.m_Counts.elevatedAhead <= 0; },
     [](E& e) { count(e, 4, 0); }},
    {1, [](const E& e) { return e.m_i32ClassCode == 0; }, [](E& e) { e.m_i32StepCounter = 0; }},
    {2, [](const E& e) { return e.m_Counts.elevatedAhead > 0 && e.m_i32TrendCode == VP_TREND_CONFIRMED_RISE; },
     [](E& e) { e.m_i32State = 3; }},
    {2, [](const E& e) { return e.m_i32ClassCode == 1 && e.m_Counts.groundAhead <= 0; },
     [](E& e) { count(e, 9, 1); }},
    {2, [](const E& e) { return e.m_i32ClassCode == 0; }, [](E& e) { count(e, 9, 0); }},
    {2, [](const E&) { return true; }, [](E& e) { e.m_i32StepCounter = 0; }},
    {3, [](const E& e) { return e.m_Counts.elevatedAhead <= 0 || e.m_Counts.nextLinkRanked; },
     [](E& e) { go(e, 1); }},
    {3, [](const E&) { return true; }, [](E& e) { e.m_i32StepCounter = 0; }},
    {4, [](const E& e) { return e.m_Counts.headToElevated > 0; }, [](E& e) { go(e, 0); }},
    {4, [](const E& e) { return e.m_Counts.groundAhead <= 0 || e.m_Counts.nextLinkRanked; },
     [](E& e) { go(e, 2); }},
    {4, [](const E&) { return true; }, [](E& e) { e.m_i32StepCounter = 0; }},
    {5, [](const E& e) { return e.m_i32ClassCode == 1 || e.m_i32ClassCode == 2; }, [](E& e) { go(e, 1); }},
    {5, [](const E& e) { return e.m_Counts.headToElevated == 0; }, [](E& e) { go(e, 0); }},
    {5, [](const E&) { return true; }, [](E& e) { e.m_i32StepCounter = 0; }},
};

void ElevatedRoadEval::stepState()
{
    const int32_t i32State = m_i32State;
    if (i32State == 0 || i32State == 3 || i32State == 4) {
        // Cleared before the rows are tried, because the rows of state 0 may set it again in this
        // same cycle. In the other states an earlier override lives on.
        m_bDecisionOverride = false;
    }
    // At most one row applies per cycle, so a state reached here is not stepped further until the
    // next one.
    for (const StateRow& row : StateRow::kRows) {
        if (row.state == i32State && row.when(*this)) {
            row.apply(*this);
            break;
        }
    }
}

void ElevatedRoadEval::selectCandidate(IHeightEvalContext& context, ElevatedRoadSearch& search)
{
    m_bForced = false;
    if (m_i32State == 0) {
        return;
    }
    utList_o* hList = context.candidates();
    const int32_t i32Chosen = walkCandidates(context, search, hList);
    if (i32Chosen != 0) {
        promoteChosen(context, hList, i32Chosen);
    }
}

int32_t ElevatedRoadEval::walkCandidates(IHeightEvalContext& context, ElevatedRoadSearch& search, utList_o* hList)
{
    const int32_t n = vpHeightEvalCandidateCount(hList);
    int32_t i32Chosen = 0;
    bool bMarked = false;
    for (int32_t i = 1; i <= n; ++i) {
        const PLOutCandidate* c = vpHeightEvalCandidate(hList, i);
        const PLSegment* s = segmentOf(c);
        // A heading difference of 29999 still passes and 30000 does not; a probability of 301
        // passes and 300 does not.
        if (s == nullptr || vpHeightEvalHeadingDiff(*c) > kSelectHeadingDiff || c->Probability <= kSelectProbability) {
            continue;
        }
        const bool bFirst = i == 1;
        switch (selectionStep(m_i32State, context, search, *c, bFirst, i32Chosen, bMarked)) {
        case WalkStep::kPass:
            break;
        case WalkStep::kKeepHead:
            // Returning 0 skips promoteChosen, so the list stays as it is and this cycle sets no
            // exchanged flag.
            return 0;
        case WalkStep::kChoose:
            // The mark makes exchangedBefore true for the rest of the walk, so a later candidate
            // that ends it with kPromoteChecked counts as overruling this choice.
            bMarked = true;
            i32Chosen = i;
            break;
        case WalkStep::kPromoteChecked:
            // Going past the head after an exchange or a mark contradicts an earlier choice. In
            // state 1, if candidate 1 was chosen as a link leading up and candidate 3 is elevated,
            // 3 is returned with both flags set.
            if (!bFirst && exchangedBefore(context, bMarked)) {
                m_bPromotionDoubtful = true;
                m_bForced = true;
            }
            checkPromotedCandidate(context, *c);
            return i;
        case WalkStep::kPromote:
            return i;
        }
    }
    return bMarked ? i32Chosen : 0;
}

void ElevatedRoadEval::promoteChosen(IHeightEvalContext& context, utList_o* hList, int32_t i32Chosen)
{
    // A chosen head needs neither the distance check nor a move and is simply confirmed by the
    // flag below.
    if (i32Chosen > 1) {
        const PLOutCandidate* c = vpHeightEvalCandidate(hList, i32Chosen);
        if (c == nullptr) {
            return;
        }
        // A candidate more than 6000 cm from the dead-reckoned position speaks against the state
        // itself, so the state is given up and the list is left unchanged.
        if (vpHeightEvalDistanceToDR(context, *c) > kPromoteDistance) {
            m_i32State = 0;
            return;
        }
        const int iResult = exchangeBestCandidateInList(context, i32Chosen);
        if (iResult < 0) {
            (void)VP_ERR_TRACE(context.errors(), iResult, kTxtExchangeFailed);
            return;
        }
    }
    // Marked once the exchange happened or the head itself was chosen.
    setBestCandidateExchanged(context, true);
}

void ElevatedRoadEval::checkPromotedCandidate(IHeightEvalContext& context, const PLOutCandidate& candidate)
{
    // Either limit alone raises the doubt: 18001 millidegrees, or 2001 cm. The flag is only ever
    // set here, so a doubt from the walk is kept; evaluate clears it at the start of the next
    // cycle.
    if (vpHeightEvalHeadingDiff(candidate) > kDoubtfulHeadingDiff ||
        vpHeightEvalDistanceToDR(context, candidate) > kDoubtfulDistance) {
        m_bPromotionDoubtful = true;
    }
}

void ElevatedRoadEval::markLowerCandidates(IHeightEvalContext& context)
{
    // Candidates of the other level are ruled out only when the level is well supported: at least
    // two distinct strong segments on it and no level change ahead that still counts. For the
    // ground case an elevated road ahead blocks the marking even when a next link is ranked
    // higher.
    const bool bSuppressGround = m_i32State == 1 && (m_Counts.groundAhead == 0 || m_Counts.nextLinkRanked) &&
                                 m_Counts.elevatedAhead == 0 && m_i32ElevatedSegments > 1;
    const bool bSuppressElevated =
        m_i32State == 2 && (m_Counts.elevatedAhead == 0 || m_Counts.nextLinkRanked) && m_i32GroundSegments > 1;
    if ((!bSuppressGround && !bSuppressElevated) || m_bDecisionOverride || m_bPromotionDoubtful) {
        return;
    }
    utList_o* hList = context.candidates();
    const int32_t n = vpHeightEvalCandidateCount(hList);
    // Starts at 2 so that the head, which the selection may just have put there, keeps its status.
    for (int32_t i = 2; i <= n; ++i) {
        PLOutCandidate* c = vpHeightEvalCandidate(hList, i);
        if (c == nullptr || c->segment == nullptr) {
            continue;
        }
        const bool bElevated = isElevated(*c->segment);
        if ((bSuppressGround && !bElevated) || (bSuppressElevated && bElevated)) {
            c->state = kSuppressedStatus;
        }
    }
}

bool ElevatedRoadEval::getDecision() const
{
    const ElevatedRoadCounts& k = m_Counts;
    // States 3 and 4, in which a level change is under way, fall to the default and give false;
    // state 5 gives true without looking at the counts.
    switch (m_i32State) {
    case 0:
        return k.elevatedAhead > 0 || k.nextLinkRanked;
    case 1:
        // A ground road ahead keeps the decision true unless a next link is ranked higher. With
        // groundAhead 1 and nextLinkRanked set, the result rests on the line below, where two
        // elevated segments are enough.
        if (m_bDecisionOverride || m_bPromotionDoubtful || (k.groundAhead > 0 && !k.nextLinkRanked)) {
            return true;
        }
        return k.elevatedAhead > 0 || k.unresolved > 0 || m_i32ElevatedSegments > 1;
    case 2:
        if (m_bDecisionOverride || m_bPromotionDoubtful || (k.elevatedAhead > 0 && !k.nextLinkRanked)) {
            return true;
        }
        return k.groundAhead > 0 || k.unresolved > 0 || m_i32GroundSegments > 1;
    case 5:
        return true;
    default:
        return false;
    }
}

bool ElevatedRoadEval::hasLevelChangeCandidate() const
{
    // The change that matters is the one away from the current level: down from state 1, up from
    // states 0 and 2.
    switch (m_i32State) {
    case 1:
        return m_Counts.groundAhead > 0;
    case 0:
    case 2:
        return m_Counts.elevatedAhead > 0;
    default:
        return false;
    }
}

// Writes both flags together. evaluate clears only the evaluator's own at the start of a cycle;
// the context's flag is left standing, and the selection reads it as an earlier exchange.
void ElevatedRoadEval::setBestCandidateExchanged(IHeightEvalContext& context, bool bValue)
{
    m_bExchanged = bValue;
    context.setBestCandExchanged(bValue);
}

int ElevatedRoadEval::exchangeBestCandidateInList(IHeightEvalContext& context, int32_t i32Index)
{
    return vpHeightEvalMoveToHead(context, i32Index);
}
