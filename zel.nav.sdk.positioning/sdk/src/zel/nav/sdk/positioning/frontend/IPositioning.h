// IPositioning: the positioning component as the application drives it.
#pragma once

#include <string>

#include "zel/nav/sdk/positioning/frontend/IGNSSTimeProvider.h"
#include "zel/nav/sdk/positioning/frontend/IPositionProvider.h"
#include "zel/nav/sdk/positioning/frontend/ISdkComponent.h"
#include "zel/nav/sdk/positioning/frontend/ISensorMessageListener.h"

namespace zel::nav::sdk::positioning {

/// Positioning modes.
enum PositioningMode : std::int32_t {
    LIVE = 1,
    PLAYBACK_DIL = 2,
    PLAYBACK_RAW = 3,
    PLAYBACK_NMEA = 4,
};

class IPositioning : public ISdkComponent {
public:
    /// The references stay valid for the component's lifetime.
    virtual IGNSSTimeProvider& getGNSSTimeProvider() = 0;
    virtual IPositionProvider& getPositionProvider() = 0;
    virtual ISensorMessageListener& getSensorMessageListener() = 0;
    virtual void setName(const std::string& name) = 0;
    virtual SdkResult resetLearningValues() = 0;
    virtual bool requestRuntimeSave() = 0;
};

}  // namespace zel::nav::sdk::positioning
