// Landmark types with the names the GML exporter writes, and the coordinate formats of a
// landmark's points.
#pragma once

#include <cstdint>
#include <string>

namespace TavinInterfaces {

enum LandmarkType : std::int32_t {
    DEFAULT_LANDMARK = -1,
    ARROW_STRAIGHT = 0,
    ARROW_LEFT = 1,
    ARROW_RIGHT = 2,
    ARROW_LEFT_RIGHT = 3,
    ARROW_STRAIGHT_LEFT = 4,
    ARROW_STRAIGHT_RIGHT = 5,
    CURB = 6,
    DASHED = 7,
    MISC = 8,
    POLE = 9,
    SOLID = 10,
    STOPLINE = 11,
    CORNER = 12,
    PLANE = 13,
    LANE_BOUNDARY = 14,
};

enum CoordinateFormat : std::int32_t {
    UNSPECIFIED = 0,  ///< taken unchanged
    WGS84 = 1,        ///< x longitude, y latitude in degrees
    UTM = 2,          ///< easting and northing in metres, zone 32 north
    ENU = 3,          ///< east and north in metres from the landmark's reference position
};

/// The name of a type; "TYPE_UNKNOWN" for a value without one.
std::string landmarkTypeName(std::int32_t type);

}  // namespace TavinInterfaces
