// Decides from the recent poses whether the vehicle stands, and holds the last heading seen while
// it moved.
#pragma once

#include <cstdint>
#include <map>

namespace ZAV_Filter {

class StandstillDetector {
public:
    struct Decision {
        bool standing = false;
        double heading = 0.0;  // the held heading while standing, else the given one
    };

    /// speed threshold in m/s, hold time and window in seconds, ratio of slow samples.
    StandstillDetector(double speedThreshold, double holdTime, double ratioThreshold, double window);

    Decision update(std::int64_t t, double x, double y, double yaw);

private:
    bool mostlySlow() const;
    Decision decide(std::int64_t t, double yaw);

    double m_speedThreshold;
    double m_holdTime;
    double m_ratioThreshold;
    std::map<std::int64_t, bool> m_slow;
    double m_window;
    double m_slowCount = 0.0;
    std::int64_t m_lastStandstill;
    std::int64_t m_lastTime = 0;
    double m_lastX = -1.0;
    double m_lastY = -1.0;
    double m_lastYaw = -1.0;
    double m_heldYaw = 0.0;
};

}  // namespace ZAV_Filter
