// PressureSensorProcessor: sample intake, the height filter, the slope and the noise learned at
// standstill.
#include "zel/pos/vp/vppressureproc.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "zel/pos/vp/geometry/vpgeometry.h"
#include "zel/pos/vp/vppressure.h"

namespace {

// Turns barometer samples into a filtered height, a vertical rate and a slope angle. A message
// only stores its height and time as the latest pair; the work happens in update, which learns the
// measurement noise, steps the height filter and derives the slope from the vertical rate and the
// speed passed in. Heights are in cm and times in ms, so speeds are in cm/ms. beginCycle has to
// run before the updates of a cycle, because it zeroes the height changes they add to and sets the
// validity flags they may clear.
constexpr uint32_t kPressureResyncGap = 5000;              ///< ms
constexpr double kNoisyWindowVariance = 170000.0;  ///< cm²
// Equals 0.72 km/h; the slope limit below equals 12.6 km/h.
constexpr double kStandstillSpeed = 0.02;          ///< cm/ms
constexpr double kSlopeMinSpeed = 0.35;            ///< cm/ms
constexpr double kInitialNoise = 7000.0;
constexpr double kMinNoise = 5000.0;
constexpr double kMaxNoise = 500000.0;
constexpr double kMaxNoiseStep = 200000.0;
constexpr double kNoiseGain = 0.01;
constexpr double kOutlierFactor = 16.0;            ///< (4 std)²

/// Puts a value into a ring window; answers the leaving value and whether the window was full
/// before this value completed it.
double pushWindow(double* pWindow, uint32_t ui32Size, uint32_t& ui32Index, uint32_t& ui32Fill, double dValue,
                  bool& bComplete)
{
    const double dLeaving = pWindow[ui32Index];
    pWindow[ui32Index] = dValue;
    ui32Index = (ui32Index + 1) % ui32Size;
    // True for the value that fills the last free place and for every later one: with a size of 4,
    // the first three calls answer false.
    bComplete = ui32Fill >= ui32Size - 1;
    ui32Fill = std::min(ui32Fill + 1, ui32Size);
    return dLeaving;
}

}  // namespace

PressureSensorProcessor::PressureSensorProcessor()
{
    // Construction and a later reset share the same starting values, including the filter's
    // settings.
    reset();
}

void PressureSensorProcessor::reset()
{
    ui8SlopeValid = 1;
    ui8HeightValid = 1;
    dCycleHeightChangeMeasured = 0.0;
    dCycleHeightChangeFiltered = 0.0;
    dLastHeight = 0.0;
    dHeight = 0.0;
    dHeightVariance = 0.0;
    dVerticalRate = 0.0;
    dVerticalRateVariance = 0.0;
    dSlopeAngle = 0.0;
    dSlopeUncertainty = 0.0;
    ui32LatestTime = 0;
    ui32PreviousTime = 0;
    i32LatestHeight = 0;
    i32PreviousHeight = 0;
    ui8NewSample = 0;
    dNoiseR = kInitialNoise;
    std::fill(std::begin(adHeightWindow), std::end(adHeightWindow), 0.0);
    std::fill(std::begin(adVarianceWindow), std::end(adVarianceWindow), 0.0);
    clearWindows();
    i32UpdateCount = 0;
    cycles = VPCycleCounter_t{};
    ui8SkipNext = 0;
    ui8Available = 0;
    ui32SamplesSinceFix = 0;
    heightFilter.setProcessNoise(1.0, 0.0, 0.0, 1e-6);
    heightFilter.setCovariance(2.0, 0.0, 0.0, 1e-5);
    heightFilter.setGate(3.0, 3);
}

void PressureSensorProcessor::clearWindows()
{
    dWindowVariance = 0.0;
    dWindowMean = 0.0;
    dWindowSum = 0.0;
    ui32WindowIndex = 0;
    ui32WindowFill = 0;
    ui32VarianceIndex = 0;
    ui32VarianceFill = 0;
    dVarianceSum = 0.0;
}

int PressureSensorProcessor::processMessage(const ISensorMessage& msg)
{
    const auto* pPressure = dynamic_cast<const PressureMsg*>(&msg);
    if (pPressure == nullptr) {
        return 0;
    }
    takeSample(pPressure->m_msg);
    // Tells that the message was a pressure message, even when takeSample drops the sample.
    return 1;
}

