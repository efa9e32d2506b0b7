// The vehicle's motion that a pose-graph message carries, from the odometry's velocity: what the
// vehicle drove since the last message and the vehicle's heading, also while it reverses.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>

namespace hybridmap::gnssmessage {

/// The odometry's velocity arrives on the odometry client's strand, the motion is asked for on the
/// pose-graph thread: the velocity and its time are atomics, the rest belongs to the asking thread.
class OdometryMotion {
public:
    /// The oldest odometry velocity that still counts.
    static constexpr std::uint64_t kFreshMs = 500;

    struct Motion {
        double velocity;  ///< m/s along `yaw`, negative reversing
        double yaw;       ///< radians, the vehicle's heading
    };

    /// The odometry's longitudinal velocity (m/s, negative reversing) at `nowMs`.
    void onVelocity(float velocity, std::uint64_t nowMs);

    /// The motion to send with an estimate of yaw `yaw` at `nowMs`: the mean of the odometry's
    /// velocity at this and at the last message, what the vehicle drove between the two; none without
    /// an odometry velocity of the last `kFreshMs`. While the vehicle reverses a yaw turned by more
    /// than a right angle from the vehicle's last heading is the course of the backward motion, not
    /// the heading (the pose graph takes up the receiver's course), and is turned back.
    std::optional<Motion> motionAt(double yaw, std::uint64_t nowMs);

private:
    std::atomic<float> m_velocity{0.0f};
    std::atomic<std::uint64_t> m_velocityMs{0};  ///< 0: none yet
    std::optional<double> m_lastVelocity;        ///< at the last message that had one
    std::optional<double> m_vehicleYaw;          ///< the heading that last went
};

}  // namespace hybridmap::gnssmessage
