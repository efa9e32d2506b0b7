// Builds the pose graph from the buffered samples on a grid of node times: extends the grid over
// new data, aligns the inputs to it, adds one optimizable vertex per node with its odometry and
// absolute-pose edges, and keeps the grid within the maintainer's window.
#pragma once

#include "AbsPoseEstimate.h"
#include "GocBaseLibInfo.h"
#include "GrConIGraphMaintainer.h"
#include "GraphNode.h"
#include "IMeasurementBuffer.h"
#include "InputAlignment.h"
#include "NodeDrivenGraphConstructorParams.h"
#include "OdoIvalEstimate.h"

#include <cstdint>

namespace goc::lib {

/// Source ids the constructor hands to the maintainer: absolute source i is 10 + i, odometry
/// source i is 20 + i.
constexpr std::int32_t kAbsSourceIdBase = 10;
constexpr std::int32_t kOdometrySourceIdBase = 20;

/// A consecutive pair of absolute poses this fast (m/s) or faster gives the first node a heading.
constexpr double kFirstNodeMinSpeed_mps = 2.8;

/// At most this many nodes are added in one direction per grid extension: a sample stamped far
/// from the others gets the nodes next to it, with a gap in the grid (still on the same grid
/// times) instead of one node per interval across the whole distance.
constexpr std::int64_t kMaxNodesPerExtension = 10000;

/// A node this many mean odometry periods or less after a source's youngest odometry waits for it.
constexpr double kOdometryWaitPeriods = 1.5;

class NodeDrivenGraphConstructor {
public:
    using NodeIterator = NodeTable::Samples::iterator;

    /// Keeps both pointers (they must outlive the constructor) and sizes the buffers to the
    /// parameters' source counts (a negative count as none).
    NodeDrivenGraphConstructor(GrConIGraphMaintainer* maintainer, const NodeDrivenGraphConstructorParams* params);
    NodeDrivenGraphConstructor(const NodeDrivenGraphConstructor&) = delete;
    NodeDrivenGraphConstructor& operator=(const NodeDrivenGraphConstructor&) = delete;
    virtual ~NodeDrivenGraphConstructor() = default;

    /// Source counts and input windows from the parameters; false, changing nothing, when they
    /// are invalid.
    virtual bool initialize();
    /// Both input windows above 0 and no negative source count.
    virtual bool areParamsValid() const;
    /// Empties the input buffers; aligned entries, nodes and the first node stay.
    virtual void reset();
    virtual goc::IMeasurementBuffer<goc::OdoIvalEstimate>* getOdometryBuffer() { return &odometryInput; }
    virtual goc::IMeasurementBuffer<goc::AbsPoseEstimate>* getAbsolutePoseBuffer() { return &absPoseInput; }
    /// Per source the input's sample count and 1e6 / its mean sampling period (Hz).
    virtual bool updateLibInfo(LibInfo& info);
    /// One construction cycle; false only while no first node could be made.
    virtual bool constructGraph(std::int64_t& nodeInterval, std::uint64_t& vertexLimit, bool truncate);
    virtual void setNumOdometrySources(std::size_t count);
    virtual std::size_t getNumOdometrySources() const { return odometryInput.getNumberOfSources(); }
    virtual void setNumAbsPoseSources(std::size_t count);
    virtual std::size_t getNumAbsPoseSources() const { return absPoseInput.getNumberOfSources(); }
    virtual GrConIGraphMaintainer* getGraphMaintainer() const { return maintainer; }
    /// Copied from the parameters; the node-driven construction does not use it.
    bool usesOdometryForNodes() const { return useOdometryForNodes; }
    /// Runs after the vertices and edges of a cycle.
    virtual bool finishConstruction() { return true; }
    /// Oldest and youngest input time above 0 (odometry interval starts included); true when
    /// oldest <= youngest.
    virtual bool getTimeRange(std::int64_t& oldest, std::int64_t& youngest) const;

    /// Adds nodes one interval apart below the oldest node down to low and above the youngest up
    /// to high; with widen, low and high move out by one interval less one microsecond. Of a
    /// longer run only the kMaxNodesPerExtension nodes nearest to low (high) are added.
    bool extendNodeGrid(std::int64_t interval, std::int64_t low, std::int64_t high, bool widen);
    const NodeTable& getNodes() const { return nodes; }
    bool hasFirstNode() const { return firstNodeCreated; }
    OdometryBuffers& getAlignedOdometry() { return alignedOdometry; }
    AbsPoseBuffers& getAlignedAbsPoses() { return alignedAbsPoses; }

protected:
    bool createFirstNode();
    /// Walks the nodes from the start node to the youngest, adding vertices and edges.
    bool addVerticesAndEdges(NodeIterator start);
    bool addVertexAfter(NodeIterator current, NodeIterator previous);
    bool addVertexFromAbsolutePoses(NodeIterator node);
    /// True while the node lies after a source's youngest odometry by at most kOdometryWaitPeriods
    /// of its mean period: the odometry that reaches it is due, and a vertex made from the
    /// absolute poses alone would have no odometry edge.
    bool awaitsOdometry(std::int64_t nodeTime) const;
    /// True once a pose was computed, whether or not the maintainer took the vertex.
    bool addVertexFromOdometry(NodeIterator current, NodeIterator previous);
    bool backfillVertices(NodeIterator current);
    bool addNodeEdges(NodeIterator current, NodeIterator previous);
    bool addAbsolutePoseEdges(NodeIterator node);
    bool addOdometryEdges(NodeIterator previous, NodeIterator current);
    /// The maintainer's current pose of the node's vertex; false without one.
    bool getNodePose(NodeIterator node, goc::AbsPoseEstimate& pose) const;
    bool insertNode(std::int64_t timestamp, bool hasVertex);
    void dropNodesBefore(std::int64_t timestamp);

private:
    GrConIGraphMaintainer* maintainer;
    const NodeDrivenGraphConstructorParams* params;
    bool useOdometryForNodes;
    std::int32_t odometrySrcsCnt;
    std::int32_t globalPoseSrcsCnt;
    std::int32_t globalPoseTimeAlignment;
    OdometryBuffers odometryInput;
    OdometryBuffers alignedOdometry;
    AbsPoseBuffers absPoseInput;
    AbsPoseBuffers alignedAbsPoses;
    NodeTable nodes;
    bool firstNodeCreated = false;
};

}  // namespace goc::lib
