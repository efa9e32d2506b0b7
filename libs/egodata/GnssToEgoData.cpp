/*
 * Converts one GNSS position into a zeroed record, with local helpers for the usable check and for
 * the time. The sample time is settled first, then six members are taken independently. One that
 * is not usable leaves its value and its mask at 0, so a reader has to look at the mask before the
 * value.
 */
#include "egodata/GnssToEgoData.h"

#include "egodata/HeadingToYaw.h"
#include "egodata/SampleTimes.h"
#include "timeutils/timeutils.h"

namespace {

using xog::services::gnss::datatypes::ValueType;

// Presence is tested before the type is read, so an empty optional is not dereferenced. A value
// without a value type counts as not usable.
template <typename T>
bool usable(const zu::com::optional<T>& value, const zu::com::optional<ValueType>& type)
{
    return value.has_value() && type.has_value() && *type == ValueType::PhysicalValue;
}

std::int64_t sampleTime(const xog::services::gnss::datatypes::DT_positions_struct& p)
{
    if (usable(p.preciseLocalTimeSeconds, p.preciseLocalTimeSecondsValueType) &&
        usable(p.preciseLocalTimeNanoseconds, p.preciseLocalTimeNanosecondsValueType)) {
        // The 64-bit copies give the product room: 1700000000 * 1000000 does not fit 32 bits. The
        // division drops the remainder, so 123456789 ns adds 123456 microseconds.
        const std::uint64_t seconds = *p.preciseLocalTimeSeconds;
        const std::uint64_t nanoseconds = *p.preciseLocalTimeNanoseconds;
        return static_cast<std::int64_t>(seconds * 1000000u + nanoseconds / 1000u);
    }
    // Also reached when just one of the two parts is usable.
    return timeutils::getInstance()->getTimeUs();
}

}  // namespace

TEgoData convertGnssToEgoData(const xog::services::gnss::datatypes::DT_positions_struct& p)
{
    TEgoData e = zeroEgoData();
    setSampleTimes(e, sampleTime(p));
    if (usable(p.latitude, p.latitudeValueType)) {
        e.values.LAT = *p.latitude;
        e.validityMasks[kLatMask] = kValueSet;
    }
    if (usable(p.longitude, p.longitudeValueType)) {
        e.values.LON = *p.longitude;
        e.validityMasks[kLonMask] = kValueSet;
    }
    if (usable(p.altitudeWGS84, p.altitudeWGS84ValueType)) {
        e.values.altitude = *p.altitudeWGS84;
        e.validityMasks[kAltitudeMask] = kValueSet;
    }
    if (usable(p.yawAngle, p.yawAngleValueType)) {
        e.values.Yaw = convertHeadingToYaw(*p.yawAngle);
        e.validityMasks[kYawMask] = kHeadingYawMask;
    }
    if (usable(p.speed2D, p.speed2DValueType)) {
        e.values.velocityX = *p.speed2D;
        e.validityMasks[kVelocityXMask] = kValueSet;
    }
    if (usable(p.velocityUp, p.velocityUpValueType)) {
        e.values.velocityZ = -static_cast<double>(*p.velocityUp);
        e.validityMasks[kVelocityZMask] = kValueSet;
    }
    return e;
}
