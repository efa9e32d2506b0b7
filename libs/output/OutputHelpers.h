// The small shared functions of the output producers: yaw to compass heading, the reverse-driving
// heading rule and the message counters that run 0 to 99.
#pragma once

#include <cstdint>
#include <optional>

class GnssOutputContext;

/// Heading in degrees clockwise from north of a yaw in radians counter-clockwise from east:
/// yaw 0 → 90, π/2 → 0, π → 270.
double convertYawToHeading(double yawRadians);

/// Empty below 4 km/h; the heading turned by 180° while reversing (direction < 0); else the
/// heading. NaN speeds and directions count as not below the limits.
std::optional<float> computeOutputHeading(float heading, float direction, float speed);

/// n = (n + 1) mod 100.
void incrementSequenceCounter(std::uint32_t& counter);
/// The same on the context's standstill counter.
void incrementStandstillCounter(GnssOutputContext& context);
