/*
 * Converts one visual-odometry position into a zeroed record. The time comes from the position or,
 * failing that, from the clock; latitude, longitude and heading follow, each on its own and with
 * its own mask.
 */
#include "egodata/VisualPositionToEgoData.h"

#include "egodata/HeadingToYaw.h"
#include "egodata/SampleTimes.h"
#include "timeutils/timeutils.h"

namespace {

constexpr std::uint32_t kPhysicalValue = 4;

// The members have different value type enumerations, so the type is a template parameter and is
// compared as a number. An empty value or type gives false before the type is read.
template <typename T, typename E>
bool usable(const std::optional<T>& value, const std::optional<E>& type)
{
    return value.has_value() && type.has_value() &&
           static_cast<std::uint32_t>(*type) == kPhysicalValue;
}

}  // namespace

TEgoData convertVisualPositionToEgoData(
    const xog::services::visualodometry::datatypes::DT_visualPositions_struct& v)
{
    TEgoData e = zeroEgoData();
    setSampleTimes(e, usable(v.timestamp, v.timestampValueType)
                          ? static_cast<std::int64_t>(*v.timestamp)
                          : timeutils::getInstance()->getTimeUs());
    if (usable(v.latitude, v.latitudeValueType)) {
        e.values.LAT = *v.latitude;
        e.validityMasks[kLatMask] = kValueSet;
    }
    if (usable(v.longitude, v.longitudeValueType)) {
        e.values.LON = *v.longitude;
        e.validityMasks[kLonMask] = kValueSet;
    }
    if (usable(v.heading, v.headingValueType)) {
        e.values.Yaw = convertHeadingToYaw(*v.heading);
        e.validityMasks[kYawMask] = kHeadingYawMask;
    }
    return e;
}
