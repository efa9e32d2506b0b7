/*
 * Keeps a pose graph in the optimiser and, beside it, two maps that file vertex ids and edge ids
 * by time stamp and source. Additions pass through addVertex and addEdge, which file an id only
 * once the optimiser has accepted the element. An absolute pose becomes a fixed vertex plus an
 * edge to the optimizable vertex of the same time, so that vertex must be added first; odometry
 * joins the optimizable vertices of two times. Removal runs the other way, edges before their
 * vertex. The maps and the optimiser have to change together, because later removals find their
 * ids through the maps.
 */
#include "GraphMaintainer.h"

#include "AngleWrap.h"
#include "GraphMaintainerLog.h"

#include <chrono>

namespace goc::lib {

namespace maintainer_edits_detail {

namespace log = maintainer_log;

// Both bounds belong to the range. addEdge uses this and isOdometrySource to decide whether a
// source may tie vertices of one time or join two times.
bool isAbsSource(std::int32_t sourceId) { return sourceId >= kFirstAbsSourceId && sourceId <= kLastAbsSourceId; }
bool isOdometrySource(std::int32_t sourceId)
{
    return sourceId >= kFirstOdometrySourceId && sourceId <= kLastOdometrySourceId;
}

// Seconds since the epoch with their fraction, so 1500 ms come out as 1.5.
double systemWallClock()
{
    using Seconds = std::chrono::duration<double>;
    return std::chrono::duration_cast<Seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

/// The determinant of a 3x3 matrix by cofactor expansion along the first row, and its adjugate.
double cofactorDeterminant(const Eigen::Matrix3d& m) {
    return m(0, 0) * (m(1, 1) * m(2, 2) - m(1, 2) * m(2, 1)) - m(0, 1) * (m(1, 0) * m(2, 2) - m(1, 2) * m(2, 0)) +
           m(0, 2) * (m(1, 0) * m(2, 1) - m(1, 1) * m(2, 0));
}

// Holds the cofactors already transposed: entry (0, 1) is the cofactor of m(1, 0). Dividing it by
// the determinant therefore gives the inverse directly, and swapping the indices would give the
// transpose of the inverse.
Eigen::Matrix3d adjugate(const Eigen::Matrix3d& m)
{
    Eigen::Matrix3d adj;
    adj(0, 0) = m(1, 1) * m(2, 2) - m(1, 2) * m(2, 1);
    adj(0, 1) = m(0, 2) * m(2, 1) - m(0, 1) * m(2, 2);
    adj(0, 2) = m(0, 1) * m(1, 2) - m(0, 2) * m(1, 1);
    adj(1, 0) = m(1, 2) * m(2, 0) - m(1, 0) * m(2, 2);
    adj(1, 1) = m(0, 0) * m(2, 2) - m(0, 2) * m(2, 0);
    adj(1, 2) = m(0, 2) * m(1, 0) - m(0, 0) * m(1, 2);
    adj(2, 0) = m(1, 0) * m(2, 1) - m(1, 1) * m(2, 0);
    adj(2, 1) = m(0, 1) * m(2, 0) - m(0, 0) * m(2, 1);
    adj(2, 2) = m(0, 0) * m(1, 1) - m(0, 1) * m(1, 0);
    return adj;
}

}  // namespace maintainer_edits_detail

using namespace maintainer_edits_detail;

// The parameters are kept by pointer and must outlive the maintainer. The arguments creator and
// wallClock hide the members of the same name, so this-> is needed to reach the ones with the
// defaults filled in. Members are initialised in the order of their declaration, so the header has
// to declare creator before optimizer, optimizer before the two helpers, and wallClock before
// creationTime.
GraphMaintainer::GraphMaintainer(const GraphMaintainerParams& params, IG2oWrapperCreator* creator,
                                 WallClock wallClock)
    : params(&params),
      creator(creator != nullptr ? creator : &G2oWrapperCreator<G2OWrapper>::instance()),
      optimizer(this->creator->create(params)),
      marginalizer(std::make_unique<Marginalizer>(*optimizer)),
      covarianceCalculator(std::make_unique<MarginalCovarianceCalculator>(*optimizer)),
      wallClock(wallClock ? std::move(wallClock) : WallClock(&systemWallClock)),
      creationTime(this->wallClock())
{
}

// The helpers were built on the optimiser and go first, while it still exists. The optimiser
// returns to the creator that made it, so the creator must outlive the maintainer.
GraphMaintainer::~GraphMaintainer()
{
    marginalizer.reset();
    covarianceCalculator.reset();
    outputConfiguration.reset();
    creator->destroy(optimizer);
    _verticesAtTimestamp.clear();
    edgesAtTimestamp.clear();
}

bool GraphMaintainer::addOptimizableVertex(const goc::AbsPoseEstimate& estimate, std::int32_t& vertexId)
{
    return addVertex(estimate, false, kOptimizableSourceId, vertexId);
}

bool GraphMaintainer::addOptimizableVertex(const goc::AbsPoseEstimate& estimate)
{
    std::int32_t vertexId = -1;
    return addOptimizableVertex(estimate, vertexId);
}

// The id is taken from nextVertexId, which moves on only after the optimiser has accepted the
// vertex. With 7 as the next id, a success returns 7 and leaves 8; a duplicate of that source and
// time then adds 8, removes it again, returns false and leaves 9. If the optimiser refuses,
// vertexId stays -1 and the number is not used up.
bool GraphMaintainer::addVertex(const goc::BaseEstimate& estimate, bool fixed, std::int32_t sourceId,
                                std::int32_t& vertexId)
{
    constexpr const char* operation = "addVertex";
    vertexId = -1;
    const std::int64_t timestamp = estimate.getTimestamp();
    if (!optimizer->addVertex(estimate, fixed, nextVertexId, sourceId)) {
        log::line(log::kError, 0, 665, operation) << "Not possible to add Vertex " << nextVertexId
                                                  << " with source ID " << sourceId << " at timestamp " << timestamp
                                                  << "!" << std::endl;
        return false;
    }
    // An existing pair is left as it is and shows up as false. The time stamp entry that [] may
    // create never stays empty, since the insertion into a new entry succeeds.
    const bool inserted = _verticesAtTimestamp[timestamp].emplace(sourceId, nextVertexId).second;
    if (inserted) {
        ++_numAllVertices;
    } else {
        log::line(log::kError, 3, 657, operation) << "already data added with source ID " << sourceId
                                                  << " at timestamp " << timestamp << "!" << std::endl;
        // A second vertex of the pair would sit in the optimiser under an id that no map names,
        // so that no truncation ever removes it; its id stays used.
        optimizer->removeVertex(nextVertexId);
    }
    vertexId = nextVertexId;
    ++nextVertexId;
    return inserted;
}

// The time stamp must already have a vertex, and addEdge further asks for an optimizable one. If
// the edge is refused, for instance for a variance of zero, the new fixed vertex is taken back.
// Read vertexId only when the result is true, as it can hold the number of a vertex that was
// removed again.
bool GraphMaintainer::addAbsolutePose(const goc::AbsPoseEstimate& estimate, std::int32_t sourceId,
                                      std::int32_t& vertexId)
{
    vertexId = -1;
    const std::int64_t timestamp = estimate.getTimestamp();
    if (_verticesAtTimestamp.count(timestamp) == 0) {
        return false;
    }
    if (!addVertex(estimate, true, sourceId, vertexId)) {
        return false;
    }
    // The fixed vertex already sits at the measured pose, so the edge asks for no offset between
    // it and the optimizable vertex. The covariance of the measurement becomes the weight of that
    // wish. The time stamp of -1 is not used by addEdge, which gets its times as arguments.
    goc::AbsPoseEstimate tie;
    tie.setTimestamp(-1);
    tie.setPose(0.0, 0.0, 0.0);
    tie.setCovariance(estimate.getCovariance());
    tie.setHeadingValid(estimate.isHeadingValid());
    if (addEdge(tie, sourceId, timestamp, timestamp, estimate.isHeadingValid())) {
        return true;
    }
    // addVertex has just advanced the counter, so this is the id of the new fixed vertex.
    removeVertexAndConnectedEdges(nextVertexId - 1);
    // After a successful removal the pair is already gone and this changes nothing; after a failed
    // one it still frees the source at this time stamp.
    const auto entry = _verticesAtTimestamp.find(timestamp);
    if (entry != _verticesAtTimestamp.end()) {
        entry->second.erase(sourceId);
        if (entry->second.empty()) {
            _verticesAtTimestamp.erase(entry);
        }
    }
    return false;
}

bool GraphMaintainer::addAbsolutePose(const goc::AbsPoseEstimate& estimate, std::int32_t sourceId)
{
    std::int32_t vertexId = -1;
    return addAbsolutePose(estimate, sourceId, vertexId);
}

// Converts the interval estimate to the type that addOdometryEdge takes. The edge runs between the
// times passed in, not between times read from the estimate.
bool GraphMaintainer::addOdometryIntervalEdge(const goc::OdoIvalEstimate& estimate, std::int32_t sourceId,
                                              std::int64_t begin, std::int64_t end)
{
    goc::AbsPoseEstimate motion(estimate);
    motion.setHeadingValid(true);
    return addOdometryEdge(motion, sourceId, begin, end);
}

// Equal times have to be stopped here, because addEdge would read them as the tie of an absolute
// source. Equality is tested first, so -1 and -1 are reported as the same and not as invalid.
bool GraphMaintainer::addOdometryEdge(const goc::AbsPoseEstimate& estimate, std::int32_t sourceId,
                                      std::int64_t begin, std::int64_t end)
{
    constexpr const char* operation = "addOdometryEdge";
    const char* reason = nullptr;
    std::int32_t sourceLine = 0;
    if (begin == end) {
        reason = " the two given timestamps are the same: ";
        sourceLine = 814;
    } else if (begin < 0 || end < 0) {
        reason = " the timestamps are invalid: ";
        sourceLine = 822;
    }
    if (reason != nullptr) {
        log::line(log::kError, 0, sourceLine, operation)
            << "can not add odometry edge " << "between two optimizable vertices because" << reason << " begin -> "
            << begin << " , end -> " << end << "." << std::endl;
        return false;
    }
    return addEdge(estimate, sourceId, begin, end, true);
}

// The two times choose the form of the edge: equal times tie the source's own vertex to the
// optimizable vertex of that time, different times join two optimizable vertices. All checks on
// arguments, vertices, covariance and duplicates come before the optimiser is called, so a refusal
// leaves it untouched. The edge is filed under firstTime alone, which removeConnectedEdges relies
// on.
bool GraphMaintainer::addEdge(const goc::BaseEstimate& estimate, std::int32_t sourceId, std::int64_t firstTime,
                              std::int64_t secondTime, bool headingValid)
{
    constexpr const char* operation = "addEdge";
    // The heading is brought into the range around zero, so a turn of 3/2 pi enters as -1/2 pi.
    const Eigen::Vector3d measurement(estimate.getX(), estimate.getY(), goc::wrapMinusPiToPi(estimate.getTheta()));
    const Eigen::Matrix3d covariance = estimate.getCovariance();

    std::int32_t firstSource = kOptimizableSourceId;
    if (firstTime == secondTime) {
        if (!isAbsSource(sourceId) && sourceId != kPriorSourceId) {
            log::line(log::kError, 0, 856, operation) << "invalid arguments: identical timestamps, "
                                                      << "but source ID is not an absolute source's ID."
                                                      << std::endl;
            return false;
        }
        // The edge starts at the vertex of the source itself, which must have been added before;
        // addAbsolutePose does so.
        firstSource = sourceId;
    } else if (!isOdometrySource(sourceId)) {
        log::line(log::kError, 0, 868, operation) << "invalid arguments: different timestamps, "
                                                  << "but source ID is not an odometry source's ID." << std::endl;
        return false;
    }

    std::int32_t firstVertex = -1;
    if (!getVertexID(firstTime, firstSource, firstVertex)) {
        log::line(log::kWarning, 0, 880, operation) << "can not add edge because no vertex with source id: "
                                                    << firstSource << "  exists at time " << firstTime << "."
                                                    << std::endl;
        return false;
    }
    std::int32_t secondVertex = -1;
    if (!getVertexID(secondTime, kOptimizableSourceId, secondVertex)) {
        log::line(log::kWarning, 0, 889, operation) << "can not add edge because no"
                                                    << " optimizable vertex exists at time " << secondTime << "."
                                                    << std::endl;
        return false;
    }
    // Tested apart from the determinant so that the log names the source with the missing
    // variance; the determinant below also catches matrices that are singular with a non-zero
    // diagonal.
    if (covariance(0, 0) == 0.0 || covariance(1, 1) == 0.0 || covariance(2, 2) == 0.0) {
        log::line(log::kError, 0, 899, operation) << "can not add edge (sourceID = " << sourceId << ") with"
                                                  << "variance zero." << std::endl;
        return false;
    }
    const double determinant = cofactorDeterminant(covariance);
    // Protects the division that forms the information matrix.
    if (determinant == 0.0) {
        log::line(log::kError, 0, 910, operation) << "Can not invert the covariance matrix: " << std::endl;
        ZAV::util::StreamLogger::global().message(log::kError, 0, log::kMaintainerSourceFile, 911)
            << covariance << std::endl;
        return false;
    }
    // The key is the start time and the source, so one source can have a single edge beginning at
    // a given time, wherever it ends.
    const auto filed = edgesAtTimestamp.find(firstTime);
    if (filed != edgesAtTimestamp.end() && filed->second.count(sourceId) != 0) {
        // A second edge of the pair would weigh its measurement in the optimiser under an id that
        // no map names, so that no truncation ever removes it; its id stays used.
        log::line(log::kError, 3, 931, operation) << "already existing edge with source ID " << sourceId
                                                  << " at timestamp " << firstTime << "!" << std::endl;
        ++nextEdgeId;
        return false;
    }
    // The information matrix is the inverse of the covariance. Variances of 0.04, 0.04 and 0.01
    // without correlation have the determinant 0.000016 and give weights of 25, 25 and 100: the
    // smaller the variance, the stronger the pull.
    const Eigen::Matrix3d information = adjugate(covariance) / determinant;
    if (!optimizer->addEdge(measurement, information, firstVertex, secondVertex, nextEdgeId, headingValid)) {
        log::line(log::kError, 0, 938, operation) << "can not add odometry to g2o " << "between time " << firstTime
                                                  << " and " << secondTime << "." << std::endl;
        return false;
    }
    // Filed only after the optimiser has taken the edge; on its refusal the id is free for the
    // next one.
    edgesAtTimestamp[firstTime].emplace(sourceId, nextEdgeId);
    ++nextEdgeId;
    return true;
}

// Sets vertexId to -1 first, so it never keeps an older id when the time stamp or the source is
// unknown. The lookup does not create entries.
bool GraphMaintainer::getVertexID(std::int64_t timestamp, std::int32_t sourceId, std::int32_t& vertexId) const
{
    vertexId = -1;
    const auto entry = _verticesAtTimestamp.find(timestamp);
    if (entry == _verticesAtTimestamp.end()) {
        return false;
    }
    const auto vertex = entry->second.find(sourceId);
    if (vertex == entry->second.end()) {
        return false;
    }
    vertexId = vertex->second;
    return true;
}

// Removes the edges, then the vertex, and last the entry in the map. The order matters, as the
// edges are found through the vertex while the optimiser still knows it. A failure in the first
// steps returns before the vertex map and the counters are changed.
bool GraphMaintainer::removeVertexAndConnectedEdges(std::int32_t vertexId)
{
    constexpr const char* operation = "removeVertexAndConnectedEdges";
    // Taken before removeConnectedEdges, which erases entries while it works, and put back if one
    // of the steps fails.
    const TimestampMap savedEdges = edgesAtTimestamp;
    // Filled from the optimiser before the vertex is removed there; afterwards the id alone would
    // not lead to the map entry.
    std::int32_t sourceId = -1;
    std::int64_t timestamp = -1;
    // The optimiser removes the vertex only when the bookkeeping could follow, so that the maps
    // never name a vertex the optimiser has dropped.
    const bool removed = removeConnectedEdges(vertexId) && optimizer->getVertexInfo(vertexId, sourceId, timestamp) &&
                         optimizer->removeVertex(vertexId);
    if (!removed) {
        edgesAtTimestamp = savedEdges;
        log::line(log::kError, 0, 713, operation) << "Can not remove vertex with id  " << vertexId << "."
                                                  << std::endl;
        return false;
    }
    const auto entry = _verticesAtTimestamp.find(timestamp);
    if (entry == _verticesAtTimestamp.end()) {
        log::line(log::kError, 0, 697, operation) << "Can not find map entry for vertex: " << vertexId
                                                  << " at timestamp: " << timestamp << "!" << std::endl;
    } else {
        const auto vertex = entry->second.find(sourceId);
        // The pair is erased only if it names this very vertex, so another one filed under the
        // same source and time stays.
        if (vertex != entry->second.end() && vertex->second == vertexId) {
            entry->second.erase(vertex);
            // Empty time stamps must not remain, because getOldestTimestamp and addAbsolutePose
            // take a time stamp in the map as proof of a vertex.
            if (entry->second.empty()) {
                _verticesAtTimestamp.erase(entry);
            }
        }
    }
    // Keeps the counter from being lowered past zero.
    if (_numAllVertices == 0) {
        log::line(log::kError, 0, 706, operation) << "_numAllVertices is zero by no empty graph!" << std::endl;
    } else {
        --_numAllVertices;
    }
    // Only the newest id is handed back. With 8 as the next id, removing 7 makes 7 the next one,
    // while removing 5 changes nothing, so an id still in use is not given out twice.
    if (nextVertexId == vertexId + 1) {
        nextVertexId = vertexId;
    }
    return true;
}

// Finds the filed edges of a vertex by its time stamp, as the maps are not keyed by vertex. Edges
// that start at the vertex or tie it are filed under its own time; an odometry edge that ends
// there is filed under its start, looked for in the time stamp just before in the edge map. A
// vertex that has edges while nothing is filed under its own time gives false.
bool GraphMaintainer::removeConnectedEdges(std::int32_t vertexId)
{
    std::int32_t sourceId = -1;
    std::int64_t timestamp = -1;
    std::set<std::int32_t> attached;
    if (!optimizer->getVertexInfo(vertexId, sourceId, timestamp) || !optimizer->getEdgeIdsOfVertex(vertexId, attached)) {
        return false;
    }
    if (attached.empty()) {
        return true;  // nothing is filed for a vertex without edges
    }
    const auto own = edgesAtTimestamp.find(timestamp);
    if (own == edgesAtTimestamp.end()) {
        return false;
    }
    // The fixed vertex of an absolute source has a single edge, filed under the same source and
    // time, so no search by edge id is needed.
    if (isAbsSource(sourceId)) {
        if (own->second.count(sourceId) == 0) {
            return false;
        }
        dropEdgeEntry(own, sourceId);
        return true;
    }
    // The entries to drop of one time stamp, collected before any is dropped.
    const auto attachedSources = [&attached](const SourceMap& entries, bool skipAbsolute) {
        // Dropping an entry inside the walk would invalidate the iterator of the loop, hence the
        // separate list.
        std::vector<std::int32_t> sources;
        for (const auto& [source, edgeId] : entries) {
            // The test against the attached ids spares edges of the same time stamp that belong to
            // other vertices. Ties of absolute sources at the preceding time concern only vertices
            // of that time and are skipped.
            if ((!skipAbsolute || !isAbsSource(source)) && attached.count(edgeId) != 0) {
                sources.push_back(source);
            }
        }
        return sources;
    };
    // The first time stamp has no predecessor. An edge from 100 to 200 is filed under 100, so
    // removing the vertex at 200 finds it here.
    if (own != edgesAtTimestamp.begin()) {
        const auto preceding = std::prev(own);
        for (const std::int32_t source : attachedSources(preceding->second, true)) {
            dropEdgeEntry(preceding, source);
        }
    }
    // Dropping from the preceding time stamp leaves the iterator of this one valid.
    for (const std::int32_t source : attachedSources(own->second, false)) {
        // Only dropping the last entry erases the time stamp and with it this iterator, and by
        // then no collected source is left.
        dropEdgeEntry(own, source);
    }
    return true;
}

// Takes the edge out of the optimiser before its id is erased from the map. If the source was the
// last one, the time stamp goes too and the caller's iterator must not be used again.
void GraphMaintainer::dropEdgeEntry(TimestampMap::iterator timestamp, std::int32_t sourceId)
{
    const auto entry = timestamp->second.find(sourceId);
    if (entry == timestamp->second.end()) {
        return;
    }
    optimizer->removeEdge(entry->second, nullptr);
    timestamp->second.erase(entry);
    if (timestamp->second.empty()) {
        edgesAtTimestamp.erase(timestamp);
    }
}

// An unknown time stamp counts as 0, and looking it up does not add it to the map.
std::size_t GraphMaintainer::getNumOfVerticesAtTime(std::int64_t timestamp) const
{
    const auto entry = _verticesAtTimestamp.find(timestamp);
    return entry == _verticesAtTimestamp.end() ? 0 : entry->second.size();
}

std::size_t GraphMaintainer::getNumOfEdgesAtTime(std::int64_t timestamp) const
{
    const auto entry = edgesAtTimestamp.find(timestamp);
    return entry == edgesAtTimestamp.end() ? 0 : entry->second.size();
}

// The map is ordered by time, so its first key is the oldest. On an empty graph the argument stays
// as it was.
bool GraphMaintainer::getOldestTimestamp(std::int64_t& timestamp) const
{
    if (_verticesAtTimestamp.empty()) {
        return false;
    }
    timestamp = _verticesAtTimestamp.begin()->first;
    return true;
}

// Counts the entries of the map afresh instead of reading _numAllVertices, so the two can be
// compared.
std::size_t GraphMaintainer::getTotalNumOfVerticesInMap() const
{
    std::size_t count = 0;
    for (const auto& [timestamp, sources] : _verticesAtTimestamp) {
        count += sources.size();
    }
    return count;
}

// Takes the same way as an absolute pose: a fixed vertex tied to the optimizable vertex of that
// time. The prior id lies outside the absolute sources, which is why addEdge names it separately
// for equal times.
bool GraphMaintainer::addPrior(const goc::AbsPoseEstimate& estimate)
{
    addAbsolutePose(estimate, kPriorSourceId);
    return true;
}

// Expands the sparse matrix into a dense one, whose memory grows with the square of the dimension.
// On failure the argument is left alone.
bool GraphMaintainer::getSystemMatrix(Eigen::MatrixXd& matrix) const
{
    goc::graph::SparseMatrix sparse;
    if (!getSystemMatrix(sparse)) {
        return false;
    }
    matrix = Eigen::MatrixXd(sparse);
    return true;
}

// Removes every vertex of one time stamp, each with its edges; false if the time is unknown or one
// of the removals failed.
bool GraphMaintainer::removeVerticesAtTime(std::int64_t timestamp)
{
    const auto entry = _verticesAtTimestamp.find(timestamp);
    if (entry == _verticesAtTimestamp.end()) {
        return false;
    }
    // The ids are copied first, because each removal erases from the very map that holds them and
    // finally drops the time stamp.
    std::vector<std::int32_t> vertexIds;
    for (const auto& [source, vertexId] : entry->second) {
        vertexIds.push_back(vertexId);
    }
    bool allRemoved = true;
    for (const std::int32_t vertexId : vertexIds) {
        // The call stands left of the &&, so the remaining vertices are still removed after one
        // has failed.
        allRemoved = removeVertexAndConnectedEdges(vertexId) && allRemoved;
    }
    return allRemoved;
}

}  // namespace goc::lib
