#include "graph/LevenbergMarquardt.h"

#include <algorithm>

#include "graph/SparseOptimizer.h"

namespace goc::graph {

OptimizationAlgorithm::Result LevenbergMarquardt::solve(int iteration, SparseOptimizer& optimizer) {
    const double chi2Before = optimizer.robustChi2();
    optimizer.buildSystem();
    if (iteration == 0) {
        lambda_ = userInitialLambda_ > 0.0 ? userInitialLambda_ : kDefaultInitialLambda;
    }
    const HessianSystem& system = optimizer.system();
    for (int trial = 0; trial < kMaxTrials; ++trial) {
        if (optimizer.solveSystem(lambda_)) {
            const Eigen::VectorXd& dx = optimizer.solution();
            // chi2 - chi2(dx) of the quadratic model, 2 b'dx - dx'H dx, with (H + lambda D) dx = b.
            const double predicted = dx.dot(lambda_ * system.dampingScale().cwiseProduct(dx) + system.b());
            if (!(predicted > kRoundOffDecrease * chi2Before)) {
                return Result::Terminate;
            }
            optimizer.push();
            optimizer.update(dx);
            optimizer.computeActiveErrors();
            if (optimizer.robustChi2() < chi2Before) {
                optimizer.discardTop();
                // A run that starts below the floor stays there.
                lambda_ = std::min(lambda_, std::max(lambda_ / kLambdaFactor, kMinLambda));
                return Result::Ok;
            }
            optimizer.pop();
            optimizer.computeActiveErrors();
        }
        lambda_ *= kLambdaFactor;
    }
    return Result::Terminate;
}

}  // namespace goc::graph
