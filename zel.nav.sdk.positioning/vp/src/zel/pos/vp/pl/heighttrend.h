// The barometric height trend of the elevated-road evaluator: a distance-based history of the
// measured height changes over the last few hundred metres, its trend code and the two holds.
#pragma once

#include <cstdint>
#include <vector>

#include "zel/pos/vp/pl/heightevalcontext.h"

/// Trend codes.
constexpr int32_t VP_TREND_NONE = 0;
constexpr int32_t VP_TREND_CONFIRMED_RISE = 1;
constexpr int32_t VP_TREND_CONFIRMED_FALL = 2;
constexpr int32_t VP_TREND_RISE = 3;
constexpr int32_t VP_TREND_FALL = 4;

/// Entries of the history ring.
constexpr int32_t VP_HEIGHT_HISTORY_SIZE = 19;

/// One stretch of road.
struct HeightHistoryEntry {
    uint64_t cycleStamp = 0;
    double altitude = 0.0;
    double altitudeVariance = 0.0;
    double heightChange = 0.0;  ///< cm summed over the stretch
    double altitudeVarianceCopy = 0.0;
    double distance = 0.0;      ///< cm
    bool valid = true;
};

struct HeightHistory {
    double windowHeight = 0.0;
    double slopeHeight = 0.0;
    double windowDistance = 0.0;
    double slopeDistance = 0.0;
    std::vector<HeightHistoryEntry> entries;
    int32_t writeIndex = 0;
    int32_t count = 0;
    double profileMaximum = 0.0;
    double profileMinimum = 0.0;
    double profileRange = 0.0;

    void clear() { *this = HeightHistory(); }
};

/// Adds a stretch: merged into the last one while that is 2000 cm or shorter.
void pushHeightSample(HeightHistory& history, HeightHistoryEntry entry);
/// Range of the cumulative height along the window (the window height without entries).
void computeProfileRange(HeightHistory& history);

/// The candidate counts the trend reads and may force.
struct HeightTrendCounts {
    int32_t state = 0;
    int32_t elevatedAhead = 0;
    int32_t groundAhead = 0;
    int32_t headToElevated = 0;
};

class HeightTrend {
public:
    /// One cycle after the candidate survey; the trend code.
    int32_t update(HeightTrendCounts& counts, double dDistance, const HeightSensorRecord& record, uint64_t ui64Stamp);
    /// The trend code of a window height a, profile range and slope ratio s; ends the hold of a
    /// confirmed change.
    int32_t classify(double a, double dRange, double s);
    void reset();

    const HeightHistory& history() const { return m_History; }
    int32_t riseHold() const { return m_i32RiseHold; }
    int32_t fallHold() const { return m_i32FallHold; }
    void setRiseHold(int32_t i32Value) { m_i32RiseHold = i32Value; }
    void setFallHold(int32_t i32Value) { m_i32FallHold = i32Value; }

private:
    HeightHistory m_History;
    int32_t m_i32RiseHold = 0;
    int32_t m_i32FallHold = 0;
};
