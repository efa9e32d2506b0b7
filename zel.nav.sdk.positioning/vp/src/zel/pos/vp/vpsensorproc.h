// ISensorMessageProcessor: a unit of the Kalman filter that turns the step's sensor messages into
// per-cycle quantities; and the cycle counter the processors with data share.
#pragma once

#include <cstdint>

#include "zel/pos/vp/records/vpsensormessage.h"

class ISensorMessageProcessor {
public:
    virtual ~ISensorMessageProcessor() = default;
    /// 1 when this processor took the message, 0 when it is not its kind.
    virtual int processMessage(const ISensorMessage& msg) = 0;
    virtual int beginCycle() = 0;
    virtual int endCycle() = 0;

protected:
    ISensorMessageProcessor() = default;
    ISensorMessageProcessor(const ISensorMessageProcessor&) = default;
    ISensorMessageProcessor& operator=(const ISensorMessageProcessor&) = default;
};

/// Counts the cycles that brought samples; stops at 20000 and never wraps.
struct VPCycleCounter_t {
    static constexpr uint16_t kMaxCycles = 20000;

    uint16_t ui16Cycles = 0;
    uint16_t ui16Samples = 0;

    void begin()
    {
        if (ui16Cycles != kMaxCycles) {
            ++ui16Cycles;
        }
        ui16Samples = 0;
    }
    /// Takes the cycle back when it brought no sample.
    void end()
    {
        if (ui16Samples == 0 && ui16Cycles > 0) {
            --ui16Cycles;
        }
    }
    void sample()
    {
        if (ui16Samples != UINT16_MAX) {
            ++ui16Samples;
        }
    }
};
