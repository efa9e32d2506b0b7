// BaseDistanceSensorProcessor: the distance, speed and reverse state of a processor of pulse
// sensors; CenterDistanceSensorProcessor: the one of the centre speed pulses and reverse gear.
#pragma once

#include <cstdint>

#include "zel/pos/vp/vpsensorproc.h"
#include "zel/pos/vp/vpspeedfilter.h"

struct SpeedPulseMsg_t;

/// The step distance record the Kalman filter keeps.
struct VPDistanceRecord_t {
    int32_t i32Time;
    double dLastDistance;
    double dCycleDistance;
    double dCycleDistance2;
    double dTotalDistance;
    int32_t i32DistanceCount;
    double dDistanceVariance;
};

class BaseDistanceSensorProcessor : public ISensorMessageProcessor {
public:
    virtual uint32_t getTimeStamp() const { return ui32LastDistanceTime; }
    virtual double getLastDistance() const { return dLastDistance; }
    virtual double getDistanceVariance() const { return dDistanceVariance; }
    virtual bool isDistanceUpdated() const { return ui8NewDistance != 0; }
    virtual void clearDistanceUpdated() { ui8NewDistance = 0; }
    virtual void getDistanceRecord(VPDistanceRecord_t& record) const;
    virtual int32_t getSpeed() const { return i32Speed; }
    virtual double getSpeedVariance() const { return dSpeedVariance; }
    virtual bool isReversing() const { return ui8ReverseGear != 0 || ui8WheelBackwards != 0; }
    virtual bool isMoving() const { return ui8Moving != 0; }
    virtual void clear() = 0;
    /// Learns a DPP from a distance over p pulses with the process-wide learn windows.
    virtual int learnDistancePerPulse(VPSpeedFilterState_t& state, double dDistance, int32_t i32Pulses);
    virtual int learnFromDistance(double dDistance) = 0;
    virtual int getAuxState() const { return 0; }
    /// Speed and its variance from the cycle distance.
    virtual void computeSpeed();
    virtual void setMoving(bool bMoving) { ui8Moving = bMoving ? 1 : 0; }
    /// Clears the distance and speed fields, then calls clear.
    virtual void reset();

    int32_t i32Speed = 0;
    double dSpeedVariance = -1.0;
    uint32_t ui32CycleStartTime = 0;
    uint32_t ui32LastDistanceTime = 0;
    double dCycleDistance = 0.0;
    double dLastDistance = 0.0;
    double dDistanceVariance = -1.0;
    uint8_t ui8NewDistance = 0;
    double dTotalDistance = 0.0;
    int32_t i32DistanceCount = 0;
    uint8_t ui8Moving = 0;
    uint8_t ui8WheelBackwards = 0;
    uint8_t ui8ReverseGear = 0;

protected:
    /// Books a distance sample of d cm and variance v at time t.
    void addDistance(uint32_t ui32Time, double dDistance, double dVariance);
};

class CenterDistanceSensorProcessor : public BaseDistanceSensorProcessor {
public:
    CenterDistanceSensorProcessor();

    int processMessage(const ISensorMessage& msg) override;
    int beginCycle() override;
    int endCycle() override;
    void clear() override;
    int learnFromDistance(double dDistance) override;
    void reset() override;
    /// Books the pulses of a message in the state and, once a DPP is known, its distance.
    virtual int applySpeedPulse(VPSpeedFilterState_t& state, const SpeedPulseMsg_t& msg, bool bReversing);

    VPSpeedFilterState_t speedFilter;
};
