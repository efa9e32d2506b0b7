// IPositioningControl: what the configuration check does to the Positioning component.
#pragma once

#include "veskcore/positioning/PositioningConfig.h"

namespace zel::nav::sdk::positioning {

class IPositioningControl {
public:
    virtual ~IPositioningControl() = default;

    /// Installs the configuration on the manager of its mode.
    virtual bool initPos(const veskcore::PositioningConfig& config) = 0;
    virtual bool startPos() = 0;
    virtual bool stopPos() = 0;
    /// Asks the manager of the active mode for a runtime save; false when there is none.
    virtual bool requestActiveRuntimeSave() = 0;
    /// The configuration a failed start falls back to.
    virtual veskcore::PositioningConfig getFallbackConfig() const = 0;
    /// After a completed playback: live operation with the fallback configuration.
    virtual void returnToLive() = 0;
};

}  // namespace zel::nav::sdk::positioning
