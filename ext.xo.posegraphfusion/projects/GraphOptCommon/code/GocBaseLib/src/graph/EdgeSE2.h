// Relative pose between two pose vertices: error Z^-1 * (Xi^-1 * Xj) with the heading wrapped.
#pragma once

#include "graph/Edge.h"
#include "graph/Se2.h"
#include "graph/VertexSE2.h"

namespace goc::graph {

class EdgeSE2 : public BaseBinaryEdge<3, SE2, VertexSE2, VertexSE2> {
public:
    // Keeps the measurement as given and its inverse with the heading wrapped, and the rotation
    // of that inverse, which every error and linearisation applies.
    void setMeasurement(const SE2& m) override;
    const SE2& inverseMeasurement() const { return inverseMeasurement_; }

    void computeError() override;
    void linearizeOplus() override;

    int dataCount() const override { return 3 + InformationCount; }
    void readData(const double* values) override;
    void writeData(double* values) const override;

private:
    SE2 inverseMeasurement_;
    Eigen::Matrix2d inverseRotation_ = Eigen::Matrix2d::Identity();
};

}  // namespace goc::graph
