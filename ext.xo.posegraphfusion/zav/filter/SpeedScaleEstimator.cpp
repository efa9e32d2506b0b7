/*
 * Odometry and reference speeds land in two maps keyed by time, both guarded by m_lock.
 * updateScale pairs the stored odometry speeds, oldest first, with the reference speed for the
 * same time and feeds their ratio into the mean m_scale; used odometry entries are erased,
 * reference entries stay until pruned. deadReckon multiplies the measured speed by that mean and
 * integrates from the state its previous call left, so its calls belong in time order.
 */
#include "zav/filter/SpeedScaleEstimator.h"

#include <chrono>
#include <cmath>
#include <thread>

using pos::egodata::TEgoData;

namespace ZAV_Filter {

namespace {

constexpr std::uint32_t kMaxSamples = 10000;
// Up to this mean yaw rate deadReckon takes the straight-line formula, because the arc formula
// divides by the rate.
constexpr double kStraightYawRate = 0.001;

constexpr auto kLockWait = std::chrono::milliseconds(100);
constexpr auto kLockRetry = std::chrono::microseconds(200);

// The estimator's lock, tried for at most 100 ms on the monotonic clock (by polling, so that the
// thread sanitizer sees every acquisition).
bool lockWithin(std::mutex& m)
{
    const auto deadline = std::chrono::steady_clock::now() + kLockWait;
    while (!m.try_lock()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(kLockRetry);
    }
    return true;
}

// Holds the mutex for a scope if it was obtained in time; the bool conversion tells which. The
// destructor unlocks only an owned mutex, and copying is deleted because a copy would unlock a
// second time.
class TimedLock {
public:
    explicit TimedLock(std::mutex& m) : m_mutex(m), m_owns(lockWithin(m)) {}
    ~TimedLock()
    {
        if (m_owns) {
            m_mutex.unlock();
        }
    }
    TimedLock(const TimedLock&) = delete;
    TimedLock& operator=(const TimedLock&) = delete;
    explicit operator bool() const { return m_owns; }

private:
    std::mutex& m_mutex;
    bool m_owns;
};

}  // namespace

SpeedScaleEstimator::SpeedScaleEstimator(double maxIntegrationStep) : m_maxIntegrationStep(maxIntegrationStep) {}

TEgoData SpeedScaleEstimator::deadReckon(const TEgoData& sample, double t)
{
    TEgoData out = sample;
    out.values.velocityX = m_scale * sample.values.velocityX;
    const double dt = t - m_lastTime;
    // The first call, or a gap of m_maxIntegrationStep or more, skips the integration and restarts
    // from the sample's own pose. Otherwise speed and yaw rate are averaged over both ends of the
    // step: v = 10 and w = 0.1 give an arc of radius 100, and dt = 0.1 turns the heading by 0.01.
    if (m_lastTime != 0.0 && dt < m_maxIntegrationStep) {
        const double v = (out.values.velocityX + m_lastSpeed) / 2;
        const double w = (sample.values.yawRate + m_lastYawRate) / 2;
        if (std::abs(w) > kStraightYawRate) {
            out.values.X = m_lastX + (v / w) * (std::sin(m_heading + dt * w) - std::sin(m_heading));
            out.values.Y = m_lastY + (v / w) * (std::cos(m_heading) - std::cos(m_heading + dt * w));
            out.values.Yaw = m_heading + dt * w;
        } else {
            out.values.X = m_lastX + dt * v * std::cos(m_heading);
            out.values.Y = m_lastY + dt * v * std::sin(m_heading);
        }
    }
    m_lastSpeed = out.values.velocityX;
    m_lastYawRate = out.values.yawRate;
    m_lastX = out.values.X;
    m_lastY = out.values.Y;
    m_heading = out.values.Yaw;
    m_lastTime = t;
    return out;
}

std::size_t SpeedScaleEstimator::addSpeed(std::map<std::int64_t, double>& speeds, std::int64_t time, double speed)
{
    const TimedLock lock(m_lock);
    if (!lock) {
        return 0;
    }
    speeds[time] = speed;
    std::size_t removed = 0;
    // The entry just stored keeps the map non-empty, and a single entry has a span of 0, so the
    // loop ends. Times 0, 500000 and 1000001 span more than the window, so 0 goes.
    while (speeds.rbegin()->first - speeds.begin()->first > kSpeedWindow) {
        speeds.erase(speeds.begin());
        ++removed;
    }
    return removed;
}

std::size_t SpeedScaleEstimator::addOdometrySpeed(std::int64_t time, double speed)
{
    return addSpeed(m_odometrySpeeds, time, speed);
}

std::size_t SpeedScaleEstimator::addReferenceSpeed(std::int64_t time, double speed)
{
    return addSpeed(m_referenceSpeeds, time, speed);
}

// Needs m_lock held by the caller. Interpolates but never extrapolates: references 10 at time 100
// and 20 at time 200 give 15 at 150, while a time outside the stored range returns false.
bool SpeedScaleEstimator::referenceAt(std::int64_t k, double& r) const
{
    const auto upper = m_referenceSpeeds.lower_bound(k);
    if (upper != m_referenceSpeeds.end() && upper->first == k) {
        r = upper->second;
        return true;
    }
    if (upper == m_referenceSpeeds.end() || upper == m_referenceSpeeds.begin()) {
        return false;
    }
    const auto lower = std::prev(upper);
    const double l = static_cast<double>(k - lower->first) / static_cast<double>(upper->first - lower->first);
    r = lower->second + l * (upper->second - lower->second);
    return true;
}

void SpeedScaleEstimator::addRatio(double o, double r)
{
    if (o == 0.0 || r == 0.0) {
        return;
    }
    const double q = r / o;
    const double n = m_sampleCount;
    // With a count of 0 the first ratio replaces the initial 1.0 entirely. Once the count stops at
    // kMaxSamples, a new ratio keeps the weight 1/10000, so the scale still follows slow changes.
    if (m_sampleCount < kMaxSamples) {
        m_scale = (n * m_scale + q) / (n + 1);
        ++m_sampleCount;
    } else {
        m_scale = m_scale - m_scale / n + q / n;
    }
}

void SpeedScaleEstimator::updateScale()
{
    const TimedLock lock(m_lock);
    if (!lock) {
        return;
    }
    std::int64_t k = m_odometrySpeeds.empty() ? -1 : m_odometrySpeeds.begin()->first;
    while (k > 0) {
        const double o = m_odometrySpeeds.begin()->second;
        double r = 0.0;
        // An entry without a matching reference stays stored and ends the pass, so a later call
        // can try it again.
        if (!referenceAt(k, r)) {
            return;
        }
        addRatio(o, r);
        m_odometrySpeeds.erase(m_odometrySpeeds.begin());
        if (m_odometrySpeeds.empty()) {
            return;
        }
        k = m_odometrySpeeds.begin()->first;
    }
}

double SpeedScaleEstimator::scale() const
{
    const TimedLock lock(m_lock);
    return m_scale;
}

std::uint32_t SpeedScaleEstimator::sampleCount() const
{
    const TimedLock lock(m_lock);
    return m_sampleCount;
}

std::size_t SpeedScaleEstimator::odometrySpeedCount() const
{
    const TimedLock lock(m_lock);
    return m_odometrySpeeds.size();
}

}  // namespace ZAV_Filter
