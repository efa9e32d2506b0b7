#include "graph/LinearSolver.h"

namespace goc::graph {

void LinearSolver::setOrdering(Ordering ordering) {
    if (ordering != ordering_) {
        ordering_ = ordering;
        analysed_ = false;
        factored_ = false;
    }
}

bool LinearSolver::factorize(const SparseMatrix& lower) {
    factored_ = false;
    size_ = static_cast<int>(lower.rows());
    const auto run = [&](auto& ldlt) {
        if (!analysed_) {
            ldlt.analyzePattern(lower);
            analysed_ = ldlt.info() == Eigen::Success;
            if (!analysed_) {
                return false;
            }
        }
        ldlt.factorize(lower);
        return ldlt.info() == Eigen::Success;
    };
    factored_ = ordering_ == Ordering::Natural ? run(natural_) : run(amd_);
    return factored_;
}

Eigen::VectorXd LinearSolver::solve(const Eigen::VectorXd& b) const {
    return ordering_ == Ordering::Natural ? Eigen::VectorXd(natural_.solve(b)) : Eigen::VectorXd(amd_.solve(b));
}

SparseMatrix LinearSolver::matrixL() const {
    SparseMatrix l;
    if (ordering_ == Ordering::Natural) {
        l = natural_.matrixL();
    } else {
        l = amd_.matrixL();
    }
    return l;
}

Eigen::VectorXd LinearSolver::vectorD() const {
    return ordering_ == Ordering::Natural ? natural_.vectorD() : amd_.vectorD();
}

Permutation LinearSolver::permutationP() const {
    const Permutation& p = ordering_ == Ordering::Natural ? natural_.permutationP() : amd_.permutationP();
    if (p.size() == size_) {
        return p;
    }
    Permutation identity(size_);
    identity.setIdentity();
    return identity;
}

}  // namespace goc::graph
