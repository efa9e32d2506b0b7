// The pose-graph library's one door to the graph optimiser: builds the solver from the optimiser
// parameters and offers the graph maintainer vertices, edges, optimisation and queries by integer
// id, and the dump of the graph through the graph outputs.
#pragma once

#include "G2OWrapperParams.h"
#include "graph/HessianSystem.h"
#include "graph/RobustKernel.h"
#include "graph/SparseOptimizer.h"

#include <Eigen/Core>

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace goc {
class BaseEstimate;
}

namespace goc::output {
class GraphOutputConfiguration;
}

namespace goc::lib {

class G2OWrapper {
public:
    using EdgeIndex = std::map<std::int32_t, goc::graph::Edge*>;

    /// With buildOptimizer set the solver is built at once (createOptimizer).
    G2OWrapper(const G2OWrapperParams& params, bool buildOptimizer);
    G2OWrapper(const G2OWrapper&) = delete;
    G2OWrapper& operator=(const G2OWrapper&) = delete;
    /// Deletes the graph and clears the process's registration flag.
    virtual ~G2OWrapper();

    /// False for invalid parameters, or when robust kernels are switched on and no kernel has the
    /// configured name; else sets the minimum-degree order and the robust-kernel creator.
    virtual bool initialize();
    virtual bool areParamsValid() const;
    /// Gauss-Newton or Levenberg-Marquardt, solving in minimum-degree order; on the first call of
    /// the process also registers the graph element types and looks up the "Huber" kernel. Throws
    /// std::invalid_argument, naming it, for a Levenberg-Marquardt setting it cannot use (a negative
    /// or non-finite initial lambda).
    virtual void createOptimizer();
    /// The covariance of the edge's measurement, 3x3 (a point edge fills the upper-left 2x2
    /// block); false for an unknown id, a missing output or a singular information.
    virtual bool getEdgeCovariance(std::int32_t edgeId, Eigen::Matrix3d* covariance) const;
    /// e' Omega e of the edge at the current estimates (no robust kernel) and whether it is an
    /// odometry edge between free poses; false (outputs untouched) for an unknown id.
    virtual bool getEdgeChi2(std::int32_t edgeId, double& chi2, bool& isOdometry) const;

    /// The registered element tags; false (list untouched) before registration.
    bool getKnownTypes(std::vector<std::string>& types) const;
    /// The robust kernels by tag; false (list untouched) before registration.
    bool getKnownRobustKernels(std::vector<std::string>& kernels) const;
    /// The creator of that tag; null when no kernel has it.
    void setRobustKernelByName(const std::string& name);

    /// A fixed estimate without heading becomes a fixed position vertex, anything else a pose
    /// vertex. False (nothing added) for a fixed vertex of the node source, an estimate with a
    /// number that is not finite, or an id that is negative or taken.
    bool addVertex(const goc::BaseEstimate& estimate, bool fixed, std::int32_t vertexId, std::int32_t sourceId);
    /// A pose-to-pose edge, or (isPoseEdge clear) a position-to-pose edge with the upper-left 2x2
    /// block of the information. Its error is computed at once. False when a vertex is missing or
    /// of the wrong type, or when the optimiser refuses the edge (a measurement that is not finite,
    /// an information that is not symmetric positive definite). An id already in the edge index
    /// keeps its entry.
    bool addEdge(const Eigen::Vector3d& measurement, const Eigen::Matrix3d& information, std::int32_t vertexId1,
                 std::int32_t vertexId2, std::int32_t edgeId, bool isPoseEdge);
    /// Deletes the vertex and its edges, and their ids from the edge index.
    bool removeVertex(std::int32_t vertexId);
    /// Erases the id from the edge index (false when absent), then deletes the given edge.
    bool removeEdge(std::int32_t edgeId, goc::graph::Edge* edge);
    bool fixVertex(std::int32_t vertexId);
    /// Files the vertex under another source: its metadata's source and, for a pose, the kind
    /// that source gives. False when no such vertex or it carries no metadata.
    bool setVertexSource(std::int32_t vertexId, std::int32_t sourceId);
    void clear();

    /// True when at least one iteration ran, or none was asked and none ran.
    bool optimize(std::int32_t iterations);
    /// On: a new kernel of the current creator on every edge; off: no kernel on any edge.
    void setRobustKernels(bool on);
    double chi2() const;
    /// The graph text form of the graph in stem + ".g2o".
    bool saveGraph(const std::string& fileNameStem) const;

    bool getPoseEstimate(std::int32_t vertexId, Eigen::Vector3d& pose) const;
    /// x, y of a pose or a position vertex.
    bool getPositionEstimate(std::int32_t vertexId, Eigen::Vector2d& position) const;
    /// The vertex's block of the last Hessian; false unless it is a free pose vertex with rows.
    bool getPoseHessianBlock(std::int32_t vertexId, Eigen::Matrix3d& block) const;
    bool getVertexInfo(std::int32_t vertexId, std::int32_t& sourceId, std::int64_t& timestamp) const;
    bool getEdgeIdsOfVertex(std::int32_t vertexId, std::set<std::int32_t>& edgeIds) const;
    bool isOdometryEdgeBetweenFreePoses(std::int32_t edgeId, bool& isOdometry) const;
    /// chi2 above the square of the outlier bound; an unknown id is no outlier.
    bool isOutlier(std::int32_t edgeId) const;
    bool getRightHandSide(Eigen::VectorXd& rhs) const;
    /// The full symmetric Hessian of the last linear system.
    bool getHessian(goc::graph::SparseMatrix& hessian) const;
    /// R with R R' the information of the k + 1 newest poses, the older variables marginalised
    /// out, from the factor of the last solve read through its order. False for a missing R, more
    /// rows than the system has, or an information that is not positive.
    bool computeSqrtMarginalInformation(std::int32_t k, goc::graph::SparseMatrix* r) const;
    /// One dump through every output of the configuration.
    bool writeGraph(const goc::output::GraphOutputConfiguration& configuration) const;

    const goc::graph::SparseOptimizer::VertexMap& vertices() const { return optimizer.vertices(); }
    std::size_t vertexCount() const { return optimizer.vertices().size(); }
    const goc::graph::EdgeSet& edges() const { return optimizer.edges(); }
    std::size_t edgeCount() const { return optimizer.edges().size(); }
    /// The free vertices in Hessian order.
    const std::vector<goc::graph::Vertex*>& indexMapping() const { return optimizer.indexMapping(); }
    const EdgeIndex& getEdgesById() const { return edgesById; }
    const goc::graph::SparseOptimizer& getOptimizer() const { return optimizer; }
    const goc::graph::OptimizationAlgorithm* getAlgorithm() const { return algorithm; }
    const goc::graph::RobustKernelFactory::Creator* getRobustKernelCreator() const { return robustKernelCreator; }
    bool isOptimized() const { return optimized; }
    const G2OWrapperParams& getParams() const { return *params; }

private:
    goc::graph::Edge* findEdge(std::int32_t edgeId) const;

    const G2OWrapperParams* params;
    EdgeIndex edgesById;
    goc::graph::SparseOptimizer optimizer;
    goc::graph::OptimizationAlgorithm* algorithm = nullptr;  ///< owned by the optimiser
    const goc::graph::RobustKernelFactory::Creator* robustKernelCreator = nullptr;
    bool optimized = false;
};

}  // namespace goc::lib
