// The wheel-speed calibration period block: period sums, interval statistics and the regression
// tests of the newest period.
#include "zel/pos/vp/vpdwsperiod.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Groups wheel pairs into periods and tests whether the sample interval, heading and distance of a
// new period agree with earlier ones. vpDWSCalIntake adds to the open period, and vpDWSCalClose
// moves it into the rings and refreshes the interval statistics. The deviation and sum tests read
// those rings, and a reported deviation makes the next close overwrite the latest period. The
// block must go through vpDWSCalInit first, since the tests rely on zeroed slots and counters.
constexpr uint32_t kMinMeans = 20;
constexpr double kMaxStd = 99.0;
constexpr double kMinStd = 30.0;
constexpr double kMaxFactor = 10.0;
constexpr uint32_t kStdEvery = 10;
constexpr uint32_t kFitPoints = DWS_PERIOD_RECORDS - 1;
constexpr double kGoodCorrelation = 0.99;
constexpr int32_t kMinSpan = 3997;
constexpr int32_t kMaxSpan = 7997;

uint32_t stepBack(uint32_t ui32Index, uint32_t ui32Size)
{
    return (ui32Index + ui32Size - 1) % ui32Size;
}

/// The regression test of one sum: kind selects heading or distance.
int sumTest(const VPDWSCalPeriods* pBlock, bool bDistance, double dRmsLimit, double dDiffLimit, double* pPrediction,
            double* pActual)
{
    const auto value = [bDistance](const DWSPeriodRecord& r) { return bDistance ? r.dDistanceSum : r.dHeadingSum; };
    // ui32PeriodIndex names the slot to be written next, so the newest period is one step behind
    // it.
    const uint32_t ui32Newest = stepBack(pBlock->ui32PeriodIndex, DWS_PERIOD_RECORDS);
    const DWSPeriodRecord& newest = pBlock->aPeriods[ui32Newest];
    *pActual = value(newest);
    // A return of 1 also means that no judgement was possible; pActual is set by then, but
    // pPrediction is left as the caller had it.
    if (pBlock->ui8Disabled != 0 || newest.i32IntervalSum == 0) {
        return 1;
    }
    double x[kFitPoints];
    double y[kFitPoints];
    double dX = 0.0;
    double dY = 0.0;
    int32_t i32Span = 0;
    // The line is fitted through running totals over running time of the six periods before the
    // newest, which itself stays out. Slots not filled yet are zero and come first, so they add
    // points at the origin.
    for (uint32_t i = 0; i < kFitPoints; ++i) {
        // oldest first
        const DWSPeriodRecord& r = pBlock->aPeriods[(ui32Newest + 1 + i) % DWS_PERIOD_RECORDS];
        dX += r.i32IntervalSum;
        dY += value(r);
        i32Span += r.i32IntervalSum;
        x[i] = dX;
        y[i] = dY;
    }
    double mx = 0.0;
    double my = 0.0;
    for (uint32_t i = 0; i < kFitPoints; ++i) {
        mx += x[i] / kFitPoints;
        my += y[i] / kFitPoints;
    }
    double sxx = 0.0;
    double sxy = 0.0;
    double syy = 0.0;
    for (uint32_t i = 0; i < kFitPoints; ++i) {
        sxx += (x[i] - mx) * (x[i] - mx);
        sxy += (x[i] - mx) * (y[i] - my);
        syy += (y[i] - my) * (y[i] - my);
    }
    if (!(sxx > 0.0)) {
        return 1;
    }
    // The slope is the change per unit of interval, so the prediction needs no intercept. Six
    // periods of 1000 ms and 1500 cm give 1.5, and a newest period of 1000 ms is expected to hold
    // 1500 cm.
    const double dSlope = sxy / sxx;
    const double dIntercept = my - dSlope * mx;
    double dResiduals = 0.0;
    for (uint32_t i = 0; i < kFitPoints; ++i) {
        const double e = y[i] - (dSlope * x[i] + dIntercept);
        dResiduals += e * e;
    }
    const double dRms = std::sqrt(dResiduals / kFitPoints);
    const double dCorrelation = syy > 0.0 ? sxy / std::sqrt(sxx * syy) : 0.0;
    *pPrediction = dSlope * newest.i32IntervalSum;
    // The residual limit lets a nearly constant sum count as a good fit, although its correlation
    // may be low. A poor fit gives no ground for rejection and answers 1.
    const bool bGoodFit = std::fabs(dCorrelation) > kGoodCorrelation || dRms < dRmsLimit;
    if (!bGoodFit) {
        return 1;
    }
    if (std::fabs(*pPrediction - *pActual) > dDiffLimit) {
        // Rejection also needs a plausible total time. In the example above, an actual 2400 cm
        // misses by 900, over the 750 limit, and the span of 6000 ms is in range, so the answer is
        // 0.
        return (i32Span < kMinSpan || i32Span > kMaxSpan) ? 1 : 0;
    }
    return 1;
}

}  // namespace

void vpDWSCalInit(VPDWSCalPeriods* pBlock)
{
    std::memset(pBlock, 0, sizeof *pBlock);
}

