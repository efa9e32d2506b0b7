// Watches the sideways movement of the biased track against the reference heading and fires when
// it jumps.
#pragma once

#include <Eigen/Core>

#include <cstdint>
#include <map>

namespace ZAV_Filter {

class JumpDetector {
public:
    /// Thresholds on tan of the movement direction against the reference heading; window in s.
    void setParameters(double smallThreshold, double largeThreshold, double ratio, double window);

    /// Classifies the movement to the biased pose at t and tells whether the recent movements
    /// make a jump.
    bool check(const Eigen::Vector3d& biased, std::int64_t t, double referenceHeading);

private:
    enum Class : int { kNone = 0, kPositiveSmall = 1, kNegativeSmall = 2, kPositiveLarge = 3, kNegativeLarge = 4 };

    void classify(double v, std::int64_t t);
    void prune(std::int64_t newest);
    void count(int cls, int delta);

    Eigen::Vector3d m_last{-1.0, -1.0, -1.0};
    std::int64_t m_lastTime = -1;
    std::map<std::int64_t, int> m_classes;
    double m_window = 0.0;
    double m_smallThreshold = 0.0;
    double m_largeThreshold = 0.0;
    double m_ratio = 0.0;
    std::int32_t m_positive = 0;
    std::int32_t m_negative = 0;
    std::int32_t m_large = 0;
};

}  // namespace ZAV_Filter
