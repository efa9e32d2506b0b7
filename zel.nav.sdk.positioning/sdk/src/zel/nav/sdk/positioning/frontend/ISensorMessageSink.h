// ISensorMessageSink: what the sensor-message listener hands its engine messages to (the live
// sensor manager).
#pragma once

class ISensorMessage;

namespace zel::nav::sdk::positioning {

class ISensorMessageSink {
public:
    virtual ~ISensorMessageSink() = default;

    /// The message lives on the caller's stack; the sink copies what it keeps.
    virtual void handleMessage(const ISensorMessage& message) = 0;
    /// Requests one position calculation.
    virtual void triggerPositionCalculation() = 0;
};

}  // namespace zel::nav::sdk::positioning
