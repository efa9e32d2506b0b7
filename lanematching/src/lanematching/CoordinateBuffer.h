// CoordinateBuffer: a point count and room for 100 (longitude, latitude) pairs, the input of the
// line-string builder; camera lines and lane geometry conversion fill it.
#pragma once

#include <array>
#include <cstdint>

namespace zel::nav::sdk::positioning::lanematching {

/// One point in degrees.
struct LonLat {
    double longitude = 0.0;
    double latitude = 0.0;
};

struct CoordinateBuffer {
    static constexpr int32_t kCapacity = 100;

    int32_t count = 0;  ///< points in use
    std::array<LonLat, kCapacity> points{};
};

}  // namespace zel::nav::sdk::positioning::lanematching
