// One run of an optimisation algorithm iteration by iteration, as SparseOptimizer::optimize runs
// it, with chi2 after every iteration and the stopping rule of the optimiser tests and benchmarks.
#pragma once

#include <vector>

#include "graph/OptimizationAlgorithm.h"
#include "graph/SparseOptimizer.h"

namespace goc::testsupport {

/// A run has converged when an iteration lowers chi2 by less than this share.
constexpr double kConvergedDecrease = 1e-6;

struct OptimizerRun {
    /// Iterations done, the one that ended the run included.
    int iterations = 0;
    /// chi2 before the first iteration and after each one.
    std::vector<double> chi2;
    bool failed = false;
    /// The algorithm ended the run (Terminate).
    bool terminated = false;

    double finalChi2() const { return chi2.back(); }
    /// Iterations until chi2 first came within the given relative distance of target (or below);
    /// -1 when it never did.
    int iterationsToReach(double target, double relative) const
    {
        for (std::size_t k = 0; k < chi2.size(); ++k) {
            if (chi2[k] <= target * (1.0 + relative)) {
                return static_cast<int>(k);
            }
        }
        return -1;
    }
    /// Iterations after which chi2 was higher than before.
    int rises() const
    {
        int count = 0;
        for (std::size_t k = 1; k < chi2.size(); ++k) {
            count += chi2[k] > chi2[k - 1] ? 1 : 0;
        }
        return count;
    }
};

/// Runs the graph's algorithm for up to maxIterations iterations from its current estimate; with
/// stopWhenConverged the run also ends at the first iteration that lowers chi2 by less than
/// kConvergedDecrease of it.
inline OptimizerRun runOptimizer(graph::SparseOptimizer& graph, int maxIterations, bool stopWhenConverged)
{
    OptimizerRun run;
    if (graph.algorithm() == nullptr || !graph.initializeOptimization()) {
        run.failed = true;
        run.chi2.push_back(graph.chi2());
        return run;
    }
    graph.computeActiveErrors();
    run.chi2.push_back(graph.chi2());
    for (int i = 0; i < maxIterations; ++i) {
        const graph::OptimizationAlgorithm::Result result = graph.algorithm()->solve(i, graph);
        if (result == graph::OptimizationAlgorithm::Result::Fail) {
            run.failed = true;
            break;
        }
        ++run.iterations;
        const double before = run.chi2.back();
        run.chi2.push_back(graph.chi2());
        if (result == graph::OptimizationAlgorithm::Result::Terminate) {
            run.terminated = true;
            break;
        }
        if (stopWhenConverged && before - run.chi2.back() < kConvergedDecrease * before) {
            break;
        }
    }
    return run;
}

}  // namespace goc::testsupport
