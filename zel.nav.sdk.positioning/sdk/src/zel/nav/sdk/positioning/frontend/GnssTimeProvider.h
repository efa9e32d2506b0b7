// GnssTimeProvider: the last GNSS UTC time with the local tick of its arrival, extrapolated to now.
#pragma once

#include <cstdint>

#include "zel/common/system/Mutex.h"
#include "zel/nav/sdk/positioning/frontend/IGNSSTimeProvider.h"
#include "zel/nav/sdk/positioning/frontend/SensorRecords.h"

namespace zel::nav::sdk::positioning {

/// Written by the thread that delivers GNSS messages, read on the publisher thread; the mutex
/// keeps the three values together.
class GnssTimeProvider : public IGNSSTimeProvider {
public:
    /// The stored UTC time plus the milliseconds of the 31-bit tick since the update.
    std::int32_t getGNSSTime(std::int64_t& timeMs) override;
    /// Keeps UTCTimeMS and whether bit 2 of TimeValidity says it is valid, at the local tick.
    void update(const GNSSData& data, std::uint32_t localTimeMs);

private:
    zel::common::system::Mutex m_Mutex;
    std::uint32_t m_LocalTimeMs = 0;
    std::int64_t m_UTCTimeMs = 0;
    bool m_bValid = false;
};

}  // namespace zel::nav::sdk::positioning
