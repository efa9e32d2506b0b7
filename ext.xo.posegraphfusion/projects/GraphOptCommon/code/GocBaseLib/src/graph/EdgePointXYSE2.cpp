/*
 * Both Jacobians are constant, because the error is linear in the two positions and ignores the
 * pose's heading.
 */
#include "graph/EdgePointXYSE2.h"

namespace goc::graph {

void EdgePointXYSE2::computeError() {
    error_ = vertexXj()->estimate().translation() - vertexXi()->estimate();
}

void EdgePointXYSE2::linearizeOplus() {
    jacobianXi_ = -Eigen::Matrix2d::Identity();
    jacobianXj_.setZero();
    jacobianXj_.leftCols<2>().setIdentity();
}

}  // namespace goc::graph
