/*
 * Turns successive poses into speeds and keeps a slow/not-slow flag for each in a sliding time
 * window. update maintains the flags and their count, then decide reports standstill while enough
 * of them are slow and for the hold time afterwards. Times are in microseconds, the configured
 * durations in seconds.
 */
#include "zav/filter/StandstillDetector.h"

#include <cmath>
#include <cstdlib>

namespace ZAV_Filter {

namespace {
std::int64_t micros(double seconds) { return static_cast<std::int64_t>(seconds * 1000000.0); }
}  // namespace

// The complement puts the last standstill just beyond the hold time: for 1 s it is -1000001, which
// is below 0 - 1000000, so a first pose at time 0 counts as moving.
StandstillDetector::StandstillDetector(double speedThreshold, double holdTime, double ratioThreshold,
                                       double window)
    : m_speedThreshold(speedThreshold),
      m_holdTime(holdTime),
      m_ratioThreshold(ratioThreshold),
      m_window(window),
      m_lastStandstill(~micros(holdTime))
{
}

bool StandstillDetector::mostlySlow() const
{
    return m_slowCount / static_cast<double>(m_slow.size()) >= m_ratioThreshold;
}

StandstillDetector::Decision StandstillDetector::update(std::int64_t t, double x, double y, double yaw)
{
    if (m_lastX == -1.0 && m_lastY == -1.0 && m_lastYaw == -1.0) {
        m_lastX = x;
        m_lastY = y;
        m_lastYaw = yaw;
        m_lastTime = t;
        return decide(t, yaw);
    }
    if (t == m_lastTime) {
        return decide(t, yaw);
    }
    const double d = std::hypot(x - m_lastX, y - m_lastY);
    const std::int64_t t0 = m_lastTime;
    m_lastX = x;
    m_lastY = y;
    m_lastYaw = yaw;
    m_lastTime = t;
    auto [entry, inserted] = m_slow.emplace(t, false);
    // A time already in the map gets its flag overwritten, so its old share leaves the count
    // first; m_slowCount must equal the number of true flags.
    if (!inserted && entry->second) {
        m_slowCount -= 1.0;
    }
    const double speed = std::abs(d / (static_cast<double>(t - t0) / 1000000.0));
    entry->second = speed < m_speedThreshold;
    if (entry->second) {
        m_slowCount += 1.0;
    }
    const std::int64_t limit = t - micros(m_window);
    while (!m_slow.empty() && m_slow.begin()->first < limit) {
        if (m_slow.begin()->second) {
            m_slowCount -= 1.0;
        }
        m_slow.erase(m_slow.begin());
    }
    if (!m_slow.empty() && mostlySlow()) {
        m_lastStandstill = t;
    }
    return decide(t, yaw);
}

StandstillDetector::Decision StandstillDetector::decide(std::int64_t t, double yaw)
{
    if (!m_slow.empty()) {
        const std::int64_t s = (m_slow.rbegin()->first - t) / 1000000;
        if (static_cast<double>(std::llabs(s)) <= m_window && mostlySlow()) {
            return {true, m_heldYaw};
        }
    }
    // The held yaw is refreshed only here, while moving, so a stop keeps the heading from before
    // it.
    if (m_lastStandstill < t - micros(m_holdTime)) {
        m_heldYaw = yaw;
        return {false, yaw};
    }
    return {true, m_heldYaw};
}

}  // namespace ZAV_Filter
