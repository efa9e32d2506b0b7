// Sparse LDL' factorisation of the normal equations in natural or approximate-minimum-degree
// order, with the factor of the last system kept readable.
#pragma once

#include <vector>

#include <Eigen/Core>
#include <Eigen/SparseCholesky>

#include "graph/HessianSystem.h"

namespace goc::graph {

enum class Ordering { Natural, ApproximateMinimumDegree };

// Simplicial LDL' of an upper triangle that is already in its final order: the analysis reads the
// matrix as given, without the copies that the ordering step of the base class makes.
class PreorderedLDLT : public Eigen::SimplicialLDLT<SparseMatrix, Eigen::Upper, Eigen::NaturalOrdering<int>> {
public:
    void analyzePreordered(const SparseMatrix& upper) { analyzePattern_preordered(upper, true); }
};

using Permutation = Eigen::PermutationMatrix<Eigen::Dynamic, Eigen::Dynamic, int>;

class LinearSolver {
public:
    Ordering ordering() const { return ordering_; }
    // Takes effect at the next analysis.
    void setOrdering(Ordering ordering);
    // The pattern changed: the next factorisation analyses it first. The minimum-degree order
    // is taken over the blocks of rows that start at blockStarts (one per vertex), so that the
    // rows of a vertex stay together.
    void invalidate(std::vector<int> blockStarts);

    // Factorises the lower triangle of a symmetric matrix; false on a zero pivot.
    bool factorize(const SparseMatrix& lower);
    Eigen::VectorXd solve(const Eigen::VectorXd& b) const;
    // The block of A^-1 over rows and columns first .. first + size - 1 of A (given order), from a
    // forward substitution of the unit columns alone: with Z = L^-1 P E it is Z' D^-1 Z.
    Eigen::MatrixXd inverseBlock(int first, int size) const;

    // The last factorisation P A P' = L D L': L unit lower triangular, D diagonal.
    bool hasFactor() const { return factored_; }
    SparseMatrix matrixL() const;
    // L without its unit diagonal, as the factorisation stores it.
    const SparseMatrix& strictlyLowerL() const { return ldlt_.matrixL().nestedExpression(); }
    Eigen::VectorXd vectorD() const { return ldlt_.vectorD(); }
    // P of the factorisation; the identity in natural order, and in minimum-degree order for a
    // pattern of banded blocks, which has no fill to save.
    const Permutation& permutationP() const { return p_; }

private:
    bool analyse(const SparseMatrix& lower);
    // Whether every block of rows meets only itself and its neighbours in the pattern.
    bool blocksAreBanded(const SparseMatrix& lower) const;
    void orderBlocks(const SparseMatrix& lower);

    Ordering ordering_ = Ordering::Natural;
    bool analysed_ = false;
    bool factored_ = false;
    std::vector<int> blockStarts_;
    Permutation p_;
    bool reordered_ = false;
    // Value k of the permuted upper triangle is value sourceOfValue_[k] of the given lower one.
    std::vector<int> sourceOfValue_;
    SparseMatrix permuted_;
    PreorderedLDLT ldlt_;

    // Work space of the analysis, kept so that a new pattern reuses the memory of the last one.
    std::vector<int> blockOfStart_;
    SparseMatrix blockPattern_;
    Permutation blockOrder_;
    std::vector<int> lowerStarts_;
    std::vector<int> lowerRows_;
    std::vector<int> lowerSources_;
    std::vector<int> fill_;
};

}  // namespace goc::graph