void vpDWSCalIntake(VPDWSCalPeriods* pBlock, double dHeadingChange, double dDistance, uint32_t ui32Dt,
                    uint32_t ui32Time)
{
    // The cycle mark is acted on at the next pair rather than at the cycle start, so a cycle
    // without pairs does not close anything.
    if (pBlock->ui8CycleStarted != 0) {
        vpDWSCalClose(pBlock);
        pBlock->ui8CycleStarted = 0;
    }
    pBlock->open.dHeadingSum += dHeadingChange;
    pBlock->open.dDistanceSum += dDistance;
    pBlock->open.i32IntervalSum += static_cast<int32_t>(ui32Dt);
    ++pBlock->i32OpenSamples;
    // The signed difference survives a wrap of the 32-bit clock. A time that stands still or runs
    // back marks the whole period invalid, and the close discards it.
    if (pBlock->ui32LastTime != 0 && static_cast<int32_t>(ui32Time - pBlock->ui32LastTime) <= 0) {
        pBlock->ui8Invalid = 1;
    }
    pBlock->ui32LastTime = ui32Time;
}

void vpDWSCalClose(VPDWSCalPeriods* pBlock)
{
    if (pBlock->i32OpenSamples == 0) {
        return;
    }
    const DWSPeriodRecord period = pBlock->open;
    const int32_t i32Samples = pBlock->i32OpenSamples;
    pBlock->open = DWSPeriodRecord{};
    pBlock->i32OpenSamples = 0;
    // Returning before the replace step leaves ui8FactorApplied set, so the next valid period
    // still does the overwriting.
    if (pBlock->ui8Invalid != 0) {
        pBlock->ui8Invalid = 0;
        return;
    }
    // After a reported deviation both indices step back, so this period takes the place of the
    // latest one and the mean count does not grow.
    const bool bReplace = pBlock->ui8FactorApplied != 0;
    if (bReplace) {
        pBlock->ui32PeriodIndex = stepBack(pBlock->ui32PeriodIndex, DWS_PERIOD_RECORDS);
        pBlock->ui32MeanIndex = stepBack(pBlock->ui32MeanIndex, DWS_PERIOD_MEANS);
    }
    pBlock->aPeriods[pBlock->ui32PeriodIndex] = period;
    // Integer division gives whole milliseconds: 1000 ms over 3 samples is 333.
    const double dInterval = static_cast<double>(period.i32IntervalSum / i32Samples);
    pBlock->dLastMeanInterval = dInterval;
    pBlock->adMeans[pBlock->ui32MeanIndex] = dInterval;
    if (!bReplace && pBlock->ui32MeanCount < DWS_PERIOD_MEANS) {
        ++pBlock->ui32MeanCount;
    }
    const uint32_t n = std::max<uint32_t>(pBlock->ui32MeanCount, 1);
    double dSum = 0.0;
    for (uint32_t i = 0; i < n; ++i) {
        dSum += pBlock->adMeans[i];
    }
    pBlock->dMean = dSum / n;
    // The deviation is refreshed at every tenth close, so in between it lags behind dMean.
    if (++pBlock->ui32Closes % kStdEvery == 0 && n > 1) {
        double dSquares = 0.0;
        for (uint32_t i = 0; i < n; ++i) {
            dSquares += (pBlock->adMeans[i] - pBlock->dMean) * (pBlock->adMeans[i] - pBlock->dMean);
        }
        pBlock->dStd = std::sqrt(dSquares / std::min<uint32_t>(n - 1, DWS_PERIOD_MEANS - 1));
    }
    pBlock->ui32PeriodIndex = (pBlock->ui32PeriodIndex + 1) % DWS_PERIOD_RECORDS;
    pBlock->ui32MeanIndex = (pBlock->ui32MeanIndex + 1) % DWS_PERIOD_MEANS;
    pBlock->ui8FactorApplied = 0;
}

int vpDWSCalGetFactor(VPDWSCalPeriods* pBlock, double* pFactor)
{
    // Closes the period even in the middle of a cycle; pairs that follow start a new one. If
    // nothing valid is closed, the earlier interval is returned.
    vpDWSCalClose(pBlock);
    if (pBlock->dLastMeanInterval > 0.0) {
        *pFactor = pBlock->dLastMeanInterval;
        return 1;
    }
    return 0;
}

int vpDWSCalCheckDeviation(VPDWSCalPeriods* pBlock, double dValue, double dThreshold, double* pOut)
{
    // With fewer than 20 means, too scattered intervals or no threshold, the value passes and pOut
    // is not written.
    if (pBlock->ui32MeanCount < kMinMeans || pBlock->dStd > kMaxStd || dThreshold <= 0.0) {
        return 1;
    }
    // The floor of 30 avoids division by zero and keeps very steady intervals from making small
    // differences count. Mean 200, value 440 and deviation 10 give z = 8; a threshold of 4 then
    // yields the factor 2.
    const double z = std::fabs(pBlock->dMean - dValue) / std::max(pBlock->dStd, kMinStd);
    if (z < dThreshold) {
        return 1;
    }
    *pOut = std::min(z / dThreshold, kMaxFactor);
    pBlock->ui8FactorApplied = 1;
    return 0;
}

int vpDWSCalSumFirst(const VPDWSCalPeriods* pBlock, double* pPrediction, double* pActual)
{
    return sumTest(pBlock, false, 0.03, 0.25, pPrediction, pActual);
}

int vpDWSCalSumSecond(const VPDWSCalPeriods* pBlock, double* pPrediction, double* pActual)
{
    return sumTest(pBlock, true, 200.0, 750.0, pPrediction, pActual);
}
