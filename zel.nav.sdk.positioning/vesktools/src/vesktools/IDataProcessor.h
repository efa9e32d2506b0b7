// What a sensor manager sees of its data processor: messages in, calculation requests, the gyro.
#pragma once

#include "veskcore/positioning/VeskTypes.h"

class IPosProcessor;
class ISensorMessage;

namespace veskcore {
class Error;
}  // namespace veskcore

namespace vesktools {

/// Where a message handed to the data processor comes from.
enum MessageOrigin : veskcore::Sint32 {
    kFreshMessage = 1,     ///< from a sensor manager
    kReplayedMessage = 2,  ///< from the list held while no map was open
};

class IDataProcessor {
public:
    virtual ~IDataProcessor() = default;
    /// Requests one calculation.
    virtual void triggerPositionCalculation() = 0;
    /// Takes one engine sensor message (only lent for the call).
    virtual void handleMessage(const ISensorMessage* pMsg, veskcore::Error* pError, veskcore::Sint32 origin) = 0;
    /// Hands an external gyro processor to the engine.
    virtual void setGyroProcessor(IPosProcessor* pProcessor) = 0;

protected:
    IDataProcessor() = default;
    IDataProcessor(const IDataProcessor&) = default;
    IDataProcessor& operator=(const IDataProcessor&) = default;
};

}  // namespace vesktools
