// GnssTimeProvider: update and extrapolation.
#include "zel/nav/sdk/positioning/frontend/GnssTimeProvider.h"

#include "zel/common/system/MutexGuard.h"
#include "zel/common/system/TickTime.h"

namespace zel::nav::sdk::positioning {

std::int32_t GnssTimeProvider::getGNSSTime(std::int64_t& timeMs)
{
    zel::common::system::MutexGuard guard(m_Mutex);
    const std::uint32_t now = zel::common::system::getCurrentTimeMs();
    if (!m_bValid) {
        return kNoTime;
    }
    timeMs = m_UTCTimeMs + zel::common::system::tickDifferenceMs(now, m_LocalTimeMs);
    return kTimeValid;
}

void GnssTimeProvider::update(const GNSSData& data, std::uint32_t localTimeMs)
{
    zel::common::system::MutexGuard guard(m_Mutex);
    m_LocalTimeMs = localTimeMs;
    m_UTCTimeMs = static_cast<std::int64_t>(data.UTCTimeMS);
    m_bValid = (data.TimeValidity & GNSSData::kUTCTimeValid) != 0;
}

}  // namespace zel::nav::sdk::positioning
