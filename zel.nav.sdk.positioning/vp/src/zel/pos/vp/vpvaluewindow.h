// ValueWindow and GyroConsistencyRing: the gyro processor's window of the last 30 values with
// its mean and variance over the newest 5, 10, 20 and 30, and its ring of GNSS/DR displacement
// differences with the percent figure over the newest k entries.
#pragma once

#include <cstdint>

#include "zel/pos/vp/vpkf.h"

namespace ZEL {

constexpr uint32_t GYRO_WINDOW_VALUES = 30;
constexpr uint32_t GYRO_WINDOW_LEVELS = 4;
/// The figure of a ring too short or without distance.
constexpr double GYRO_RING_NO_FIGURE = 1000.0;

struct ValueWindowLevel {
    uint32_t ui32Count = 0;
    int32_t i32Mean = 0;
    int64_t i64Variance = 0;
    double dVariance = 0.0;
};

class ValueWindow {
public:
    void push(int32_t i32Value);
    void clear() { *this = ValueWindow(); }
    uint32_t size() const { return ui32Count; }
    /// The newest value; 0 when empty.
    int32_t newest() const;
    /// The integer mean over the newest k (5, 10, 20 or 30); 0 while fewer are held.
    int32_t mean(uint32_t ui32K);
    const ValueWindowLevel& level(uint32_t ui32K);

private:
    void recompute();

    int32_t ai32Values[GYRO_WINDOW_VALUES] = {};  ///< oldest first
    uint32_t ui32Count = 0;
    ValueWindowLevel aLevels[GYRO_WINDOW_LEVELS];
    bool bDirty = false;
};

/// Percent figure of a {difference, sum} ring over the newest k entries walking back from the
/// slot before the write index; GYRO_RING_NO_FIGURE with fewer than k entries or no sum.
double vpGyroRingFigure(const double (*padEntries)[2], uint32_t ui32Write, uint32_t ui32Fill, uint32_t ui32K);

struct GyroConsistencyRing {
    double adEntries[KF_GPS_CONSISTENCY_RING][2] = {};
    uint32_t ui32Write = 0;
    uint32_t ui32Fill = 0;

    void push(double dDifference, double dSum);
    double figure(uint32_t ui32K) const { return vpGyroRingFigure(adEntries, ui32Write, ui32Fill, ui32K); }
};

inline double vpGyroKFRingFigure(const KFGPSConsistency_t& ring, uint32_t ui32K)
{
    return vpGyroRingFigure(ring.adEntries, ring.ui32Write, ring.ui32Fill, ui32K);
}

}  // namespace ZEL
