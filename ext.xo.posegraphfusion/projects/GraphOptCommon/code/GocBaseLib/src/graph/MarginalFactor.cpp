#include "graph/MarginalFactor.h"

#include <Eigen/Cholesky>
#include <Eigen/LU>

namespace goc::graph {

namespace {

std::optional<SparseMatrix> naturalOrderFactor(const LinearSolver& solver, int m) {
    const Eigen::VectorXd d = solver.vectorD();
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

std::optional<SparseMatrix> reorderedFactor(const LinearSolver& solver, int m) {
    const auto n = static_cast<int>(solver.vectorD().size());
    if (m == 0) {
        return SparseMatrix(0, 0);
    }
    const std::optional<Eigen::MatrixXd> covariance = marginalCovariance(solver, n - m, m);
    if (!covariance) {
        return std::nullopt;
    }
    const Eigen::MatrixXd information = covariance->inverse();
    const Eigen::LLT<Eigen::MatrixXd> cholesky(0.5 * (information + information.transpose()));
    if (cholesky.info() != Eigen::Success || !information.allFinite()) {
        return std::nullopt;
    }
    SparseMatrix r = Eigen::MatrixXd(cholesky.matrixL()).sparseView();
    r.prune(0.0);
    return r;
}

}  // namespace

std::optional<Eigen::MatrixXd> marginalCovariance(const LinearSolver& solver, int first, int size) {
    if (!solver.hasFactor()) {
        return std::nullopt;
    }
    const auto n = static_cast<int>(solver.vectorD().size());
    if (first < 0 || size < 0 || first > n - size) {
        return std::nullopt;
    }
    const Eigen::MatrixXd block = solver.inverseBlock(first, size);
    return Eigen::MatrixXd(0.5 * (block + block.transpose()));
}

std::optional<SparseMatrix> sqrtMarginalInformation(const LinearSolver& solver, int m) {
    if (!solver.hasFactor()) {
        return std::nullopt;
    }
    const auto n = static_cast<int>(solver.vectorD().size());
    if (m < 0 || m > n) {
        return std::nullopt;
    }
    return solver.ordering() == Ordering::Natural ? naturalOrderFactor(solver, m) : reorderedFactor(solver, m);
}

}  // namespace goc::graph
