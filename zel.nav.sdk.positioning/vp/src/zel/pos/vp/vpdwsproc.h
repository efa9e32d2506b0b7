// DWSSensorProcessor: one axle's left and right wheel pulses as a driven distance, a heading
// change and their variances per cycle, applied to the dead-reckoned positions.
#pragma once

#include <cstdint>

#include "zel/pos/vp/vpdistanceproc.h"
#include "zel/pos/vp/vpdwscal.h"
#include "zel/pos/vp/vpdwslearn.h"
#include "zel/pos/vp/vpdwsperiod.h"
#include "zel/pos/vp/vpheadingproc.h"
#include "zel/pos/vp/vpspeedfilter.h"
#include "zel/pos/vp/vptwostatefilter.h"

struct DiffSpeedPulseMsg_t;

/// The wheel records of a processor, left and right of each kind.
enum DWSRecord_t : uint32_t {
    DWS_ACTIVE_LEFT,
    DWS_ACTIVE_RIGHT,
    DWS_SHADOW_LEFT,
    DWS_SHADOW_RIGHT,
    DWS_SPARE_LEFT,
    DWS_SPARE_RIGHT,
    DWS_HEADING_LEFT,
    DWS_HEADING_RIGHT,
    DWS_RECORDS
};

constexpr uint32_t DWS_RATE_RING = 5;

class DWSSensorProcessor : public virtual BaseDistanceSensorProcessor, public virtual BaseHeadingSensorProcessor {
public:
    DWSSensorProcessor(uint32_t ui32LeftWheel, uint32_t ui32RightWheel);

    void reset() override;
    int beginCycle() override;
    int endCycle() override;
    /// Processed pairs per cycle, rounded up above a fraction of 0.35; 0 without cycles.
    virtual float getMeanSamplesPerCycle() const;
    /// Starts a new span (once per GNSS fix).
    virtual void clearCycleData();
    int processMessage(const ISensorMessage& msg) override;
    void applyHeadingToDR(DRPosition_t& position) override;
    /// Turns the active records' newest samples into the cycle's distance and heading change.
    void processWheelPair(bool bReversing);
    bool hasWheelData() const;
    /// Appends a calibration entry of a GNSS fix pair with the active records' span.
    void fillWheelInput(const DWSCalEntry& entryTemplate);
    /// The active and the shadow learner over the pair ring, then the shadow decision.
    virtual void compute();
    /// A drifted active DPP gives way to a stable shadow; the shadow restarts after a decision.
    void decideShadow();
    /// compute, then empties the second calibration ring (once per GNSS fix).
    virtual void update();
    /// Learns the DPP of both wheels from a reference distance and heading change over the span;
    /// true when both active records took it.
    virtual bool updateWheelData(double dDistance, double dHeadingChange, int32_t i32LeftCount,
                                 int32_t i32RightCount);
    void appendCalEntry(const DWSCalEntry& entry) { calEntries.append(entry); }
    void clearCalEntries() { calEntries.clear(); }
    /// Stored wheel records over the active ones.
    void setWheelRecords(const VPSpeedFilterState_t& left, const VPSpeedFilterState_t& right);

    uint32_t getTimeStamp() const override { return ui32LastDistanceTime; }
    void clear() override;
    int learnFromDistance(double) override { return 0; }

    uint32_t ui32LeftWheel;
    uint32_t ui32RightWheel;
    VPSpeedFilterState_t aRecords[DWS_RECORDS];
    uint8_t aui8Gap[DWS_RECORDS];
    double dWheelTrack;
    VPCycleCounter_t cycles;  ///< its samples are the pairs of this cycle
    int32_t i32PairCount;
    uint8_t ui8ReverseSeen;
    int32_t i32ReverseOnSum;
    int32_t i32ReverseOffSum;
    uint8_t ui8ReverseSticky;
    uint8_t ui8ReverseExceeded;
    double adRates[DWS_RATE_RING];
    uint32_t ui32RateIndex;
    TwoStateFilter headingFilter;
    double dFilterDistance;  ///< m
    double dFilterLevel;
    double dFilterLevelVariance;
    double dFilterRate;
    double dFilterRateVariance;
    double dCycleHeadingSum;
    double dSpanHeadingSum;
    double dProcessNoise;
    double dCalFactor;
    uint8_t ui8CalEnabled;
    DWSCalRing pairRing;
    DWSLearner activeLearner;
    DWSLearner shadowLearner;
    DWSResultRing results;
    VPDWSCalPeriods periods;
    DWSCalRing calEntries;  ///< kept for the Kalman filter; nothing here reads it

private:
    void updateWheelRecord(const DiffSpeedPulseMsg_t& msg, DWSRecord_t eRecord);
    void clearReverseMemory();
    /// The reverse memory's say on a pair of g pulses; false drops nothing, it may set reversing.
    void checkReverseMemory(int32_t g, bool& bReversing);
    void correctHeading(double dChange);
    /// The records take the learner's DPP values, a learn step and the predicted variance.
    void takeLearnedDpp(const DWSLearner& learner, DWSRecord_t eLeft, DWSRecord_t eRight);
    void restartShadow();
};
