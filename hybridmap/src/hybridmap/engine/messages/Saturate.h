// Conversion of a scaled measurement into an integer field of a sensor message: values beyond the
// field's range take its nearest bound and NaN gives 0, so that no outside value is undefined.
#pragma once

#include <cmath>
#include <limits>

namespace hybridmap {

/// `value` truncated toward zero into T.
template <typename T>
T saturate(double value)
{
    if (std::isnan(value)) {
        return T{0};
    }
    constexpr double low = static_cast<double>(std::numeric_limits<T>::min());
    constexpr double high = static_cast<double>(std::numeric_limits<T>::max());
    if (value <= low) {
        return std::numeric_limits<T>::min();
    }
    if (value >= high) {
        return std::numeric_limits<T>::max();
    }
    return static_cast<T>(value);
}

}  // namespace hybridmap
