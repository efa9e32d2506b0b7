// Slope-data evaluator: compares the driven height profile with the slopes of the candidates' roads.
#pragma once

#include <cstdint>

#include "uttypes.h"
#include "zel/pos/vp/vpplfwd.h"

class SlopeDataEval {
public:
    SlopeDataEval() { reset(); }

    /// One cycle over at most 30 PO candidates; its status.
    int32_t evaluate(PL* pPL, utList_o* hPOCandidates);
    void reset();

    /// State and result of the last cycle.
    bool isConfirmed() const { return m_bConfirmed; }
    bool isActive() const { return m_bActive; }
    bool getResultFlag() const { return m_bResult; }

private:
    bool m_bConfirmed;
    bool m_bActive;
    bool m_bResult;
};
