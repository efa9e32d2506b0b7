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
    std::vector<int> blockOfRow(static_cast<size_t>(n), 0);
    const auto blocks = static_cast<int>(blockStarts_.size());
    for (int b = 0; b < blocks; ++b) {
        const int end = b + 1 < blocks ? blockStarts_[static_cast<size_t>(b) + 1] : n;
        for (int r = blockStarts_[static_cast<size_t>(b)]; r < end; ++r) {
            blockOfRow[static_cast<size_t>(r)] = b;
        }
    }
    // Blocks are dense: the first row of a block in the first column of another marks the pair.
    std::vector<bool> startsBlock(static_cast<size_t>(n), false);
    for (const int start : blockStarts_) {
        startsBlock[static_cast<size_t>(start)] = true;
    }
    std::vector<Eigen::Triplet<double, int>> entries;
    for (int cb = 0; cb < blocks; ++cb) {
        for (SparseMatrix::InnerIterator it(lower, blockStarts_[static_cast<size_t>(cb)]); it; ++it) {
            if (startsBlock[static_cast<size_t>(it.row())]) {
                const int rb = blockOfRow[static_cast<size_t>(it.row())];
                entries.emplace_back(rb, cb, 1.0);
                entries.emplace_back(cb, rb, 1.0);
            }
        }
    }
    SparseMatrix pattern(blocks, blocks);
    pattern.setFromTriplets(entries.begin(), entries.end());
    Permutation blockOrder;
    Eigen::AMDOrdering<int>()(pattern, blockOrder);

    // blockOrder lists the old blocks in their new order; P maps old rows to new ones.
    Permutation inverse(n);
    int next = 0;
    for (int k = 0; k < blocks; ++k) {
        const int b = blockOrder.indices()[k];
        const int end = b + 1 < blocks ? blockStarts_[static_cast<size_t>(b) + 1] : n;
        for (int r = blockStarts_[static_cast<size_t>(b)]; r < end; ++r) {
            inverse.indices()[next++] = r;
        }
    }
    p_ = inverse.inverse();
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
    // lower triangle; the factorisation reads an upper triangle in place.
    const int* perm = p_.indices().data();
    const int* outer = lower.outerIndexPtr();
    const int* inner = lower.innerIndexPtr();
    std::vector<int> starts(static_cast<size_t>(n) + 1, 0);
    for (int col = 0; col < n; ++col) {
        for (int k = outer[col]; k < outer[col + 1]; ++k) {
            ++starts[static_cast<size_t>(std::max(perm[inner[k]], perm[col])) + 1];
        }
    }
    for (size_t c = 0; c < static_cast<size_t>(n); ++c) {
        starts[c + 1] += starts[c];
    }
    const auto nonZeros = static_cast<size_t>(starts.back());
    std::vector<std::pair<int, int>> rowAndSource(nonZeros);
    std::vector<int> fill(starts.begin(), starts.end() - 1);
    for (int col = 0; col < n; ++col) {
        for (int k = outer[col]; k < outer[col + 1]; ++k) {
            const int a = perm[inner[k]];
            const int b = perm[col];
            rowAndSource[static_cast<size_t>(fill[static_cast<size_t>(std::max(a, b))]++)] = {std::min(a, b), k};
        }
    }
    permuted_ = SparseMatrix(n, n);
    permuted_.resizeNonZeros(static_cast<Eigen::Index>(nonZeros));
    std::copy(starts.begin(), starts.end(), permuted_.outerIndexPtr());
    sourceOfValue_.resize(nonZeros);
    for (size_t c = 0; c < static_cast<size_t>(n); ++c) {
        std::sort(rowAndSource.begin() + starts[c], rowAndSource.begin() + starts[c + 1]);
    }
    for (size_t k = 0; k < nonZeros; ++k) {
        permuted_.innerIndexPtr()[k] = rowAndSource[k].first;
        permuted_.valuePtr()[k] = 0.0;
        sourceOfValue_[k] = rowAndSource[k].second;
    }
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
