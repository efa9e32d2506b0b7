#include "hybridmap/engine/messages/OdometryMotion.h"

#include "geo/GeoConstants.h"

#include <cmath>

namespace hybridmap::gnssmessage {

namespace {

using pos::geo::kPi;

/// `angle` in [-pi, pi).
double wrapped(double angle)
{
    return angle - 2.0 * kPi * std::floor((angle + kPi) / (2.0 * kPi));
}

}  // namespace

void OdometryMotion::onVelocity(float velocity, std::uint64_t nowMs)
{
    m_velocity.store(velocity);
    m_velocityMs.store(nowMs);
}

std::optional<OdometryMotion::Motion> OdometryMotion::motionAt(double yaw, std::uint64_t nowMs)
{
    const std::uint64_t velocityMs = m_velocityMs.load();
    if (velocityMs == 0 || nowMs > velocityMs + kFreshMs) {
        m_lastVelocity.reset();
        m_vehicleYaw.reset();
        return std::nullopt;
    }
    const double current = static_cast<double>(m_velocity.load());
    const double mean = (current + m_lastVelocity.value_or(current)) / 2.0;
    m_lastVelocity = current;
    double heading = yaw;
    if (current <= 0.0 && m_vehicleYaw && std::fabs(wrapped(yaw - *m_vehicleYaw)) > kPi / 2.0) {
        heading = wrapped(yaw + kPi);
    }
    m_vehicleYaw = heading;
    return Motion{mean, heading};
}

}  // namespace hybridmap::gnssmessage
