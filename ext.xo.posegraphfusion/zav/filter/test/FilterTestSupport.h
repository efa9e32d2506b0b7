// Sample records for the filter tests: UTM places of zone 32 north as latitude and longitude.
#pragma once

#include "egodata/TEgoData.h"

#include <GeographicLib/UTMUPS.hpp>

#include <cstdint>

namespace filter_test {

constexpr double kPi = 3.141592653589793;

/// An absolute sample at the UTM place (zone 32 north) with a yaw and a speed.
inline TEgoData absoluteSample(std::int64_t t, double easting, double northing, double yaw, double speed = 0.0)
{
    TEgoData e = zeroEgoData();
    e.timeStamp = t;
    double lat = 0.0;
    double lon = 0.0;
    GeographicLib::UTMUPS::Reverse(32, true, easting, northing, lat, lon);
    e.values.LAT = lat;
    e.values.LON = lon;
    e.validityMasks[kLatMask] = kValueSet;
    e.validityMasks[kLonMask] = kValueSet;
    e.values.Yaw = yaw;
    e.validityMasks[kYawMask] = kHeadingYawMask;
    e.values.velocityX = speed;
    e.validityMasks[kVelocityXMask] = kValueSet;
    return e;
}

/// A pose sample in X and Y with variances set.
inline TEgoData poseSample(std::int64_t t, double x, double y, double yaw)
{
    TEgoData e = zeroEgoData();
    e.timeStamp = t;
    e.values.X = x;
    e.values.Y = y;
    e.values.Yaw = yaw;
    e.variances.X = 4.0;
    e.variances.Y = 4.0;
    e.variances.Yaw = 3.0;
    for (EgoMask m : {kXMask, kYMask, kYawMask}) {
        e.validityMasks[m] = kValueSet | kVarianceSet;
    }
    return e;
}

}  // namespace filter_test
