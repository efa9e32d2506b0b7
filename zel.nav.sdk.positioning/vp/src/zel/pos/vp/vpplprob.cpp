// The map matcher's fixed-point probability lookup.
#include "zel/pos/vp/vpplprob.h"

#include <cmath>

#include "zel/pos/vp/vppl.h"

namespace {

// Scores become probabilities in integer arithmetic: each full 1024 of score halves the result by
// a shift, and the rest is interpolated in a table that must be filled before the first lookup.
constexpr int32_t kBandWidth = 1024;
constexpr int32_t kStepWidth = 32;

}  // namespace

void vpPLProbLookupInitTable(int32_t* pTable)
{
    for (int i = 0; i < PL_PROB_TABLE_SIZE; ++i) {
        pTable[i] = static_cast<int32_t>(std::exp(-i / 32.0) * PL_PROB_SCALE);
    }
}

void vpPLProbLookupInit(PL* pPL)
{
    vpPLProbLookupInitTable(pPL->probLookup);
}

int32_t vpPLProbLookupTable(const int32_t* pTable, int32_t i32Score)
{
    const int32_t s = i32Score < 0 ? 0 : i32Score;
    if (s >= PL_SCORE_LIMIT) {
        return 0;
    }
    // With s = 1040, i is 0 and f is 16: halfway from 1024 to 992 is 1008, and band 1 halves it to
    // 504.
    const int32_t i = (s / kStepWidth) % kStepWidth;
    const int32_t f = s % kStepWidth;
    const int32_t v = pTable[i] + (((pTable[i + 1] - pTable[i]) * f) >> 5);
    return v >> (s / kBandWidth);
}

int32_t vpPLProbLookup(const PL* pPL, int32_t i32Score)
{
    return vpPLProbLookupTable(pPL->probLookup, i32Score);
}

int32_t vpPLScoreFromReal(double dScore)
{
    // The negated test also catches not-a-number, for which every comparison is false.
    if (!(dScore < PL_SCORE_LIMIT)) {
        return PL_SCORE_LIMIT;
    }
    return dScore <= 0.0 ? 0 : static_cast<int32_t>(dScore);
}

int32_t vpPLProbFromDouble(double dValue)
{
    return static_cast<int32_t>(dValue * PL_PROB_SCALE);
}
