#include "graph/LevenbergMarquardtOptions.h"

#include <cmath>
#include <sstream>
#include <stdexcept>

namespace goc::graph {

namespace {

// Throws for `value` of the option `name` unless `valid`; `rule` says what the option takes.
void require(bool valid, const char* name, double value, const char* rule) {
    if (!valid) {
        std::ostringstream text;
        text << "Levenberg-Marquardt option " << name << " must be " << rule << ", not " << value;
        throw std::invalid_argument(text.str());
    }
}

bool finiteAbove(double value, double bound) { return std::isfinite(value) && value > bound; }

}  // namespace

void checkLevenbergMarquardtOptions(const LevenbergMarquardtOptions& options) {
    require(std::isfinite(options.initialLambda) && options.initialLambda >= 0.0, "initialLambda",
            options.initialLambda, "finite and at least 0");
    require(finiteAbove(options.defaultInitialLambda, 0.0), "defaultInitialLambda", options.defaultInitialLambda,
            "finite and above 0");
    require(finiteAbove(options.minLambda, 0.0), "minLambda", options.minLambda, "finite and above 0");
    require(finiteAbove(options.lambdaFactor, 1.0), "lambdaFactor", options.lambdaFactor, "finite and above 1");
    require(options.maxTrials >= 1, "maxTrials", options.maxTrials, "at least 1");
    require(std::isfinite(options.roundOffDecrease) && options.roundOffDecrease >= 0.0 &&
                options.roundOffDecrease < 1.0,
            "roundOffDecrease", options.roundOffDecrease, "at least 0 and below 1");
    require(finiteAbove(options.damping.min, 0.0), "damping.min", options.damping.min, "finite and above 0");
    require(std::isfinite(options.damping.max) && options.damping.max >= options.damping.min, "damping.max",
            options.damping.max, "finite and at least damping.min");
}

}  // namespace goc::graph
