// The map matcher's fixed-point probability lookup: a score (larger = less likely) to a
// probability on the 1024 scale.
#pragma once

#include <cstdint>

struct PL;

/// Entries of a lookup table.
constexpr int PL_PROB_TABLE_SIZE = 33;
/// Scores at or above this give probability 0.
constexpr int32_t PL_SCORE_LIMIT = 32768;
/// Probability 1 in the map matcher's fixed-point probabilities, and the same scale as a double.
constexpr int32_t PL_PROB_ONE = 1024;
constexpr double PL_PROB_SCALE = 1024.0;

/// Fills the PL's table: e[i] = truncate(exp(-i/32) * 1024).
void vpPLProbLookupInit(PL* pPL);
/// Fills a free-standing table.
void vpPLProbLookupInitTable(int32_t* pTable);
/// The probability of a score through the PL's table.
int32_t vpPLProbLookup(const PL* pPL, int32_t i32Score);
/// The probability of a score through a table: 1024 exp(-(s mod 1024)/1024) 2^-(s/1024),
/// interpolated between the table points; 0 from 32768 on. A negative score counts as 0.
int32_t vpPLProbLookupTable(const int32_t* pTable, int32_t i32Score);
/// The score of a real value: truncated; at or above 32768, infinite or not a number gives
/// 32768 (probability 0).
int32_t vpPLScoreFromReal(double dScore);
/// truncate(value * 1024).
int32_t vpPLProbFromDouble(double dValue);
