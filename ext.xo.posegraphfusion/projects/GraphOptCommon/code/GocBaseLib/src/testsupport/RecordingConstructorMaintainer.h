// A graph maintainer double for the graph constructor's tests: records every request, keeps one
// pose per accepted optimizable vertex and can refuse vertices or hide their poses.
#pragma once

#include "GrConIGraphMaintainer.h"

#include <Eigen/Core>

#include <cstdint>
#include <map>
#include <set>
#include <vector>

namespace goc::testsupport {

// The flags and refusedTimes steer the answers, while requests are logged whether or not they
// succeed. A test can therefore check what the constructor asked for separately from what it was
// granted.
class RecordingConstructorMaintainer : public goc::lib::GrConIGraphMaintainer {
public:
    struct AbsolutePose {
        std::int32_t sourceId;
        goc::AbsPoseEstimate pose;
    };
    struct OdometryEdge {
        std::int32_t sourceId;
        std::int64_t begin;
        std::int64_t end;
        goc::OdoIvalEstimate motion;
    };

    bool addOptimizableVertex(const goc::AbsPoseEstimate& estimate, std::int32_t& vertexId) override
    {
        // Logged before the checks, so refused and duplicate requests count too.
        vertexRequests.push_back(estimate);
        const std::int64_t t = estimate.getTimestamp();
        // A second vertex at a time already held is refused, and the first pose stays.
        if (refuseAll || refusedTimes.count(t) != 0 || vertices.count(t) != 0) {
            return false;
        }
        vertices[t] = estimate;
        // Ids follow the number of requests, not of vertices: if the second of three requests is
        // refused, the accepted ones get 1 and 3. On refusal vertexId is left untouched.
        vertexId = static_cast<std::int32_t>(vertexRequests.size());
        return true;
    }
    bool addOptimizableVertex(const goc::AbsPoseEstimate& estimate) override
    {
        std::int32_t id = 0;
        return addOptimizableVertex(estimate, id);
    }
    bool getOptimizableVertex(std::int64_t timestamp, Eigen::Vector3d* pose) const override
    {
        const auto it = vertices.find(timestamp);
        // hidePoses affects this lookup only; the vertex still counts for the oldest and youngest
        // times and for edges.
        if (hidePoses || it == vertices.end()) {
            return false;
        }
        *pose = it->second.getPose();
        return true;
    }
    bool getTimeOfYoungestOptimizableVertex(std::int64_t& timestamp) const override
    {
        if (vertices.empty()) {
            return false;
        }
        // The map is ordered by timestamp, so its last key is the youngest vertex and its first
        // the oldest.
        timestamp = vertices.rbegin()->first;
        return true;
    }
    bool getTimeOfOldestOptimizableVertex(std::int64_t& timestamp) const override
    {
        if (vertices.empty()) {
            return false;
        }
        timestamp = vertices.begin()->first;
        return true;
    }
    bool addAbsolutePose(const goc::AbsPoseEstimate& estimate, std::int32_t sourceId, std::int32_t&) override
    {
        // The pose is kept even when no vertex has its exact timestamp; only the answer tells the
        // difference. The id parameter is not written.
        absolutePoses.push_back({sourceId, estimate});
        return vertices.count(estimate.getTimestamp()) != 0;
    }
    bool addAbsolutePose(const goc::AbsPoseEstimate& estimate, std::int32_t sourceId) override
    {
        std::int32_t id = 0;
        return addAbsolutePose(estimate, sourceId, id);
    }
    bool addOdometryIntervalEdge(const goc::OdoIvalEstimate& estimate, std::int32_t sourceId, std::int64_t begin,
                                 std::int64_t end) override
    {
        odometryEdges.push_back({sourceId, begin, end, estimate});
        // Both ends must match existing vertices exactly for a true answer, but the edge is
        // recorded either way.
        return vertices.count(begin) != 0 && vertices.count(end) != 0;
    }
    bool truncateByNumberVertices(std::uint64_t maxNumOptimizableVertices) override
    {
        truncations.push_back(maxNumOptimizableVertices);
        // Drops the oldest first: with vertices at 100, 200 and 300 and a limit of 2, the one at
        // 100 goes. A limit of 0 empties the map. Recorded poses and edges stay.
        while (vertices.size() > maxNumOptimizableVertices) {
            vertices.erase(vertices.begin());
        }
        return true;
    }

    std::vector<std::int64_t> vertexTimes() const
    {
        std::vector<std::int64_t> times;
        for (const auto& entry : vertices) {
            times.push_back(entry.first);
        }
        return times;
    }

    // Keyed by timestamp, which gives both the time order and the one-vertex-per-time rule.
    std::map<std::int64_t, goc::AbsPoseEstimate> vertices;
    std::vector<goc::AbsPoseEstimate> vertexRequests;
    std::vector<AbsolutePose> absolutePoses;
    std::vector<OdometryEdge> odometryEdges;
    std::vector<std::uint64_t> truncations;
    // Refuses single timestamps, where refuseAll turns down every vertex.
    std::set<std::int64_t> refusedTimes;
    bool refuseAll = false;
    bool hidePoses = false;
};

}  // namespace goc::testsupport
