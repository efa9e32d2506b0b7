// The two heading ranges of the pose-graph estimates: relative headings in [-pi, pi), absolute
// headings in [0, 2pi). Every place of the fusion library that wraps an angle uses these.
#pragma once

#include "geo/GeoConstants.h"

#include <cmath>

namespace goc {

using ::pos::geo::kPi;
inline const double kTwoPi = 2.0 * kPi;

// Odometry wrap into [-pi, pi): pi itself becomes -pi; a value in range (and NaN) stays as it is.
inline double wrapMinusPiToPi(double v) {
    if (v >= -kPi && v < kPi) {
        return v;
    }
    if (std::isnan(v)) {
        return v;
    }
    return std::fmod(std::fmod(v + kPi, kTwoPi) + kTwoPi, kTwoPi) - kPi;
}

// Absolute wrap into [0, 2pi): 2pi becomes 0; a value in range (and NaN) stays as it is.
inline double wrap0To2Pi(double v) {
    if (v >= 0.0 && v < kTwoPi) {
        return v;
    }
    if (std::isnan(v)) {
        return v;
    }
    return std::fmod(std::fmod(v, kTwoPi) + kTwoPi, kTwoPi);
}

}  // namespace goc
