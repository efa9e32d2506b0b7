// Small builders and the M3500 fixture for the optimiser tests.
#pragma once

#include <fstream>
#include <memory>
#include <string>

#include <Eigen/Core>

#include "graph/EdgeSE2.h"
#include "graph/GraphText.h"
#include "graph/SparseOptimizer.h"
#include "graph/VertexPointXY.h"
#include "graph/VertexSE2.h"

namespace goc::graph::testing {

inline const std::string kM3500Path = std::string(POS_TEST_SOURCE_DIR) + "/data/m3500.g2o";
// chi2 of M3500 at the optimum, rounded up.
constexpr double kM3500OptimumChi2 = 146.08;

// The graph takes ownership. The raw pointer is read before the move empties the unique_ptr, and
// it is returned only if the graph accepted the vertex; a refused one yields nullptr.
inline VertexSE2* addPose(SparseOptimizer& graph, int id, const SE2& estimate, bool fixed = false) {
    auto v = std::make_unique<VertexSE2>();
    v->setId(id);
    v->setEstimate(estimate);
    v->setFixed(fixed);
    VertexSE2* raw = v.get();
    return graph.addVertex(std::move(v)) ? raw : nullptr;
}

inline VertexPointXY* addPoint(SparseOptimizer& graph, int id, const Eigen::Vector2d& p, bool fixed = false) {
    auto v = std::make_unique<VertexPointXY>();
    v->setId(id);
    v->setEstimate(p);
    v->setFixed(fixed);
    VertexPointXY* raw = v.get();
    return graph.addVertex(std::move(v)) ? raw : nullptr;
}

// Both end vertices are looked up by id, so they have to be in the graph before the edge is added.
// As with the vertices, the graph owns the edge and nullptr means it was refused.
inline EdgeSE2* addOdometry(SparseOptimizer& graph, int id, int from, int to, const SE2& m,
                            const Eigen::Matrix3d& information = Eigen::Matrix3d::Identity()) {
    auto e = std::make_unique<EdgeSE2>();
    e->setId(id);
    e->setVertex(0, graph.vertex(from));
    e->setVertex(1, graph.vertex(to));
    e->setMeasurement(m);
    e->setInformation(information);
    EdgeSE2* raw = e.get();
    return graph.addEdge(std::move(e)) ? raw : nullptr;
}

// A file that cannot be opened has to throw here, because an empty text reads as a valid empty
// graph and the tests would go on without any data.
inline void loadM3500(SparseOptimizer& graph) {
    std::ifstream in(kM3500Path);
    if (!in) {
        throw std::runtime_error("cannot open " + kM3500Path);
    }
    readGraph(in, graph);
}

inline std::string graphText(const SparseOptimizer& graph) {
    std::ostringstream out;
    writeGraph(out, graph);
    return out.str();
}

}  // namespace goc::graph::testing
