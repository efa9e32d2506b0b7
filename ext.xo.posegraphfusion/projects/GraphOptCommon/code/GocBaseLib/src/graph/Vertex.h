// A vertex of the pose graph: an id, a fixed flag, the edges that use it and an estimate that
// the optimiser moves by increments.
#pragma once

#include <cstdint>
#include <set>
#include <vector>

#include "graph/Element.h"

namespace goc::graph {

class Edge;

// Edges in increasing id order; equal ids in the order they entered the graph.
struct EdgeOrder {
    bool operator()(const Edge* a, const Edge* b) const;
};
using EdgeSet = std::set<Edge*, EdgeOrder>;

class Vertex : public Element {
public:
    int id() const { return id_; }
    // Set before the vertex enters a graph.
    void setId(int id) { id_ = id; }
    bool fixed() const { return fixed_; }
    void setFixed(bool fixed) { fixed_ = fixed; }

    // Length of an increment.
    virtual int dimension() const = 0;
    // Moves the estimate by the increment (dimension() numbers).
    virtual void oplus(const double* increment) = 0;
    // Backup of the estimate: push saves, pop restores and drops, discardTop drops.
    virtual void push() = 0;
    virtual void pop() = 0;
    virtual void discardTop() = 0;

    const EdgeSet& edges() const { return edges_; }
    // First row of the vertex in the Hessian of the last set-up; -1 when it takes no rows.
    int hessianIndex() const { return hessianIndex_; }

private:
    friend class SparseOptimizer;
    friend class HessianSystem;

    int id_ = -1;
    bool fixed_ = false;
    int hessianIndex_ = -1;
    bool laidOutFixed_ = false;
    // Set-up marks: reached by the search for parts without a fixed vertex, held for one.
    bool reached_ = false;
    bool held_ = false;
    EdgeSet edges_;
};

// A vertex with a D-long increment and an estimate of type T.
template <int D, typename T>
class BaseVertex : public Vertex {
public:
    static constexpr int Dimension = D;
    using EstimateType = T;

    const T& estimate() const { return estimate_; }
    // False (and the estimate is kept) when a number of the estimate is not finite.
    bool setEstimate(const T& estimate) {
        if (!estimate.allFinite()) {
            return false;
        }
        estimate_ = estimate;
        return true;
    }

    int dimension() const override { return D; }
    void push() override { backup_.push_back(estimate_); }
    void pop() override {
        if (!backup_.empty()) {
            estimate_ = backup_.back();
            backup_.pop_back();
        }
    }
    void discardTop() override {
        if (!backup_.empty()) {
            backup_.pop_back();
        }
    }

protected:
    T estimate_{};
    std::vector<T> backup_;
};

}  // namespace goc::graph
