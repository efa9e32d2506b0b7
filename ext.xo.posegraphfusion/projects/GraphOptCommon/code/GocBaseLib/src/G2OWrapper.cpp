/*
 * Builds a pose graph, optimises it and reads results back, addressing vertices and edges by
 * integer ids. The optimizer owns the elements, while edgesById holds plain pointers to its edges,
 * so each removal has to keep the two in step. An algorithm must be installed by createOptimizer()
 * before optimising, and vertices must be added before the edges that join them. Estimates can be
 * read at any time, but the Hessian, right-hand side and marginal readers depend on the linear
 * system and factor left by an optimisation.
 */
#include "G2OWrapper.h"

#include "AbsPoseEstimate.h"
#include "AngleWrap.h"
#include "GraphElementCounts.h"
#include "GraphElementTypes.h"
#include "customgraphelements/ZavPoseVertex.h"
#include "customgraphelements/ZavPositionVertex.h"
#include "goc/output/GraphOutputConfiguration.h"
#include "goc/output/MultiGraphOutput.h"
#include "graph/EdgePointXYSE2.h"
#include "graph/EdgeSE2.h"
#include "graph/EdgeSE2PointXY.h"
#include "graph/Factory.h"
#include "graph/GaussNewton.h"
#include "graph/GraphText.h"
#include "graph/LevenbergMarquardt.h"
#include "graph/MarginalFactor.h"
#include "zav/util/StreamLogger.h"

#include <Eigen/LU>

#include <fstream>
#include <optional>
#include <memory>

