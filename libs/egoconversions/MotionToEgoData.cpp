/*
 * Converts one odometry sample by sending each optional value and its variance through one helper,
 * then copying the resulting value, variance and mask into a zeroed record. Velocity, yaw rate, X,
 * Y and yaw are filled this way, and the other values stay zero. Presence alone decides what is
 * taken, as no value types are looked at.
 */
#include "egoconversions/MotionToEgoData.h"

#include "egoconversions/HeadingToYaw.h"
#include "egoconversions/SampleTimes.h"

#include <optional>

namespace pos::egoconversions {

using egodata::TEgoData;
using egodata::kVelocityXMask;
using egodata::kXMask;
using egodata::kYMask;
using egodata::kYawMask;
using egodata::kYawRateMask;
using egodata::kValueSet;
using egodata::kVarianceSet;
using egodata::kHeadingVarianceFlag;
using egodata::zeroEgoData;

namespace {

// One value with its variance as the record holds them (the record starts zeroed, so an absent
// member leaves zeros): the value assigns the mask, the variance adds its bits.
struct Measured {
    double value = 0.0;
    double variance = 0.0;
    std::uint16_t mask = 0;
};

// Value and variance are judged independently, so with the default bits the mask is 0x0001 for a
// value alone, 0x0100 for a variance alone, 0x0101 for both and 0 for neither.
template <typename V, typename W>
Measured measured(const std::optional<V>& value, const std::optional<W>& variance,
                  std::uint16_t varianceBits = kVarianceSet)
{
    Measured m;
    if (value) {
        m.value = static_cast<double>(*value);
        m.mask = kValueSet;
    }
    if (variance) {
        m.variance = static_cast<double>(*variance);
        m.mask = static_cast<std::uint16_t>(m.mask | varianceBits);
    }
    return m;
}

}  // namespace

TEgoData convertMotionToEgoData(const odometryClient::MotionStruct& m)
{
    TEgoData e = zeroEgoData();
    const Measured velocityX = measured(m.velocities.velocity, m.velocities.velocityVariance);
    e.values.velocityX = velocityX.value;
    e.variances.velocityX = velocityX.variance;
    e.validityMasks[kVelocityXMask] = velocityX.mask;
    const Measured yawRate =
        measured(m.angularRates.angularRate, m.angularRates.angularRateVariance);
    e.values.yawRate = yawRate.value;
    e.variances.yawRate = yawRate.variance;
    e.validityMasks[kYawRateMask] = yawRate.mask;
    const Measured x = measured(m.pose2D.positionX, m.pose2D.positionXVariance);
    e.values.X = x.value;
    e.variances.X = x.variance;
    e.validityMasks[kXMask] = x.mask;
    const Measured y = measured(m.pose2D.positionY, m.pose2D.positionYVariance);
    e.values.Y = y.value;
    e.variances.Y = y.variance;
    e.validityMasks[kYMask] = y.mask;
    // Stays empty when no heading was delivered, which keeps the helper from setting the value bit
    // for a yaw that does not exist.
    std::optional<double> heading;
    if (m.pose2D.heading) {
        heading = convertHeadingToYaw(*m.pose2D.heading);
    }
    // The heading flag comes in with the variance: heading and variance give 0x0901, a variance
    // alone 0x0900. The variance is copied without the conversion that the heading gets.
    const Measured yaw =
        measured(heading, m.pose2D.headingVariance, kVarianceSet | kHeadingVarianceFlag);
    e.values.Yaw = yaw.value;
    e.variances.Yaw = yaw.variance;
    e.validityMasks[kYawMask] = yaw.mask;
    setAllSampleTimes(e, static_cast<std::int64_t>(m.timestamp));
    return e;
}

}  // namespace pos::egoconversions
