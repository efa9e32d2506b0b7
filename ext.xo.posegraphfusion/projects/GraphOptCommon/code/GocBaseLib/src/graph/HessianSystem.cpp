/*
 * Lays out and fills the normal equations: the lower triangle of H in compressed columns, and b.
 * setUp fixes the structure for one set of free vertices and edges and gives the edges raw
 * pointers into blocks_ and b_. build then zeroes both stores, has the edges fill them and copies
 * the blocks into the sparse values, which damped and hessian read. A change of vertices or edges
 * needs a new setUp, and neither store may be reallocated in between, or the edges' pointers would
 * dangle.
 */
#include "graph/HessianSystem.h"

#include <algorithm>

#include "graph/Edge.h"
#include "graph/Vertex.h"

namespace goc::graph {

void HessianSystem::setUp(const std::vector<Vertex*>& freeVertices, const std::vector<Edge*>& edges) {
    const int n = assignRows(freeVertices);
    collectOffDiagonalUses(edges);
    sortUsesByColumn(freeVertices.size());
    const int storeSize = layOutBlockStore(freeVertices);
    // Both stores get their final size before pointEdgesAtTheirBlocks takes addresses inside them.
    blocks_.assign(static_cast<size_t>(storeSize), 0.0);
    b_.setZero(n);
    dampingScale_.setConstant(n, dampingBounds_.min);
    pointEdgesAtTheirBlocks(edges);
    layOutLowerTriangle(freeVertices, n);
    // The pattern may have changed, so the next call of damped must copy the structure again.
    dampedLaidOut_ = false;
}

// Gives each free vertex its first scalar row and maps every row back to the vertex's ordinal.
// Dimensions 3, 2, 3 give the indices 0, 3, 5, a total of 8 and the map 0 0 0 1 1 2 2 2.
int HessianSystem::assignRows(const std::vector<Vertex*>& freeVertices) {
    int n = 0;
    ordinalOfRow_.clear();
    for (size_t k = 0; k < freeVertices.size(); ++k) {
        Vertex* v = freeVertices[k];
        v->hessianIndex_ = n;
        n += v->dimension();
        ordinalOfRow_.resize(static_cast<size_t>(n), static_cast<int>(k));
    }
    return n;
}

// Valid only for a free vertex, as a negative index is no position in the map.
int HessianSystem::ordinalOf(const Vertex* v) const {
    return ordinalOfRow_[static_cast<size_t>(v->hessianIndex())];
}

// Blocks between two free vertices sit below the diagonal: the later vertex gives the rows.
void HessianSystem::collectOffDiagonalUses(const std::vector<Edge*>& edges) {
    offDiagonalUses_.clear();
    for (Edge* e : edges) {
        e->offDiagonal_ = nullptr;
        const Vertex* vi = e->vertex(0);
        const Vertex* vj = e->vertex(1);
        // A negative index marks a vertex that is not free. assignRows writes only the free ones,
        // so the others must be negative before setUp. An edge with such an end keeps its null
        // off-diagonal pointer.
        if (vi->hessianIndex() < 0 || vj->hessianIndex() < 0) {
            continue;
        }
        const bool jIsRow = vj->hessianIndex() > vi->hessianIndex();
        e->offTransposed_ = jIsRow;
        const int column = ordinalOf(jIsRow ? vi : vj);
        const int row = ordinalOf(jIsRow ? vj : vi);
        // The offset is a placeholder until layOutBlockStore knows the block's place.
        offDiagonalUses_.push_back({column, row, e, 0});
    }
}

// The uses by column (counted into place), each column's by row.
void HessianSystem::sortUsesByColumn(size_t vertexCount) {
    columnStarts_.assign(vertexCount + 1, 0);
    for (const OffDiagonalUse& use : offDiagonalUses_) {
        // Counting one slot up lets the running sum leave each column's start in its own slot:
        // uses in columns 0, 2, 0 of three give 0 2 0 1, then 0 2 2 3.
        ++columnStarts_[static_cast<size_t>(use.column) + 1];
    }
    for (size_t c = 0; c < vertexCount; ++c) {
        columnStarts_[c + 1] += columnStarts_[c];
    }
    usesByColumn_.resize(offDiagonalUses_.size());
    // Borrowed as write cursors for the loop below; layOutBlockStore later overwrites them with
    // the block starts.
    columnBlockStarts_.assign(columnStarts_.begin(), columnStarts_.end());
    for (const OffDiagonalUse& use : offDiagonalUses_) {
        usesByColumn_[static_cast<size_t>(columnBlockStarts_[static_cast<size_t>(use.column)]++)] = use;
    }
    for (size_t c = 0; c < vertexCount; ++c) {
        // Sorting by row puts the edges of one vertex pair side by side, which the block sharing
        // in layOutBlockStore relies on.
        std::sort(usesByColumn_.begin() + columnStarts_[c], usesByColumn_.begin() + columnStarts_[c + 1],
                  [](const OffDiagonalUse& a, const OffDiagonalUse& b) { return a.row < b.row; });
    }
}

// The store holds per vertex its diagonal block, then its distinct blocks below in row order; the
// edges of one pair of vertices share a block.
int HessianSystem::layOutBlockStore(const std::vector<Vertex*>& freeVertices) {
    const size_t vertexCount = freeVertices.size();
    diagonalOffsets_.resize(vertexCount);
    blockRows_.clear();
    blockOffsets_.clear();
    int storeSize = 0;
    for (size_t c = 0; c < vertexCount; ++c) {
        const int d = freeVertices[c]->dimension();
        diagonalOffsets_[c] = storeSize;
        storeSize += d * d;
        columnBlockStarts_[c] = static_cast<int>(blockRows_.size());
        for (int k = columnStarts_[c]; k < columnStarts_[c + 1]; ++k) {
            OffDiagonalUse& use = usesByColumn_[static_cast<size_t>(k)];
            // The first test keeps columns apart: if column 0 ends with row 2 and column 1 begins
            // with row 2, these are two blocks. It also guards back() while the list is empty.
            if (static_cast<int>(blockRows_.size()) == columnBlockStarts_[c] || blockRows_.back() != use.row) {
                blockRows_.push_back(use.row);
                blockOffsets_.push_back(storeSize);
                storeSize += freeVertices[static_cast<size_t>(use.row)]->dimension() * d;
            }
            use.offset = blockOffsets_.back();
        }
    }
    columnBlockStarts_[vertexCount] = static_cast<int>(blockRows_.size());
    return storeSize;
}

void HessianSystem::pointEdgesAtTheirBlocks(const std::vector<Edge*>& edges) {
    for (Edge* e : edges) {
        for (size_t i = 0; i < 2; ++i) {
            const Vertex* v = e->vertex(i);
            const int row = v->hessianIndex();
            if (row < 0) {
                e->diagonal_[i] = nullptr;
                e->rhs_[i] = nullptr;
                continue;
            }
            e->diagonal_[i] = blocks_.data() + diagonalOffsets_[static_cast<size_t>(ordinalOf(v))];
            e->rhs_[i] = b_.data() + row;
        }
    }
    // Only the sorted copies carry the offsets; the entries in offDiagonalUses_ still hold 0.
    for (const OffDiagonalUse& use : usesByColumn_) {
        use.edge->offDiagonal_ = blocks_.data() + use.offset;
    }
}

// Compressed columns of the lower triangle: the diagonal block first, then the blocks below.
void HessianSystem::layOutLowerTriangle(const std::vector<Vertex*>& freeVertices, int n) {
    const size_t vertexCount = freeVertices.size();
    int nonZeros = 0;
    for (size_t c = 0; c < vertexCount; ++c) {
        const int d = freeVertices[c]->dimension();
        // Only the lower half of a diagonal block is stored, 6 values for dimension 3.
        nonZeros += d * (d + 1) / 2;
        for (int k = columnBlockStarts_[c]; k < columnBlockStarts_[c + 1]; ++k) {
            nonZeros += d * freeVertices[static_cast<size_t>(blockRows_[static_cast<size_t>(k)])]->dimension();
        }
    }
    lower_.resize(n, n);
    lower_.resizeNonZeros(nonZeros);
    int* outer = lower_.outerIndexPtr();
    int* inner = lower_.innerIndexPtr();
    sourceOfValue_.resize(static_cast<size_t>(nonZeros));
    diagonalPositions_.resize(static_cast<size_t>(n));
    int next = 0;
    for (size_t c = 0; c < vertexCount; ++c) {
        const int col = freeVertices[c]->hessianIndex();
        const int cols = freeVertices[c]->dimension();
        for (int q = 0; q < cols; ++q) {
            outer[col + q] = next;
            // The inner loop starts at p = q, so the first value of every column is its diagonal
            // one.
            diagonalPositions_[static_cast<size_t>(col + q)] = next;
            for (int p = q; p < cols; ++p) {
                inner[next] = col + p;
                // Blocks are stored by columns: for dimension 3, column 1 takes the offsets 4 and
                // 5 of its block.
                sourceOfValue_[static_cast<size_t>(next++)] = diagonalOffsets_[c] + p + q * cols;
            }
            for (int k = columnBlockStarts_[c]; k < columnBlockStarts_[c + 1]; ++k) {
                const Vertex* rowVertex = freeVertices[static_cast<size_t>(blockRows_[static_cast<size_t>(k)])];
                const int rows = rowVertex->dimension();
                const int offset = blockOffsets_[static_cast<size_t>(k)] + q * rows;
                for (int p = 0; p < rows; ++p) {
                    // Blocks come in ascending row order, so the inner indices of a column ascend
                    // as well.
                    inner[next] = rowVertex->hessianIndex() + p;
                    sourceOfValue_[static_cast<size_t>(next++)] = offset + p;
                }
            }
        }
    }
    // Compressed storage needs one closing entry past the last column.
    outer[n] = next;
    std::fill(lower_.valuePtr(), lower_.valuePtr() + nonZeros, 0.0);
}

void HessianSystem::build(const std::vector<Edge*>& edges) {
    std::fill(blocks_.begin(), blocks_.end(), 0.0);
    b_.setZero();
    for (Edge* e : edges) {
        // With neither end free the edge has nowhere to add anything, so its linearisation is
        // skipped.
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
        // The clamp keeps the damping of a row within the bounds even when its diagonal is zero or
        // huge.
        dampingScale_[static_cast<Eigen::Index>(row)] =
            std::clamp(values[diagonalPositions_[row]], dampingBounds_.min, dampingBounds_.max);
    }
}

// Returns a member that the next call overwrites. The values start from lower_ each time, so
// dampings do not pile up: after 1, a call with 10 adds 10 times the scale, not 11.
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
    // Mirrors the stored triangle into a full symmetric matrix, without damping.
    SparseMatrix full = lower_.selfadjointView<Eigen::Lower>();
    return full;
}

}  // namespace goc::graph
