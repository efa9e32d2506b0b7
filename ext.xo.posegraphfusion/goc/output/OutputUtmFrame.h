// The UTM zone and hemisphere in which the geodetic graph outputs read the graph's coordinates.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>

namespace goc::output {

struct OutputUtmFrame {
    std::int32_t zone = 32;
    bool north = true;
};

/// Latitude and longitude in degrees of (x, y) in the frame (no MGRS limits); empty when the
/// projection refuses the point.
std::optional<std::pair<double, double>> utmToGeodetic(const OutputUtmFrame& frame, double x, double y);

}  // namespace goc::output
