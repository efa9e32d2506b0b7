// Vertex queries of the graph maintainer and the pose estimates with their covariances.
#include "GraphMaintainer.h"

#include "GraphMaintainerLog.h"

#include <unsupported/Eigen/SparseExtra>

#include <algorithm>
#include <cmath>

namespace goc::lib {

namespace maintainer_queries_detail {

namespace log = maintainer_log;

constexpr const char* kNullEstimate =
    "function is called with poseEstimate== nullptr. Please call with valid pointer to an existing AbsPoseEstimate!";
constexpr const char* kNoVertices = "no vertices at all.";
constexpr const char* kRMatrixExtension = ".txt";
// Dump names cycle through this many suffixes, 0 to 9, so later dumps overwrite earlier ones and
// the number of files stays bounded.
constexpr int kRMatrixFileCount = 10;

/// Where an estimate search starts: timestamp -1, zero pose and covariance, heading valid.
goc::AbsPoseEstimate blankEstimate()
{
    // fillPoseEstimate writes its output only on success, so a caller that still sees the time
    // stamp -1 knows that nothing was filled in.
    goc::AbsPoseEstimate estimate;
    estimate.setTimestamp(-1);
    estimate.setHeadingValid(true);
    return estimate;
}

// Linear search for the first entry in iteration order that holds an optimizable vertex. Forward
// iterators give the oldest one, reverse iterators the youngest. The result is `last` when there
// is none, so callers compare with the matching end before they use `at(kOptimizableSourceId)`,
// which would throw on an entry without that key.
template <typename Iterator>
Iterator findOptimizable(Iterator first, Iterator last)
{
    return std::find_if(first, last, [](const auto& entry) { return entry.second.count(kOptimizableSourceId) != 0; });
}

}  // namespace maintainer_queries_detail

using namespace maintainer_queries_detail;

// Two-step lookup, first the time stamp and then the optimizable source within it. Both misses are
// logged separately, and vertexId is written only on success.
bool GraphMaintainer::getOptimizableVertexID(std::int64_t timestamp, std::int32_t& vertexId) const
{
    constexpr const char* operation = "getOptimizableVertexID";
    const auto entry = _verticesAtTimestamp.find(timestamp);
    if (entry == _verticesAtTimestamp.end()) {
        log::line(log::kError, 4, 268, operation) << "timestamp: " << timestamp << " ms "
                                                  << "not found in _verticesAtTimestamp." << std::endl;
        return false;
    }
    const auto vertex = entry->second.find(kOptimizableSourceId);
    if (vertex == entry->second.end()) {
        log::line(log::kError, 4, 259, operation) << "no vertex found for this " << "timestamp: " << timestamp
                                                  << " ms" << std::endl;
        return false;
    }
    vertexId = vertex->second;
    return true;
}

bool GraphMaintainer::getOptimizableVertex(std::int64_t timestamp, Eigen::Vector3d* optimizablePose) const
{
    if (optimizablePose == nullptr) {
        log::line(log::kError, 1, 229, "getOptimizableVertex")
            << "is called with optimizablePose == nullptr."
            << " Please call with valid pointer to an existing Eigen::Vector3d!" << std::endl;
        return false;
    }
    std::int32_t vertexId = -1;
    // The short circuit matters: without a vertex ID the optimiser is not asked, and the pose
    // stays untouched.
    return getOptimizableVertexID(timestamp, vertexId) && optimizer->getPoseEstimate(vertexId, *optimizablePose);
}

// Takes the entry just before the time stamp, or the first entry when nothing lies before it. Just
// that one entry is tried: if it holds no optimizable vertex the call fails and does not search
// further back.
bool GraphMaintainer::getOneOptimizableVertexBefore(std::int64_t timestamp, goc::AbsPoseEstimate* estimate) const
{
    if (estimate == nullptr) {
        log::line(log::kError, 1, 318, "getOneOptimizableVertexBefore")
            << "is called with " << "optimizablePose == nullptr. Please call with valid pointer"
            << " to an existing Eigen::Vector3d." << std::endl;
        return false;
    }
    if (_verticesAtTimestamp.empty()) {
        return false;
    }
    // lower_bound gives the first entry at or after the time, so one step back is strictly
    // earlier. With entries at 100 and 200, a query for 200 gives 100, one for 250 gives 200, and
    // one for 50 stays on 100.
    auto entry = _verticesAtTimestamp.lower_bound(timestamp);
    if (entry != _verticesAtTimestamp.begin()) {
        --entry;
    }
    std::int32_t vertexId = -1;
    return getOptimizableVertexID(entry->first, vertexId) && fillPoseEstimate(vertexId, entry->first, *estimate);
}

// Returns how many estimates were filled: 2 for a time strictly between the oldest and the
// youngest optimizable vertex, 1 at or beyond either end, where the end vertex goes into `before`,
// and 0 on failure. With vertices at 100, 200 and 300, a query for 150 gives 100 and 200, while
// one for 300 gives 300 in `before` alone.
int GraphMaintainer::getOptimizableVerticesAround(std::int64_t timestamp, goc::AbsPoseEstimate* before,
                                                  goc::AbsPoseEstimate* after) const
{
    if (_verticesAtTimestamp.empty() || before == nullptr || after == nullptr) {
        return 0;
    }
    // The youngest and the oldest vertex are filled only when they are the answer: the marginal
    // covariance of a vertex far from the end of the order is costly.
    const auto youngestEntry = findOptimizable(_verticesAtTimestamp.rbegin(), _verticesAtTimestamp.rend());
    const bool hasOptimizable = youngestEntry != _verticesAtTimestamp.rend();
    // Without an optimizable vertex, -1 takes the place of its time. A query at or after -1 then
    // returns 1 with a blank estimate, so callers should look at the time stamp as well as the
    // count.
    if (timestamp >= (hasOptimizable ? youngestEntry->first : -1)) {
        goc::AbsPoseEstimate youngest = blankEstimate();
        if (hasOptimizable) {
            fillPoseEstimate(youngestEntry->second.at(kOptimizableSourceId), youngestEntry->first, youngest);
        }
        *before = youngest;
        return 1;
    }
    const auto oldestEntry = findOptimizable(_verticesAtTimestamp.begin(), _verticesAtTimestamp.end());
    // The same rule at the old end. When there is no optimizable vertex this branch takes the
    // remaining queries, those below -1, so the code further down can rely on one existing.
    if (timestamp <= (hasOptimizable ? oldestEntry->first : -1)) {
        goc::AbsPoseEstimate oldest = blankEstimate();
        if (hasOptimizable) {
            fillPoseEstimate(oldestEntry->second.at(kOptimizableSourceId), oldestEntry->first, oldest);
        }
        *before = oldest;
        return 1;
    }
    const auto atOrAfter = _verticesAtTimestamp.lower_bound(timestamp);
    const auto later = findOptimizable(atOrAfter, _verticesAtTimestamp.end());
    // A reverse iterator made from atOrAfter points at the element before it, so `earlier` is
    // strictly before the query, while `later` may match it exactly. With vertices at 100, 200 and
    // 300, a query for 200 gives 200 as `after` and 100 as `before`.
    const auto earlier = findOptimizable(std::make_reverse_iterator(atOrAfter), _verticesAtTimestamp.rend());
    if (later == _verticesAtTimestamp.end()) {
        return 0;
    }
    goc::AbsPoseEstimate afterEstimate = blankEstimate();
    // `after` is written before the earlier vertex is evaluated, so a return of 0 further down can
    // leave it already changed.
    if (!fillPoseEstimate(later->second.at(kOptimizableSourceId), later->first, afterEstimate)) {
        return 0;
    }
    *after = afterEstimate;
    if (earlier == _verticesAtTimestamp.rend()) {
        return 1;
    }
    goc::AbsPoseEstimate beforeEstimate = blankEstimate();
    if (!fillPoseEstimate(earlier->second.at(kOptimizableSourceId), earlier->first, beforeEstimate)) {
        return 0;
    }
    *before = beforeEstimate;
    return 2;
}

bool GraphMaintainer::getYoungestOptimizableVertex(goc::AbsPoseEstimate* poseEstimate) const
{
    constexpr const char* operation = "getYoungestOptimizableVertex";
    if (poseEstimate == nullptr) {
        log::line(log::kError, 1, 459, operation) << kNullEstimate << std::endl;
        return false;
    }
    if (_verticesAtTimestamp.empty()) {
        log::line(log::kWarning, 1, 466, operation) << kNoVertices << std::endl;
        return false;
    }
    // Entries that hold just fixed vertices are skipped, so the result may be older than the last
    // entry of the table.
    const auto youngest = findOptimizable(_verticesAtTimestamp.rbegin(), _verticesAtTimestamp.rend());
    return youngest != _verticesAtTimestamp.rend() &&
           fillPoseEstimate(youngest->second.at(kOptimizableSourceId), youngest->first, *poseEstimate);
}

bool GraphMaintainer::getOldestOptimizableVertex(goc::AbsPoseEstimate* poseEstimate) const
{
    if (poseEstimate == nullptr) {
        log::line(log::kError, 1, 498, "getOldestOptimizableVertex") << kNullEstimate << std::endl;
        return false;
    }
    // An empty table needs no check of its own: the search then returns end and the call fails
    // without a log line.
    const auto oldest = findOptimizable(_verticesAtTimestamp.begin(), _verticesAtTimestamp.end());
    return oldest != _verticesAtTimestamp.end() &&
           fillPoseEstimate(oldest->second.at(kOptimizableSourceId), oldest->first, *poseEstimate);
}

// Gives time and ID without asking the optimiser, which avoids the covariance work of the overload
// that fills an estimate. Both outputs stay unchanged on failure.
bool GraphMaintainer::getOldestOptimizableVertex(std::int64_t& timestamp, std::int32_t& vertexId) const
{
    if (_verticesAtTimestamp.empty()) {
        log::line(log::kInfo, 5, 520, "getOldestOptimizableVertex") << kNoVertices << std::endl;
        return false;
    }
    const auto oldest = findOptimizable(_verticesAtTimestamp.begin(), _verticesAtTimestamp.end());
    if (oldest == _verticesAtTimestamp.end()) {
        return false;
    }
    timestamp = oldest->first;
    vertexId = oldest->second.at(kOptimizableSourceId);
    return true;
}

bool GraphMaintainer::getTimeOfOldestOptimizableVertex(std::int64_t& timestamp) const
{
    std::int32_t vertexId = -1;
    return getOldestOptimizableVertex(timestamp, vertexId);
}

bool GraphMaintainer::getTimeOfYoungestOptimizableVertex(std::int64_t& timestamp) const
{
    const auto youngest = findOptimizable(_verticesAtTimestamp.rbegin(), _verticesAtTimestamp.rend());
    if (youngest == _verticesAtTimestamp.rend()) {
        return false;
    }
    timestamp = youngest->first;
    return true;
}

// A vertex of any source other than kOptimizableSourceId counts as fixed. An entry may hold both
// kinds, so this time can equal that of an optimizable vertex.
bool GraphMaintainer::getTimeOfYoungestFixedVertex(std::int64_t& timestamp) const
{
    if (_verticesAtTimestamp.empty()) {
        log::line(log::kWarning, 8, 545, "getTimeOfYoungestFixedVertex") << kNoVertices << std::endl;
        return false;
    }
    const auto youngest = std::find_if(_verticesAtTimestamp.rbegin(), _verticesAtTimestamp.rend(), [](const auto& entry) {
        return std::any_of(entry.second.begin(), entry.second.end(),
                           [](const auto& source) { return source.first != kOptimizableSourceId; });
    });
    if (youngest == _verticesAtTimestamp.rend()) {
        return false;
    }
    timestamp = youngest->first;
    return true;
}

bool GraphMaintainer::getTimeOfYoungestFixedVertexForAbsSource(std::int32_t sourceId, std::int64_t& timestamp) const
{
    if (_verticesAtTimestamp.empty()) {
        log::line(log::kWarning, 8, 575, "getTimeOfYoungestFixedVertexForAbsSource") << kNoVertices << std::endl;
        return false;
    }
    // Matches the source ID exactly, where the query above accepts whichever fixed source comes
    // first from the young end.
    const auto youngest = std::find_if(_verticesAtTimestamp.rbegin(), _verticesAtTimestamp.rend(),
                                       [sourceId](const auto& entry) { return entry.second.count(sourceId) != 0; });
    if (youngest == _verticesAtTimestamp.rend()) {
        return false;
    }
    timestamp = youngest->first;
    return true;
}

// Edges stored at the given time, or, when there are none, those at the time of the youngest fixed
// vertex. The set is empty if neither lookup succeeds.
std::set<std::int32_t> GraphMaintainer::collectEdgeIdsAtTime(std::int64_t timestamp) const
{
    auto entry = edgesAtTimestamp.find(timestamp);
    if (entry == edgesAtTimestamp.end()) {
        std::int64_t fixedTime = -1;
        if (getTimeOfYoungestFixedVertex(fixedTime)) {
            entry = edgesAtTimestamp.find(fixedTime);
        }
    }
    std::set<std::int32_t> edgeIds;
    if (entry != edgesAtTimestamp.end()) {
        for (const auto& [sourceId, edgeId] : entry->second) {
            edgeIds.insert(edgeId);
        }
    }
    return edgeIds;
}

// Position of the vertex in the optimiser's index order, counted from the back because
// computeMarginalCovariance is given its index that way. In an order of five, the last vertex
// gives 0 and the one at position 3 gives 1. The result is -1 when the vertex is unknown or not in
// the order.
std::int32_t GraphMaintainer::getIndexFromEnd(std::int32_t vertexId) const
{
    // Compared by address only: the order is that of the last set-up and may name removed vertices.
    const goc::graph::Vertex* vertex = optimizer->getOptimizer().vertex(vertexId);
    const std::vector<goc::graph::Vertex*>& order = optimizer->indexMapping();
    if (vertex == nullptr) {
        return -1;
    }
    for (std::size_t fromEnd = 0; fromEnd < order.size(); ++fromEnd) {
        if (order[order.size() - 1 - fromEnd] == vertex) {
            return static_cast<std::int32_t>(fromEnd);
        }
    }
    return -1;
}

// Joins the optimiser's pose with a covariance whose source depends on the solver setting. Only a
// missing pose makes the call fail, and the estimate is then left untouched.
bool GraphMaintainer::fillPoseEstimate(std::int32_t vertexId, std::int64_t timestamp,
                                       goc::AbsPoseEstimate& estimate) const
{
    Eigen::Vector3d pose;
    if (!optimizer->getPoseEstimate(vertexId, pose)) {
        return false;
    }
    // Identity is the fallback: it stays when the graph has not been optimised yet or when neither
    // covariance calculation below succeeds.
    Eigen::Matrix3d covariance = Eigen::Matrix3d::Identity();
    if (optimizer->isOptimized()) {
        if (optimizer->getParams().linearSolverFlag) {
            const std::int32_t indexFromEnd = getIndexFromEnd(vertexId);
            Eigen::Matrix3d marginal;
            if (indexFromEnd >= 0 && covarianceCalculator->computeMarginalCovariance(indexFromEnd, marginal)) {
                // Into the vertex's own frame: the rotation by -theta about the vertical axis.
                const double c = std::cos(pose.z());
                const double s = std::sin(pose.z());
                Eigen::Matrix3d rotation;
                rotation << c, s, 0.0, -s, c, 0.0, 0.0, 0.0, 1.0;
                // At a heading of 90 degrees c is 0 and s is 1, so variances of 4 in x and 1 in y
                // become 1 and 4 in the vertex's frame. The heading variance is unchanged.
                covariance = rotation * marginal * rotation.transpose();
            }
            // Runs for each estimate filled on this path, so a query for two vertices can dump
            // twice.
            if (params->writeRMatrix) {
                dumpRMatrix();
            }
        } else {
            Eigen::Matrix3d average;
            // Without the linear solver flag no marginal is computed. The mean over the edges tied
            // to this time is used instead, with the fallback of collectEdgeIdsAtTime.
            if (covarianceCalculator->averageTieEdgeCovariance(collectEdgeIdsAtTime(timestamp), average)) {
                covariance = average;
            }
        }
    }
    estimate.setTimestamp(timestamp);
    estimate.setPose(pose);
    estimate.setCovariance(covariance);
    estimate.setHeadingValid(true);
    return true;
}

bool GraphMaintainer::dumpRMatrix() const
{
    // Clamped at 0 so that a clock set back cannot produce a negative remainder in the file name.
    // An elapsed value of 27 gives the suffix 7, which is ../csv/matrixR7.txt with the default
    // prefix.
    const auto elapsed = std::max<std::int64_t>(0, static_cast<std::int64_t>(wallClock() - creationTime));
    const std::string fileName =
        params->rMatrixFilePrefix + std::to_string(elapsed % kRMatrixFileCount) + kRMatrixExtension;
    goc::graph::SparseMatrix r;
    // The factor of all optimizable vertices: N - 1 counts the trailing vertices after the first.
    const auto count = static_cast<std::int32_t>(getNumOfOptimizableVertices());
    // On failure the matrix is reset, so the file written below is an empty matrix and not a
    // partly computed factor.
    if (!optimizer->computeSqrtMarginalInformation(count - 1, &r)) {
        r = goc::graph::SparseMatrix();
    }
    Eigen::saveMarket(r, fileName);
    return true;
}

}  // namespace goc::lib
