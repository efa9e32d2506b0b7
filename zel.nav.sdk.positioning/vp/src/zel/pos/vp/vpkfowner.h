// IKFOwner: what the Kalman filter needs of the fusion layer that owns it: the message
// processors behind it and the change of a sensor bit in the requested sensor mode.
#pragma once

#include <cstdint>

#include "zel/pos/vp/vpsensorproc.h"

class IKFOwner : public ISensorMessageProcessor {
public:
    /// Switches sensor bit `ui32Bit` on or off in the requested mode (a message at `ui32Time`
    /// asked for it).
    virtual void changeRequestedMode(uint32_t ui32Bit, bool bOn, uint32_t ui32Time) = 0;

protected:
    IKFOwner() = default;
};
