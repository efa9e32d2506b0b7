// Sparse LDL' factorisation of the normal equations in natural or approximate-minimum-degree
// order, with the factor of the last system kept readable.
#pragma once

#include <Eigen/Core>
#include <Eigen/OrderingMethods>
#include <Eigen/SparseCholesky>

#include "graph/HessianSystem.h"

namespace goc::graph {

enum class Ordering { Natural, ApproximateMinimumDegree };

using Permutation = Eigen::PermutationMatrix<Eigen::Dynamic, Eigen::Dynamic, int>;

class LinearSolver {
public:
    Ordering ordering() const { return ordering_; }
    // Takes effect at the next analysis.
    void setOrdering(Ordering ordering);
    // The pattern changed: the next factorisation analyses it first.
    void invalidate() { analysed_ = false; }

    // Factorises the lower triangle of a symmetric matrix; false on a zero pivot.
    bool factorize(const SparseMatrix& lower);
    Eigen::VectorXd solve(const Eigen::VectorXd& b) const;

    // The last factorisation P A P' = L D L': L unit lower triangular, D diagonal.
    bool hasFactor() const { return factored_; }
    SparseMatrix matrixL() const;
    Eigen::VectorXd vectorD() const;
    // P of the factorisation; the identity in natural order.
    Permutation permutationP() const;

private:
    Ordering ordering_ = Ordering::Natural;
    bool analysed_ = false;
    bool factored_ = false;
    int size_ = 0;
    Eigen::SimplicialLDLT<SparseMatrix, Eigen::Lower, Eigen::NaturalOrdering<int>> natural_;
    Eigen::SimplicialLDLT<SparseMatrix, Eigen::Lower, Eigen::AMDOrdering<int>> amd_;
};

}  // namespace goc::graph
