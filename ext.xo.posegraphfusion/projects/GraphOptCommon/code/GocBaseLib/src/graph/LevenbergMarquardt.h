// Levenberg-Marquardt: damped steps (H + lambda I) dx = b, kept only when the robust chi2 falls,
// with the damping schedule of Madsen, Nielsen and Tingleff ("Methods for non-linear least squares
// problems"): a kept step with gain ratio rho scales lambda by max(1/3, 1 - (2 rho - 1)^3) and
// resets nu to 2; a refused one is undone and scales lambda by nu, which doubles.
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

    // The factor of lambda after a kept step with gain ratio rho > 0: 1/3 from rho 0.94 on (the
    // quadratic model fits), 1 at rho 1/2, towards 2 as rho falls to 0.
    static double acceptedStepFactor(double rho);

private:
    double userInitialLambda_ = 0.0;
    double lambda_ = 0.0;
    double nu_ = 2.0;
};

}  // namespace goc::graph
