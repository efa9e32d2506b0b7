/*
 * Error and Jacobians of a point measured in a pose's frame; the measurement is a constant offset,
 * so neither Jacobian contains it.
 */
#include "graph/EdgeSE2PointXY.h"

#include <cmath>

namespace goc::graph {

void EdgeSE2PointXY::computeError() {
    error_ = vertexXi()->estimate().inverse() * vertexXj()->estimate() - measurement_;
}

void EdgeSE2PointXY::linearizeOplus() {
    const SE2& xi = vertexXi()->estimate();
    const Eigen::Vector2d& p = vertexXj()->estimate();
    const double c = std::cos(xi.theta());
    const double s = std::sin(xi.theta());
    const double dx = p.x() - xi.x();
    const double dy = p.y() - xi.y();
    // At heading 0 with dx = 2 and dy = 1 the heading column is (1, -2).
    jacobianXi_ << -c, -s, -s * dx + c * dy,  //
        s, -c, -c * dx - s * dy;
    jacobianXj_ << c, s,  //
        -s, c;
}

}  // namespace goc::graph
