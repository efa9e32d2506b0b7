// Map-error evaluators: without their survey no state is entered and no pool is shifted.
#include "zel/pos/vp/pl/maperroreval.h"

int32_t MapErrorStateEval::evaluate(PL*, utList_o*)
{
    return 0;
}

void MapErrorStateEval::reset()
{
    m_i32State = 0;
    m_i32Attribute2Count = 0;
    m_i32OtherCount = 0;
}

int32_t MapErrorEval::update(PL*, utList_o*)
{
    return 0;
}

void MapErrorEval::reset()
{
    m_i32Entries = 0;
}
