/*
 * Computes the pose-to-pose error and its Jacobians from the inverse measurement and its rotation,
 * both kept by setMeasurement. readData goes through that setter, so the kept values follow the
 * measurement.
 */
#include "graph/EdgeSE2.h"

#include <cmath>

namespace goc::graph {

void EdgeSE2::setMeasurement(const SE2& m) {
    measurement_ = m;
    inverseMeasurement_ = m.inverse();
    inverseRotation_ = inverseMeasurement_.rotation();
}

void EdgeSE2::computeError() {
    const SE2 relative = vertexXi()->estimate().inverse() * vertexXj()->estimate();
    const SE2 delta = SE2::compose(inverseMeasurement_, inverseRotation_(0, 0), inverseRotation_(1, 0), relative);
    error_ = delta.toVector();
}

void EdgeSE2::linearizeOplus() {
    const SE2& xi = vertexXi()->estimate();
    const SE2& xj = vertexXj()->estimate();
    const double c = std::cos(xi.theta());
    const double s = std::sin(xi.theta());
    const double dx = xj.x() - xi.x();
    const double dy = xj.y() - xi.y();
    // The measurement's inverse rotation turns only the two translation rows; the heading row
    // passes through unchanged.
    Eigen::Matrix3d rz = Eigen::Matrix3d::Identity();
    rz.topLeftCorner<2, 2>() = inverseRotation_;
    Eigen::Matrix3d ji;
    // The third column is the derivative by Xi's heading: at heading 0 with dx = 2 and dy = 1 it
    // is (1, -2, -1).
    ji << -c, -s, -s * dx + c * dy,  //
        s, -c, -c * dx - s * dy,     //
        0.0, 0.0, -1.0;
    Eigen::Matrix3d jj;
    jj << c, s, 0.0,  //
        -s, c, 0.0,   //
        0.0, 0.0, 1.0;
    jacobianXi_.noalias() = rz * ji;
    jacobianXj_.noalias() = rz * jj;
}

void EdgeSE2::readData(const double* values) {
    setMeasurement(SE2(values[0], values[1], values[2]));
    readInformation(values + 3);
}

void EdgeSE2::writeData(double* values) const {
    values[0] = measurement_.x();
    values[1] = measurement_.y();
    values[2] = measurement_.theta();
    writeInformation(values + 3);
}

}  // namespace goc::graph