int PressureSensorProcessor::beginCycle()
{
    ui8SlopeValid = 1;
    ui8HeightValid = 1;
    dCycleHeightChangeMeasured = 0.0;
    dCycleHeightChangeFiltered = 0.0;
    cycles.begin();
    return 1;
}

int PressureSensorProcessor::endCycle()
{
    cycles.end();
    return 1;
}

void PressureSensorProcessor::takeSample(const PressureMsg_t& msg)
{
    const uint32_t t = msg.ui32TimeStamp;
    // The unsigned difference survives a wrap of the counter, while a time that steps back becomes
    // a huge gap. After such a gap only the time is taken: from 10000, a sample at 15000 is still
    // used and one at 15001 is not.
    if (ui32LatestTime != 0 && t - ui32LatestTime > kPressureResyncGap) {
        ui32LatestTime = t;
        return;
    }
    if (msg.ui32Status != 0) {
        // A sample with a bad status is dropped and so is the next good one after it; a run of bad
        // samples still costs only one good one.
        ui8SkipNext = 1;
        return;
    }
    if (ui8SkipNext != 0) {
        ui8SkipNext = 0;
        return;
    }
    ui32PreviousTime = ui32LatestTime;
    i32PreviousHeight = i32LatestHeight;
    ui32LatestTime = t;
    i32LatestHeight = msg.i32Altitude;
    ui8NewSample = 1;
    ++ui32SamplesSinceFix;
}

int PressureSensorProcessor::update(double a, double b, double c)
{
    if (ui8NewSample == 0) {
        return 0;
    }
    // Clearing the flag makes each update use fresh data; further calls without a new sample
    // return at once.
    ui8NewSample = 0;
    // Zero marks a missing predecessor, so the first sample after a reset only advances the
    // counters at the end.
    if (ui32PreviousTime != 0 && i32PreviousHeight != 0) {
        const uint32_t ui32Dt = ui32LatestTime - ui32PreviousTime;
        // Two samples with the same time give no rate; the cycle's results are marked invalid and
        // the filter is left alone.
        if (ui32Dt == 0) {
            ui8SlopeValid = 0;
            ui8HeightValid = 0;
        } else {
            const double dh = static_cast<double>(static_cast<int64_t>(i32LatestHeight) - i32PreviousHeight);
            const double dMeasured = i32LatestHeight;
            double g = 0.0;
            // Runs before the filter step so that the step already uses the adjusted noise. g
            // stays 0 unless a full standstill window was evaluated, so the check below can only
            // fire then.
            learnNoise(a, c, dMeasured, g);
            // This corresponds to a standard deviation of about 412 cm. The flags drop for the
            // rest of the cycle, but the filter still takes the sample.
            if (g > kNoisyWindowVariance) {
                ui8SlopeValid = 0;
                ui8HeightValid = 0;
            }
            heightFilter.step(ui32LatestTime, ui32Dt, dMeasured, 0.0, dNoiseR);
            double dLevel = 0.0;
            double dLevelVariance = 0.0;
            double dRate = 0.0;
            double dRateVariance = 0.0;
            heightFilter.getLevel(dLevel, dLevelVariance);
            heightFilter.getRate(dRate, dRateVariance);
            dCycleHeightChangeMeasured += dh;
            // Needs the previous filtered height, so it must come before dHeight is overwritten.
            dCycleHeightChangeFiltered += dLevel - dHeight;
            dLastHeight = dMeasured;
            dHeight = dLevel;
            dHeightVariance = dLevelVariance;
            dVerticalRate = dRate;
            dVerticalRateVariance = dRateVariance;

            // Below the limit the angle keeps its last value. The limit also ensures that the
            // division only happens with a speed clearly different from zero: a = 1.0 and a rate
            // of 0.05 give about 2.9 degrees.
            if (std::max(std::fabs(a), std::fabs(dRate)) >= kSlopeMinSpeed - VP_DBL_EPSILON) {
                // A climb or descent steeper than the speed allows reads as a vertical one.
                dSlopeAngle = std::fabs(a) > std::fabs(dRate) ? std::asin(dRate / a) / VP_PI * 180.0
                                                              : std::copysign(90.0, dRate);
            }
            dSlopeUncertainty = slopeUncertainty(dRate, dRateVariance, a, b);
        }
    }
    if (cycles.ui16Cycles <= VPCycleCounter_t::kMaxCycles - 1) {
        ++i32UpdateCount;
    }
    cycles.sample();
    return 0;
}

