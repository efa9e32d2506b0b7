// The wheel-speed calibration window and its acceptance.
#include "zel/pos/vp/vpdwscal.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace {

// Collects spans of wheel pulses beside their GNSS data and judges whether the collected window is
// steady enough to calibrate from. vpDWSAppendPairEntry evens out the sample counts of the two
// wheels and appends to a DWSCalRing, or empties it. DWSCal then walks the window from the read
// index to the write index and checks speed, index steps and sample counts. Both functions must
// get the same kind of mean samples per cycle, since each compares sample counts with it.
constexpr double kMinSpeedMean = 700.0;      ///< cm/s
constexpr double kMaxSpeedSpread = 0.025;
constexpr float kMinMeanSamples = 0.9f;
constexpr double kMaxSampleVariance = 0.3f;  ///< compared as the single-precision value
constexpr double kMaxSampleDeviation = 0.1;
constexpr char kMismatchLine[] = "DWSCal: samplecount in period mismatch\n";

}  // namespace

void DWSCalRing::clear()
{
    ui32Write = 0;
    ui32Read = 0;
    ui32Fill = 0;
}

uint32_t DWSCalRing::windowCount() const
{
    // Adding the ring size first keeps the unsigned subtraction from wrapping: write 1 and read 3
    // give (1 + 6 - 3) % 6 = 4.
    return (ui32Write + DWS_CAL_RING - ui32Read) % DWS_CAL_RING;
}

const DWSCalEntry& DWSCalRing::windowEntry(uint32_t ui32Offset) const
{
    return entries[(ui32Read + ui32Offset) % DWS_CAL_RING];
}

void DWSCalRing::append(const DWSCalEntry& entry)
{
    entries[ui32Write % DWS_CAL_RING] = entry;
    ui32Write = (ui32Write + 1) % DWS_CAL_RING;
    // The fifth append after a clear leaves write 5 and read 0, a count of 5, so read moves to 1
    // and the oldest entry leaves the window.
    if (ui32Write == ui32Read || windowCount() > DWS_CAL_WINDOW) {
        ui32Read = (ui32Read + 1) % DWS_CAL_RING;
    }
    if (ui32Fill < DWS_CAL_RING) {
        ++ui32Fill;
    }
}

void vpDWSAppendPairEntry(const DWSCalEntry& entryTemplate, const VPSpeedFilterState_t& left,
                          const VPSpeedFilterState_t& right, float fMeanSamples, DWSCalRing& ring)
{
    int32_t i32Left = left.i32PulsesSinceLearn;
    int32_t i32Right = right.i32PulsesSinceLearn;
    const int32_t i32LeftSamples = left.i32MsgCount;
    const int32_t i32RightSamples = right.i32MsgCount;
    const int32_t i32Samples = std::min(i32LeftSamples, i32RightSamples);
    if (i32LeftSamples != i32RightSamples) {
        // A lead of one sample is tolerated if the shorter count still reaches the mean. At a mean
        // of 4, counts 5 and 4 pass, while 4 and 3 empty the ring.
        if (std::abs(i32LeftSamples - i32RightSamples) > 1 || static_cast<float>(i32Samples) < fMeanSamples) {
            ring.clear();
            return;
        }
        // The wheel one sample ahead gives that sample back.
        if (i32LeftSamples > i32RightSamples && left.i32LastPulses < i32Left) {
            // The condition above keeps the remaining count positive: 50 pulses with 10 in the
            // last sample become 40.
            i32Left -= left.i32LastPulses;
        } else if (i32RightSamples > i32LeftSamples && right.i32LastPulses < i32Right) {
            i32Right -= right.i32LastPulses;
        }
    }
    DWSCalEntry entry = entryTemplate;
    entry.i32LeftPulses = i32Left;
    entry.i32RightPulses = i32Right;
    entry.i32SampleCount = i32Samples;
    ring.append(entry);
}

bool DWSCal(const DWSCalRing& ring, float fMeanSamples)
{
    const uint32_t n = ring.windowCount();
    if (n == 0) {
        return false;
    }
    int64_t i64Sum = 0;
    double dSquares = 0.0;
    for (uint32_t i = 0; i < n; ++i) {
        const DWSCalEntry& entry = ring.windowEntry(i);
        if (entry.delta.dSpeedMean < kMinSpeedMean || entry.delta.i32IndexDiff != 1) {
            return false;
        }
        if (i > 0) {
            const double a = ring.windowEntry(i - 1).delta.dSpeedMean;
            const double b = entry.delta.dSpeedMean;
            // The spread is relative to the mean of both neighbours: 1000 and 1020 give 0.0198 and
            // pass, 1000 and 1030 give 0.0296 and fail.
            if (std::fabs(a - b) * 2.0 / (a + b) > kMaxSpeedSpread) {
                return false;
            }
        }
        i64Sum += entry.i32SampleCount;
        dSquares += static_cast<double>(entry.i32SampleCount) * entry.i32SampleCount;
    }
    const double dMean = static_cast<double>(i64Sum) / n;
    // A single entry has no spread to judge.
    const double dVariance =
        n > 1 ? std::fabs(dSquares - n * dMean * dMean) / (n - 1) : std::numeric_limits<double>::infinity();
    const float g = fMeanSamples;
    if (!(g > 0.0f)) {
        return false;
    }
    const float fMean = static_cast<float>(i64Sum) / static_cast<float>(n);
    const float fDeviation = std::fabs(fMean - g) / g;
    // Either the mean reaches g and is a whole number, or it lies within 10 percent of g with a
    // small variance. Counts 4, 4, 4, 5 at g = 4 have mean 4.25, deviation 0.0625 and variance
    // 0.25, so the second way accepts them.
    const bool bAccepted = g > kMinMeanSamples && ((g <= fMean && i64Sum % n == 0) ||
                                                   (fDeviation < kMaxSampleDeviation && dVariance < kMaxSampleVariance));
    // The line is a trace and leaves the verdict alone; the counts above sum to 17 against 16, so
    // they print it and still pass.
    if (bAccepted && i64Sum != static_cast<int64_t>(4.0f * g)) {
        std::printf(kMismatchLine);
    }
    return bAccepted;
}
