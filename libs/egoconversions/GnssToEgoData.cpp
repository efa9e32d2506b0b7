/*
 * Turns one GNSS position into a pose-graph record that starts out zeroed. The times are set
 * first, then each usable member writes its value and assigns its mask, so a skipped member keeps
 * value 0 and mask 0. Variances, X, Y and the auxiliary times are not filled here.
 */
#include "egoconversions/GnssToEgoData.h"

#include "egoconversions/HeadingToYaw.h"
#include "egoconversions/SampleTimes.h"
#include "timeutils/timeutils.h"
#include "xog/services/common/values/PreciseLocalTime.h"
#include "xog/services/gnss/datatypes/Usable.h"

namespace pos::egoconversions {

using egodata::TEgoData;
using egodata::kAltitudeMask;
using egodata::kLatMask;
using egodata::kLonMask;
using egodata::kVelocityXMask;
using egodata::kVelocityZMask;
using egodata::kYawMask;
using egodata::kValueSet;
using egodata::kHeadingYawMask;
using egodata::zeroEgoData;

namespace {

using xog::services::gnss::datatypes::isUsable;

// Both parts must be usable, as seconds and nanoseconds form a single time. The fallback is read
// during the conversion, so it gives the moment of converting, not of measuring.
std::int64_t sampleTime(const xog::services::gnss::datatypes::DT_positions_struct& p)
{
    if (isUsable(p.preciseLocalTimeSeconds, p.preciseLocalTimeSecondsValueType) &&
        isUsable(p.preciseLocalTimeNanoseconds, p.preciseLocalTimeNanosecondsValueType)) {
        return xog::services::common::preciseLocalTimeUs(p);
    }
    return timeutils::timeutils::getInstance()->getTimeUs();
}

}  // namespace

TEgoData convertGnssToEgoData(const xog::services::gnss::datatypes::DT_positions_struct& p)
{
    TEgoData e = zeroEgoData();
    setSampleTimes(e, sampleTime(p));
    if (isUsable(p.latitude, p.latitudeValueType)) {
        e.values.LAT = *p.latitude;
        e.validityMasks[kLatMask] = kValueSet;
    }
    if (isUsable(p.longitude, p.longitudeValueType)) {
        e.values.LON = *p.longitude;
        e.validityMasks[kLonMask] = kValueSet;
    }
    if (isUsable(p.altitudeWGS84, p.altitudeWGS84ValueType)) {
        e.values.altitude = *p.altitudeWGS84;
        e.validityMasks[kAltitudeMask] = kValueSet;
    }
    if (isUsable(p.yawAngle, p.yawAngleValueType)) {
        // Heading 90 (east) gives yaw 0, so only the mask tells it from an absent heading.
        e.values.Yaw = convertHeadingToYaw(*p.yawAngle);
        e.validityMasks[kYawMask] = kHeadingYawMask;
    }
    if (isUsable(p.speed2D, p.speed2DValueType)) {
        e.values.velocityX = *p.speed2D;
        e.validityMasks[kVelocityXMask] = kValueSet;
    }
    if (isUsable(p.velocityUp, p.velocityUpValueType)) {
        // The record counts velocityZ positive downwards: 1.5 upwards becomes -1.5.
        e.values.velocityZ = -static_cast<double>(*p.velocityUp);
        e.validityMasks[kVelocityZMask] = kValueSet;
    }
    return e;
}

}  // namespace pos::egoconversions
