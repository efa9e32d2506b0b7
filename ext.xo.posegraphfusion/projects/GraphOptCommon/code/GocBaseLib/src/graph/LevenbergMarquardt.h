// Levenberg-Marquardt: damped steps (H + lambda I) dx = b, kept only when the robust chi2 falls
// as the gain ratio says, with the damping adapted after every trial.
#pragma once

#include "graph/OptimizationAlgorithm.h"

namespace goc::graph {

class LevenbergMarquardt : public OptimizationAlgorithm {
public:
    static constexpr int kMaxTrials = 10;
    static constexpr double kTau = 1e-5;

    // Damping of the first iteration; 0 or less: kTau times the largest diagonal entry of H.
    void setUserInitialLambda(double lambda) { userInitialLambda_ = lambda; }
    double userInitialLambda() const { return userInitialLambda_; }
    double currentLambda() const { return lambda_; }

    Result solve(int iteration, SparseOptimizer& optimizer) override;

private:
    double userInitialLambda_ = 0.0;
    double lambda_ = 0.0;
    double nu_ = 2.0;
};

}  // namespace goc::graph
