#include "graph/LinearSolver.h"

#include <algorithm>
#include <utility>

#include <Eigen/OrderingMethods>

namespace goc::graph {

void LinearSolver::setOrdering(Ordering ordering) {
    if (ordering != ordering_) {
        ordering_ = ordering;
        analysed_ = false;
        factored_ = false;
    }
}

void LinearSolver::invalidate(std::vector<int> blockStarts) {
    blockStarts_ = std::move(blockStarts);
    analysed_ = false;
    factored_ = false;
}

void LinearSolver::orderBlocks(const SparseMatrix& lower) {
    const auto n = static_cast<int>(lower.rows());
    const auto blocks = static_cast<int>(blockStarts_.size());
    // Blocks are dense: the first row of a block in the first column of another marks the pair.
    blockOfStart_.assign(static_cast<size_t>(n), -1);
    for (int b = 0; b < blocks; ++b) {
        blockOfStart_[static_cast<size_t>(blockStarts_[static_cast<size_t>(b)])] = b;
    }
    // The symmetric pattern of the blocks, diagonal included, each column's rows in increasing
    // order: a pair enters the later block's column as it is met in the earlier one's, and the
    // earlier ones are met first.
    blockPattern_.resize(blocks, blocks);
    int* outer = blockPattern_.outerIndexPtr();
    for (int cb = 0; cb < blocks; ++cb) {
        for (SparseMatrix::InnerIterator it(lower, blockStarts_[static_cast<size_t>(cb)]); it; ++it) {
            const int rb = blockOfStart_[static_cast<size_t>(it.row())];
            if (rb >= 0) {
                ++outer[cb + 1];
                outer[rb + 1] += rb != cb ? 1 : 0;
            }
        }
    }
    for (int b = 0; b < blocks; ++b) {
        outer[b + 1] += outer[b];
    }
    blockPattern_.resizeNonZeros(outer[blocks]);
    int* inner = blockPattern_.innerIndexPtr();
    std::fill(blockPattern_.valuePtr(), blockPattern_.valuePtr() + outer[blocks], 1.0);
    fill_.assign(outer, outer + blocks);
    for (int cb = 0; cb < blocks; ++cb) {
        for (SparseMatrix::InnerIterator it(lower, blockStarts_[static_cast<size_t>(cb)]); it; ++it) {
            const int rb = blockOfStart_[static_cast<size_t>(it.row())];
            if (rb >= 0) {
                inner[fill_[static_cast<size_t>(cb)]++] = rb;
                if (rb != cb) {
                    inner[fill_[static_cast<size_t>(rb)]++] = cb;
                }
            }
        }
    }
    // The pattern is symmetric already: the ordering runs on it directly, without the A' + A
    // that AMDOrdering forms first. It consumes the pattern.
    Eigen::internal::minimum_degree_ordering(blockPattern_, blockOrder_);

    // blockOrder_ lists the old blocks in their new order; P maps old rows to new ones.
    p_.resize(n);
    int next = 0;
    for (int k = 0; k < blocks; ++k) {
        const int b = blockOrder_.indices()[k];
        const int end = b + 1 < blocks ? blockStarts_[static_cast<size_t>(b) + 1] : n;
        for (int r = blockStarts_[static_cast<size_t>(b)]; r < end; ++r) {
            p_.indices()[r] = next++;
        }
    }
}

bool LinearSolver::blocksAreBanded(const SparseMatrix& lower) const {
    const auto blocks = static_cast<int>(blockStarts_.size());
    for (int cb = 0; cb + 1 < blocks; ++cb) {
        // The lower triangle holds the rows at and below the column: banded while none lies
        // beyond the next block.
        const int beyond = cb + 2 < blocks ? blockStarts_[static_cast<size_t>(cb) + 2] : static_cast<int>(lower.rows());
        for (SparseMatrix::InnerIterator it(lower, blockStarts_[static_cast<size_t>(cb)]); it; ++it) {
            if (it.row() >= beyond) {
                return false;
            }
        }
    }
    return true;
}

bool LinearSolver::analyse(const SparseMatrix& lower) {
    const auto n = static_cast<int>(lower.rows());
    // A chain of blocks, each tied to the next only, factors without fill as it stands.
    reordered_ = ordering_ == Ordering::ApproximateMinimumDegree && !blockStarts_.empty() &&
                 blockStarts_.back() < n && !blocksAreBanded(lower);
    if (reordered_) {
        orderBlocks(lower);
    } else {
        p_.resize(n);
        p_.setIdentity();
    }
    // Lay out the upper triangle of P A P' once, with the position of each value in the given
    // lower triangle; the factorisation reads an upper triangle in place. The entries go by their
    // smaller new index first (the lower triangle of P A P'), and then by their larger one: read
    // column by column, that transposition leaves the rows of each column in increasing order.
    const int* perm = p_.indices().data();
    const int* outer = lower.outerIndexPtr();
    const int* inner = lower.innerIndexPtr();
    const auto nonZeros = static_cast<size_t>(outer[n]);
    lowerStarts_.assign(static_cast<size_t>(n) + 1, 0);
    for (int col = 0; col < n; ++col) {
        for (int k = outer[col]; k < outer[col + 1]; ++k) {
            ++lowerStarts_[static_cast<size_t>(std::min(perm[inner[k]], perm[col])) + 1];
        }
    }
    for (size_t c = 0; c < static_cast<size_t>(n); ++c) {
        lowerStarts_[c + 1] += lowerStarts_[c];
    }
    lowerRows_.resize(nonZeros);
    lowerSources_.resize(nonZeros);
    fill_.assign(lowerStarts_.begin(), lowerStarts_.end() - 1);
    for (int col = 0; col < n; ++col) {
        for (int k = outer[col]; k < outer[col + 1]; ++k) {
            const int a = perm[inner[k]];
            const int b = perm[col];
            const auto at = static_cast<size_t>(fill_[static_cast<size_t>(std::min(a, b))]++);
            lowerRows_[at] = std::max(a, b);
            lowerSources_[at] = k;
        }
    }
    permuted_.resize(n, n);
    permuted_.resizeNonZeros(static_cast<Eigen::Index>(nonZeros));
    int* upperOuter = permuted_.outerIndexPtr();
    int* upperInner = permuted_.innerIndexPtr();
    for (const int row : lowerRows_) {
        ++upperOuter[row + 1];
    }
    for (int c = 0; c < n; ++c) {
        upperOuter[c + 1] += upperOuter[c];
    }
    fill_.assign(upperOuter, upperOuter + n);
    sourceOfValue_.resize(nonZeros);
    for (int c = 0; c < n; ++c) {
        for (int k = lowerStarts_[static_cast<size_t>(c)]; k < lowerStarts_[static_cast<size_t>(c) + 1]; ++k) {
            const auto at = static_cast<size_t>(fill_[static_cast<size_t>(lowerRows_[static_cast<size_t>(k)])]++);
            upperInner[at] = c;
            sourceOfValue_[at] = lowerSources_[static_cast<size_t>(k)];
        }
    }
    std::fill(permuted_.valuePtr(), permuted_.valuePtr() + nonZeros, 0.0);
    ldlt_.analyzePreordered(permuted_);
    return ldlt_.info() == Eigen::Success;
}

bool LinearSolver::factorize(const SparseMatrix& lower) {
    factored_ = false;
    if (!analysed_) {
        analysed_ = analyse(lower);
        if (!analysed_) {
            return false;
        }
    }
    const double* source = lower.valuePtr();
    double* target = permuted_.valuePtr();
    for (size_t k = 0; k < sourceOfValue_.size(); ++k) {
        target[k] = source[sourceOfValue_[k]];
    }
    ldlt_.factorize(permuted_);
    factored_ = ldlt_.info() == Eigen::Success;
    return factored_;
}

Eigen::VectorXd LinearSolver::solve(const Eigen::VectorXd& b) const {
    if (!reordered_) {
        return ldlt_.solve(b);
    }
    const Eigen::VectorXd y = ldlt_.solve(p_ * b);
    return p_.inverse() * y;
}

Eigen::MatrixXd LinearSolver::inverseBlock(int first, int size) const {
    const auto n = static_cast<int>(permuted_.rows());
    Eigen::MatrixXd z = Eigen::MatrixXd::Zero(n, size);
    int lowest = n;
    for (int c = 0; c < size; ++c) {
        const int row = p_.indices()[first + c];
        z(row, c) = 1.0;
        lowest = std::min(lowest, row);
    }
    // The substitution passes over zeros; the rows above the lowest unit stay zero.
    ldlt_.matrixL().solveInPlace(z);
    const auto tail = n - lowest;
    const Eigen::MatrixXd zTail = z.bottomRows(tail);
    const Eigen::VectorXd inverseD = ldlt_.vectorD().tail(tail).cwiseInverse();
    return zTail.transpose() * inverseD.asDiagonal() * zTail;
}

SparseMatrix LinearSolver::matrixL() const {
    SparseMatrix l = ldlt_.matrixL();
    return l;
}

}  // namespace goc::graph
