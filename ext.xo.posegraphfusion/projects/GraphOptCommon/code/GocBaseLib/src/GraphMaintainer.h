// Owns the pose graph of the fusion library: the optimiser wrapper and, beside it, which vertex
// and which edge stand for which source at every time stamp, kept in step with the optimiser.
#pragma once

#include "AbsPoseEstimate.h"
#include "G2OWrapper.h"
#include "G2oWrapperCreator.h"
#include "GrConIGraphMaintainer.h"
#include "GraphMaintainerParams.h"
#include "LibIGraphMaintainer.h"
#include "MarginalCovarianceCalculator.h"
#include "Marginalizer.h"
#include "goc/output/GraphOutputConfiguration.h"
#include "graph/HessianSystem.h"

#include <Eigen/Core>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace goc::lib {

/// Source ids of the graph's vertices and edges.
constexpr std::int32_t kOptimizableSourceId = 1;
constexpr std::int32_t kPriorSourceId = 2;
constexpr std::int32_t kAnchorSourceId = 3;
constexpr std::int32_t kFirstAbsSourceId = 10;
constexpr std::int32_t kLastAbsSourceId = 19;
constexpr std::int32_t kFirstOdometrySourceId = 20;
constexpr std::int32_t kLastOdometrySourceId = 29;

class GraphMaintainer : public GrConIGraphMaintainer, public LibIGraphMaintainer {
public:
    /// Source id -> vertex or edge id at one time stamp.
    using SourceMap = std::unordered_map<std::int32_t, std::int32_t>;
    /// Time stamp (microseconds) -> the ids filed there.
    using TimestampMap = std::map<std::int64_t, SourceMap>;
    /// Wall-clock seconds; names the matrix dump files.
    using WallClock = std::function<double()>;

    /// Makes the optimiser through the creator (the process's default one when none is given)
    /// with the optimiser part of the parameters, which must outlive the maintainer.
    explicit GraphMaintainer(const GraphMaintainerParams& params, IG2oWrapperCreator* creator = nullptr,
                             WallClock wallClock = {});
    GraphMaintainer(const GraphMaintainer&) = delete;
    GraphMaintainer& operator=(const GraphMaintainer&) = delete;
    ~GraphMaintainer() override;

    // The graph constructor's operations.
    bool addOptimizableVertex(const goc::AbsPoseEstimate& estimate, std::int32_t& vertexId) override;
    bool addOptimizableVertex(const goc::AbsPoseEstimate& estimate) override;
    bool getOptimizableVertex(std::int64_t timestamp, Eigen::Vector3d* optimizablePose) const override;
    bool getTimeOfYoungestOptimizableVertex(std::int64_t& timestamp) const override;
    bool getTimeOfOldestOptimizableVertex(std::int64_t& timestamp) const override;
    bool addAbsolutePose(const goc::AbsPoseEstimate& estimate, std::int32_t sourceId,
                         std::int32_t& vertexId) override;
    bool addAbsolutePose(const goc::AbsPoseEstimate& estimate, std::int32_t sourceId) override;
    bool addOdometryIntervalEdge(const goc::OdoIvalEstimate& estimate, std::int32_t sourceId, std::int64_t begin,
                                 std::int64_t end) override;
    bool truncateByNumberVertices(std::uint64_t maxNumOptimizableVertices) override;

    // Optimisation and graph-wide figures.
    bool initializeOptimizer() override;
    bool checkGraph() const { return true; }
    bool optimize(std::int32_t iterations) override;
    /// Drops the oldest time stamp with its vertices and the edges filed there.
    bool removeOldestVerticesAndEdges();
    bool getOneOptimizableVertexBefore(std::int64_t timestamp, goc::AbsPoseEstimate* estimate) const override;
    int getOptimizableVerticesAround(std::int64_t timestamp, goc::AbsPoseEstimate* before,
                                     goc::AbsPoseEstimate* after) const override;
    std::uint64_t getNumOfOptimizableVertices() const override { return _verticesAtTimestamp.size(); }
    std::uint64_t getNumOfAbsVerticesForAbsSrcID(std::int32_t sourceId) const override;
    std::uint64_t getNumOfEdges() const override;
    /// Replaces the oldest optimizable vertex by a prior on the next one (source 2). True also when
    /// no prior can be computed; false when there is no next vertex or the prior is degenerate.
    bool marginalizeOldestOptimizableVertex();
    bool getKnownTypes(std::vector<std::string>& types) const override;
    void getRobustifiedRates(std::size_t numAbsSources, std::size_t numOdometrySources,
                             std::vector<double>& absRates, std::vector<double>& odometryRates) const override;
    double getChi2() const override;
    bool setGraphOutputSettings(const goc::output::GraphOutputSettings& settings) override;
    bool writeGraph() override;
    bool writeGraph(const goc::output::GraphOutputConfiguration& configuration) override;
    bool saveGraph(const std::string& fileName) override;
    bool writeG2oFile(const std::string& fileName) override;

