/*
 * Turns one visual-odometry position into a pose-graph record: times first, then latitude,
 * longitude and heading, each with its own mask. The members are judged one by one, so an unusable
 * longitude does not keep the latitude out. No speed, altitude or variance is filled.
 */
#include "egoconversions/VisualPositionToEgoData.h"

#include "egoconversions/HeadingToYaw.h"
#include "egoconversions/SampleTimes.h"
#include "timeutils/timeutils.h"
#include "xog/services/common/values/Usable.h"

namespace pos::egoconversions {

using egodata::TEgoData;
using egodata::kLatMask;
using egodata::kLonMask;
using egodata::kYawMask;
using egodata::kValueSet;
using egodata::kHeadingYawMask;
using egodata::zeroEgoData;

namespace {

using xog::services::common::isUsable;

}  // namespace

TEgoData convertVisualPositionToEgoData(
    const xog::services::visualodometry::datatypes::DT_visualPositions_struct& v)
{
    TEgoData e = zeroEgoData();
    // The clock is read only when the position's own time is not usable, since just one branch is
    // evaluated.
    setSampleTimes(e, isUsable(v.timestamp, v.timestampValueType)
                          ? static_cast<std::int64_t>(*v.timestamp)
                          : timeutils::timeutils::getInstance()->getTimeUs());
    if (isUsable(v.latitude, v.latitudeValueType)) {
        e.values.LAT = *v.latitude;
        e.validityMasks[kLatMask] = kValueSet;
    }
    if (isUsable(v.longitude, v.longitudeValueType)) {
        e.values.LON = *v.longitude;
        e.validityMasks[kLonMask] = kValueSet;
    }
    if (isUsable(v.heading, v.headingValueType)) {
        e.values.Yaw = convertHeadingToYaw(*v.heading);
        // Assigns 9, the value bit 1 with the heading flag 8.
        e.validityMasks[kYawMask] = kHeadingYawMask;
    }
    return e;
}

}  // namespace pos::egoconversions
