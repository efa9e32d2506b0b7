// A window of consecutive poses sliding along a pose graph whose poses are numbered 0 .. n-1, as
// the application keeps its newest nodes: each step adds the next pose at its dead-reckoned
// estimate with the edges that lie inside the window, removes the oldest pose and fixes the new
// oldest one.
#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <vector>

#include <Eigen/Core>

#include "graph/EdgeSE2.h"
#include "graph/SparseOptimizer.h"
#include "graph/VertexSE2.h"

namespace goc::testsupport {

class PoseGraphWindow {
public:
    /// The relative-pose edges of source between poses 0 .. n-1, by their younger pose.
    PoseGraphWindow(const graph::SparseOptimizer& source, int size)
        : size_(size), poses_(static_cast<int>(source.vertices().size()))
    {
        edgesOf_.resize(static_cast<std::size_t>(poses_));
        odometry_.resize(static_cast<std::size_t>(poses_));
        initial_.resize(static_cast<std::size_t>(poses_));
        for (int k = 0; k < poses_; ++k) {
            if (const auto* v = dynamic_cast<const graph::VertexSE2*>(source.vertex(k))) {
                initial_[static_cast<std::size_t>(k)] = v->estimate();
            }
        }
        for (const graph::Edge* e : source.edges()) {
            const auto* se2 = dynamic_cast<const graph::EdgeSE2*>(e);
            if (se2 == nullptr || e->vertex(0)->id() >= poses_ || e->vertex(1)->id() >= poses_) {
                continue;
            }
            const WindowEdge w{e->vertex(0)->id(), e->vertex(1)->id(), se2->measurement(), se2->information()};
            edgesOf_[static_cast<std::size_t>(std::max(w.from, w.to))].push_back(w);
            if (w.to == w.from + 1) {
                odometry_[static_cast<std::size_t>(w.to)] = w.measurement;
            }
        }
    }

    /// Empties graph and fills it with the first size poses at their source estimates and the
    /// edges between them, the first pose fixed.
    void fill(graph::SparseOptimizer& graph)
    {
        graph.clear();
        edgeId_ = 0;
        for (int k = 0; k < size_ && k < poses_; ++k) {
            addPose(graph, k, initial_[static_cast<std::size_t>(k)]);
            for (const WindowEdge& w : edgesOf_[static_cast<std::size_t>(k)]) {
                addEdge(graph, w);
            }
        }
        next_ = std::min(size_, poses_);
        if (graph.vertex(0) != nullptr) {
            graph.vertex(0)->setFixed(true);
        }
    }

    /// Slides the window one pose on; false (and nothing changes) at the end of the source.
    bool advance(graph::SparseOptimizer& graph)
    {
        if (next_ >= poses_) {
            return false;
        }
        const int k = next_++;
        const auto* previous = static_cast<const graph::VertexSE2*>(graph.vertex(k - 1));
        addPose(graph, k, previous->estimate() * odometry_[static_cast<std::size_t>(k)]);
        for (const WindowEdge& w : edgesOf_[static_cast<std::size_t>(k)]) {
            if (std::min(w.from, w.to) >= k - size_) {
                addEdge(graph, w);
            }
        }
        graph.removeVertex(k - size_);
        graph.vertex(k - size_ + 1)->setFixed(true);
        return true;
    }

    /// Steps left before the end of the source.
    int remaining() const { return poses_ - next_; }

private:
    struct WindowEdge {
        int from;
        int to;
        graph::SE2 measurement;
        Eigen::Matrix3d information;
    };

    static void addPose(graph::SparseOptimizer& graph, int id, const graph::SE2& estimate)
    {
        auto v = std::make_unique<graph::VertexSE2>();
        v->setId(id);
        v->setEstimate(estimate);
        graph.addVertex(std::move(v));
    }

    void addEdge(graph::SparseOptimizer& graph, const WindowEdge& w)
    {
        auto e = std::make_unique<graph::EdgeSE2>();
        e->setId(edgeId_++);
        e->setVertex(0, graph.vertex(w.from));
        e->setVertex(1, graph.vertex(w.to));
        e->setMeasurement(w.measurement);
        e->setInformation(w.information);
        graph.addEdge(std::move(e));
    }

    int size_;
    int poses_;
    int next_ = 0;
    int edgeId_ = 0;
    std::vector<std::vector<WindowEdge>> edgesOf_;
    std::vector<graph::SE2> odometry_;
    std::vector<graph::SE2> initial_;
};

}  // namespace goc::testsupport
