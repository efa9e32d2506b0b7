// Slope-data evaluator: compares the height profile the vehicle measured with the map heights
// and elevation types along each candidate road and moves the candidate on the road that fits
// to the head of the list.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include "uttypes.h"
#include "zel/pos/vp/pl/heightevalcontext.h"
#include "zel/pos/vp/pl/idbnodequery.h"
#include "zel/pos/vp/pl/slopeprofile.h"
#include "zel/pos/vp/records/vpdbid.h"
#include "zel/pos/vp/vpplfwd.h"

/// At most this many path hypotheses.
constexpr int32_t VP_SLOPE_MAX_PATHS = 10;

/// A path with its weight, in the ranking before a promotion.
struct SlopeRankEntry {
    int32_t pathIndex = 0;
    double weight = 0.0;
};

/// The links at both nodes of a segment used in this cycle.
struct NeighbourCacheEntry {
    SuccessorInfoList node1Neighbours;
    SuccessorInfoList node2Neighbours;
    bool used = false;
};

class SlopeDataEval {
public:
    SlopeDataEval() { reset(); }

    /// One cycle over the map matcher's PO candidate list; 0 or the failure of a candidate read.
    int32_t evaluate(PL* pPL, utList_o* hPOCandidates);
    /// One cycle in a context.
    int32_t evaluate(IHeightEvalContext& context);
    void reset();
    /// Releases the paths; sample count, cursor and winners empty.
    void clearEntries();

    /// The confirmation mode is never switched on: always false.
    bool isConfirmed() const { return false; }
    bool isActive() const;
    /// This evaluator promoted or confirmed a candidate in the cycle.
    bool getResultFlag() const { return m_bResult; }

    // The deciders and their network searches.
    int32_t decideElevationClass(IHeightEvalContext& context);
    int32_t decideProfileMatch(IHeightEvalContext& context);
    bool reachesElevated(IHeightEvalContext& context, const PLSegment* pSegment, int32_t i32Direction,
                         int32_t i32Depth);
    bool reachesPlain(IHeightEvalContext& context, const PLSegment* pSegment, int32_t i32Direction,
                      int32_t i32Depth);

    // Comparison of the measured profile with a path by ring storage index.
    static double profileCorrelation(const SlopeProfile& p, const SlopePath& e, int32_t a, int32_t s);
    static double profileRms(const SlopeProfile& p, const SlopePath& e, int32_t a, int32_t s);
    /// The best score over the shifts of an odd window of 1..9; -1 and shift -1 when refused.
    static double bestCorrelation(const SlopeProfile& p, const SlopePath& e, int32_t w, int32_t* pShift = nullptr);
    /// The smallest difference over the shifts; 10000 and shift -1 when refused.
    static double bestRms(const SlopeProfile& p, const SlopePath& e, int32_t w, int32_t* pShift = nullptr);

    const std::vector<SlopePath>& paths() const { return m_Paths; }
    const SlopeProfile& profile() const { return m_Profile; }
    const std::set<int32_t>& winners() const { return m_Winners; }
    int32_t sampleCount() const { return m_i32SampleCount; }
    int32_t cursor() const { return m_i32Cursor; }
    int32_t pathCounter() const { return m_i32PathCounter; }
    int32_t elevatedState() const { return m_i32ElevatedState; }
    int32_t winStreak() const { return m_i32WinStreak; }
    int32_t runCycles() const { return m_i32RunCycles; }
    double runDistance() const { return m_dRunDistance; }
    double windowDistance() const { return m_dWindowDistance; }
    /// The measured slope of the last elevation-class decision step, degrees.
    double measuredSlope() const { return m_dMeasuredSlope; }
    bool isProfileMatchDecided() const { return m_bProfileMatchDecided; }
    bool isElevationClassDecided() const { return m_bElevationClassDecided; }
    bool isMismatch() const { return m_bMismatch; }
    const std::set<VPDBId>& elevatedReachSet() const { return m_ElevatedReach; }
    const std::set<VPDBId>& plainReachSet() const { return m_PlainReach; }
    const std::map<VPDBId, NeighbourCacheEntry>& neighbourCache() const { return m_NeighbourCache; }

    /// The path whose most recent sample was taken from the candidate, -1 when none.
    int32_t findPathOfCandidate(const PLOutCandidate& candidate) const;
    bool hasSlopeDataAt(const PLOutCandidate& candidate) const;
    bool elevationTypeAt(const PLOutCandidate& candidate) const;

    // Path operations, also driven directly by the tests.
    void addPath(SlopePath path);
    void removePath(int32_t i32Index);
    void restartPaths();
    /// Moves the sample to the end height of its link when it is close to it.
    static void alignWithLinkEnd(SlopePath& path, SlopePathSample& sample);

private:
    using Candidates = std::vector<const PLOutCandidate*>;
    struct ElevationGroups;

