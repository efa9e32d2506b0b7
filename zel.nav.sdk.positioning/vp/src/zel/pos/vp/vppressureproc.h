// PressureSensorProcessor: the barometer's heights as a filtered height, a vertical rate and a
// road slope with its uncertainty, and whether the barometer is quiet enough to be used.
#pragma once

#include <cstdint>

#include "zel/pos/vp/vpsensorproc.h"
#include "zel/pos/vp/vptwostatefilter.h"

struct PressureMsg_t;

constexpr uint32_t VP_PRESSURE_HEIGHT_WINDOW = 40;
constexpr uint32_t VP_PRESSURE_VARIANCE_WINDOW = 15;

class PressureSensorProcessor : public ISensorMessageProcessor {
public:
    PressureSensorProcessor();

    int processMessage(const ISensorMessage& msg) override;
    int beginCycle() override;
    int endCycle() override;

    /// Back to the initial values; the height filter keeps its state.
    void reset();
    /// One update per message entry of the step: a speed in cm/ms, b its variance, c the integer
    /// speed in cm/s / 1000. Returns 0.
    int update(double a, double b, double c);
    /// 1 once pressure data was seen (latched until reset).
    int isAvailable();
    /// Restarts the count of samples since the last GNSS fix.
    void clearCycleCounter() { ui32SamplesSinceFix = 0; }

    /// The weighted absolute derivatives of the slope angle atan(r / a), degrees.
    static double slopeUncertainty(double r, double v, double a, double b);

    uint8_t ui8SlopeValid;
    uint8_t ui8HeightValid;
    double dCycleHeightChangeMeasured;
    double dCycleHeightChangeFiltered;
    double dLastHeight;
    double dHeight;
    double dHeightVariance;
    double dVerticalRate;
    double dVerticalRateVariance;
    double dSlopeAngle;
    double dSlopeUncertainty;
    uint32_t ui32LatestTime;
    uint32_t ui32PreviousTime;
    int32_t i32LatestHeight;
    int32_t i32PreviousHeight;
    uint8_t ui8NewSample;
    double dNoiseR;
    double adHeightWindow[VP_PRESSURE_HEIGHT_WINDOW];
    double adVarianceWindow[VP_PRESSURE_VARIANCE_WINDOW];
    double dWindowVariance;
    double dWindowMean;
    double dWindowSum;
    uint32_t ui32WindowIndex;
    uint32_t ui32WindowFill;
    uint32_t ui32VarianceIndex;
    uint32_t ui32VarianceFill;
    double dVarianceSum;
    int32_t i32UpdateCount;
    VPCycleCounter_t cycles;  ///< its samples are the updates of this cycle
    uint8_t ui8SkipNext;
    uint8_t ui8Available;
    TwoStateFilter heightFilter;
    uint32_t ui32SamplesSinceFix;

private:
    void takeSample(const PressureMsg_t& msg);
    /// Learns R at standstill; g receives a new window variance. 1 when R changed.
    int learnNoise(double a, double c, double h, double& g);
    void clearWindows();
};
