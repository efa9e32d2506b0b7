// Marginalises the oldest node of the pose graph onto the next one: the Schur complement of the
// factors that touch it, returned as a prior pose with its covariance. Also the mean covariance
// of a vertex's absolute edges.
#pragma once

#include <Eigen/Core>

#include <cstdint>
#include <set>

namespace goc::lib {

class G2OWrapper;

class Marginalizer {
public:
    /// Borrows the wrapper; it must outlive the marginaliser.
    explicit Marginalizer(G2OWrapper& wrapper) : wrapper(&wrapper) {}

    /// True when m is a pose vertex with an edge between two node vertices (source 1).
    bool vertexIsConnectedToOptVertex(std::int32_t vertexId) const;
    /// True when m is a pose vertex with an edge to a vertex of source 2, 3 or 10 to 19.
    bool vertexIsConnectedToFixedVertices(std::int32_t vertexId) const;
    /// Sums of the odometry edges of m that are no outliers.
    bool constructOdoHessianAndRHSOfFrontGraph(std::int32_t vertexId, Eigen::Matrix3d& hmm, Eigen::Matrix3d& hmn,
                                               Eigen::Matrix3d& hnn, Eigen::Vector3d& bm, Eigen::Vector3d& bn) const;
    /// Sums of the absolute constraints of m that are no outliers.
    bool constructAbsHessianAndRHSOfFrontGraph(std::int32_t vertexId, Eigen::Matrix3d& hmm,
                                               Eigen::Vector3d& bm) const;
    bool constructHessianAndRHSOfFrontGraph(std::int32_t vertexId, Eigen::Matrix3d& hmm, Eigen::Matrix3d& hmn,
                                            Eigen::Matrix3d& hnn, Eigen::Vector3d& bm, Eigen::Vector3d& bn) const;
    /// S = Hnn - Hmn' Hmm^-1 Hmn and g = bn - Hmn' Hmm^-1 bm; false for a non-finite Hmm^-1.
    bool marginalizeFrontVertex(std::int32_t vertexId, Eigen::Matrix3d& s, Eigen::Vector3d& g) const;
    /// The prior on the next node n from its estimate: mean xn - S^-1 g and the covariance in the
    /// prior's own frame. False when m has no odometry to a node or no fixed neighbour, or when the
    /// marginal information is singular or gives non-finite values.
    bool computePrior(std::int32_t vertexId, const Eigen::Vector3d& nextEstimate, Eigen::Vector3d& mean,
                      Eigen::Matrix3d& covariance) const;
    /// Mean covariance of the edges of the set that are not odometry edges between free poses;
    /// false when one has no covariance or none qualifies.
    bool computeMeanAbsEdgeCovariance(const std::set<std::int32_t>& edgeIds, Eigen::Matrix3d& covariance) const;

private:
    G2OWrapper* wrapper;
};

}  // namespace goc::lib
