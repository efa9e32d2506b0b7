/*
 * Limits how many events pass by keeping, for each token, the milliseconds it stays blocked. For
 * each event filter lets acquireSlot age all slots and pick a free one, then charges that slot
 * with m_tokenTime.
 */
#include "zel/common/logging/BurstFilter.h"

#include "zel/common/system/TickTime.h"

namespace zel::common::logging {

namespace {
const float kMsPerSecond = 1000.0f;
}  // namespace

// A burst of 100 at rate 10 blocks a token for 100 / 10 * 1000 = 10000 ms; a zero rate is replaced
// to avoid the division.
BurstFilter::BurstFilter(bool enabled, float rate, std::uint32_t maxBurst, std::int32_t onMatch,
                         std::int32_t onMismatch)
    : AbstractFilter(onMatch, onMismatch),
      m_slots(maxBurst, 0),
      m_tokenTime(static_cast<std::uint32_t>(static_cast<float>(maxBurst) / (rate == 0.0f ? kDefaultRate : rate) *
                                             kMsPerSecond)),
      m_enabled(enabled)
{
}

std::int32_t BurstFilter::decide(const LogEvent& event)
{
    return filter(event.level);
}

std::int32_t BurstFilter::filter(LogLevel)
{
    if (!m_enabled) {
        return getOnMatch();
    }
    const std::int32_t slot = acquireSlot();
    if (slot == -1) {
        return getOnMismatch();
    }
    m_slots[static_cast<std::size_t>(slot)] = m_tokenTime;
    return getOnMatch();
}

std::int32_t BurstFilter::acquireSlot()
{
    const std::uint32_t now = system::getCurrentTimeMs();
    // When the millisecond clock jumps back, elapsed would underflow, so the slots stay as they
    // are.
    if (now < m_lastTime) {
        m_lastTime = now;
        return -1;
    }
    const std::uint32_t elapsed = now - m_lastTime;
    m_lastTime = now;
    std::int32_t freeSlot = -1;
    for (std::size_t i = 0; i < m_slots.size(); ++i) {
        if (m_slots[i] < elapsed) {
            m_slots[i] = 0;
            freeSlot = static_cast<std::int32_t>(i);
        } else {
            m_slots[i] -= elapsed;
        }
    }
    return freeSlot;
}

}  // namespace zel::common::logging
