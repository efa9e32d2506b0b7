// Levenberg-Marquardt: damped steps (H + lambda D) dx = b with Marquardt's scaling (D the diagonal
// of H, clamped), kept only when the robust chi2 falls. A kept step divides lambda by the options'
// factor, a refused one is undone and multiplies it; an iteration whose step would lower chi2 by
// no more than round-off ends the run without touching the estimate.
#pragma once

#include "graph/LevenbergMarquardtOptions.h"
#include "graph/OptimizationAlgorithm.h"

namespace goc::graph {

class LevenbergMarquardt : public OptimizationAlgorithm {
public:
    // Throws std::invalid_argument for options that checkLevenbergMarquardtOptions refuses.
    explicit LevenbergMarquardt(const LevenbergMarquardtOptions& options = {});

    const LevenbergMarquardtOptions& options() const { return options_; }
    // Damping of the first iteration of every run; 0: the options' default.
    double userInitialLambda() const { return options_.initialLambda; }
    double currentLambda() const { return lambda_; }

    Result solve(int iteration, SparseOptimizer& optimizer) override;

private:
    LevenbergMarquardtOptions options_;
    double lambda_ = 0.0;
};

}  // namespace goc::graph
