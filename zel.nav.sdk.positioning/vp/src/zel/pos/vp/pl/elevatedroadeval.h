// Elevated-road evaluator: decides between an elevated road and the ground road beneath it from
// the level of the candidates' links, the road network around them and the barometric height
// trend, and may promote the matching candidate to the head of the list.
#pragma once

#include <cstdint>
#include <set>

#include "uttypes.h"
#include "zel/pos/vp/pl/elevatedroadsearch.h"
#include "zel/pos/vp/pl/heightevalcontext.h"
#include "zel/pos/vp/pl/heighttrend.h"
#include "zel/pos/vp/vpplfwd.h"

struct PLOutCandidate;

/// The level mix of the candidates, recomputed by the survey of every cycle.
struct ElevatedRoadCounts {
    int32_t elevatedAhead = 0;   ///< link-type-1 ground candidates with an elevated road ahead
    int32_t groundAhead = 0;     ///< link-type-1 candidates with a ground road ahead, none behind
    int32_t unresolved = 0;      ///< link-type-1 candidates counted in neither
    bool nextLinkRanked = false; ///< the link ahead of a counted candidate carries a better one
    int32_t headToElevated = 0;  ///< cycles in a row the head is a ground link leading up
    double elevatedAheadDistance = 0.0;
    bool class1 = false;         ///< an elevated-ahead candidate lies on high class value 1
    bool attribute2Behind = false;
};

class ElevatedRoadEval {
public:
    ElevatedRoadEval() { reset(); }

    /// One cycle over the map matcher's PO candidate list; 0.
    int32_t evaluate(PL* pPL, utList_o* hPOCandidates);
    /// One cycle in a context; 0.
    int32_t evaluate(IHeightEvalContext& context);
    /// Clears state, counts, history, holds, caches and flags.
    void reset();

    /// The head runs on the level the evidence shows.
    bool getDecision() const;
    /// The evaluator exchanged or confirmed the best candidate in this cycle.
    bool isBestCandidateExchanged() const { return m_bExchanged; }
    /// That promotion overruled another evaluator's exchange.
    bool isForcedExchange() const { return m_bForced; }
    /// A level change lies ahead of a candidate (asked by the slope evaluator).
    bool hasLevelChangeCandidate() const;

    /// Sets the exchanged flag and the map matcher's bBestCandExchanged.
    void setBestCandidateExchanged(IHeightEvalContext& context, bool bValue);
    /// Moves the candidate at the index to the head; 0 or the list failure.
    int exchangeBestCandidateInList(IHeightEvalContext& context, int32_t i32Index);

    int32_t state() const { return m_i32State; }
    int32_t classCode() const { return m_i32ClassCode; }
    int32_t trendCode() const { return m_i32TrendCode; }
    bool isDecisionOverride() const { return m_bDecisionOverride; }
    bool isPromotionDoubtful() const { return m_bPromotionDoubtful; }
    const ElevatedRoadCounts& counts() const { return m_Counts; }
    const ElevatedRoadCaches& caches() const { return m_Caches; }
    const HeightTrend& heightTrend() const { return m_Trend; }

private:
    struct StateRow;
    struct SurveyTally;
    void survey(IHeightEvalContext& context, ElevatedRoadSearch& search);
    /// A candidate counted on its level; the head's way towards an elevated road followed.
    void tallyLevel(ElevatedRoadSearch& search, int32_t k, const PLOutCandidate& c, SurveyTally& tally);
    /// A candidate on a link of link type 1: the elevated and the ground roads ahead of it counted.
    void surveyLinkType1(IHeightEvalContext& context, ElevatedRoadSearch& search, const PLOutCandidate& c,
                         SurveyTally& tally);
    /// The class code from the levels of the candidates, held while a rise or fall holds.
    void updateClassCode(const SurveyTally& tally);
    void nextLinkCheck(IHeightEvalContext& context, const PLOutCandidate& candidate, bool& bCompared);
    bool isNextLinkRankedHigher(IHeightEvalContext& context, const PLOutCandidate& candidate);
    void cacheUpkeep(bool bLinkType1Analysed, int32_t i32PreviousHeadToElevated);
    void countSegments(IHeightEvalContext& context);
    void stepState();
    void selectCandidate(IHeightEvalContext& context, ElevatedRoadSearch& search);
    /// The walk over the candidates: the index of the one chosen, 0 when none or the head is kept.
    int32_t walkCandidates(IHeightEvalContext& context, ElevatedRoadSearch& search, utList_o* hList);
    /// The chosen candidate moved to the head unless it is too far from the dead-reckoned position.
    void promoteChosen(IHeightEvalContext& context, utList_o* hList, int32_t i32Chosen);
    void checkPromotedCandidate(IHeightEvalContext& context, const PLOutCandidate& candidate);
    void markLowerCandidates(IHeightEvalContext& context);

    int32_t m_i32State;
    int32_t m_i32StepCounter;
    int32_t m_i32ClassCode;
    ElevatedRoadCounts m_Counts;
    int32_t m_i32TrendCode;
    HeightTrend m_Trend;  ///< the history with the rise and fall holds
    ElevatedRoadCaches m_Caches;
    int32_t m_i32ElevatedSegments;
    int32_t m_i32GroundSegments;
    bool m_bExchanged;
    int32_t m_i32CacheAge;
    bool m_bDecisionOverride;
    bool m_bPromotionDoubtful;
    bool m_bForced;
};
