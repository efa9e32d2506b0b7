// PositionProvider: registration and notification.
#include "zel/nav/sdk/positioning/frontend/PositionProvider.h"

#include <algorithm>

namespace zel::nav::sdk::positioning {

SdkResult PositionProvider::addListener(IPositioningListener* pListener)
{
    if (pListener != nullptr) {
        m_Listeners.push_back(pListener);
    }
    return SdkResult();
}

SdkResult PositionProvider::removeListener(IPositioningListener* pListener)
{
    if (pListener != nullptr) {
        m_Listeners.erase(std::remove(m_Listeners.begin(), m_Listeners.end(), pListener), m_Listeners.end());
    }
    return SdkResult();
}

void PositionProvider::notifyCandidates(const std::vector<PositionCandidate>& candidates) const
{
    for (IPositioningListener* pListener : m_Listeners) {
        pListener->onNewCandidates(candidates);
    }
}

void PositionProvider::notifyDRData(const DRData& data) const
{
    for (IPositioningListener* pListener : m_Listeners) {
        pListener->onNewDRData(data);
    }
}

void PositionProvider::notifySensorStatus(const SensorStatusData& status) const
{
    for (IPositioningListener* pListener : m_Listeners) {
        pListener->onNewSensorStatus(status);
    }
}

void PositionProvider::notifyCalculationInfo(const CalculationInfo& info) const
{
    for (IPositioningListener* pListener : m_Listeners) {
        pListener->onNewCalculationInfo(info);
    }
}

}  // namespace zel::nav::sdk::positioning
