// A receiver of published positioning records.
#pragma once

#include "veskcore/positioning/VeskTypes.h"

namespace vesktools {

class PositioningData;

class PositioningListener {
public:
    static constexpr veskcore::Sint32 kDefaultMask = 2;

    virtual ~PositioningListener() = default;
    /// Called on the publisher thread; the record is only lent for the call.
    virtual void newPositioningData(const PositioningData& data) = 0;

    veskcore::Sint32 getListenerMask() const { return m_ListenerMask; }
    void setListenerMask(veskcore::Sint32 mask) { m_ListenerMask = mask; }

private:
    veskcore::Sint32 m_ListenerMask = kDefaultMask;
};

}  // namespace vesktools
