// Elevated-road evaluator: without its height analysis the list stays as it is.
#include "zel/pos/vp/pl/elevatedroadeval.h"

int32_t ElevatedRoadEval::evaluate(PL*, utList_o*)
{
    m_bExchanged = false;
    m_bForced = false;
    return 0;
}

void ElevatedRoadEval::reset()
{
    m_bDecision = false;
    m_bExchanged = false;
    m_bForced = false;
    m_bLevelChangeCandidate = false;
}