    // Vertex queries; an estimate carries the optimiser's pose and its covariance.
    bool getOptimizableVertexID(std::int64_t timestamp, std::int32_t& vertexId) const;
    bool getYoungestOptimizableVertex(goc::AbsPoseEstimate* poseEstimate) const;
    bool getOldestOptimizableVertex(goc::AbsPoseEstimate* poseEstimate) const;
    bool getOldestOptimizableVertex(std::int64_t& timestamp, std::int32_t& vertexId) const;
    /// The youngest time stamp holding a vertex of a source other than 1.
    bool getTimeOfYoungestFixedVertex(std::int64_t& timestamp) const;
    bool getTimeOfYoungestFixedVertexForAbsSource(std::int32_t sourceId, std::int64_t& timestamp) const;

    // Graph edits below the interfaces.
    bool addVertex(const goc::BaseEstimate& estimate, bool fixed, std::int32_t sourceId, std::int32_t& vertexId);
    bool addEdge(const goc::BaseEstimate& estimate, std::int32_t sourceId, std::int64_t firstTime,
                 std::int64_t secondTime, bool headingValid);
    bool addOdometryEdge(const goc::AbsPoseEstimate& estimate, std::int32_t sourceId, std::int64_t begin,
                         std::int64_t end);
    /// Drops the vertex's edge entries and removes it from the optimiser. On failure the graph and
    /// both maps stay as they were.
    bool removeVertexAndConnectedEdges(std::int32_t vertexId);
    bool getVertexID(std::int64_t timestamp, std::int32_t sourceId, std::int32_t& vertexId) const;

    // Figures and edits that the library does not use.
    std::size_t getNumOfVerticesAtTime(std::int64_t timestamp) const;
    std::size_t getNumOfEdgesAtTime(std::int64_t timestamp) const;
    bool getOldestTimestamp(std::int64_t& timestamp) const;
    std::int32_t getNumAllVertices() const { return _numAllVertices; }
    std::size_t getTotalNumOfVerticesInMap() const;
    /// A prior (source 2) at a listed time stamp; always true.
    bool addPrior(const goc::AbsPoseEstimate& estimate);
    void setRobustKernels(bool on) { optimizer->setRobustKernels(on); }
    bool getSystemMatrix(goc::graph::SparseMatrix& matrix) const { return optimizer->getHessian(matrix); }
    bool getSystemMatrix(Eigen::MatrixXd& matrix) const;
    bool removeVerticesAtTime(std::int64_t timestamp);

    const TimestampMap& getVerticesAtTimestamp() const { return _verticesAtTimestamp; }
    const TimestampMap& getEdgesAtTimestamp() const { return edgesAtTimestamp; }
    const G2OWrapper& getOptimizer() const { return *optimizer; }

private:
    bool removeConnectedEdges(std::int32_t vertexId);
    /// Drops one edge entry: from the wrapper's edge index and from the edge map.
    void dropEdgeEntry(TimestampMap::iterator timestamp, std::int32_t sourceId);
    bool getNextOptimizableVertex(std::int64_t timestamp, std::int64_t& nextTimestamp,
                                  std::int32_t& nextVertexId) const;
    bool fixOldestVertexAsAnchor();
    std::set<std::int32_t> collectEdgeIdsAtTime(std::int64_t timestamp) const;
    /// Position of the vertex in the optimiser's vertex order, 0 = last; -1 when not in it.
    std::int32_t getIndexFromEnd(std::int32_t vertexId) const;
    bool fillPoseEstimate(std::int32_t vertexId, std::int64_t timestamp, goc::AbsPoseEstimate& estimate) const;
    bool dumpRMatrix() const;

    std::unique_ptr<goc::output::GraphOutputConfiguration> outputConfiguration;
    const GraphMaintainerParams* params;
    IG2oWrapperCreator* creator;
    G2OWrapper* optimizer;
    std::unique_ptr<Marginalizer> marginalizer;
    std::unique_ptr<MarginalCovarianceCalculator> covarianceCalculator;
    TimestampMap _verticesAtTimestamp;
    TimestampMap edgesAtTimestamp;
    std::int32_t nextVertexId = 0;
    std::int32_t nextEdgeId = 0;
    std::int32_t _numAllVertices = 0;
    WallClock wallClock;
    double creationTime;
};

}  // namespace goc::lib
