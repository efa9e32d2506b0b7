/*
 * Turns buffered odometry and absolute poses into graph vertices and edges on a grid of node
 * times. Samples wait in the input buffers; constructGraph extends the grid over them, fills the
 * aligned buffers with entries keyed by node time, then walks the nodes in time order and hands
 * vertices and edges to the maintainer. The node table only remembers which times have a vertex,
 * while poses are read back from the maintainer. An aligned entry is erased once it has been
 * offered as an edge, so a vertex whose pose is fused from such entries has to be made before its
 * edges.
 */
#include "NodeDrivenGraphConstructor.h"

#include "PoseArithmetic.h"
#include "TimeArithmetic.h"

#include <Eigen/Core>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>

namespace goc::lib {

namespace node_constructor_detail {

constexpr double kSecondsPerMicrosecond = 1e-6;

/// A window in seconds as whole microseconds, saturated for windows too long for 64 bits.
std::int64_t windowMicroseconds(double seconds)
{
    const double microseconds = seconds * kMicrosecondsPerSecond;
    // The negated test also catches NaN, so the cast below only sees values under 2^63. A window
    // of 10.0 s becomes 10000000.
    if (!(microseconds < static_cast<double>(std::numeric_limits<std::int64_t>::max()))) {
        return std::numeric_limits<std::int64_t>::max();
    }
    return static_cast<std::int64_t>(microseconds);
}

/// Whole intervals from near to far (far > near), computed without overflow.
std::int64_t gridSteps(std::int64_t far, std::int64_t near, std::int64_t interval)
{
    // Unsigned subtraction gives the true distance even where the signed difference would
    // overflow. The division rounds down: far 1000, near 251 and interval 100 give 749 / 100 = 7
    // steps. The interval must be above 0.
    const std::uint64_t distance = static_cast<std::uint64_t>(far) - static_cast<std::uint64_t>(near);
    return static_cast<std::int64_t>(distance / static_cast<std::uint64_t>(interval));
}

std::size_t sourceCount(std::int32_t count) { return count > 0 ? static_cast<std::size_t>(count) : 0; }

// The ids of the two kinds stay apart only up to ten absolute sources: source 9 gets 19, and a
// source 10 would get 20, the id of odometry source 0.
std::int32_t absSourceId(std::size_t source) { return kAbsSourceIdBase + static_cast<std::int32_t>(source); }
std::int32_t odometrySourceId(std::size_t source)
{
    return kOdometrySourceIdBase + static_cast<std::int32_t>(source);
}

}  // namespace node_constructor_detail

using namespace node_constructor_detail;

// The source counts and the alignment mode are copied here, so later changes to them in the
// parameters have no effect; the two sample ages are read again by each initialize. The virtual
// setters called in the body resolve to this class's own versions, not to overrides.
NodeDrivenGraphConstructor::NodeDrivenGraphConstructor(GrConIGraphMaintainer* maintainer,
                                                       const NodeDrivenGraphConstructorParams* params)
    : maintainer(maintainer),
      params(params),
      useOdometryForNodes(params->useOdometryForNodes),
      odometrySrcsCnt(params->odometrySrcsCnt),
      globalPoseSrcsCnt(params->globalPoseSrcsCnt),
      globalPoseTimeAlignment(params->globalPoseTimeAlignment)
{
    setNumOdometrySources(sourceCount(odometrySrcsCnt));
    setNumAbsPoseSources(sourceCount(globalPoseSrcsCnt));
}

bool NodeDrivenGraphConstructor::areParamsValid() const
{
    // A NaN age fails these comparisons and is rejected, while an infinite one passes and
    // saturates in windowMicroseconds.
    return params->maxOdometrySampleAge_s > 0.0 && params->maxGlobalPoseSampleAge_s > 0.0 && odometrySrcsCnt >= 0 &&
           globalPoseSrcsCnt >= 0;
}

bool NodeDrivenGraphConstructor::initialize()
{
    if (!areParamsValid()) {
        return false;
    }
    // Goes back to the copied counts, replacing whatever the setters were given in between.
    setNumOdometrySources(sourceCount(odometrySrcsCnt));
    setNumAbsPoseSources(sourceCount(globalPoseSrcsCnt));
    odometryInput.setMaxAge(windowMicroseconds(params->maxOdometrySampleAge_s));
    absPoseInput.setMaxAge(windowMicroseconds(params->maxGlobalPoseSampleAge_s));
    return true;
}

// Because the nodes and the first-node flag survive, the next constructGraph carries on with the
// same grid and does not call createFirstNode again.
void NodeDrivenGraphConstructor::reset()
{
    odometryInput.clear();
    absPoseInput.clear();
}

bool NodeDrivenGraphConstructor::updateLibInfo(LibInfo& info)
{
    for (std::size_t source = 0; source < odometryInput.getNumberOfSources(); ++source) {
        const OdometrySourceBuffer& buffer = *odometryInput.getBuffer(source);
        info.setOdometrySrcSampleCount(source, buffer.size());
        // The interval is in microseconds, so a mean of 10000 gives 100 Hz. The division is done
        // in floating point, where a mean of 0 does not trap as it would with integers.
        info.setOdometrySrcFrequency_Hz(source, kMicrosecondsPerSecond / static_cast<double>(buffer.getMeanInterval()));
    }
    for (std::size_t source = 0; source < absPoseInput.getNumberOfSources(); ++source) {
        const AbsPoseSourceBuffer& buffer = *absPoseInput.getBuffer(source);
        info.setAbsSrcSampleCount(source, buffer.size());
        info.setAbsSrcFrequency_Hz(source, kMicrosecondsPerSecond / static_cast<double>(buffer.getMeanInterval()));
    }
    return true;
}

// Input and aligned buffers must have the same number of sources: awaitsOdometry counts over the
// aligned ones and dereferences the input buffer of the same index without a null check.
void NodeDrivenGraphConstructor::setNumOdometrySources(std::size_t count)
{
    odometryInput.setNumberOfSources(count);
    alignedOdometry.setNumberOfSources(count);
}

void NodeDrivenGraphConstructor::setNumAbsPoseSources(std::size_t count)
{
    absPoseInput.setNumberOfSources(count);
    alignedAbsPoses.setNumberOfSources(count);
}

bool NodeDrivenGraphConstructor::getTimeRange(std::int64_t& oldest, std::int64_t& youngest) const
{
    // Empty inputs leave these start values in place, and the final comparison then returns false.
    oldest = std::numeric_limits<std::int64_t>::max();
    youngest = 0;
    const auto widen = [&oldest, &youngest](const auto& buffer) {
        std::int64_t t = 0;
        if (buffer.youngestValidTimestamp(t)) {
            youngest = std::max(youngest, t);
        }
        if (buffer.oldestValidTimestamp(t)) {
            oldest = std::min(oldest, t);
        }
    };
    for (std::size_t source = 0; source < odometryInput.getNumberOfSources(); ++source) {
        widen(*odometryInput.getBuffer(source));
    }
    for (std::size_t source = 0; source < absPoseInput.getNumberOfSources(); ++source) {
        widen(*absPoseInput.getBuffer(source));
    }
    // A sample's time stamp is the end of its interval, so the earliest motion reaches further
    // back. With a first interval from 900 to 1000, oldest drops from 1000 to 900 and the grid can
    // cover the start too.
    for (std::size_t source = 0; source < odometryInput.getNumberOfSources(); ++source) {
        const OdometrySourceBuffer& buffer = *odometryInput.getBuffer(source);
        if (!buffer.empty()) {
            oldest = std::min(oldest, buffer.getSamples().begin()->second.getStartTimestamp());
        }
    }
    return oldest <= youngest;
}

bool NodeDrivenGraphConstructor::constructGraph(std::int64_t& nodeInterval, std::uint64_t& vertexLimit, bool truncate)
{
    if (!firstNodeCreated && !createFirstNode()) {
        return false;
    }
    std::int64_t oldest = 0;
    std::int64_t youngest = 0;
    // The result can be ignored: for empty inputs the bounds stay at the maximum and 0, which ask
    // for no new nodes.
    getTimeRange(oldest, youngest);
    extendNodeGrid(nodeInterval, saturatingSub(oldest, nodeInterval), youngest, true);
    NodeTable::Samples& table = nodes.getSamples();
    // Picks the last node at or before the oldest input. With nodes 100, 200, 300 and oldest 250,
    // upper_bound finds 300 and the step back gives 200. If all nodes are later than the oldest
    // input, start becomes end and the walk does nothing.
    auto start = table.upper_bound(oldest);
    start = start == table.begin() ? table.end() : std::prev(start);
    // Both alignments need the extended grid, since their entries are matched to nodes by exact
    // time.
    resampleOdometry(odometryInput, alignedOdometry, nodes);
    alignAbsolutePoses(absPoseInput, alignedAbsPoses, nodes, globalPoseTimeAlignment);
    addVerticesAndEdges(start);
    const bool result = finishConstruction();
    if (truncate) {
        maintainer->truncateByNumberVertices(vertexLimit);
        // Starting from 0 means that a call which leaves the value untouched drops no node with a
        // time of 0 or later.
        std::int64_t oldestVertexTime = 0;
        maintainer->getTimeOfOldestOptimizableVertex(oldestVertexTime);
        dropNodesBefore(oldestVertexTime);
    }
    // Every buffer with a window loses what is older than the window before the youngest input
    // of its own source.
    odometryInput.pruneEachByItsYoungest();
    alignedOdometry.pruneEachByItsYoungest();
    absPoseInput.pruneEachByItsYoungest();
    alignedAbsPoses.pruneEachByItsYoungest();
    return result;
}

bool NodeDrivenGraphConstructor::createFirstNode()
{
    // Prefers a measured heading: sources are tried in index order and poses in time order until
    // the maintainer accepts one.
    for (std::size_t source = 0; source < absPoseInput.getNumberOfSources(); ++source) {
        for (const auto& [time, pose] : absPoseInput.getBuffer(source)->getSamples()) {
            if (pose.isHeadingValid() && maintainer->addOptimizableVertex(pose)) {
                firstNodeCreated = insertNode(pose.getTimestamp(), true);
                return true;
            }
        }
    }
    // Without a usable heading, the direction of travel between two neighbouring poses of one
    // source stands in for it, and the node is placed at their time midpoint.
    for (std::size_t source = 0; source < absPoseInput.getNumberOfSources(); ++source) {
        const AbsPoseSourceBuffer::Samples& poses = absPoseInput.getBuffer(source)->getSamples();
        for (auto a = poses.begin(); a != poses.end() && std::next(a) != poses.end(); ++a) {
            const goc::AbsPoseEstimate& first = a->second;
            const goc::AbsPoseEstimate& second = std::next(a)->second;
            const double dx = second.getX() - first.getX();
            const double dy = second.getY() - first.getY();
            const double dt =
                static_cast<double>(timeDistance(second.getTimestamp(), first.getTimestamp())) * kSecondsPerMicrosecond;
            const double speed = std::sqrt(dx * dx + dy * dy) / dt;
            // Slow pairs are skipped because their direction is mostly position noise; poses 0.1 s
            // apart must be at least 0.28 m apart. The negated form also skips a NaN speed, as
            // from zero distance over zero time.
            if (!(speed >= kFirstNodeMinSpeed_mps)) {
                continue;
            }
            goc::AbsPoseEstimate pose;
            goc::interpolatePose(first, second, false, timeMidpoint(first.getTimestamp(), second.getTimestamp()), pose);
            pose.setTheta(std::atan2(dy, dx));
            pose.setHeadingValid(true);
            if (maintainer->addOptimizableVertex(pose)) {
                firstNodeCreated = insertNode(pose.getTimestamp(), true);
                return true;
            }
        }
    }
    return false;
}

bool NodeDrivenGraphConstructor::extendNodeGrid(std::int64_t interval, std::int64_t low, std::int64_t high, bool widen)
{
    const NodeTable::Samples& table = nodes.getSamples();
    if (interval <= 0 || table.empty()) {
        return false;
    }
    // Widening makes the rounded-down step count reach the bound or pass it. With oldest node
    // 1000, interval 100 and low 350, low becomes 251 and 7 steps end at 300; unwidened, 6 steps
    // would stop at 400.
    if (widen) {
        low = saturatingSub(low, interval - 1);
        high = saturatingAdd(high, interval - 1);
    }
    bool result = false;
    const std::int64_t oldestNode = table.begin()->first;
    // Requiring low to be at least 1 keeps the times of added nodes above 0.
    if (low >= 1 && oldestNode > low) {
        const std::int64_t steps = gridSteps(oldestNode, low, interval);
        // Starting k late keeps the nodes nearest to the bound when the run is too long: 25000
        // steps give k from 15001 to 25000. The times remain whole intervals from the old end
        // node, so a later extension still fits the grid.
        for (std::int64_t k = std::max<std::int64_t>(1, steps - kMaxNodesPerExtension + 1); k <= steps; ++k) {
            insertNode(oldestNode - k * interval, false);
            result = true;
        }
    }
    const std::int64_t youngestNode = table.rbegin()->first;
    // A bound saturated at the maximum is no real time and adds nothing.
    if (high != std::numeric_limits<std::int64_t>::max() && high > youngestNode) {
        const std::int64_t steps = gridSteps(high, youngestNode, interval);
        for (std::int64_t k = std::max<std::int64_t>(1, steps - kMaxNodesPerExtension + 1); k <= steps; ++k) {
            insertNode(youngestNode + k * interval, false);
            result = true;
        }
    }
    return result;
}

// Nodes that already have a vertex are visited too, so late data can still give them edges. In the
// result expressions the call stands before the old result, as short-circuiting would otherwise
// skip it after the first success.
bool NodeDrivenGraphConstructor::addVerticesAndEdges(NodeIterator start)
{
    NodeTable::Samples& table = nodes.getSamples();
    if (start == table.end()) {
        return false;
    }
    bool result = false;
    NodeIterator previous = start == table.begin() ? table.end() : std::prev(start);
    for (NodeIterator current = start; current != table.end(); previous = current, ++current) {
        const bool hasPrevious = previous != table.end();
        if (!current->second.hasVertex) {
            const bool added = hasPrevious ? addVertexAfter(current, previous) : addVertexFromAbsolutePoses(current);
            result = added || result;
            if (!added) {
                continue;
            }
        }
        result = (hasPrevious ? addNodeEdges(current, previous) : addAbsolutePoseEdges(current)) || result;
        // This node has a vertex but the one before has none, so the gap can now be filled
        // backwards from here.
        if (hasPrevious && !previous->second.hasVertex) {
            result = backfillVertices(current) || result;
        }
    }
    return result;
}

// Odometry from the previous vertex comes first; absolute poses are used only if that fails and no
// odometry is about to arrive.
bool NodeDrivenGraphConstructor::addVertexAfter(NodeIterator current, NodeIterator previous)
{
    if (previous->second.hasVertex && addVertexFromOdometry(current, previous)) {
        return true;
    }
    return !awaitsOdometry(current->first) && addVertexFromAbsolutePoses(current);
}

bool NodeDrivenGraphConstructor::awaitsOdometry(std::int64_t nodeTime) const
{
    for (std::size_t source = 0; source < alignedOdometry.getNumberOfSources(); ++source) {
        // The period comes from the raw input, the youngest time from the aligned entries. At a
        // mean period of 20000 us, a node up to 30000 us past the youngest entry waits. A source
        // with no positive period or no aligned entry holds nothing back.
        const double period = static_cast<double>(odometryInput.getBuffer(source)->getMeanInterval());
        std::int64_t youngest = 0;
        if (period > 0.0 && alignedOdometry.getBuffer(source)->youngestValidTimestamp(youngest) && nodeTime > youngest &&
            static_cast<double>(nodeTime - youngest) <= kOdometryWaitPeriods * period) {
            return true;
        }
    }
    return false;
}

bool NodeDrivenGraphConstructor::addVertexFromAbsolutePoses(NodeIterator node)
{
    goc::AbsPoseEstimate fused;
    if (!fuseAbsolutePoses(alignedAbsPoses, node->first, fused) || !maintainer->addOptimizableVertex(fused)) {
        return false;
    }
    node->second.hasVertex = true;
    return true;
}

bool NodeDrivenGraphConstructor::addVertexFromOdometry(NodeIterator current, NodeIterator previous)
{
    goc::OdoIvalEstimate motion;
    goc::AbsPoseEstimate pose;
    if (!fuseOdometry(alignedOdometry, previous->first, current->first, motion) || !getNodePose(previous, pose)) {
        return false;
    }
    // Moves the previous vertex's current pose forward by the fused motion, so the new vertex
    // starts out consistent with what the maintainer holds now.
    goc::appendMotion(motion, pose);
    pose.setTimestamp(current->first);
    if (maintainer->addOptimizableVertex(pose)) {
        current->second.hasVertex = true;
    }
    return true;
}

// Walks back from a node with a vertex, applying the reversed odometry to its pose, until it meets
// a node with a vertex, a missing motion or the table's start. The motion is fused before
// addOdometryEdges erases the intervals it is made from.
bool NodeDrivenGraphConstructor::backfillVertices(NodeIterator current)
{
    NodeTable::Samples& table = nodes.getSamples();
    bool result = false;
    while (current != table.begin()) {
        const NodeIterator previous = std::prev(current);
        goc::OdoIvalEstimate motion;
        goc::AbsPoseEstimate pose;
        if (previous->second.hasVertex || !fuseOdometry(alignedOdometry, previous->first, current->first, motion) ||
            !getNodePose(current, pose)) {
            break;
        }
        goc::appendMotion(goc::reverseInterval(motion), pose);
        pose.setTimestamp(previous->first);
        if (maintainer->addOptimizableVertex(pose)) {
            previous->second.hasVertex = true;
            result = true;
            addOdometryEdges(previous, current);
        }
        // If the maintainer refused the vertex, this node is still unmarked, so getNodePose fails
        // in the next round and the walk ends.
        current = previous;
    }
    return result;
}

bool NodeDrivenGraphConstructor::addNodeEdges(NodeIterator current, NodeIterator previous)
{
    bool result = false;
    if (previous->second.hasVertex) {
        result = addOdometryEdges(previous, current);
    }
    return addAbsolutePoseEdges(current) || result;
}

bool NodeDrivenGraphConstructor::addAbsolutePoseEdges(NodeIterator node)
{
    bool result = false;
    for (std::size_t source = 0; source < alignedAbsPoses.getNumberOfSources(); ++source) {
        AbsPoseSourceBuffer::Samples& poses = alignedAbsPoses.getBuffer(source)->getSamples();
        const auto entry = poses.find(node->first);
        if (entry != poses.end()) {
            result = maintainer->addAbsolutePose(entry->second, absSourceId(source)) || result;
            // Erased whether or not the maintainer took it, so that a later cycle visiting this
            // node does not offer the same pose again.
            poses.erase(entry);
        }
    }
    return result;
}

bool NodeDrivenGraphConstructor::addOdometryEdges(NodeIterator previous, NodeIterator current)
{
    bool result = false;
    for (std::size_t source = 0; source < alignedOdometry.getNumberOfSources(); ++source) {
        OdometrySourceBuffer::Samples& intervals = alignedOdometry.getBuffer(source)->getSamples();
        const auto entry = intervals.find(current->first);
        // The end time is matched by the key and the start time here, so an interval that spans
        // more than this pair of nodes makes no edge and stays buffered.
        if (entry != intervals.end() && entry->second.getStartTimestamp() == previous->first) {
            result = maintainer->addOdometryIntervalEdge(entry->second, odometrySourceId(source), previous->first,
                                                         current->first) ||
                     result;
            intervals.erase(entry);
        }
    }
    return result;
}

bool NodeDrivenGraphConstructor::getNodePose(NodeIterator node, goc::AbsPoseEstimate& pose) const
{
    Eigen::Vector3d vertexPose;
    if (!node->second.hasVertex || !maintainer->getOptimizableVertex(node->first, &vertexPose)) {
        return false;
    }
    pose = goc::AbsPoseEstimate();
    pose.setPose(vertexPose);
    pose.setTimestamp(node->first);
    return true;
}

bool NodeDrivenGraphConstructor::insertNode(std::int64_t timestamp, bool hasVertex)
{
    return nodes.insert(GraphNode{timestamp, hasVertex});
}

void NodeDrivenGraphConstructor::dropNodesBefore(std::int64_t timestamp)
{
    NodeTable::Samples& table = nodes.getSamples();
    // The node exactly at the given time is kept, because lower_bound stops at it.
    table.erase(table.begin(), table.lower_bound(timestamp));
}

}  // namespace goc::lib
