// The wheel-speed calibration period block: the DWS sample interval and per-period sums of heading
// change and distance for the Kalman filter's plausibility tests.
#pragma once

#include <cstdint>

constexpr uint32_t DWS_PERIOD_MEANS = 50;
constexpr uint32_t DWS_PERIOD_RECORDS = 7;

struct DWSPeriodRecord {
    double dHeadingSum;
    double dDistanceSum;
    int32_t i32IntervalSum;
};

struct VPDWSCalPeriods {
    double dLastMeanInterval;  ///< ms, of the last closed period
    double adMeans[DWS_PERIOD_MEANS];
    uint32_t ui32MeanIndex;
    uint32_t ui32MeanCount;
    double dMean;
    double dStd;
    DWSPeriodRecord aPeriods[DWS_PERIOD_RECORDS];
    uint32_t ui32PeriodIndex;
    DWSPeriodRecord open;
    int32_t i32OpenSamples;
    uint8_t ui8Invalid;
    uint8_t ui8FactorApplied;
    uint32_t ui32LastTime;
    uint8_t ui8Disabled;  ///< always 0; while set the regression tests answer 1
    uint8_t ui8CycleStarted;
    uint32_t ui32Closes;
};

void vpDWSCalInit(VPDWSCalPeriods* pBlock);
/// One accepted wheel pair; the first of a cycle closes the open period first.
void vpDWSCalIntake(VPDWSCalPeriods* pBlock, double dHeadingChange, double dDistance, uint32_t ui32Dt,
                    uint32_t ui32Time);
void vpDWSCalClose(VPDWSCalPeriods* pBlock);
/// Closes an open period; 1 with the last mean interval when it is positive.
int vpDWSCalGetFactor(VPDWSCalPeriods* pBlock, double* pFactor);
/// 1 when the value is within the threshold of the interval statistics; else 0 and the factor.
int vpDWSCalCheckDeviation(VPDWSCalPeriods* pBlock, double dValue, double dThreshold, double* pOut);
/// 1 when the newest period's heading sum fits the six before it.
int vpDWSCalSumFirst(const VPDWSCalPeriods* pBlock, double* pPrediction, double* pActual);
/// 1 when the newest period's distance sum fits the six before it.
int vpDWSCalSumSecond(const VPDWSCalPeriods* pBlock, double* pPrediction, double* pActual);
inline double vpDWSCalScale(double dValue, double dFactor)
{
    return dValue * dFactor;
}
