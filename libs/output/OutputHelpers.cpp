/*
 * Holds the heading arithmetic and counter steps that the output producers share, so that their
 * records follow the same rules.
 */
#include "output/OutputHelpers.h"

#include "output/GnssOutputContext.h"

#include "geo/GeoConstants.h"

#include <cmath>

namespace pos::output {

namespace {

/// Below this speed the output has no heading.
constexpr double kHeadingSpeedLimitKmh = 4.0;
constexpr std::uint32_t kCounterModulus = 100;

}  // namespace

double convertYawToHeading(double yawRadians)
{
    // Amounts to 90° minus the yaw: π gives -90, wrapped to 270. The single wrap suffices for yaws
    // above -270° and up to 450°.
    double heading = 360.0 - yawRadians * 180.0 / pos::geo::kPi - 270.0;
    if (heading < 0.0) {
        heading += 360.0;
    }
    return heading;
}

std::optional<float> computeOutputHeading(float heading, float direction, float speed)
{
    // The speed is in m/s: 1.1 is 3.96 km/h and gives no heading, 1.2 is 4.32 and does.
    if (std::fabs(static_cast<double>(speed) * 3.6) < kHeadingSpeedLimitKmh) {
        return std::nullopt;
    }
    if (direction < 0.0f) {
        return std::fmod(heading + 180.0f, 360.0f);
    }
    return heading;
}

void incrementSequenceCounter(std::uint32_t& counter)
{
    counter = (counter + 1) % kCounterModulus;
}

void incrementStandstillCounter(GnssOutputContext& context)
{
    context.update([](GnssOutputValues& v) { incrementSequenceCounter(v.standstillCounter); });
}

}  // namespace pos::output
