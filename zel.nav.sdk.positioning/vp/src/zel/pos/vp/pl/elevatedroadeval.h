// Elevated-road evaluator: decides between an elevated road and the ground road beneath it from
// barometric height evidence and may promote the matching candidate to the head of the list.
#pragma once

#include <cstdint>

#include "uttypes.h"
#include "zel/pos/vp/vpplfwd.h"

class ElevatedRoadEval {
public:
    ElevatedRoadEval() { reset(); }

    /// One cycle over the PO candidate list; 0.
    int32_t evaluate(PL* pPL, utList_o* hPOCandidates);
    /// Clears state, counts, history and flags.
    void reset();

    /// The cycle's decision that the head runs on the right level.
    bool getDecision() const { return m_bDecision; }
    /// The evaluator exchanged the best candidate in this cycle.
    bool isBestCandidateExchanged() const { return m_bExchanged; }
    /// That exchange promoted a candidate other than the first.
    bool isForcedExchange() const { return m_bForced; }
    /// A level change lies ahead of a candidate (asked by the slope evaluator).
    bool hasLevelChangeCandidate() const { return m_bLevelChangeCandidate; }

private:
    bool m_bDecision;
    bool m_bExchanged;
    bool m_bForced;
    bool m_bLevelChangeCandidate;
};
