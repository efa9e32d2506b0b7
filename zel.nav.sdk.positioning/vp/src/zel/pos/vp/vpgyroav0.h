// IGyroAV0Processor: the gyro zero-offset (AV0) processor of the Kalman filter as the engine's
// other objects hand it AV0 values: the last value and a table of values by state.
#pragma once

#include <cstdint>

struct AngVelMsg_t;
struct FL;

/// AV0 states that have a table entry (0 to 8); 8 marks values from older temperature frames.
constexpr uint32_t VP_AV0_STATES = 9;
constexpr int32_t VP_AV0_STATE_TEMPERATURE_FRAME = 8;
/// "set" of a last-AV0 record: 1 set, 2 never set.
constexpr int32_t VP_AV0_SET = 1;
constexpr int32_t VP_AV0_NEVER_SET = 2;

struct VPAV0Last_t {
    int32_t i32Value;
    int32_t i32State;
    int32_t i32Set;
};

struct VPAV0Entry_t {
    int32_t i32Value;
    int32_t i32Time;
    int32_t i32State;
};

class IGyroAV0Processor {
public:
    IGyroAV0Processor();
    virtual ~IGyroAV0Processor() = default;

    virtual void activate();
    virtual void deactivate();
    /// The last AV0; states 0 to 8 also fill their table entry.
    virtual void setAV0(int32_t i32Value, int32_t i32State, int32_t i32Time);
    virtual void setAV0Second(int32_t i32Value, int32_t i32State, int32_t i32Time);
    virtual void update(FL* pFL, const AngVelMsg_t* pSample) = 0;
    virtual void endUpdate() = 0;

    uint8_t ui8Active;
    VPAV0Last_t lastAV0;
    VPAV0Last_t lastSecondAV0;
    VPAV0Entry_t aAV0[VP_AV0_STATES];
    VPAV0Entry_t secondAV0;

protected:
    IGyroAV0Processor(const IGyroAV0Processor&) = default;
    IGyroAV0Processor& operator=(const IGyroAV0Processor&) = default;
};
