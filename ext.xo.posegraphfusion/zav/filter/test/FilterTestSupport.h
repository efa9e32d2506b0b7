// Sample records for the filter tests: UTM places of zone 32 north as latitude and longitude.
#pragma once

#include "egodata/TEgoData.h"

#include <GeographicLib/UTMUPS.hpp>

#include <cstdint>

namespace filter_test {

constexpr double kPi = 3.141592653589793;

/// An absolute sample at the UTM place (zone 32 north) with a yaw and a speed.
inline pos::egodata::TEgoData absoluteSample(std::int64_t t, double easting, double northing, double yaw,
                                             double speed = 0.0)
{
    pos::egodata::TEgoData e = pos::egodata::zeroEgoData();
    e.timeStamp = t;
    double lat = 0.0;
    double lon = 0.0;
    GeographicLib::UTMUPS::Reverse(32, true, easting, northing, lat, lon);
    e.values.LAT = lat;
    e.values.LON = lon;
    e.validityMasks[pos::egodata::kLatMask] = pos::egodata::kValueSet;
    e.validityMasks[pos::egodata::kLonMask] = pos::egodata::kValueSet;
    e.values.Yaw = yaw;
    e.validityMasks[pos::egodata::kYawMask] = pos::egodata::kHeadingYawMask;
    e.values.velocityX = speed;
    e.validityMasks[pos::egodata::kVelocityXMask] = pos::egodata::kValueSet;
    return e;
}

/// A pose sample in X and Y with variances set.
inline pos::egodata::TEgoData poseSample(std::int64_t t, double x, double y, double yaw)
{
    pos::egodata::TEgoData e = pos::egodata::zeroEgoData();
    e.timeStamp = t;
    e.values.X = x;
    e.values.Y = y;
    e.values.Yaw = yaw;
    e.variances.X = 4.0;
    e.variances.Y = 4.0;
    e.variances.Yaw = 3.0;
    for (pos::egodata::EgoMask m : {pos::egodata::kXMask, pos::egodata::kYMask, pos::egodata::kYawMask}) {
        e.validityMasks[m] = pos::egodata::kValueSet | pos::egodata::kVarianceSet;
    }
    return e;
}

}  // namespace filter_test
