// The gyro processor's value window and consistency ring.
#include "zel/pos/vp/vpvaluewindow.h"
#include "zel/pos/vp/geometry/vpgeometry.h"

#include <algorithm>
#include <cmath>

namespace ZEL {

namespace {

// Keeps a short history of integer samples and answers mean and variance over its newest 5, 10, 20
// or 30, and turns a ring of difference and sum pairs into one percent figure. A push only marks
// the statistics stale; the next level or mean query recomputes all levels in one pass, and later
// queries reuse them until another push. The ring shares no state with the window, and its figure
// is worked out afresh on each call.
constexpr uint32_t kLevelSizes[GYRO_WINDOW_LEVELS] = {5, 10, 20, 30};
constexpr int64_t kMeanScale = 1024;

uint32_t levelIndex(uint32_t ui32K)
{
    for (uint32_t i = 0; i < GYRO_WINDOW_LEVELS; ++i) {
        if (kLevelSizes[i] == ui32K) {
            return i;
        }
    }
    // A size outside the table falls back to the last level: asking for 7 gives the level over 30
    // values.
    return GYRO_WINDOW_LEVELS - 1;
}

}  // namespace

void ValueWindow::push(int32_t i32Value)
{
    // A full window drops its oldest value by shifting left, which keeps the array oldest first
    // and the newest value at ui32Count - 1.
    if (ui32Count == GYRO_WINDOW_VALUES) {
        std::copy(ai32Values + 1, ai32Values + GYRO_WINDOW_VALUES, ai32Values);
        --ui32Count;
    }
    ai32Values[ui32Count++] = i32Value;
    bDirty = true;
}

int32_t ValueWindow::newest() const
{
    return ui32Count == 0 ? 0 : ai32Values[ui32Count - 1];
}

void ValueWindow::recompute()
{
    for (uint32_t i = 0; i < GYRO_WINDOW_LEVELS; ++i) {
        const uint32_t k = kLevelSizes[i];
        ValueWindowLevel level;
        // With fewer than k values the level keeps its zero defaults; its ui32Count of 0 tells
        // this apart from a real mean of 0.
        if (ui32Count >= k) {
            int64_t i64Sum = 0;
            int64_t i64Squares = 0;
            for (uint32_t j = ui32Count - k; j < ui32Count; ++j) {
                i64Sum += ai32Values[j];
                i64Squares += static_cast<int64_t>(ai32Values[j]) * ai32Values[j];
            }
            level.ui32Count = k;
            // Integer division truncates toward zero: a sum of 13 over 5 gives 13312 / 5 = 2662,
            // then 2662 / 1024 = 2, and a sum of -13 gives -2.
            level.i32Mean = static_cast<int32_t>(i64Sum * kMeanScale / static_cast<int64_t>(k) / kMeanScale);
            const int64_t i64Mean = level.i32Mean;
            // Sample variance with divisor k - 1: for 2, 4, 6, 8, 10 the squares sum to 220 and
            // the mean is 6, so (220 - 5 * 36) / 4 = 10.
            level.i64Variance = (i64Squares - static_cast<int64_t>(k) * i64Mean * i64Mean) / static_cast<int64_t>(k - 1);
            level.dVariance = static_cast<double>(level.i64Variance);
        }
        aLevels[i] = level;
    }
    bDirty = false;
}

const ValueWindowLevel& ValueWindow::level(uint32_t ui32K)
{
    if (bDirty) {
        recompute();
    }
    return aLevels[levelIndex(ui32K)];
}

int32_t ValueWindow::mean(uint32_t ui32K)
{
    return level(ui32K).i32Mean;
}

double vpGyroRingFigure(const double (*padEntries)[2], uint32_t ui32Write, uint32_t ui32Fill, uint32_t ui32K)
{
    if (ui32K == 0 || ui32Fill < ui32K) {
        return GYRO_RING_NO_FIGURE;
    }
    double dDifference = 0.0;
    double dSum = 0.0;
    uint32_t ui32Slot = ui32Write % KF_GPS_CONSISTENCY_RING;
    for (uint32_t i = 0; i < ui32K; ++i) {
        // The write index names the slot to be filled next, so step back before reading; slot 0
        // wraps to the last one because the index is unsigned.
        ui32Slot = ui32Slot == 0 ? KF_GPS_CONSISTENCY_RING - 1 : ui32Slot - 1;
        dDifference += padEntries[ui32Slot][0];
        dSum += padEntries[ui32Slot][1];
    }
    if (std::fabs(dSum) <= VP_DBL_EPSILON) {
        return GYRO_RING_NO_FIGURE;
    }
    // A ratio of totals, not a mean of ratios: {1, 50} and {3, 50} give 100 * 4 / 100 = 4 percent.
    return 100.0 * dDifference / dSum;
}

void GyroConsistencyRing::push(double dDifference, double dSum)
{
    adEntries[ui32Write][0] = dDifference;
    adEntries[ui32Write][1] = dSum;
    ui32Write = (ui32Write + 1) % KF_GPS_CONSISTENCY_RING;
    // The fill count stops at the ring size; from then on each push overwrites the oldest entry.
    ui32Fill = std::min(ui32Fill + 1, KF_GPS_CONSISTENCY_RING);
}

}  // namespace ZEL