namespace goc::lib {

namespace {

namespace cge = goc::customgraphelements;
using goc::graph::Edge;
using goc::graph::Vertex;

constexpr const char* kWrapperSourceFile = "GraphOptCommon/code/GocBaseLib/src/G2OWrapper";
constexpr std::int32_t kErrorLevel = 2;
constexpr const char* kGraphFileExtension = ".g2o";

/// Whether the element types and the default kernel were looked up; shared by all wrappers.
bool typesRegistered = false;

// A null vertex gives null, since dynamic_cast passes null through; callers can hand in the result
// of a lookup unchecked.
const cge::ZavVertexInfo* infoOf(const Vertex* vertex)
{
    return dynamic_cast<const cge::ZavVertexInfo*>(vertex);
}

bool isPoseVertex(const Vertex* vertex) { return dynamic_cast<const goc::graph::VertexSE2*>(vertex) != nullptr; }

// A null edge matches none of the types, so this also covers an unknown edge id.
bool isKnownEdgeType(const Edge* edge)
{
    return dynamic_cast<const goc::graph::EdgeSE2*>(edge) != nullptr ||
           dynamic_cast<const goc::graph::EdgePointXYSE2*>(edge) != nullptr ||
           dynamic_cast<const goc::graph::EdgeSE2PointXY*>(edge) != nullptr;
}

/// Null when a number of the estimate is not finite.
std::unique_ptr<Vertex> makeVertex(const goc::BaseEstimate& estimate, bool fixed, std::int32_t sourceId)
{
    const auto* absolute = dynamic_cast<const goc::AbsPoseEstimate*>(&estimate);
    // Only an AbsPoseEstimate can say that its heading is missing; any other estimate counts as
    // having one.
    const bool hasHeading = absolute == nullptr || absolute->isHeadingValid();
    // Only a fixed vertex may become a bare position. A free estimate without a valid heading
    // still becomes a pose vertex and starts from its stored theta.
    if (fixed && !hasHeading) {
        auto position = std::make_unique<cge::ZavPositionVertex>();
        if (!position->setEstimate(Eigen::Vector2d(estimate.getX(), estimate.getY()))) {
            return nullptr;
        }
        position->setFixed(true);
        position->sourceId = sourceId;
        position->timestamp = estimate.getTimestamp();
        position->kind = cge::kFixedPositionVertex;
        return position;
    }
    auto pose = std::make_unique<cge::ZavPoseVertex>();
    if (!pose->setEstimate(goc::graph::SE2(estimate.getX(), estimate.getY(), estimate.getTheta()))) {
        return nullptr;
    }
    pose->setFixed(fixed);
    pose->sourceId = sourceId;
    pose->timestamp = estimate.getTimestamp();
    pose->kind = sourceId == cge::kNodeSourceId ? cge::kNodePoseVertex : cge::kOtherPoseVertex;
    return pose;
}

/// The inverse of a symmetric information; nothing for a singular one.
template <int N>
bool invertInformation(const Eigen::Matrix<double, N, N>& information, Eigen::Matrix<double, N, N>& covariance)
{
    // Only an exactly zero determinant is refused here. A nearly singular matrix passes, so the
    // inverse is checked for overflow as well.
    if (!information.allFinite() || information.determinant() == 0.0) {
        return false;
    }
    covariance = information.inverse();
    return covariance.allFinite();
}

}  // namespace

// Keeps only the address of the parameters: they must outlive the wrapper, and a later change to
// them is seen at the next use.
G2OWrapper::G2OWrapper(const G2OWrapperParams& params, bool buildOptimizer) : params(&params)
{
    optimizer.setAlgorithm(nullptr);
    if (buildOptimizer) {
        createOptimizer();
    }
}

G2OWrapper::~G2OWrapper()
{
    optimizer.clear();
    typesRegistered = false;
}

bool G2OWrapper::initialize()
{
    if (!areParamsValid()) {
        return false;
    }
    // Repeated from createOptimizer(), which a wrapper built without an optimizer has not run by
    // itself.
    optimizer.setOrdering(goc::graph::Ordering::ApproximateMinimumDegree);
    setRobustKernelByName(params->robustKernelName);
    // An unknown kernel name is an error only when kernels are switched on; otherwise the name is
    // not needed.
    if (params->useRobustKernel && robustKernelCreator == nullptr) {
        ZAV::util::StreamLogger::global().message(kErrorLevel, 0, kWrapperSourceFile, __LINE__)
            << "[initialize] robust kernels are switched on, but no robust kernel is named \""
            << params->robustKernelName << "\"." << std::endl;
        return false;
    }
    return true;
}

bool G2OWrapper::areParamsValid() const { return areOptimizerParamsValid(*params); }

void G2OWrapper::createOptimizer()
{
    optimizer.setOrdering(goc::graph::Ordering::ApproximateMinimumDegree);
    std::unique_ptr<goc::graph::OptimizationAlgorithm> newAlgorithm;
    if (params->optimizationAlgorithmName == kLevenbergMarquardtName) {
        goc::graph::LevenbergMarquardtOptions options;
        options.initialLambda = params->levenbergInitialLambda;
        newAlgorithm = std::make_unique<goc::graph::LevenbergMarquardt>(options);
    } else {
        // Every name other than the Levenberg-Marquardt one ends up here, and the initial lambda
        // is then not used.
        newAlgorithm = std::make_unique<goc::graph::GaussNewton>();
    }
    // Taken before the move, because the optimizer owns the algorithm afterwards; this pointer is
    // only a view of it.
    algorithm = newAlgorithm.get();
    optimizer.setAlgorithm(std::move(newAlgorithm));

    if (!typesRegistered) {
        typesRegistered = true;
        registerGraphElementTypes(goc::graph::Factory::global());
        // A first choice only; initialize() replaces it with the kernel named in the parameters.
        robustKernelCreator = goc::graph::RobustKernelFactory::global().creator(goc::graph::kHuberTag);
    }
}

bool G2OWrapper::getKnownTypes(std::vector<std::string>& types) const
{
    // When nothing is registered the caller's list stays untouched.
    if (typesRegistered) {
        types = goc::graph::Factory::global().tags();
    }
    return typesRegistered;
}

bool G2OWrapper::getKnownRobustKernels(std::vector<std::string>& kernels) const
{
    if (typesRegistered) {
        kernels = goc::graph::RobustKernelFactory::global().tags();
    }
    return typesRegistered;
}

void G2OWrapper::setRobustKernelByName(const std::string& name)
{
    robustKernelCreator = goc::graph::RobustKernelFactory::global().creator(name);
}

bool G2OWrapper::addVertex(const goc::BaseEstimate& estimate, bool fixed, std::int32_t vertexId,
                           std::int32_t sourceId)
{
    // Vertices of the node source are the ones to be estimated, so they cannot be added as fixed.
    if (fixed && sourceId == cge::kNodeSourceId) {
        return false;
    }
    std::unique_ptr<Vertex> vertex = makeVertex(estimate, fixed, sourceId);
    if (!vertex) {
        return false;
    }
    // The id has to be set before the vertex is handed over, because the optimizer finds vertices
    // by it.
    vertex->setId(vertexId);
    return optimizer.addVertex(std::move(vertex));
}

// Builds a pose edge from all three measurement values, or a point-to-pose edge from x, y and the
// upper left 2 by 2 block of the information. For the latter vertexId1 is the point and vertexId2
// the pose.
bool G2OWrapper::addEdge(const Eigen::Vector3d& measurement, const Eigen::Matrix3d& information,
                         std::int32_t vertexId1, std::int32_t vertexId2, std::int32_t edgeId, bool isPoseEdge)
{
    Vertex* first = optimizer.vertex(vertexId1);
    Vertex* second = optimizer.vertex(vertexId2);
    std::unique_ptr<Edge> edge;
    bool verticesSet = false;
    if (isPoseEdge) {
        auto se2 = std::make_unique<goc::graph::EdgeSE2>();
        se2->setMeasurement(goc::graph::SE2::fromVector(measurement));
        se2->setInformation(information);
        verticesSet = se2->setVertex(0, first) && se2->setVertex(1, second);
        edge = std::move(se2);
    } else {
        auto pointToPose = std::make_unique<goc::graph::EdgePointXYSE2>();
        pointToPose->setMeasurement(measurement.head<2>());
        pointToPose->setInformation(information.topLeftCorner<2, 2>());
        verticesSet = pointToPose->setVertex(0, first) && pointToPose->setVertex(1, second);
        edge = std::move(pointToPose);
    }
    // A refused end drops the new edge here, before the optimizer or the index knows of it.
    if (!verticesSet) {
        return false;
    }
    edge->setId(edgeId);
    Edge* added = edge.get();
    if (!optimizer.addEdge(std::move(edge))) {
        return false;
    }
    // Indexed only after the optimizer has accepted the edge, so the index does not point to one
    // that was refused and destroyed.
    edgesById.emplace(edgeId, added);
    return true;
}

bool G2OWrapper::removeVertex(std::int32_t vertexId)
{
    const Vertex* vertex = optimizer.vertex(vertexId);
    if (vertex == nullptr) {
        return false;
    }
    // The index entries go first, while the vertex and its list of edges can still be read.
    for (const Edge* edge : vertex->edges()) {
        const auto entry = edgesById.find(edge->id());
        // The pointer is compared as well as the id, so an entry that belongs to another edge with
        // the same id stays.
        if (entry != edgesById.end() && entry->second == edge) {
            edgesById.erase(entry);
        }
    }
    return optimizer.removeVertex(vertexId);
}

bool G2OWrapper::removeEdge(std::int32_t edgeId, Edge* edge)
{
    if (edgesById.erase(edgeId) == 0) {
        return false;
    }
    // With a null edge only the index entry is dropped and the optimizer is left as it is. The id
    // and the edge are not checked against each other, so the caller must pass a matching pair.
    return edge == nullptr || optimizer.removeEdge(edge);
}

bool G2OWrapper::fixVertex(std::int32_t vertexId)
{
    Vertex* vertex = optimizer.vertex(vertexId);
    if (vertex == nullptr) {
        return false;
    }
    vertex->setFixed(true);
    return true;
}

bool G2OWrapper::setVertexSource(std::int32_t vertexId, std::int32_t sourceId)
{
    Vertex* vertex = optimizer.vertex(vertexId);
    auto* info = dynamic_cast<cge::ZavVertexInfo*>(vertex);
    if (info == nullptr) {
        return false;
    }
    info->sourceId = sourceId;
    // The kind of a pose vertex follows its source and must change with it; position vertices keep
    // theirs.
    if (isPoseVertex(vertex)) {
        info->kind = sourceId == cge::kNodeSourceId ? cge::kNodePoseVertex : cge::kOtherPoseVertex;
    }
    return true;
}

void G2OWrapper::clear()
{
    // The index goes first because its pointers would dangle once the optimizer has destroyed the
    // edges.
    edgesById.clear();
    optimizer.clear();
}

bool G2OWrapper::optimize(std::int32_t iterations)
{
    if (!optimizer.initializeOptimization()) {
        return false;
    }
    // Set again for each run, so edges added since the last one and changed kernel parameters are
    // taken in.
    setRobustKernels(params->useRobustKernel);
    const int done = optimizer.optimize(iterations);
    if (done > 0) {
        optimized = true;
        return true;
    }
    // Reached only when no iteration was done. Asking for 0 and getting 0 is a success that leaves
    // the optimized flag alone; asking for 2 and getting 0 is a failure, while 1 out of 2 has
    // already returned true above.
    return done == iterations;
}

void G2OWrapper::setRobustKernels(bool on)
{
    for (Edge* edge : optimizer.edges()) {
        std::unique_ptr<goc::graph::RobustKernel> kernel;
        if (on && robustKernelCreator != nullptr) {
            // Each edge gets a kernel of its own, as the edge takes ownership.
            kernel = (*robustKernelCreator)();
            kernel->setDelta(params->robustKernelDelta);
        }
        // With kernels off this passes null, which takes away a kernel left from an earlier run.
        edge->setRobustKernel(std::move(kernel));
    }
}

double G2OWrapper::chi2() const { return optimizer.chi2(); }

bool G2OWrapper::saveGraph(const std::string& fileNameStem) const
{
    std::ofstream file(fileNameStem + kGraphFileExtension);
    if (!file) {
        return false;
    }
    try {
        goc::graph::writeGraph(file, optimizer);
    } catch (const std::exception&) {
        return false;
    }
    // Closing flushes the buffer, so a write error such as a full disk shows up in the test that
    // follows.
    file.close();
    return !file.fail();
}

bool G2OWrapper::getPoseEstimate(std::int32_t vertexId, Eigen::Vector3d& pose) const
{
    const auto* vertex = dynamic_cast<const goc::graph::VertexSE2*>(optimizer.vertex(vertexId));
    if (vertex == nullptr) {
        return false;
    }
    pose = vertex->estimate().toVector();
    return true;
}

// Works for both kinds of vertex: a pose gives its translation and a point its estimate. An
// unknown id fails both casts, and the output stays untouched.
bool G2OWrapper::getPositionEstimate(std::int32_t vertexId, Eigen::Vector2d& position) const
{
    const Vertex* vertex = optimizer.vertex(vertexId);
    if (const auto* pose = dynamic_cast<const goc::graph::VertexSE2*>(vertex)) {
        position = pose->estimate().translation();
        return true;
    }
    if (const auto* point = dynamic_cast<const goc::graph::VertexPointXY*>(vertex)) {
        position = point->estimate();
        return true;
    }
    return false;
}

bool G2OWrapper::getPoseHessianBlock(std::int32_t vertexId, Eigen::Matrix3d& block) const
{
    const Vertex* vertex = optimizer.vertex(vertexId);
    // A fixed vertex is not a variable of the linear system and so has no block; a null vertex is
    // already caught by the first test.
    if (!isPoseVertex(vertex) || vertex->fixed()) {
        return false;
    }
    const int row = vertex->hessianIndex();
    const goc::graph::SparseMatrix& lower = optimizer.system().lower();
    // The index is a scalar row, not a vertex number: a block at row 6 needs at least 9 rows. A
    // negative or too large index means that the current system does not contain the vertex.
    if (row < 0 || row + 3 > lower.rows()) {
        return false;
    }
    const Eigen::Matrix3d lowerBlock = Eigen::MatrixXd(lower.block(row, row, 3, 3));
    // Only the lower triangle is stored, so the upper entries are mirrored from it to give the
    // full symmetric block.
    block = lowerBlock.selfadjointView<Eigen::Lower>();
    return true;
}

bool G2OWrapper::getVertexInfo(std::int32_t vertexId, std::int32_t& sourceId, std::int64_t& timestamp) const
{
    const cge::ZavVertexInfo* info = infoOf(optimizer.vertex(vertexId));
    if (info == nullptr) {
        return false;
    }
    sourceId = info->sourceId;
    timestamp = info->timestamp;
    return true;
}

bool G2OWrapper::getEdgeIdsOfVertex(std::int32_t vertexId, std::set<std::int32_t>& edgeIds) const
{
    // Emptied before the lookup, so an unknown vertex leaves an empty set and not the caller's old
    // ids.
    edgeIds.clear();
    const Vertex* vertex = optimizer.vertex(vertexId);
    if (vertex == nullptr) {
        return false;
    }
    for (const Edge* edge : vertex->edges()) {
        edgeIds.insert(edge->id());
    }
    return true;
}

// An edge counts as odometry by its shape alone: a pose-to-pose edge with two free ends. An edge
// to a fixed pose does not count, whatever its source.
bool G2OWrapper::isOdometryEdgeBetweenFreePoses(std::int32_t edgeId, bool& isOdometry) const
{
    isOdometry = false;
    const auto* edge = dynamic_cast<const goc::graph::EdgeSE2*>(findEdge(edgeId));
    if (edge == nullptr || edge->vertices().size() != 2) {
        return false;
    }
    for (const Vertex* vertex : edge->vertices()) {
        if (!isPoseVertex(vertex) || vertex->fixed()) {
            return false;
        }
    }
    isOdometry = true;
    return true;
}

bool G2OWrapper::getEdgeChi2(std::int32_t edgeId, double& chi2, bool& isOdometry) const
{
    Edge* edge = findEdge(edgeId);
    if (!isKnownEdgeType(edge)) {
        return false;
    }
    // The stored error may date from older estimates, so it is computed afresh before chi2 is
    // read.
    edge->computeError();
    chi2 = edge->chi2();
    // The return value is ignored on purpose of the flow: a point edge still has a valid chi2, and
    // the flag is then false.
    isOdometryEdgeBetweenFreePoses(edgeId, isOdometry);
    return true;
}

// Inverts the edge's information. A pose edge fills the whole matrix; a point edge fills only its
// x, y part. The output is written only on success.
bool G2OWrapper::getEdgeCovariance(std::int32_t edgeId, Eigen::Matrix3d* covariance) const
{
    const Edge* edge = findEdge(edgeId);
    if (covariance == nullptr) {
        return false;
    }
    if (const auto* se2 = dynamic_cast<const goc::graph::EdgeSE2*>(edge)) {
        Eigen::Matrix3d inverse;
        if (!invertInformation<3>(se2->information(), inverse)) {
            return false;
        }
        *covariance = inverse;
        return true;
    }
    Eigen::Matrix2d pointInformation;
    if (const auto* pointToPose = dynamic_cast<const goc::graph::EdgePointXYSE2*>(edge)) {
        pointInformation = pointToPose->information();
    } else if (const auto* poseToPoint = dynamic_cast<const goc::graph::EdgeSE2PointXY*>(edge)) {
        pointInformation = poseToPoint->information();
    } else {
        return false;
    }
    Eigen::Matrix2d inverse;
    if (!invertInformation<2>(pointInformation, inverse)) {
        return false;
    }
    // A point edge measures no heading, so the theta row and column are zero; that is not a claim
    // of an exact heading.
    covariance->setZero();
    covariance->topLeftCorner<2, 2>() = inverse;
    return true;
}

bool G2OWrapper::isOutlier(std::int32_t edgeId) const
{
    // Stays at -1 for an unknown edge, which can never exceed a squared bound, so such an edge is
    // no outlier.
    double edgeChi2 = -1.0;
    bool isOdometry = false;
    getEdgeChi2(edgeId, edgeChi2, isOdometry);
    const double bound = params->sigmaBoundaryForOutliers;
    // chi2 is a squared measure, so the sigma bound is squared too: a bound of 3 flags edges with
    // chi2 above 9.
    return edgeChi2 > bound * bound;
}

bool G2OWrapper::getRightHandSide(Eigen::VectorXd& rhs) const
{
    const Eigen::VectorXd& b = optimizer.system().b();
    // An empty vector means that no linear system has been built yet.
    if (b.size() == 0) {
        return false;
    }
    rhs = b;
    return true;
}

bool G2OWrapper::getHessian(goc::graph::SparseMatrix& hessian) const
{
    hessian = optimizer.system().hessian();
    return true;
}

bool G2OWrapper::computeSqrtMarginalInformation(std::int32_t k, goc::graph::SparseMatrix* r) const
{
    const goc::graph::LinearSolver& solver = optimizer.linearSolver();
    // Needs the factor of an earlier solve; nothing is factorised here.
    if (r == nullptr || !solver.hasFactor()) {
        return false;
    }
    // Three rows for each pose up to and including index k, so k = 1 gives 6. The widening comes
    // before the addition, as the largest 32-bit k would overflow otherwise.
    const std::int64_t rows = 3 * (static_cast<std::int64_t>(k) + 1);
    if (rows < 0 || rows > solver.vectorD().size()) {
        return false;
    }
    std::optional<goc::graph::SparseMatrix> factor =
        goc::graph::sqrtMarginalInformation(solver, static_cast<int>(rows));
    if (!factor) {
        return false;
    }
    *r = std::move(*factor);
    return true;
}

bool G2OWrapper::writeGraph(const goc::output::GraphOutputConfiguration& configuration) const
{
    goc::output::MultiGraphOutput output(configuration.getOutputs());
    output.open();

    // The counts go out first, so an output knows the size of the graph before the first element
    // arrives; edges follow once all vertices are written.
    output.writeGraphInfo(countGraphElements(optimizer));
    for (const auto& [id, vertex] : optimizer.vertices()) {
        output.writeVertex(vertex.get());
    }
    for (const Edge* edge : optimizer.edges()) {
        output.writeEdge(edge);
    }
    output.close();
    return true;
}

// Returns a changeable edge from a const method because the index stores plain pointers;
// getEdgeChi2() relies on this to recompute the error. The optimizer keeps ownership.
Edge* G2OWrapper::findEdge(std::int32_t edgeId) const
{
    const auto entry = edgesById.find(edgeId);
    return entry == edgesById.end() ? nullptr : entry->second;
}

}  // namespace goc::lib
