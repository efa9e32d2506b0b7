// Estimates and small graphs for the tests of the graph maintainer and what sits on it.
#pragma once

#include "AbsPoseEstimate.h"
#include "GraphMaintainer.h"
#include "OdoIvalEstimate.h"

#include <Eigen/Core>

#include <cstdint>
#include <vector>

namespace goc::testsupport {

inline Eigen::Matrix3d diag3(double a, double b, double c) { return Eigen::Vector3d(a, b, c).asDiagonal(); }

inline goc::AbsPoseEstimate absPose(std::int64_t t, double x, double y, double theta,
                                    const Eigen::Matrix3d& covariance = Eigen::Matrix3d::Identity(),
                                    bool headingValid = true)
{
    goc::AbsPoseEstimate pose;
    pose.setTimestamp(t);
    pose.setPose(x, y, theta);
    pose.setCovariance(covariance);
    pose.setHeadingValid(headingValid);
    return pose;
}

inline goc::OdoIvalEstimate odometry(std::int64_t begin, std::int64_t end, double dx, double dy, double dTheta,
                                     const Eigen::Matrix3d& covariance = Eigen::Matrix3d::Identity())
{
    goc::OdoIvalEstimate motion;
    motion.setStartTimestamp(begin);
    motion.setTimestamp(end);
    motion.setPose(dx, dy, dTheta);
    motion.setCovariance(covariance);
    return motion;
}

/// Nodes at the given times, one metre apart along x, linked by odometry of source 20 (a metre
/// each); with absolute poses of source 10 at every `absEvery`-th node (0: none).
inline void buildStraightChain(goc::lib::GraphMaintainer& maintainer, const std::vector<std::int64_t>& times,
                               int absEvery = 0, const Eigen::Matrix3d& absCovariance = diag3(0.5, 0.5, 0.1))
{
    for (std::size_t i = 0; i < times.size(); ++i) {
        maintainer.addOptimizableVertex(absPose(times[i], static_cast<double>(i) + 0.1, 0.05, 0.01));
    }
    for (std::size_t i = 0; i + 1 < times.size(); ++i) {
        maintainer.addOdometryIntervalEdge(odometry(times[i], times[i + 1], 1.0, 0.0, 0.0, diag3(0.01, 0.01, 0.001)),
                                           20, times[i], times[i + 1]);
    }
    if (absEvery > 0) {
        for (std::size_t i = 0; i < times.size(); i += static_cast<std::size_t>(absEvery)) {
            maintainer.addAbsolutePose(absPose(times[i], static_cast<double>(i), 0.0, 0.0, absCovariance), 10);
        }
    }
}

/// Time stamps start, start + step, ... (count of them).
inline std::vector<std::int64_t> timesFrom(std::int64_t start, std::int64_t step, int count)
{
    std::vector<std::int64_t> times;
    for (int i = 0; i < count; ++i) {
        times.push_back(start + step * i);
    }
    return times;
}

}  // namespace goc::testsupport
