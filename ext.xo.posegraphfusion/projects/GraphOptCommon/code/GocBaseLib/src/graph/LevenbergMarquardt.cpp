#include "graph/LevenbergMarquardt.h"

#include <algorithm>

#include "graph/SparseOptimizer.h"

namespace goc::graph {

LevenbergMarquardt::LevenbergMarquardt(const LevenbergMarquardtOptions& options) : options_(options) {
    checkLevenbergMarquardtOptions(options_);
}

OptimizationAlgorithm::Result LevenbergMarquardt::solve(int iteration, SparseOptimizer& optimizer) {
    const double chi2Before = optimizer.robustChi2();
    optimizer.setDampingBounds(options_.damping);
    optimizer.buildSystem();
    if (iteration == 0) {
        lambda_ = options_.initialLambda > 0.0 ? options_.initialLambda : options_.defaultInitialLambda;
    }
    const HessianSystem& system = optimizer.system();
    for (int trial = 0; trial < options_.maxTrials; ++trial) {
        if (optimizer.solveSystem(lambda_)) {
            const Eigen::VectorXd& dx = optimizer.solution();
            // chi2 - chi2(dx) of the quadratic model, 2 b'dx - dx'H dx, with (H + lambda D) dx = b.
            const double predicted = dx.dot(lambda_ * system.dampingScale().cwiseProduct(dx) + system.b());
            if (!(predicted > options_.roundOffDecrease * chi2Before)) {
                return Result::Terminate;
            }
            optimizer.push();
            optimizer.update(dx);
            optimizer.computeActiveErrors();
            if (optimizer.robustChi2() < chi2Before) {
                optimizer.discardTop();
                // A run that starts below the floor stays there.
                lambda_ = std::min(lambda_, std::max(lambda_ / options_.lambdaFactor, options_.minLambda));
                return Result::Ok;
            }
            optimizer.pop();
            optimizer.computeActiveErrors();
        }
        lambda_ *= options_.lambdaFactor;
    }
    return Result::Terminate;
}

}  // namespace goc::graph
