// The graph maintainer as the graph constructor sees it: optimizable vertices, absolute poses and
// odometry edges in, truncation to a number of optimizable vertices.
#pragma once

#include "AbsPoseEstimate.h"
#include "OdoIvalEstimate.h"

#include <Eigen/Core>

#include <cstdint>

namespace goc::lib {

class GrConIGraphMaintainer {
public:
    virtual ~GrConIGraphMaintainer() = default;

    /// The optimizable vertex (source 1) of the estimate's time stamp.
    virtual bool addOptimizableVertex(const goc::AbsPoseEstimate& estimate, std::int32_t& vertexId) = 0;
    virtual bool addOptimizableVertex(const goc::AbsPoseEstimate& estimate) = 0;
    /// The optimiser's pose (x, y, theta) of the optimizable vertex of that time stamp.
    virtual bool getOptimizableVertex(std::int64_t timestamp, Eigen::Vector3d* optimizablePose) const = 0;
    /// The youngest time stamp holding an optimizable vertex; false on an empty graph.
    virtual bool getTimeOfYoungestOptimizableVertex(std::int64_t& timestamp) const = 0;
    virtual bool getTimeOfOldestOptimizableVertex(std::int64_t& timestamp) const = 0;
    /// A fixed vertex of the source at an existing time stamp, tied to its optimizable vertex.
    virtual bool addAbsolutePose(const goc::AbsPoseEstimate& estimate, std::int32_t sourceId,
                                 std::int32_t& vertexId) = 0;
    virtual bool addAbsolutePose(const goc::AbsPoseEstimate& estimate, std::int32_t sourceId) = 0;
    /// An odometry edge of source 20 + n between the optimizable vertices of begin and end.
    virtual bool addOdometryIntervalEdge(const goc::OdoIvalEstimate& estimate, std::int32_t sourceId,
                                         std::int64_t begin, std::int64_t end) = 0;
    /// Drops the oldest time stamps until at most the given number of optimizable vertices remain.
    virtual bool truncateByNumberVertices(std::uint64_t maxNumOptimizableVertices) = 0;
};

}  // namespace goc::lib
