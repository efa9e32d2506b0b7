// The fusion decision of the map matcher and the parts of its feedback that rate the best
// candidate: the competitor on an unconnected road and the candidate separation, the parallel-road
// factor, the evaluator codes, heading agreement and weight, the lateral-offset memo and the
// heading regression window.
#pragma once

#include <cstdint>

#include "zel/pos/vp/vpplfwd.h"

struct PLFeedback;

/// Evaluator codes of the candidate separation.
constexpr int32_t PL_SEPARATION_ELEVATED = 50;
constexpr int32_t PL_SEPARATION_SLOPE = 444;
constexpr int32_t PL_SEPARATION_SLOPE_UNCONFIRMED = 777;
constexpr int32_t PL_SEPARATION_EXCHANGED = 888;

/// The evaluator decisions the separation codes are made of.
struct PLEvaluatorFlags {
    bool exchangeFlag;  ///< X: the PL's evaluator-exchange flag is 1
    bool decision;      ///< e: elevated-road decision
    bool exchanged;     ///< x1: the elevated-road evaluator exchanged the best candidate
    bool forced;        ///< x2: ... by a forced exchange
    bool confirmed;     ///< s1: slope evaluator confirmed
    bool active;        ///< s2: slope evaluator active
    bool result;        ///< s3: slope evaluator result
};

/// The separation after the evaluators' say: a code of the table, or the given value.
int32_t vpplEvaluatorSeparation(const PLEvaluatorFlags& f, int32_t i32Separation);
/// The flags of the process's evaluators and the PL's exchange flag.
PLEvaluatorFlags vpplEvaluatorFlags(const PL* pPL);

/// The best candidate and its best competitor on a road not connected with the best one's chain
/// of segments (null when none).
int DetermineFusion(PL* pPL, PLOutCandidate** ppBest, PLOutCandidate** ppCompetitor);
/// Parallel factor x and separation ratio y of best and competitor; the per mille separation.
int vpplCandidateSeparation(PL* pPL, const PLFLData* pData, double* pParallel, double* pRatio,
                            int32_t* pSeparation, const PLOutCandidate* pBest, const PLOutCandidate* pCompetitor);
/// How far the two foot points lie side by side across the DR heading; 1 when the points are one
/// inner shape point of the best segment.
int vpplParallelFactor(PL* pPL, const PLFLData* pData, const PLOutCandidate* pBest,
                       const PLOutCandidate* pCompetitor, double* pFactor);
/// 1 when the best candidate's road allows a feedback here.
int vpplFeedbackAllowed(const PLOutCandidate* pBest);
/// Agreement of a segment heading with the DR heading (1 at 0, falling to 0 at 45 degrees, then
/// 0.01 over the ratio); the difference over 45 degrees.
double vpplHeadingAgreement(int32_t i32SegmentHeading, int32_t i32DrHeading, double* pDifference);
/// The heading weight of the speed (cm/s) before its factor.
double vpplHeadingWeight(int32_t i32Speed);

/// The lateral drift of the DR position from the best segment, accumulated over the cycles.
struct PLLateralMemo {
    int32_t prevLateral = 0;
    int32_t accumulated = 0;
    int32_t copy = 0;
};
/// The accumulated value after this cycle's driven distance and lateral distance.
int32_t vpplLateralOffsetStep(PLLateralMemo* pMemo, int32_t i32Driven, int32_t i32Lateral, int32_t i32RoadWidth);
/// The same with the distance of the step from the fusion layer and the best segment's values.
int vpplLateralOffsetUpdate(PLLateralMemo* pMemo, PL* pPL, const PLOutCandidate* pBest, int32_t* pValue);

/// The window of map and DR heading changes over which their correlation is taken.
constexpr int PL_REGRESSION_WINDOW = 30;
/// Minimum cycles since the last GNSS fix for a correlation.
constexpr int32_t PL_REGRESSION_MIN_CYCLES = 10;
/// The nine series: Σxy, Σx², Σy² for the pairs (c, d), (c', d), (c, d').
constexpr int PL_REGRESSION_SERIES = 9;

struct PLHeadingRegression {
    double series[PL_REGRESSION_SERIES][PL_REGRESSION_WINDOW] = {};
    double sums[PL_REGRESSION_SERIES] = {};
    double prevC = 0.0;
    double prevD = 0.0;
    int32_t write = 0;
    uint8_t full = 0;
    int32_t cyclesSinceFix = 0;
    double prevMapHeading = 0.0;
    uint8_t initialised = 0;  ///< 0 until the first sample after a reset
};

void vpplHeadingRegressionInit(PLHeadingRegression* pWindow);
/// One sample: the cycle's DR heading change and the map heading (rad), whether a fix was taken.
void vpplHeadingRegressionAdd(PLHeadingRegression* pWindow, double dDrChange, double dMapHeading, bool bFix);
/// 1 with the largest of the three correlations; 0 without a result (the window is reset when the
/// flag is not 1).
int vpplHeadingRegressionCorrelation(PLHeadingRegression* pWindow, uint8_t ui8OnRoad, double* pCorrelation);
/// The heading weight, covariance factor and kinds from the correlation (flag k: the map-error
/// evaluator has a correction).
void vpplHeadingRegressionFeedback(PLHeadingRegression* pWindow, uint8_t ui8OnRoad, PLFeedback* pFeedback,
                                   const PLFLData* pData, bool bCorrection);

/// What the feedback keeps from cycle to cycle.
struct PLFusionState {
    PLHeadingRegression regression;
    PLLateralMemo lateral;
    uint8_t enable = 1;     ///< the feedback-enable byte
    int32_t turnCount = 0;  ///< closed turns
};
