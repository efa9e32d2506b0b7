// One iteration of a non-linear least-squares method over the optimiser's normal equations.
#pragma once

namespace goc::graph {

class SparseOptimizer;

class OptimizationAlgorithm {
public:
    // Ok: go on; Terminate: the run ends after this iteration; Fail: the run failed.
    enum class Result { Ok, Terminate, Fail };

    virtual ~OptimizationAlgorithm() = default;
    // iteration counts from 0 in every run of SparseOptimizer::optimize.
    virtual Result solve(int iteration, SparseOptimizer& optimizer) = 0;
};

}  // namespace goc::graph
