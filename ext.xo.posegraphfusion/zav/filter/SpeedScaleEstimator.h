// Learns the scale of the odometry speed against a reference speed and dead-reckons a pose with
// the scaled speed; the reference speeds may come from another thread.
#pragma once

#include "egodata/TEgoData.h"

#include <cstdint>
#include <map>
#include <mutex>

namespace ZAV_Filter {

class SpeedScaleEstimator {
public:
    static constexpr std::int64_t kSpeedWindow = 1000000;

    explicit SpeedScaleEstimator(double maxIntegrationStep = 1.0);

    /// The sample dead-reckoned with the scaled speed (t in seconds).
    pos::egodata::TEgoData deadReckon(const pos::egodata::TEgoData& sample, double t);
    /// Number of entries pruned; 0 when the lock was not obtained within 100 ms.
    std::size_t addOdometrySpeed(std::int64_t time, double speed);
    std::size_t addReferenceSpeed(std::int64_t time, double speed);
    /// Pairs the stored odometry speeds with reference speeds into the running mean.
    void updateScale();

    double scale() const;
    std::uint32_t sampleCount() const;
    std::size_t odometrySpeedCount() const;

private:
    std::size_t addSpeed(std::map<std::int64_t, double>& speeds, std::int64_t time, double speed);
    bool referenceAt(std::int64_t k, double& r) const;
    void addRatio(double o, double r);

    double m_scale = 1.0;
    std::uint32_t m_sampleCount = 0;
    mutable std::mutex m_lock;
    double m_maxIntegrationStep;
    double m_lastTime = 0.0;
    double m_lastSpeed = 0.0;
    double m_lastYawRate = 0.0;
    double m_heading = 0.0;
    double m_lastX = 0.0;
    double m_lastY = 0.0;
    std::map<std::int64_t, double> m_odometrySpeeds;
    std::map<std::int64_t, double> m_referenceSpeeds;
};

}  // namespace ZAV_Filter
