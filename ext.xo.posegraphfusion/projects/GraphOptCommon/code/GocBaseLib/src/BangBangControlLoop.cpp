/*
 * Chooses a signed change for a count by the side of the target on which the measured value lies.
 */
#include "BangBangControlLoop.h"

#include <cmath>

namespace goc::misc {

std::int32_t BangBangControlLoop::step(std::int32_t n, double measured, double target) const
{
    if (std::abs(measured - target) <= deadBand) {
        return 0;
    }
    if (measured < target) {
        // The floor drops fractions: n = 9 with gain 0.1 gives 0, so a small count may not grow.
        return static_cast<std::int32_t>(std::floor(n * upGain));
    }
    return -static_cast<std::int32_t>(std::floor(n * downGain));
}

}  // namespace goc::misc
