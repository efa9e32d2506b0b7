#include "graph/LevenbergMarquardt.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "graph/SparseOptimizer.h"

namespace goc::graph {

double LevenbergMarquardt::acceptedStepFactor(double rho) {
    return std::max(1.0 / 3.0, 1.0 - std::pow(2.0 * rho - 1.0, 3));
}

OptimizationAlgorithm::Result LevenbergMarquardt::solve(int iteration, SparseOptimizer& optimizer) {
    const double chi2Before = optimizer.robustChi2();
    optimizer.buildSystem();
    if (iteration == 0) {
        lambda_ = userInitialLambda_ > 0.0 ? userInitialLambda_ : kTau * optimizer.system().maxDiagonal();
        nu_ = 2.0;
    }
    for (int trial = 0; trial < kMaxTrials; ++trial) {
        optimizer.push();
        double chi2After = std::numeric_limits<double>::infinity();
        double predicted = 1e-3;
        if (optimizer.solveSystem(lambda_)) {
            const Eigen::VectorXd& dx = optimizer.solution();
            predicted += dx.dot(lambda_ * dx + optimizer.system().b());
            optimizer.update(dx);
            optimizer.computeActiveErrors();
            chi2After = optimizer.robustChi2();
        }
        const double rho = (chi2Before - chi2After) / predicted;
        if (rho > 0.0 && std::isfinite(rho)) {
            lambda_ *= acceptedStepFactor(rho);
            nu_ = 2.0;
            optimizer.discardTop();
            return Result::Ok;
        }
        lambda_ *= nu_;
        nu_ *= 2.0;
        optimizer.pop();
        optimizer.computeActiveErrors();
    }
    return Result::Terminate;
}

}  // namespace goc::graph
