// The normal equations H dx = b of the free vertices, H = sum J' Omega J and b = -sum J' Omega e,
// on a sparsity pattern laid out once per change of the graph.
#pragma once

#include <vector>

#include <Eigen/Core>
#include <Eigen/SparseCore>

#include "graph/DampingBounds.h"

namespace goc::graph {

class Edge;
class Vertex;

using SparseMatrix = Eigen::SparseMatrix<double, Eigen::ColMajor, int>;

class HessianSystem {
public:
    // Gives the free vertices their rows in the order given and every edge its blocks; vertices
    // not in the list take no rows.
    void setUp(const std::vector<Vertex*>& freeVertices, const std::vector<Edge*>& edges);
    // Linearises the edges at the current estimates and sums H and b.
    void build(const std::vector<Edge*>& edges);

    int size() const { return static_cast<int>(b_.size()); }
    // Lower triangle of H.
    const SparseMatrix& lower() const { return lower_; }
    // The bounds of the damping scale from the next build (or set-up) on.
    void setDampingBounds(const DampingBounds& bounds) { dampingBounds_ = bounds; }
    const DampingBounds& dampingBounds() const { return dampingBounds_; }

    // Lower triangle of H + lambda D, D the diagonal of H clamped to the damping bounds.
    const SparseMatrix& damped(double lambda);
    // The diagonal of D, of the last build.
    const Eigen::VectorXd& dampingScale() const { return dampingScale_; }
    const Eigen::VectorXd& b() const { return b_; }
    // Full symmetric H.
    SparseMatrix hessian() const;

private:
    // An edge's block between two free vertices, by the ordinals of its column and row vertices.
    struct OffDiagonalUse {
        int column;
        int row;
        Edge* edge;
        // Of the block in the store, once laid out.
        int offset;
    };

    // The steps of the set-up, in their order.
    // Gives the free vertices their rows; returns the size of the system.
    int assignRows(const std::vector<Vertex*>& freeVertices);
    // The ordinal, in the list of free vertices, of a vertex with rows.
    int ordinalOf(const Vertex* v) const;
    void collectOffDiagonalUses(const std::vector<Edge*>& edges);
    void sortUsesByColumn(size_t vertexCount);
    // Gives each use its block in the store; returns the size of the store.
    int layOutBlockStore(const std::vector<Vertex*>& freeVertices);
    void pointEdgesAtTheirBlocks(const std::vector<Edge*>& edges);
    void layOutLowerTriangle(const std::vector<Vertex*>& freeVertices, int n);

    DampingBounds dampingBounds_;
    // Work space of the set-up, kept so that a new layout reuses the memory of the last one.
    std::vector<int> ordinalOfRow_;
    std::vector<OffDiagonalUse> offDiagonalUses_;
    std::vector<OffDiagonalUse> usesByColumn_;
    std::vector<int> columnStarts_;
    // Per vertex the first of its blocks below the diagonal in blockRows_ and blockOffsets_.
    std::vector<int> columnBlockStarts_;
    std::vector<int> blockRows_;
    std::vector<int> blockOffsets_;
    std::vector<int> diagonalOffsets_;

    std::vector<double> blocks_;
    std::vector<int> sourceOfValue_;
    std::vector<int> diagonalPositions_;
    SparseMatrix lower_;
    // Laid out at the first damped system after a set-up.
    SparseMatrix damped_;
    bool dampedLaidOut_ = false;
    Eigen::VectorXd b_;
    Eigen::VectorXd dampingScale_;
};

}  // namespace goc::graph
