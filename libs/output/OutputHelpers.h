// The small shared functions of the output producers: yaw to compass heading, the reverse-driving
// heading rule, the message counters that run 0 to 99 and the test of an accuracy against zero.
#pragma once

#include <cmath>
#include <cstdint>
#include <optional>

namespace pos::output {

class GnssOutputContext;

/// Heading in degrees clockwise from north of a yaw in radians counter-clockwise from east:
/// yaw 0 → 90, π/2 → 0, π → 270.
double convertYawToHeading(double yawRadians);

/// Empty below 4 km/h; the heading turned by 180° while reversing (direction < 0); else the
/// heading. NaN speeds and directions count as not below the limits.
std::optional<float> computeOutputHeading(float heading, float direction, float speed);

/// Whether an accuracy is a value to send: neither zero nor subnormal in its own type, nor NaN or
/// infinite (neither is an accuracy).
template <typename Real>
bool isNonZero(Real value)
{
    return std::isnormal(value);
}

/// n = (n + 1) mod 100.
void incrementSequenceCounter(std::uint32_t& counter);
/// The same on the context's standstill counter.
void incrementStandstillCounter(GnssOutputContext& context);

}  // namespace pos::output
