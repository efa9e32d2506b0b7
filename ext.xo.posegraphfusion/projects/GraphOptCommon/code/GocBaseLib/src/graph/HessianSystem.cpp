#include "graph/HessianSystem.h"

#include <algorithm>
#include <map>
#include <utility>

#include "graph/Edge.h"
#include "graph/Vertex.h"

namespace goc::graph {

namespace {

// A dense column-major block of H in the block store.
struct HessianBlock {
    int row;
    int rows;
    int offset;
};

}  // namespace

void HessianSystem::setUp(const std::vector<Vertex*>& freeVertices, const std::vector<Edge*>& edges) {
    int n = 0;
    std::vector<int> ordinalOfRow;
    std::vector<std::vector<HessianBlock>> columns(freeVertices.size());
    int storeSize = 0;
    for (size_t k = 0; k < freeVertices.size(); ++k) {
        Vertex* v = freeVertices[k];
        const int d = v->dimension();
        v->hessianIndex_ = n;
        columns[k].push_back({n, d, storeSize});
        storeSize += d * d;
        ordinalOfRow.resize(static_cast<size_t>(n + d), static_cast<int>(k));
        n += d;
    }

    // Blocks between two free vertices sit below the diagonal: the later vertex gives the rows.
    std::map<std::pair<int, int>, int> offDiagonalOffsets;
    std::vector<std::pair<Edge*, int>> offDiagonalOfEdge;
    for (Edge* e : edges) {
        e->offDiagonal_ = nullptr;
        const Vertex* vi = e->vertex(0);
        const Vertex* vj = e->vertex(1);
        if (vi->hessianIndex() < 0 || vj->hessianIndex() < 0) {
            continue;
        }
        const bool jIsRow = vj->hessianIndex() > vi->hessianIndex();
        const Vertex* rowVertex = jIsRow ? vj : vi;
        const Vertex* colVertex = jIsRow ? vi : vj;
        e->offTransposed_ = jIsRow;
        const auto key = std::make_pair(rowVertex->hessianIndex(), colVertex->hessianIndex());
        auto it = offDiagonalOffsets.find(key);
        if (it == offDiagonalOffsets.end()) {
            it = offDiagonalOffsets.emplace(key, storeSize).first;
            const auto column = static_cast<size_t>(ordinalOfRow[static_cast<size_t>(key.second)]);
            columns[column].push_back({key.first, rowVertex->dimension(), storeSize});
            storeSize += rowVertex->dimension() * colVertex->dimension();
        }
        offDiagonalOfEdge.emplace_back(e, it->second);
    }
    blocks_.assign(static_cast<size_t>(storeSize), 0.0);
    b_ = Eigen::VectorXd::Zero(n);
    dampingScale_ = Eigen::VectorXd::Constant(n, kMinDampingScale);

    for (Edge* e : edges) {
        for (size_t i = 0; i < 2; ++i) {
            const Vertex* v = e->vertex(i);
            const int row = v->hessianIndex();
            if (row < 0) {
                e->diagonal_[i] = nullptr;
                e->rhs_[i] = nullptr;
                continue;
            }
            const auto& diagonal = columns[static_cast<size_t>(ordinalOfRow[static_cast<size_t>(row)])].front();
            e->diagonal_[i] = blocks_.data() + diagonal.offset;
            e->rhs_[i] = b_.data() + row;
        }
    }
    for (const auto& [e, offset] : offDiagonalOfEdge) {
        e->offDiagonal_ = blocks_.data() + offset;
    }

    // Compressed columns of the lower triangle: the diagonal block first, then the blocks below.
    std::vector<int> outer(static_cast<size_t>(n) + 1, 0);
    std::vector<int> inner;
    sourceOfValue_.clear();
    diagonalPositions_.assign(static_cast<size_t>(n), 0);
    for (auto& column : columns) {
        std::sort(column.begin(), column.end(),
                  [](const HessianBlock& a, const HessianBlock& b) { return a.row < b.row; });
        const int col = column.front().row;
        const int cols = column.front().rows;
        for (int q = 0; q < cols; ++q) {
            outer[static_cast<size_t>(col + q)] = static_cast<int>(inner.size());
            for (size_t k = 0; k < column.size(); ++k) {
                const HessianBlock& block = column[k];
                for (int p = (k == 0 ? q : 0); p < block.rows; ++p) {
                    if (k == 0 && p == q) {
                        diagonalPositions_[static_cast<size_t>(col + q)] = static_cast<int>(inner.size());
                    }
                    inner.push_back(block.row + p);
                    sourceOfValue_.push_back(block.offset + p + q * block.rows);
                }
            }
        }
    }
    outer[static_cast<size_t>(n)] = static_cast<int>(inner.size());

    lower_ = SparseMatrix(n, n);
    lower_.resizeNonZeros(static_cast<Eigen::Index>(inner.size()));
    std::copy(outer.begin(), outer.end(), lower_.outerIndexPtr());
    std::copy(inner.begin(), inner.end(), lower_.innerIndexPtr());
    std::fill(lower_.valuePtr(), lower_.valuePtr() + inner.size(), 0.0);
    dampedLaidOut_ = false;
}

void HessianSystem::build(const std::vector<Edge*>& edges) {
    std::fill(blocks_.begin(), blocks_.end(), 0.0);
    b_.setZero();
    for (Edge* e : edges) {
        if (e->diagonal_[0] == nullptr && e->diagonal_[1] == nullptr) {
            continue;
        }
        e->linearizeOplus();
        e->constructQuadraticForm();
    }
    double* values = lower_.valuePtr();
    for (size_t k = 0; k < sourceOfValue_.size(); ++k) {
        values[k] = blocks_[static_cast<size_t>(sourceOfValue_[k])];
    }
    for (size_t row = 0; row < diagonalPositions_.size(); ++row) {
        dampingScale_[static_cast<Eigen::Index>(row)] =
            std::clamp(values[diagonalPositions_[row]], kMinDampingScale, kMaxDampingScale);
    }
}

const SparseMatrix& HessianSystem::damped(double lambda) {
    if (!dampedLaidOut_) {
        damped_ = lower_;
        dampedLaidOut_ = true;
    }
    std::copy(lower_.valuePtr(), lower_.valuePtr() + lower_.nonZeros(), damped_.valuePtr());
    for (size_t row = 0; row < diagonalPositions_.size(); ++row) {
        damped_.valuePtr()[diagonalPositions_[row]] += lambda * dampingScale_[static_cast<Eigen::Index>(row)];
    }
    return damped_;
}

SparseMatrix HessianSystem::hessian() const {
    SparseMatrix full = lower_.selfadjointView<Eigen::Lower>();
    return full;
}

}  // namespace goc::graph
