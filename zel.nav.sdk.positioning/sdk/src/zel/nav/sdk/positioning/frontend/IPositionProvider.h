// IPositionProvider: the registration of positioning listeners.
#pragma once

#include "zel/nav/sdk/common/api/SdkResult.h"

namespace zel::nav::sdk::positioning {

class IPositioningListener;

using zel::nav::sdk::common::api::SdkResult;

class IPositionProvider {
public:
    virtual ~IPositionProvider() = default;

    /// The listener is not owned; a null pointer is ignored.
    virtual SdkResult addListener(IPositioningListener* pListener) = 0;
    virtual SdkResult removeListener(IPositioningListener* pListener) = 0;
};

}  // namespace zel::nav::sdk::positioning
