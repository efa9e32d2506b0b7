// ScalarFilter: the first update and the (capped) filter step.
#include "zel/pos/vp/vpscalarfilter.h"

#include <algorithm>
#include <cmath>
#include <limits>

// Runs one shared filter step for both public updates; an infinite cap leaves the gain as
// computed.
bool ScalarFilter::update(double z, double s)
{
    return filter(z, s, std::numeric_limits<double>::infinity());
}

bool ScalarFilter::updateCapped(double z, double s, double dCap)
{
    return filter(z, s, dCap);
}

bool ScalarFilter::filter(double z, double s, double dCap)
{
    if (ui8Initialised == 0) {
        const double dInitialVariance = s * s;
        if (std::isfinite(z) && std::isfinite(dInitialVariance)) {
            dValue = z;
            dVariance = dInitialVariance;
            dFirstMeasurement = z;
            dFirstStd = s;
            ui8Initialised = 1;
        }
        // Also false after a successful first call, so false alone does not mean refusal.
        return false;
    }
    // With variance 4 and s 2 the gain is 4 / (4 + 4) = 0.5, which halves the variance.
    const double dRawGain = dVariance / (s * s + dVariance);
    // 0 / 0, when s and the variance are both zero, ends here.
    if (std::isnan(dRawGain)) {
        return false;
    }
    const double dGain = std::min(dCap, dRawGain);
    const double dNewValue = dValue + dGain * (z - dValue);
    const double dNewVariance = dVariance - dGain * dVariance;
    if (!std::isfinite(dNewValue) || !std::isfinite(dNewVariance)) {
        return false;
    }
    dValue = dNewValue;
    dVariance = dNewVariance;
    return true;
}
