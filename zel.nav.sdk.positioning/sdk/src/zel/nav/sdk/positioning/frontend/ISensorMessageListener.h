// ISensorMessageListener: the entry of the SDK's sensor records into positioning.
#pragma once

#include "zel/nav/sdk/positioning/frontend/SensorRecords.h"

namespace zel::nav::sdk::positioning {

class ISensorMessageListener {
public:
    virtual ~ISensorMessageListener() = default;

    virtual void onNewMessage(const GNSSMessage& message) = 0;
    virtual void onNewMessage(const DWSSensorData& message) = 0;
    virtual void onNewMessage(const OpticalLaneMarkingData& message) = 0;
    virtual void onNewMessage(const OpticalLaneMarkingDataArr& message) = 0;
    virtual void onNewMessage(const DigitalBarometerData& message) = 0;
};

/// The base of the SDK's listeners; it adds nothing.
class BaseSensorMessageListener : public ISensorMessageListener {};

}  // namespace zel::nav::sdk::positioning