int PressureSensorProcessor::isAvailable()
{
    // Latched: once available, the processor stays so until reset.
    if (ui8Available == 0) {
        ui8Available = (i32UpdateCount != 0 || cycles.ui16Samples != 0) ? 1 : 0;
    }
    return ui8Available;
}

int PressureSensorProcessor::learnNoise(double a, double c, double h, double& g)
{
    const bool bStanding = kStandstillSpeed - a > VP_DBL_EPSILON && kStandstillSpeed - c > VP_DBL_EPSILON;
    if (!bStanding) {
        if (ui32WindowFill != 0) {
            clearWindows();
        }
        return 0;
    }
    const double dOffset = h - dWindowMean;
    // With the initial noise of 7000 the limit is 112000, so a height 335 cm or more from the mean
    // is ignored. The test is skipped while the mean is still zero, as it is before the first full
    // window.
    if (dNoiseR * kOutlierFactor <= dOffset * dOffset && std::fabs(dWindowMean) > VP_DBL_EPSILON) {
        return 0;
    }
    bool bComplete = false;
    const double dLeaving =
        pushWindow(adHeightWindow, VP_PRESSURE_HEIGHT_WINDOW, ui32WindowIndex, ui32WindowFill, h, bComplete);
    if (!bComplete) {
        dWindowSum += h;
        return 0;
    }
    dWindowSum = dWindowSum + h - dLeaving;
    dWindowMean = dWindowSum / VP_PRESSURE_HEIGHT_WINDOW;
    double dSquares = 0.0;
    for (double x : adHeightWindow) {
        dSquares += (x - dWindowMean) * (x - dWindowMean);
    }
    // Dividing by one less than the window size gives the sample variance.
    dWindowVariance = dSquares / (VP_PRESSURE_HEIGHT_WINDOW - 1);
    // Set before the second window is consulted, so the caller gets the variance even while that
    // window is still filling.
    g = dWindowVariance;

    const double dLeavingVariance = pushWindow(adVarianceWindow, VP_PRESSURE_VARIANCE_WINDOW, ui32VarianceIndex,
                                               ui32VarianceFill, g, bComplete);
    if (!bComplete) {
        dVarianceSum += g;
        return 0;
    }
    dVarianceSum = dVarianceSum + g - dLeavingVariance;
    // Moves 1 % of the way toward the mean variance: noise 7000 and a mean of 17000 give 7100. A
    // step of 200000 or more is discarded, and the result is held between 5000 and 500000.
    const double dNewR = dNoiseR + (dVarianceSum / VP_PRESSURE_VARIANCE_WINDOW - dNoiseR) * kNoiseGain;
    if (std::fabs(dNoiseR - dNewR) >= kMaxNoiseStep) {
        return 0;
    }
    dNoiseR = std::min(std::max(dNewR, kMinNoise), kMaxNoise);
    return 1;
}

// Linear propagation: f1 and f2 are the magnitudes of the derivatives of atan(r / a) with respect
// to r and a, in degrees, and they weight v and b. For a = 1 and r = 0, f1 is about 57.3 and f2 is
// 0. Zero inputs skip the divisions and contribute 0.
double PressureSensorProcessor::slopeUncertainty(double r, double v, double a, double b)
{
    double f1 = 0.0;
    if (a != 0.0) {
        const double d1 = (r * r / a + a) * VP_PI;
        if (std::fabs(d1) > VP_DBL_EPSILON) {
            f1 = std::fabs(180.0 / d1);
        }
    }
    const double d2 = (a * a + r * r) * VP_PI;
    const double f2 = d2 > VP_DBL_EPSILON ? std::fabs(180.0 * r / d2) : 0.0;
    return v * f1 + b * f2;
}
