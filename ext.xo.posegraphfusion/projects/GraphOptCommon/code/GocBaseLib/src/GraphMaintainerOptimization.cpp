// Optimisation, truncation with or without marginalisation, anchoring, graph-wide figures and
// the graph dumps of the graph maintainer.
#include "GraphMaintainer.h"

#include "GraphMaintainerLog.h"

#include <Eigen/LU>

#include <algorithm>
#include <stdexcept>

namespace goc::lib {

namespace maintainer_truncation_detail {

namespace log = maintainer_log;

/// Sources whose edges take no part in the robustification rates: prior, anchor and 30.
bool countsForRates(std::int32_t sourceId) { return sourceId != 2 && sourceId != 3 && sourceId != 30; }

/// The rate of each source: robustified / edges, -1 without edges.
void storeRates(const std::vector<std::size_t>& edges, const std::vector<std::size_t>& robustified,
                std::vector<double>& rates)
{
    // The loop runs over rates, so edges and robustified need at least as many entries;
    // getRobustifiedRates sizes all three from the same source count. With 12 edges of which 3 are
    // robustified the rate is 0.25. The -1 keeps a source without edges apart from one whose edges
    // all stayed inside the kernel, which gets 0.
    for (std::size_t i = 0; i < rates.size(); ++i) {
        rates[i] = edges[i] == 0 ? -1.0 : static_cast<double>(robustified[i]) / static_cast<double>(edges[i]);
    }
}

}  // namespace maintainer_truncation_detail

using namespace maintainer_truncation_detail;

bool GraphMaintainer::initializeOptimizer() { return optimizer->initialize() && checkGraph(); }

bool GraphMaintainer::optimize(std::int32_t iterations)
{
    constexpr const char* operation = "optimize";
    // Zero and negative counts end here, so the optimiser is only ever asked for at least one
    // iteration.
    if (iterations < 1) {
        log::line(log::kWarning, 1, 90, operation) << "no optimization because number of iterations"
                                                   << " is less than one." << std::endl;
        return false;
    }
    if (_verticesAtTimestamp.empty()) {
        log::line(log::kWarning, 1, 97, operation) << "no optimization because no optimizable vertices"
                                                   << " available." << std::endl;
        return false;
    }
    return optimizer->optimize(iterations);
}

double GraphMaintainer::getChi2() const { return optimizer->chi2(); }

bool GraphMaintainer::getKnownTypes(std::vector<std::string>& types) const { return optimizer->getKnownTypes(types); }

// Counts the entries of the edge map, summed over its time stamps, without asking the optimiser.
// The figure is therefore only as good as the bookkeeping that keeps both in step.
std::uint64_t GraphMaintainer::getNumOfEdges() const
{
    std::uint64_t count = 0;
    for (const auto& [timestamp, sources] : edgesAtTimestamp) {
        count += sources.size();
    }
    return count;
}

std::uint64_t GraphMaintainer::getNumOfAbsVerticesForAbsSrcID(std::int32_t sourceId) const
{
    if (_verticesAtTimestamp.empty()) {
        log::line(log::kInfo, 2, 282, "getNumOfAbsVerticesForAbsSrcID") << "no vertices at all." << std::endl;
        return 0;
    }
    // Each time stamp holds at most one vertex per source, so counting the time stamps that know
    // the source counts its vertices.
    return static_cast<std::uint64_t>(
        std::count_if(_verticesAtTimestamp.begin(), _verticesAtTimestamp.end(),
                      [sourceId](const auto& entry) { return entry.second.count(sourceId) != 0; }));
}

// Sorts each edge of the map into a counter by kind and source, then turns the counters into
// rates. The optimiser, not the source id, decides whether an edge is odometry. Edges it gives no
// chi2 for are skipped and count neither as robustified nor as edges.
void GraphMaintainer::getRobustifiedRates(std::size_t numAbsSources, std::size_t numOdometrySources,
                                          std::vector<double>& absRates, std::vector<double>& odometryRates) const
{
    absRates.resize(numAbsSources, 0.0);
    odometryRates.resize(numOdometrySources, 0.0);
    std::vector<std::size_t> absEdges(numAbsSources, 0);
    std::vector<std::size_t> absRobustified(numAbsSources, 0);
    std::vector<std::size_t> odometryEdges(numOdometrySources, 0);
    std::vector<std::size_t> odometryRobustified(numOdometrySources, 0);
    const double width = optimizer->getParams().robustKernelDelta;
    for (const auto& [timestamp, sources] : edgesAtTimestamp) {
        for (const auto& [sourceId, edgeId] : sources) {
            double chi2 = 0.0;
            bool isOdometry = false;
            if (!countsForRates(sourceId) || !optimizer->getEdgeChi2(edgeId, chi2, isOdometry)) {
                continue;
            }
            // Sources map to positions by their distance from the first id of their kind: absolute
            // source 12 goes to index 2, odometry source 21 to index 1. The subtraction is signed
            // so that an id below the first one turns negative and is caught below instead of
            // wrapping around.
            const std::int64_t index = static_cast<std::int64_t>(sourceId) -
                                       (isOdometry ? kFirstOdometrySourceId : kFirstAbsSourceId);
            std::vector<std::size_t>& edges = isOdometry ? odometryEdges : absEdges;
            std::vector<std::size_t>& robustified = isOdometry ? odometryRobustified : absRobustified;
            if (index < 0 || static_cast<std::size_t>(index) >= edges.size()) {
                // By now both output vectors have been resized but hold no new rates, so a caller
                // that catches this must not use them.
                throw std::out_of_range("getRobustifiedRates: source " + std::to_string(sourceId) +
                                        " lies outside the given source counts");
            }
            ++edges[static_cast<std::size_t>(index)];
            // The chi2 is a squared error, so it is compared with the square of the kernel width:
            // with a width of 2 an edge counts as robustified above 4, and exactly 4 does not
            // count.
            if (chi2 > width * width) {
                ++robustified[static_cast<std::size_t>(index)];
            }
        }
    }
    storeRates(absEdges, absRobustified, absRates);
    storeRates(odometryEdges, odometryRobustified, odometryRates);
}

bool GraphMaintainer::setGraphOutputSettings(const goc::output::GraphOutputSettings& settings)
{
    // The old configuration is destroyed before the new one is built, so the two never exist
    // together. If building throws, none is left and writeGraph() without arguments returns false.
    outputConfiguration.reset();
    outputConfiguration = std::make_unique<goc::output::GraphOutputConfiguration>(settings);
    return true;
}

bool GraphMaintainer::writeGraph()
{
    if (!outputConfiguration) {
        return false;
    }
    return optimizer->writeGraph(*outputConfiguration);
}

bool GraphMaintainer::writeGraph(const goc::output::GraphOutputConfiguration& configuration)
{
    return optimizer->writeGraph(configuration);
}

bool GraphMaintainer::saveGraph(const std::string& fileName) { return optimizer->saveGraph(fileName); }

bool GraphMaintainer::writeG2oFile(const std::string& fileName)
{
    // A configuration of its own for this one call; the one stored by setGraphOutputSettings stays
    // untouched.
    goc::output::GraphOutputConfiguration configuration;
    configuration.addG2oFileOutput(fileName);
    return writeGraph(configuration);
}

bool GraphMaintainer::truncateByNumberVertices(std::uint64_t maxNumOptimizableVertices)
{
    constexpr const char* operation = "truncateByNumberVertices";
    const std::uint64_t count = getNumOfOptimizableVertices();
    if (maxNumOptimizableVertices >= count) {
        return true;
    }
    // Never past the youngest time stamp that holds an optimizable vertex.
    std::uint64_t youngestOptimizable = count;
    // Positions count time stamps from the oldest, starting at 0. The last match wins, which gives
    // the youngest; without a match the value stays at count.
    std::uint64_t position = 0;
    for (const auto& [timestamp, sources] : _verticesAtTimestamp) {
        if (sources.count(kOptimizableSourceId) != 0) {
            youngestOptimizable = position;
        }
        ++position;
    }
    // With 5 time stamps and a limit of 2, keepFrom is 3 and the three oldest go. If the youngest
    // optimizable vertex sits at position 1, keepFrom drops to 1 and four time stamps remain, more
    // than the limit.
    const std::uint64_t keepFrom = std::min(count - maxNumOptimizableVertices, youngestOptimizable);
    // Without any optimizable vertex and a limit of 0 every time stamp goes.
    const bool keepNone = keepFrom >= count;
    // The target is held as a time stamp because positions shift with each removal. With keepNone
    // there is no element to read: the iterator would be the end of the map.
    const std::int64_t target =
        keepNone ? 0 : std::next(_verticesAtTimestamp.begin(), static_cast<std::ptrdiff_t>(keepFrom))->first;

    bool result = true;
    while (!_verticesAtTimestamp.empty() && (keepNone || _verticesAtTimestamp.begin()->first != target)) {
        const std::int64_t oldest = _verticesAtTimestamp.begin()->first;
        if (!params->disableMarginalization) {
            // Must come before the removal, since the prior is computed from the oldest vertex
            // while it is still in the graph. A failure here is only logged: the time stamp is
            // removed all the same, without a prior to stand in for it, and the result stays true.
            if (!marginalizeOldestOptimizableVertex()) {
                log::line(log::kError, 1, 1113, operation) << "could not marginalize vertices and"
                                                           << " edges at time " << oldest << "." << std::endl;
            }
            if (!removeOldestVerticesAndEdges()) {
                log::line(log::kError, 1, 1125, operation) << "could not *remove* vertices and"
                                                           << " edges at oldest known timestamp " << oldest << "."
                                                           << std::endl;
                result = false;
                break;
            }
        } else if (!removeOldestVerticesAndEdges()) {
            log::line(log::kError, 1, 1107, operation) << "could not remove vertices and edges at time " << oldest
                                                       << "." << std::endl;
            result = false;
            break;
        }
    }
    fixOldestVertexAsAnchor();
    return result;
}

// False only for an empty map. Otherwise the time stamp leaves both maps even when the optimiser
// refuses a vertex, so each call shortens the vertex map by one and the truncation loop comes to
// an end.
bool GraphMaintainer::removeOldestVerticesAndEdges()
{
    if (_verticesAtTimestamp.empty()) {
        return false;
    }
    const auto oldest = _verticesAtTimestamp.begin();
    // Copied because erasing the entry invalidates the iterator, while the edge lookup still needs
    // the time.
    const std::int64_t timestamp = oldest->first;
    std::int32_t removed = 0;
    for (const auto& [sourceId, vertexId] : oldest->second) {
        // Only vertices the optimiser really removed are taken off _numAllVertices.
        if (optimizer->removeVertex(vertexId)) {
            ++removed;
        }
    }
    _verticesAtTimestamp.erase(oldest);
    _numAllVertices = std::max(0, _numAllVertices - removed);
    const auto edges = edgesAtTimestamp.find(timestamp);
    if (edges != edgesAtTimestamp.end()) {
        for (const auto& [sourceId, edgeId] : edges->second) {
            optimizer->removeEdge(edgeId, nullptr);
        }
        edgesAtTimestamp.erase(edges);
    }
    return true;
}

bool GraphMaintainer::getNextOptimizableVertex(std::int64_t timestamp, std::int64_t& nextTimestamp,
                                               std::int32_t& nextVertexId) const
{
    // Strictly later than the given time. Only this one time stamp is looked at: if it has no
    // optimizable vertex the search fails rather than moving on, and the outputs stay unchanged.
    const auto next = _verticesAtTimestamp.upper_bound(timestamp);
    if (next == _verticesAtTimestamp.end()) {
        return false;
    }
    const auto vertex = next->second.find(kOptimizableSourceId);
    if (vertex == next->second.end()) {
        return false;
    }
    nextTimestamp = next->first;
    nextVertexId = vertex->second;
    return true;
}

bool GraphMaintainer::marginalizeOldestOptimizableVertex()
{
    std::int64_t oldestTime = -1;
    std::int32_t oldestVertex = -1;
    std::int64_t nextTime = -1;
    std::int32_t nextVertex = -1;
    Eigen::Vector3d nextPose;
    if (!getOldestOptimizableVertex(oldestTime, oldestVertex) ||
        !getNextOptimizableVertex(oldestTime, nextTime, nextVertex) ||
        !optimizer->getPoseEstimate(nextVertex, nextPose)) {
        return false;
    }
    Eigen::Vector3d mean;
    Eigen::Matrix3d covariance;
    // The next vertex's current pose goes in along with the oldest vertex, as the prior is meant
    // for that next vertex.
    if (!marginalizer->computePrior(oldestVertex, nextPose, mean, covariance)) {
        return true;  // no prior; the truncation goes on
    }
    goc::AbsPoseEstimate prior;
    prior.setTimestamp(nextTime);
    prior.setPose(mean);
    prior.setCovariance(covariance);
    prior.setHeadingValid(true);
    // A zero determinant leaves the covariance without an inverse, and a zero variance would claim
    // perfect certainty in one coordinate. Such a prior is not added.
    if (covariance.determinant() == 0.0 || covariance(0, 0) == 0.0 || covariance(1, 1) == 0.0 ||
        covariance(2, 2) == 0.0) {
        return false;
    }
    addAbsolutePose(prior, kPriorSourceId);
    return true;
}

// Ties down a graph that has nothing but single vertices per time stamp by fixing its oldest one.
// False does not always mean that nothing changed: when no edges are filed at that time, the
// vertex has already become the anchor.
bool GraphMaintainer::fixOldestVertexAsAnchor()
{
    if (_verticesAtTimestamp.empty()) {
        return false;
    }
    for (const auto& [timestamp, sources] : _verticesAtTimestamp) {
        // A second source at any time stamp, such as a prior or an absolute pose, means the graph
        // needs no anchor of this kind.
        if (sources.size() > 1) {
            return false;
        }
    }
    const auto oldest = _verticesAtTimestamp.begin();
    const auto vertex = oldest->second.find(kOptimizableSourceId);
    if (vertex == oldest->second.end()) {
        return false;
    }
    const std::int32_t anchorId = vertex->second;
    // The optimiser files it as the anchor too: the marginaliser then takes it for the fixed
    // vertex it is, and its removal finds the map entry.
    optimizer->fixVertex(anchorId);
    optimizer->setVertexSource(anchorId, kAnchorSourceId);
    // Replacing the whole entry loses nothing, as the loop above has shown that it holds just this
    // vertex. From here on lookups by source 1 no longer find it.
    oldest->second = SourceMap{{kAnchorSourceId, anchorId}};

    const auto edges = edgesAtTimestamp.find(oldest->first);
    if (edges == edgesAtTimestamp.end()) {
        return false;
    }
    std::int32_t keptSource = 0;
    std::int32_t keptEdge = -1;
    // Ends with whichever edge the unordered map yields last, so with several edges the choice
    // follows no fixed rule.
    for (const auto& [sourceId, edgeId] : edges->second) {
        keptSource = sourceId;
        keptEdge = edgeId;
    }
    // The sources are gathered first because dropEdgeEntry erases from the very map being walked,
    // which would invalidate the loop's iterator.
    std::vector<std::int32_t> dropped;
    for (const auto& [sourceId, edgeId] : edges->second) {
        if (sourceId != keptSource) {
            dropped.push_back(sourceId);
        }
    }
    for (const std::int32_t sourceId : dropped) {
        dropEdgeEntry(edges, sourceId);
    }
    // Files the remaining edge under source 3, which also takes it out of the robustification
    // rates.
    edges->second.erase(keptSource);
    edges->second.emplace(kAnchorSourceId, keptEdge);
    return true;
}

}  // namespace goc::lib
