// Levenberg-Marquardt: damped steps (H + lambda D) dx = b with Marquardt's scaling (D the diagonal
// of H, clamped), kept only when the robust chi2 falls. A kept step divides lambda by ten, a refused
// one is undone and multiplies it by ten; an iteration whose step would lower chi2 by no more than
// round-off ends the run without touching the estimate.
#pragma once

#include "graph/OptimizationAlgorithm.h"

namespace goc::graph {

class LevenbergMarquardt : public OptimizationAlgorithm {
public:
    static constexpr int kMaxTrials = 10;
    // Damping of the first iteration when the user gives none: the steps start close to
    // Gauss-Newton's, which the scaling keeps in proportion between metres and radians.
    static constexpr double kDefaultInitialLambda = 1e-6;
    // Kept steps lower lambda to this bound at most.
    static constexpr double kMinLambda = 1e-10;
    static constexpr double kLambdaFactor = 10.0;
    // A step whose predicted decrease is at most this share of chi2 is round-off: the estimate
    // is at its optimum.
    static constexpr double kRoundOffDecrease = 1e-12;

    // Damping of the first iteration of every run; 0 or less: kDefaultInitialLambda.
    void setUserInitialLambda(double lambda) { userInitialLambda_ = lambda; }
    double userInitialLambda() const { return userInitialLambda_; }
    double currentLambda() const { return lambda_; }

    Result solve(int iteration, SparseOptimizer& optimizer) override;

private:
    double userInitialLambda_ = 0.0;
    double lambda_ = 0.0;
};

}  // namespace goc::graph
