// Slope-data evaluator: without slope profiles it confirms nothing.
#include "zel/pos/vp/pl/slopedataeval.h"

int32_t SlopeDataEval::evaluate(PL*, utList_o*)
{
    return 0;
}

void SlopeDataEval::reset()
{
    m_bConfirmed = false;
    m_bActive = false;
    m_bResult = false;
}
