// The pose graph and its optimiser: vertices by id, edges by id, and the iterations of an
// algorithm over the normal equations of the free vertices.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include <Eigen/Core>

#include "graph/Edge.h"
#include "graph/HessianSystem.h"
#include "graph/LinearSolver.h"
#include "graph/OptimizationAlgorithm.h"
#include "graph/Vertex.h"

namespace goc::graph {

class SparseOptimizer {
public:
    using VertexMap = std::map<int, std::unique_ptr<Vertex>>;

    // Starts with Gauss-Newton in natural order.
    SparseOptimizer();
    ~SparseOptimizer();
    SparseOptimizer(const SparseOptimizer&) = delete;
    SparseOptimizer& operator=(const SparseOptimizer&) = delete;

    // False (and the vertex is discarded) when its id is negative or taken, or when a number of
    // its estimate is not finite.
    bool addVertex(std::unique_ptr<Vertex> vertex);
    // Deletes the vertex and every edge that uses it; false when there is no such vertex.
    bool removeVertex(int id);
    Vertex* vertex(int id) const;
    const VertexMap& vertices() const { return vertices_; }

    // The edge must join two vertices of this graph, both set and distinct, its measurement must
    // be finite and its information symmetric positive definite. Computes the error. False (and
    // the edge is discarded) otherwise.
    bool addEdge(std::unique_ptr<Edge> edge);
    // Deletes the edge; false when it is not in this graph.
    bool removeEdge(Edge* edge);
    const EdgeSet& edges() const { return edges_; }

    // Deletes every vertex and edge.
    void clear();

    void setAlgorithm(std::unique_ptr<OptimizationAlgorithm> algorithm);
    OptimizationAlgorithm* algorithm() const { return algorithm_.get(); }
    void setOrdering(Ordering ordering) { solver_.setOrdering(ordering); }
    Ordering ordering() const { return solver_.ordering(); }

    // Lays out the normal equations when the graph changed since the last set-up. Every vertex
    // that is not fixed takes rows, but for two kinds, which keep their estimates: one without
    // edges (nothing weighs it) and one held. A connected part of the graph that meets no fixed
    // vertex is determined only up to a rigid motion, so its first vertex of the largest dimension
    // (the lowest id among them) is held, and the part cannot drift as a whole. False when there
    // is no edge or no vertex to move.
    bool initializeOptimization();
    // Runs up to the given number of iterations; returns the iterations done, 0 after a failure.
    int optimize(int iterations);

    // Sum of e' Omega e over all edges at their last computed errors, without kernels.
    double chi2() const;
    // Sum of rho(e' Omega e) with each edge's kernel.
    double robustChi2() const;
    void computeActiveErrors();

    // Free vertices in Hessian order (of the last set-up).
    const std::vector<Vertex*>& indexMapping() const { return freeVertices_; }
    // The vertices that the last set-up held, one per connected part without a fixed vertex, in
    // id order.
    const std::vector<Vertex*>& heldVertices() const { return heldVertices_; }
    // The normal equations of the last build: H and b.
    const HessianSystem& system() const { return system_; }
    // The factor of the last system solved (damped by lastDamping()).
    const LinearSolver& linearSolver() const { return solver_; }
    double lastDamping() const { return lastDamping_; }

    // Steps of an iteration, for the algorithms.
    void buildSystem() { system_.build(activeEdges_); }
    // The bounds of the damping scale of the builds from now on.
    void setDampingBounds(const DampingBounds& bounds) { system_.setDampingBounds(bounds); }
    // Factorises H + lambda D (D the clamped diagonal of H, HessianSystem::damped) and solves for
    // the increment; false on a zero pivot.
    bool solveSystem(double lambda);
    const Eigen::VectorXd& solution() const { return solution_; }
    void update(const Eigen::VectorXd& increment);
    void push();
    void pop();
    void discardTop();

private:
    bool layoutCurrent() const;
    // Fills heldVertices_ (the vertices' reached_ marks are its work space).
    void holdFloatingParts();
    void eraseEdge(Edge* edge);

    VertexMap vertices_;
    EdgeSet edges_;
    std::uint64_t nextSequence_ = 1;
    std::unique_ptr<OptimizationAlgorithm> algorithm_;
    bool changed_ = true;
    std::vector<Vertex*> freeVertices_;
    std::vector<Vertex*> heldVertices_;
    std::vector<Vertex*> partStack_;
    std::vector<Edge*> activeEdges_;
    HessianSystem system_;
    LinearSolver solver_;
    Eigen::VectorXd solution_;
    double lastDamping_ = 0.0;
};

}  // namespace goc::graph
