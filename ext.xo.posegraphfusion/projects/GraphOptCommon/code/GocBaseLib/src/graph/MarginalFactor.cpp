#include "graph/MarginalFactor.h"

namespace goc::graph {

std::optional<SparseMatrix> sqrtMarginalInformation(const LinearSolver& solver, int m) {
    if (!solver.hasFactor() || solver.ordering() != Ordering::Natural) {
        return std::nullopt;
    }
    const Eigen::VectorXd d = solver.vectorD();
    const auto n = static_cast<int>(d.size());
    if (m < 0 || m > n) {
        return std::nullopt;
    }
    const Eigen::VectorXd d2 = d.tail(m);
    if ((d2.array() < 0.0).any()) {
        return std::nullopt;
    }
    SparseMatrix unit(m, m);
    unit.setIdentity();
    const SparseMatrix l22 = SparseMatrix(solver.strictlyLowerL().bottomRightCorner(m, m)) + unit;
    SparseMatrix r = l22 * d2.cwiseSqrt().asDiagonal();
    r.prune(0.0);
    return r;
}

}  // namespace goc::graph
