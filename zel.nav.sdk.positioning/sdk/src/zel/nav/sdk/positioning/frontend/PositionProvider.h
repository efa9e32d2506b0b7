// PositionProvider: the registered positioning listeners and the notifications of a result.
#pragma once

#include <vector>

#include "zel/nav/sdk/positioning/frontend/IPositionProvider.h"
#include "zel/nav/sdk/positioning/frontend/IPositioningListener.h"

namespace zel::nav::sdk::positioning {

/// No lock: listeners are registered while positioning is set up, before results flow.
class PositionProvider : public IPositionProvider {
public:
    /// Appends the listener, also when it is registered already.
    SdkResult addListener(IPositioningListener* pListener) override;
    /// Removes every entry of the listener.
    SdkResult removeListener(IPositioningListener* pListener) override;

    /// Each calls the listeners in registration order.
    void notifyCandidates(const std::vector<PositionCandidate>& candidates) const;
    void notifyDRData(const DRData& data) const;
    void notifySensorStatus(const SensorStatusData& status) const;
    void notifyCalculationInfo(const CalculationInfo& info) const;

    std::size_t getListenerCount() const { return m_Listeners.size(); }

private:
    std::vector<IPositioningListener*> m_Listeners;
};

}  // namespace zel::nav::sdk::positioning
