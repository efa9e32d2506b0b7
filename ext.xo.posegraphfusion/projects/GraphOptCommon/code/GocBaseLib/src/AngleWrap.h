// The two heading ranges of the pose-graph estimates: relative headings in [-pi, pi), absolute
// headings in [0, 2pi). Every place of the fusion library that wraps an angle uses these.
#pragma once

#include <cmath>

namespace goc {

constexpr double kPi = 3.141592653589793;
constexpr double kTwoPi = 6.283185307179586;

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