    // The steps of a cycle.
    /// The elevated state follows the ambiguity of the elevated-road evaluator: the reach sets
    /// emptied once it is gone.
    void followElevatedAmbiguity();
    /// Whether a candidate lies on a link of link type 1; the paths and the profile restart when
    /// the first one comes.
    void trackLinkType1(IHeightEvalContext& context);
    /// Before the deciders: with one path or none left the entries and decisions cleared, without
    /// winners the decisions dropped; false when the cycle ends there (the map matcher exchanged
    /// its best candidate).
    bool settleDecisions(bool bExchanged);

    // The steps of the elevation-class decision.
    void groupPathsByElevation(IHeightEvalContext& context, int32_t c, ElevationGroups& groups);
    /// One cycle of the open run with the step `l`; true when it decided, with the chosen paths.
    bool stepElevationRun(const ElevationGroups& groups, bool bOnElevationData, double l, double dSlopeLimit,
                          std::vector<size_t>& chosen);
    /// Level driving on paths none of which is sloped: a long enough level run decides.
    bool closeLevelRun(const ElevationGroups& groups, std::vector<size_t>& chosen);
    /// One cycle of a climbing or descending run of the kind.
    bool countSlopedRun(uint8_t ui8Kind, const std::vector<size_t>& paths, double l, std::vector<size_t>& chosen);
    /// One cycle of a flat run beside sloped paths, on elevated-level or on plain paths.
    bool countFlatRun(const ElevationGroups& groups, double l, std::vector<size_t>& chosen);
    /// Ends a decision: the run closed, the paths chosen.
    void endElevationRun(const std::vector<size_t>& paths, std::vector<size_t>& chosen);
    /// The chosen paths weighted above the others, unless one of them is off the links of link
    /// type 1 near an elevated link, which drops the decision.
    void weightChosenPaths(const std::vector<size_t>& chosen, bool bElevatedReach, int32_t c);
    /// The same winner of the profile match counted; a streak of them decides.
    void countProfileWin(int32_t i32Winner);


    bool reachesLevel(IHeightEvalContext& context, const PLSegment* pSegment, int32_t i32Direction, int32_t i32Depth,
                      bool bElevated);
    int32_t collectRoadCandidates(IHeightEvalContext& context, Candidates& roads);
    bool isConnectedToListed(const Candidates& roads, const PLSegment* pSegment, int32_t i32Direction);
    NeighbourCacheEntry& neighbourEntry(const PLSegment& segment);
    void sweepNeighbourCache();
    /// The decision flags cleared and the open run ended.
    void clearDecisions();
    void rankPaths();
    int promoteBestWeighted(IHeightEvalContext& context);
    void checkPromotedCandidate(IHeightEvalContext& context, const PLOutCandidate& candidate);
    int exchangeWithBest(IHeightEvalContext& context, int32_t i32Index);

    void updatePaths(const Candidates& roads);
    SlopePathSample makePathSample(const PLOutCandidate& candidate) const;
    SuccessorInfoList neighbourLinks(const SlopePathSample& sample, int32_t i32Selector, bool bUseCache) const;
    bool extendSameLink(const VPDBId& link, SlopePathSample& sample, std::vector<SlopePath>& newPaths);
    bool extendFromNeighbours(const VPDBId& link, const SuccessorInfoList& neighbours, SlopePathSample& sample,
                              std::vector<SlopePath>& newPaths);
    /// The path's most recent sample under the cursor rule, null when it has none.
    SlopePathSample* latestSample(SlopePath& path);
    void holdElevationType();
    void advanceHoldOff();
    void updateWinners(double dLargestWeight);
    void removeDuplicates(int32_t c);
    int32_t latestIndex() const { return vpSlopeRingLatest(m_i32Cursor, m_i32SampleCount); }
    int32_t previousIndex() const { return vpSlopeRingPrevious(m_i32Cursor, m_i32SampleCount); }

    std::vector<SlopePath> m_Paths;
    int32_t m_i32SampleCount;
    int32_t m_i32Cursor;
    std::set<int32_t> m_Winners;
    int32_t m_i32PathCounter;
    SlopeProfile m_Profile;
    int32_t m_i32WinStreak;
    int32_t m_i32LastWinner;
    std::vector<SlopeRankEntry> m_Ranking;
    bool m_bProfileMatchDecided;
    bool m_bElevationClassDecided;
    bool m_bLinkType1Seen;
    std::map<VPDBId, NeighbourCacheEntry> m_NeighbourCache;
    int32_t m_i32ElevatedState;
    std::set<VPDBId> m_ElevatedReach;
    std::set<VPDBId> m_PlainReach;
    int32_t m_i32RunCycles;
    double m_dRunDistance;
    uint8_t m_ui8RunKind;
    double m_dWindowDistance;
    double m_dMeasuredSlope;
    bool m_bResult;
    bool m_bMismatch;
    bool m_bDecisionMark;
    bool m_bExceptionalSeen;
    bool m_bElevatedAmbiguity;
};
