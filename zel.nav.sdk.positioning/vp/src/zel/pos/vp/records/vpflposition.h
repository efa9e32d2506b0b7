// The fusion layer's position with its covariance and its GNSS-only state, as map matching
// reads them after a step.
#pragma once

#include <cstdint>

/// A position in 1e-5 degree, longitude first, with its covariance {var lat, cov, cov, var lon}
/// in (1e-5 degree)^2.
struct FLPositionInfo {
    int32_t i32Lon;
    int32_t i32Lat;
    double adCovariance[4];
};

struct GPSOnlyInfo {
    uint8_t ui8GpsOnly;     ///< 1 while dead reckoning runs from GNSS alone
    int16_t i16Quality;
    uint8_t ui8Status1;
    uint8_t ui8Status2;
};
