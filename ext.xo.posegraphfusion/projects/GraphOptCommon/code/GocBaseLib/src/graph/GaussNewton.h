// Gauss-Newton: solve H dx = b and apply dx; a zero pivot fails the iteration.
#pragma once

#include "graph/OptimizationAlgorithm.h"

namespace goc::graph {

class GaussNewton : public OptimizationAlgorithm {
public:
    Result solve(int iteration, SparseOptimizer& optimizer) override;
};

}  // namespace goc::graph
