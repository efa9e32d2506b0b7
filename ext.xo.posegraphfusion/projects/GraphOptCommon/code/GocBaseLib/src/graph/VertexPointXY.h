// A position vertex: a point (x, y) in the plane, moved by (dx, dy).
#pragma once

#include <Eigen/Core>

#include "graph/Vertex.h"

namespace goc::graph {

class VertexPointXY : public BaseVertex<2, Eigen::Vector2d> {
public:
    VertexPointXY() { estimate_.setZero(); }
    void oplus(const double* increment) override {
        estimate_.x() += increment[0];
        estimate_.y() += increment[1];
    }
    int dataCount() const override { return 2; }
    void readData(const double* values) override { estimate_ = Eigen::Vector2d(values[0], values[1]); }
    void writeData(double* values) const override {
        values[0] = estimate_.x();
        values[1] = estimate_.y();
    }
};

}  // namespace goc::graph
