// The graph maintainer's source of pose covariances: the marginal covariance of a vertex from the
// optimiser's factor, or the mean covariance of its tie edges.
#pragma once

#include <Eigen/Core>

#include <cstdint>
#include <set>

namespace goc::lib {

class G2OWrapper;

class MarginalCovarianceCalculator {
public:
    /// Borrows the wrapper; it must outlive the calculator.
    explicit MarginalCovarianceCalculator(G2OWrapper& wrapper) : wrapper(&wrapper) {}

    /// The marginal covariance of the vertex at that place from the end of the vertex order.
    bool computeMarginalCovariance(std::int32_t indexFromEnd, Eigen::Matrix3d& covariance) const;
    /// Mean covariance of the ids that are not odometry edges; false when one has none, or when
    /// no id is a tie edge.
    bool averageTieEdgeCovariance(const std::set<std::int32_t>& edgeIds, Eigen::Matrix3d& covariance) const;

private:
    G2OWrapper* wrapper;
};

}  // namespace goc::lib
