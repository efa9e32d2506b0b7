/*
 * Recomputes the errors after the update so that they match the moved estimates; a failed solve
 * returns before the update.
 */
#include "graph/GaussNewton.h"

#include "graph/SparseOptimizer.h"

namespace goc::graph {

OptimizationAlgorithm::Result GaussNewton::solve(int /*iteration*/, SparseOptimizer& optimizer) {
    optimizer.buildSystem();
    if (!optimizer.solveSystem(0.0)) {
        return Result::Fail;
    }
    optimizer.update(optimizer.solution());
    optimizer.computeActiveErrors();
    return Result::Ok;
}

}  // namespace goc::graph
