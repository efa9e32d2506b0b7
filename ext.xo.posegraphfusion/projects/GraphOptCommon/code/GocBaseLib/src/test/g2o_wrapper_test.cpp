/*
 * Drives G2OWrapper through its life: build, initialize, adding vertices and edges, optimize, and
 * then reading out chi2, covariances, the Hessian, marginal information and the written graph. The
 * wrapper keeps the optimizer's graph and, beside it, an index from edge id to edge; the tests on
 * adding and removing check how the two stay in step. The fixture holds the parameters and the
 * current wrapper, and a test sets the algorithm before build() because the constructor picks it.
 * The graphs are small enough to work out by hand, mostly nodes one metre apart. The last tests
 * cover the element counts and the creator without the fixture.
 */
#include "AbsPoseEstimate.h"
#include "G2OWrapper.h"
#include "G2oWrapperCreator.h"
#include "GraphElementCounts.h"
#include "GraphElementTypes.h"
#include "customgraphelements/DonuPointLandmarkVertex.h"
#include "customgraphelements/ZavPoseVertex.h"
#include "customgraphelements/ZavPositionVertex.h"
#include "goc/output/GraphOutputConfiguration.h"
#include "goc/output/testsupport/RecordingGraphOutput.h"
#include "graph/EdgePointXYSE2.h"
#include "graph/EdgeSE2.h"
#include "graph/GaussNewton.h"
#include "graph/GraphText.h"
#include "graph/LevenbergMarquardt.h"
#include "testsupport/CapturedLog.h"
#include "zav/util/StreamLogger.h"

#include <gtest/gtest.h>

#include <Eigen/Dense>

#include <fstream>
#include <limits>
#include <stdexcept>
#include <typeindex>
#include <typeinfo>

namespace goc::lib {
namespace {

namespace cge = goc::customgraphelements;
using goc::output::testsupport::CallLog;
using goc::output::testsupport::RecordingGraphOutput;
using goc::testsupport::CapturedLog;

constexpr std::int32_t kNode = 1;
constexpr std::int32_t kGnss = 10;

// The heading flag matters to addVertex: a fixed vertex without a heading becomes a position
// vertex instead of a pose.
AbsPoseEstimate estimateAt(std::int64_t t, double x, double y, double theta, bool heading = true)
{
    AbsPoseEstimate estimate;
    estimate.setTimestamp(t);
    estimate.setPose(x, y, theta);
    estimate.setHeadingValid(heading);
    return estimate;
}

std::type_index algorithmType(const G2OWrapper& wrapper)
{
    const goc::graph::OptimizationAlgorithm* algorithm = wrapper.getAlgorithm();
    // Dereferencing makes typeid report the dynamic class; on the pointer itself it would give
    // just the base pointer type.
    return typeid(*algorithm);
}

// The named return type makes Eigen evaluate the diagonal expression while the temporary vector
// still exists. With auto the caller would get an expression that refers to a dead vector.
Eigen::Matrix3d diagonal(double a, double b, double c) { return Eigen::Vector3d(a, b, c).asDiagonal(); }

/// A configuration with one recording output.
class RecordingConfiguration : public goc::output::GraphOutputConfiguration {
public:
    // The recorded calls land in the caller's log, so the log has to be declared before the
    // configuration and outlive it.
    explicit RecordingConfiguration(CallLog& log) { addOutput(std::make_unique<RecordingGraphOutput>(log)); }
};

class G2OWrapperTest : public ::testing::Test {
protected:
    // Replaces the current wrapper, so pointers to vertices and edges of the previous one are dead
    // afterwards. The new wrapper is constructed before the old one is released; if the
    // constructor throws, the old one stays in place.
    G2OWrapper& build()
    {
        wrapper = std::make_unique<G2OWrapper>(params, true);
        return *wrapper;
    }
    bool addNode(std::int32_t id, double x, double y, double theta)
    {
        // Adds a free node whose timestamp follows from its id, for example 2000 for node 2.
        return wrapper->addVertex(estimateAt(1000 * id, x, y, theta), false, id, kNode);
    }
    bool addOdometry(std::int32_t from, std::int32_t to, std::int32_t edgeId, const Eigen::Vector3d& motion)
    {
        // With the identity as information the chi2 of such an edge is simply its squared error,
        // which keeps the expected numbers easy to work out.
        return wrapper->addEdge(motion, Eigen::Matrix3d::Identity(), from, to, edgeId, true);
    }
    /// Adds the edge with a valid information, then gives it one that the graph refuses at entry,
    /// as a fault later in the edge's life would.
    void addEdgeThenSpoilItsInformation(std::int32_t from, std::int32_t to, std::int32_t edgeId, bool isPoseEdge,
                                        const Eigen::Matrix3d& information)
    {
        // The refusal is checked first, and it must leave the edge id free for the valid call that
        // follows. A failed ASSERT here leaves only this helper, not the calling test.
        ASSERT_FALSE(wrapper->addEdge(Eigen::Vector3d::Zero(), information, from, to, edgeId, isPoseEdge));
        ASSERT_TRUE(wrapper->addEdge(Eigen::Vector3d::Zero(), Eigen::Matrix3d::Identity(), from, to, edgeId,
                                     isPoseEdge));
        goc::graph::Edge* edge = wrapper->getEdgesById().at(edgeId);
        // The information is set on the edge itself, past the check in addEdge. The two edge
        // classes take different sizes: the pose edge the full 3x3 matrix, the point edge only its
        // x and y part. The reference cast in the other branch throws if the edge is of neither
        // class.
        if (auto* se2 = dynamic_cast<goc::graph::EdgeSE2*>(edge)) {
            se2->setInformation(information);
        } else {
            dynamic_cast<goc::graph::EdgePointXYSE2&>(*edge).setInformation(information.topLeftCorner<2, 2>());
        }
    }
    /// Nodes 0 to 2 a metre apart but placed off, odometry edges 0 and 1, a fixed GNSS pose 10 at
    /// the origin tied to node 0 by edge 2.
    void buildChain()
    {
        // Starts from a fresh wrapper, so parameters set before this call decide the algorithm,
        // and a second call in one test does not collide with the ids of the first.
        build();
        // The offsets give the optimizer something to correct. The measurements agree with each
        // other, so the solution is known: node n ends at (n, 0, 0) with chi2 zero.
        ASSERT_TRUE(addNode(0, 0.1, -0.1, 0.05));
        ASSERT_TRUE(addNode(1, 1.3, 0.2, 0.0));
        ASSERT_TRUE(addNode(2, 1.8, -0.3, 0.1));
        ASSERT_TRUE(addOdometry(0, 1, 0, Eigen::Vector3d(1.0, 0.0, 0.0)));
        ASSERT_TRUE(addOdometry(1, 2, 1, Eigen::Vector3d(1.0, 0.0, 0.0)));
        // The fixed pose is the anchor. Without it the chain could shift and turn as a whole
        // without changing any error, and the system would have no unique solution. It has a
        // heading, so it is a pose vertex and edge 2 can be a pose edge.
        ASSERT_TRUE(wrapper->addVertex(estimateAt(0, 0.0, 0.0, 0.0), true, 10, kGnss));
        ASSERT_TRUE(wrapper->addEdge(Eigen::Vector3d::Zero(), diagonal(4.0, 4.0, 9.0), 10, 0, 2, true));
    }

    // The wrapper sees changes made here after the build, as initialize shows when a test renames
    // the kernel. The parameters are therefore declared first: members are destroyed in reverse
    // order, so the wrapper goes before them.
    G2OWrapperParams params;
    std::unique_ptr<G2OWrapper> wrapper;
};

TEST_F(G2OWrapperTest, BuildsTheAlgorithmTheParametersName)
{
    build();
    EXPECT_EQ(algorithmType(*wrapper), typeid(goc::graph::GaussNewton));
    // The creator is present right after the build. Calling initialize with the default parameters
    // later leaves it null.
    EXPECT_NE(wrapper->getRobustKernelCreator(), nullptr);

    params.optimizationAlgorithmName = kLevenbergMarquardtName;
    params.levenbergInitialLambda = 0.7;
    build();
    const auto* levenberg = dynamic_cast<const goc::graph::LevenbergMarquardt*>(wrapper->getAlgorithm());
    ASSERT_NE(levenberg, nullptr);
    EXPECT_EQ(levenberg->userInitialLambda(), 0.7);

    // Names are matched with their case. An unknown name does not stop the build, which falls back
    // to Gauss-Newton; the mistake only comes out when initialize returns false.
    params.optimizationAlgorithmName = "levenberg-marquardt";
    build();
    EXPECT_EQ(algorithmType(*wrapper), typeid(goc::graph::GaussNewton));
    EXPECT_FALSE(wrapper->initialize());
}

TEST_F(G2OWrapperTest, ALevenbergMarquardtSettingItCannotUseStopsTheBuild)
{
    params.optimizationAlgorithmName = kLevenbergMarquardtName;
    // NaN is tried as well because lambda < 0 is false for it, so a test for negative values alone
    // would let it through.
    for (const double lambda : {-0.1, std::numeric_limits<double>::quiet_NaN()}) {
        params.levenbergInitialLambda = lambda;
        EXPECT_THROW(build(), std::invalid_argument) << lambda;
    }
    // Gauss-Newton does not read it.
    params.optimizationAlgorithmName = kGaussNewtonName;
    EXPECT_NO_THROW(build());
}

TEST_F(G2OWrapperTest, RegistersTheSevenElementTypesInOrder)
{
    std::vector<std::string> tags;
    for (const GraphElementType& type : kGraphElementTypes) {
        tags.emplace_back(type.tag);
    }
    const std::vector<std::string> expected{"VERTEX_SE2",    "EDGE_SE2",          "VERTEX_XY",  "EDGE_SE2_XY",
                                            "ZavPoseVertex", "ZavPositionVertex", "EDGE_XY_SE2"};
    EXPECT_EQ(tags, expected);

    // A new factory already knows standard types, so they are taken out first to get a truly empty
    // one.
    goc::graph::Factory empty;
    for (const std::string& tag : empty.tags()) {
        empty.unregisterType(tag);
    }
    // The result lists only the tags that were newly added: seven on the empty factory, none on
    // the second call, and on a standard factory just the two that it does not bring itself.
    EXPECT_EQ(registerGraphElementTypes(empty), expected);
    EXPECT_TRUE(registerGraphElementTypes(empty).empty());
    goc::graph::Factory standard;
    EXPECT_EQ(registerGraphElementTypes(standard), (std::vector<std::string>{"ZavPoseVertex", "ZavPositionVertex"}));

    build();
    std::vector<std::string> known;
    ASSERT_TRUE(wrapper->getKnownTypes(known));
    // Only containment is checked, so further types in the factory do not disturb the test.
    for (const std::string& tag : expected) {
        EXPECT_NE(std::find(known.begin(), known.end(), tag), known.end()) << tag;
    }
    std::vector<std::string> kernels;
    ASSERT_TRUE(wrapper->getKnownRobustKernels(kernels));
    EXPECT_NE(std::find(kernels.begin(), kernels.end(), "Huber"), kernels.end());
}

TEST_F(G2OWrapperTest, NothingIsRegisteredWithoutABuiltWrapper)
{
    G2OWrapper unbuilt(params, false);
    // The entry must survive, since a refused query leaves the caller's list alone.
    std::vector<std::string> list{"untouched"};
    EXPECT_FALSE(unbuilt.getKnownTypes(list));
    EXPECT_FALSE(unbuilt.getKnownRobustKernels(list));
    EXPECT_EQ(list, std::vector<std::string>{"untouched"});
    EXPECT_EQ(unbuilt.getAlgorithm(), nullptr);
}

TEST_F(G2OWrapperTest, ASecondWrapperRegistersAgainAndFindsHuberAgain)
{
    build();
    // After this the first wrapper has lost its creator, so the second one has to find the kernel
    // afresh instead of inheriting the state.
    ASSERT_TRUE(wrapper->initialize());
    EXPECT_EQ(wrapper->getRobustKernelCreator(), nullptr);
    const std::size_t tagCount = goc::graph::Factory::global().tags().size();
    wrapper.reset();

    G2OWrapper second(params, true);
    EXPECT_NE(second.getRobustKernelCreator(), nullptr);
    std::vector<std::string> known;
    EXPECT_TRUE(second.getKnownTypes(known));
    // The same number of tags as before shows that registering again adds no duplicates to the
    // global factory.
    EXPECT_EQ(known.size(), tagCount);
}

TEST_F(G2OWrapperTest, ParameterCheck)
{
    struct Case {
        const char* algorithm;
        double sigma;
        bool valid;
    };
    // The algorithm name must match exactly, so a lower-case name or one with a trailing space
    // fails. Sigma must be above zero: 0.0 is refused just like -1.0.
    const Case cases[] = {
        {"Gauss-Newton", 4.0, true},        {"Levenberg-Marquardt", 4.0, true}, {"gauss-newton", 4.0, false},
        {"", 4.0, false},                   {"Gauss-Newton", 0.0, false},       {"Gauss-Newton", -1.0, false},
        {"Levenberg-Marquardt ", 4.0, false},
    };
    for (const Case& c : cases) {
        params.optimizationAlgorithmName = c.algorithm;
        params.sigmaBoundaryForOutliers = c.sigma;
        // Each case builds anew because the constructor reads the algorithm name. The parameter
        // check and initialize have to agree on the verdict.
        EXPECT_EQ(build().areParamsValid(), c.valid) << c.algorithm << " " << c.sigma;
        EXPECT_EQ(wrapper->initialize(), c.valid) << c.algorithm << " " << c.sigma;
    }
}

TEST_F(G2OWrapperTest, InitializeSetsTheOrderAndTheKernel)
{
    build();
    ASSERT_TRUE(wrapper->initialize());
    EXPECT_EQ(wrapper->getOptimizer().ordering(), goc::graph::Ordering::ApproximateMinimumDegree);
    EXPECT_EQ(wrapper->getRobustKernelCreator(), nullptr);

    // Initializing the same wrapper again takes up the changed parameters. The solver flag has no
    // effect on the ordering, and the kernel name alone is enough to get a creator.
    params.linearSolverFlag = false;
    params.robustKernelName = "Huber";
    ASSERT_TRUE(wrapper->initialize());
    EXPECT_EQ(wrapper->getOptimizer().ordering(), goc::graph::Ordering::ApproximateMinimumDegree);
    EXPECT_NE(wrapper->getRobustKernelCreator(), nullptr);
}

TEST_F(G2OWrapperTest, RobustKernelsOnWithoutAKnownKernelFailInitialize)
{
    params.useRobustKernel = true;
    build();
    for (const char* name : {"", "Cauchy"}) {
        params.robustKernelName = name;
        // Created anew for each name, so that a message from the previous round is not counted.
        const CapturedLog log;
        EXPECT_FALSE(wrapper->initialize()) << name;
        ASSERT_EQ(log.lines.size(), 1U) << name;
        // rfind with start position 0 can match only at the beginning, so this is a test for the
        // prefix.
        EXPECT_EQ(log.lines[0].rfind("[initialize] ", 0), 0U) << log.lines[0];
    }
}

TEST_F(G2OWrapperTest, RobustKernelsGoOnEveryEdgeWithTheirWidth)
{
    params.useRobustKernel = true;
    params.robustKernelName = "Huber";
    params.robustKernelDelta = 0.7;
    // The edges exist before initialize runs, so the kernels must also reach edges that were added
    // earlier.
    buildChain();
    ASSERT_TRUE(wrapper->initialize());
    ASSERT_TRUE(wrapper->optimize(1));
    for (const goc::graph::Edge* edge : wrapper->edges()) {
        ASSERT_NE(edge->robustKernel(), nullptr);
        EXPECT_EQ(edge->robustKernel()->delta(), 0.7);
    }
    wrapper->setRobustKernels(false);
    for (const goc::graph::Edge* edge : wrapper->edges()) {
        EXPECT_EQ(edge->robustKernel(), nullptr);
    }
}

TEST_F(G2OWrapperTest, AddVertexChoosesClassAndKind)
{
    build();
    struct Case {
        bool fixed;
        bool heading;
        std::int32_t source;
        std::int32_t id;
        bool added;
        std::int32_t kind;
    };
    // The rows build on one another: id 3 is taken in the later row only because an earlier row
    // added it. A fixed vertex from the node source is refused with or without heading. A fixed
    // vertex without heading from another source becomes a position; the rest become poses, whose
    // kind depends on whether the source is the node source.
    const Case cases[] = {
        {true, true, kNode, 0, false, 0},             // a fixed node is refused
        {true, false, kNode, 0, false, 0},
        {true, false, kGnss, 1, true, cge::kFixedPositionVertex},
        {false, false, kNode, 2, true, cge::kNodePoseVertex},  // a free vertex is a pose without heading too
        {true, true, 12, 3, true, cge::kOtherPoseVertex},
        {true, true, kGnss, 4, true, cge::kOtherPoseVertex},
        {false, true, kGnss, 5, true, cge::kOtherPoseVertex},
        {false, true, kNode, 3, false, 0},  // taken
        {false, true, kNode, -1, false, 0},
    };
    for (const Case& c : cases) {
        // Taken before the call, so a refusal can be shown to add nothing.
        const std::size_t before = wrapper->vertexCount();
        const AbsPoseEstimate estimate = estimateAt(5000 + c.id, 1.0 + c.id, 2.0, 0.5, c.heading);
        ASSERT_EQ(wrapper->addVertex(estimate, c.fixed, c.id, c.source), c.added) << c.id;
        EXPECT_EQ(wrapper->vertexCount(), before + (c.added ? 1 : 0)) << c.id;
        if (!c.added) {
            continue;
        }
        const goc::graph::Vertex* vertex = wrapper->getOptimizer().vertex(c.id);
        const auto* info = dynamic_cast<const cge::ZavVertexInfo*>(vertex);
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(info->kind, c.kind) << c.id;
        EXPECT_EQ(vertex->fixed(), c.fixed) << c.id;
        const bool isPosition = c.kind == cge::kFixedPositionVertex;
        // The two casts are expected to be opposites, so each vertex belongs to exactly one of the
        // two classes.
        EXPECT_EQ(dynamic_cast<const cge::ZavPositionVertex*>(vertex) != nullptr, isPosition) << c.id;
        EXPECT_EQ(dynamic_cast<const cge::ZavPoseVertex*>(vertex) != nullptr, !isPosition) << c.id;

        std::int32_t source = 0;
        std::int64_t timestamp = 0;
        ASSERT_TRUE(wrapper->getVertexInfo(c.id, source, timestamp));
        EXPECT_EQ(source, c.source);
        EXPECT_EQ(timestamp, 5000 + c.id);
        Eigen::Vector2d position;
        ASSERT_TRUE(wrapper->getPositionEstimate(c.id, position));
        EXPECT_EQ(position, Eigen::Vector2d(1.0 + c.id, 2.0));
        Eigen::Vector3d pose;
        // A position can be read from both classes, a full pose only from a pose vertex.
        EXPECT_EQ(wrapper->getPoseEstimate(c.id, pose), !isPosition);
    }
    std::int32_t source = 0;
    std::int64_t timestamp = 0;
    EXPECT_FALSE(wrapper->getVertexInfo(99, source, timestamp));
    EXPECT_FALSE(wrapper->fixVertex(99));
    // Vertex 2 was added free, so the flag on it really changes here.
    EXPECT_TRUE(wrapper->fixVertex(2));
    EXPECT_TRUE(wrapper->getOptimizer().vertex(2)->fixed());
}

TEST_F(G2OWrapperTest, AddEdgeKeepsAnExistingIndexEntryAndItsChi2IsReadableAtOnce)
{
    build();
    ASSERT_TRUE(addNode(0, 0.0, 0.0, 0.0));
    ASSERT_TRUE(addNode(1, 1.0, 0.0, 0.0));
    ASSERT_TRUE(addNode(2, 3.0, 0.0, 0.0));
    // The measurement says no motion while the nodes stand 1 m apart, so this edge has an error of
    // 1 before any optimization.
    ASSERT_TRUE(addOdometry(0, 1, 7, Eigen::Vector3d::Zero()));
    goc::graph::Edge* first = wrapper->getEdgesById().at(7);

    // The second edge with id 7 is accepted into the graph, but the index keeps pointing to the
    // first. That gives two edges and one index entry, and lookups by id reach only the first
    // edge.
    ASSERT_TRUE(addOdometry(1, 2, 7, Eigen::Vector3d::Zero()));
    EXPECT_EQ(wrapper->edgeCount(), 2U);
    EXPECT_EQ(wrapper->getEdgesById().size(), 1U);
    EXPECT_EQ(wrapper->getEdgesById().at(7), first);

    double chi2 = 0.0;
    bool odometry = false;
    ASSERT_TRUE(wrapper->getEdgeChi2(7, chi2, odometry));
    EXPECT_DOUBLE_EQ(chi2, 1.0);
    EXPECT_TRUE(odometry);
    // The graph's sum includes the edge outside the index: nodes 1 and 2 are 2 m apart against a
    // measured zero, which adds 2 squared, or 4.
    EXPECT_DOUBLE_EQ(wrapper->chi2(), 1.0 + 4.0);

    // The 42 shows that the set is replaced, not extended. Both edges touch vertex 1, yet only the
    // indexed id is reported. An unknown vertex also empties the set, although the call fails.
    std::set<std::int32_t> ids{42};
    ASSERT_TRUE(wrapper->getEdgeIdsOfVertex(1, ids));
    EXPECT_EQ(ids, std::set<std::int32_t>{7});
    EXPECT_FALSE(wrapper->getEdgeIdsOfVertex(99, ids));
    EXPECT_TRUE(ids.empty());
}

TEST_F(G2OWrapperTest, AnEdgeNeedsVerticesOfItsTypes)
{
    build();
    ASSERT_TRUE(addNode(0, 0.0, 0.0, 0.0));
    ASSERT_TRUE(wrapper->addVertex(estimateAt(0, 0.0, 0.0, 0.0, false), true, 1, kGnss));
    // Vertex 5 does not exist. The next refusals are a position used as a pose, the two ends in
    // the wrong order, and an edge from a vertex to itself.
    EXPECT_FALSE(addOdometry(0, 5, 0, Eigen::Vector3d::Zero()));
    EXPECT_FALSE(addOdometry(1, 0, 0, Eigen::Vector3d::Zero()));                              // position
    EXPECT_FALSE(wrapper->addEdge(Eigen::Vector3d::Zero(), Eigen::Matrix3d::Identity(), 0, 1, 0, false));  // swapped
    EXPECT_FALSE(addOdometry(0, 0, 0, Eigen::Vector3d::Zero()));
    EXPECT_EQ(wrapper->edgeCount(), 0U);
    EXPECT_TRUE(wrapper->getEdgesById().empty());
    // A point edge takes the position first and the pose second. Id 0 is still free because none
    // of the refused calls used it up, and of the 3x3 information only the x and y block is kept.
    ASSERT_TRUE(wrapper->addEdge(Eigen::Vector3d(0.0, 0.0, 9.0), Eigen::Matrix3d::Identity(), 1, 0, 0, false));
    const auto* edge = dynamic_cast<const goc::graph::EdgePointXYSE2*>(wrapper->getEdgesById().at(0));
    ASSERT_NE(edge, nullptr);
    EXPECT_EQ(edge->information(), Eigen::Matrix2d::Identity());
}

// A number that is not finite is refused where it would enter: no vertex at a default estimate in
// its place, no edge in the index, and the graph optimises as before.
TEST_F(G2OWrapperTest, ANumberThatIsNotFiniteEntersNeitherVertexNorEdge)
{
    build();
    ASSERT_TRUE(addNode(0, 0.0, 0.0, 0.0));
    ASSERT_TRUE(addNode(1, 1.2, 0.0, 0.0));
    // Anchors the graph, so that optimizing at the end has a unique solution.
    ASSERT_TRUE(wrapper->fixVertex(0));
    ASSERT_TRUE(addOdometry(0, 1, 0, Eigen::Vector3d(1.0, 0.0, 0.0)));
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // The three refusals cover a free pose, a fixed pose and a position, with the bad number in x,
    // theta and y in turn.
    EXPECT_FALSE(wrapper->addVertex(estimateAt(2000, nan, 0.0, 0.0), false, 2, kNode));
    EXPECT_FALSE(wrapper->addVertex(estimateAt(3000, 0.0, 0.0, inf), true, 3, kGnss));
    EXPECT_FALSE(wrapper->addVertex(estimateAt(4000, 0.0, -inf, 0.0, false), true, 4, kGnss));  // a position
    EXPECT_EQ(wrapper->vertexCount(), 2U);
    EXPECT_FALSE(addOdometry(0, 1, 1, Eigen::Vector3d(nan, 0.0, 0.0)));
    EXPECT_FALSE(addOdometry(0, 1, 1, Eigen::Vector3d(0.0, 0.0, inf)));
    EXPECT_EQ(wrapper->edgeCount(), 1U);
    EXPECT_EQ(wrapper->getEdgesById().count(1), 0U);
    ASSERT_TRUE(wrapper->optimize(1));
    // Node 1 goes from 1.2 to 1.0 in a single step, since the error is linear in its position
    // while node 0 rests at the origin.
    EXPECT_NEAR(wrapper->chi2(), 0.0, 1e-20);
}

TEST_F(G2OWrapperTest, OdometryEdgesBetweenFreePoses)
{
    buildChain();
    ASSERT_TRUE(wrapper->addVertex(estimateAt(0, 0.0, 0.0, 0.0, false), true, 11, kGnss));
    ASSERT_TRUE(wrapper->addEdge(Eigen::Vector3d::Zero(), Eigen::Matrix3d::Identity(), 11, 2, 3, false));
    struct Case {
        std::int32_t edgeId;
        bool odometry;
    };
    // Edges 0 and 1 join free poses. Edge 2 starts at the fixed pose 10, edge 3 is a point edge
    // from a position, and 99 does not exist.
    for (const Case& c : {Case{0, true}, Case{1, true}, Case{2, false}, Case{3, false}, Case{99, false}}) {
        // Starts with the opposite of the expected value, so the call has to write the flag
        // itself, even for an unknown id.
        bool flag = !c.odometry;
        EXPECT_EQ(wrapper->isOdometryEdgeBetweenFreePoses(c.edgeId, flag), c.odometry) << c.edgeId;
        EXPECT_EQ(flag, c.odometry) << c.edgeId;
    }
    // In contrast, getEdgeChi2 leaves both outputs as they were when the id is unknown.
    double chi2 = 123.0;
    bool flag = true;
    EXPECT_FALSE(wrapper->getEdgeChi2(99, chi2, flag));
    EXPECT_EQ(chi2, 123.0);
    EXPECT_TRUE(flag);
}

TEST_F(G2OWrapperTest, OutlierBoundIsTheSquareOfSigma)
{
    build();
    ASSERT_TRUE(wrapper->addVertex(estimateAt(0, 0.0, 0.0, 0.0, false), true, 0, kGnss));
    ASSERT_TRUE(addNode(1, 1.0, 0.0, 0.0));
    // The pose is 1 m off in x, so chi2 equals the first diagonal entry: 16 here and 16.01 for the
    // next edge. The bound for the default sigma is 16, or 4 squared, and a chi2 that just reaches
    // it is not yet an outlier.
    ASSERT_TRUE(wrapper->addEdge(Eigen::Vector3d::Zero(), diagonal(16.0, 1.0, 1.0), 0, 1, 0, false));
    ASSERT_TRUE(wrapper->addEdge(Eigen::Vector3d::Zero(), diagonal(16.01, 1.0, 1.0), 0, 1, 1, false));
    EXPECT_FALSE(wrapper->isOutlier(0));
    EXPECT_TRUE(wrapper->isOutlier(1));
    EXPECT_FALSE(wrapper->isOutlier(99));
}

TEST_F(G2OWrapperTest, OptimizeMovesTheNodesOntoTheirMeasurements)
{
    for (const char* algorithm : {kGaussNewtonName, kLevenbergMarquardtName}) {
        // Set before buildChain, which builds a new wrapper and with it the algorithm.
        params.optimizationAlgorithmName = algorithm;
        buildChain();
        ASSERT_TRUE(wrapper->initialize());
        EXPECT_FALSE(wrapper->isOptimized());
        ASSERT_TRUE(wrapper->optimize(10)) << algorithm;
        EXPECT_TRUE(wrapper->isOptimized());
        for (std::int32_t id = 0; id < 3; ++id) {
            Eigen::Vector3d pose;
            ASSERT_TRUE(wrapper->getPoseEstimate(id, pose));
            EXPECT_NEAR((pose - Eigen::Vector3d(id, 0.0, 0.0)).norm(), 0.0, 1e-6) << algorithm << " " << id;
        }
        EXPECT_NEAR(wrapper->chi2(), 0.0, 1e-9);
        // Only the three free nodes get an index in the system; the fixed pose 10 is left out.
        EXPECT_EQ(wrapper->indexMapping().size(), 3U);
    }
}

TEST_F(G2OWrapperTest, OptimizeWithoutIterationsAndAFailingSolve)
{
    buildChain();
    // Zero iterations count as success but do not mark the graph as optimized.
    EXPECT_TRUE(wrapper->optimize(0));
    EXPECT_FALSE(wrapper->isOptimized());

    build();
    ASSERT_TRUE(wrapper->addVertex(estimateAt(0, 0.0, 0.0, 0.0, false), true, 0, kGnss));
    ASSERT_TRUE(addNode(1, 1.0, 0.0, 0.0));
    // The only edge carries no information, so the system matrix for node 1 is zero and cannot be
    // solved.
    addEdgeThenSpoilItsInformation(0, 1, 0, false, Eigen::Matrix3d::Zero());
    EXPECT_FALSE(wrapper->optimize(5));
    EXPECT_FALSE(wrapper->isOptimized());

    buildChain();
    ASSERT_TRUE(wrapper->optimize(1));
    ASSERT_TRUE(addNode(3, 3.0, 0.0, 0.0));
    // Node 3 hangs on this edge alone, so its part of the matrix is zero and the whole solve
    // fails. The flag stays true because the earlier run had succeeded.
    addEdgeThenSpoilItsInformation(2, 3, 3, true, Eigen::Matrix3d::Zero());
    EXPECT_FALSE(wrapper->optimize(5));
    EXPECT_TRUE(wrapper->isOptimized());

    build();
    EXPECT_FALSE(wrapper->optimize(1));  // nothing to optimise
}

TEST_F(G2OWrapperTest, RemovingAVertexErasesTheIdsOfItsEdges)
{
    buildChain();
    ASSERT_TRUE(addOdometry(2, 0, 0, Eigen::Vector3d::Zero()));  // id 0 taken: not indexed
    // Node 0 carries edge 0, edge 2 and the edge missing from the index. Removing it takes three
    // of the four edges along, and only edge 1 between nodes 1 and 2 remains.
    ASSERT_TRUE(wrapper->removeVertex(0));
    EXPECT_EQ(wrapper->vertexCount(), 3U);
    EXPECT_EQ(wrapper->edgeCount(), 1U);
    EXPECT_EQ(wrapper->getEdgesById().count(0), 0U);
    EXPECT_EQ(wrapper->getEdgesById().count(2), 0U);
    ASSERT_EQ(wrapper->getEdgesById().count(1), 1U);
    EXPECT_FALSE(wrapper->removeEdge(0, nullptr));
    EXPECT_FALSE(wrapper->removeEdge(2, nullptr));

    // Given the id and the edge, the call removes both the index entry and the edge from the
    // graph.
    EXPECT_TRUE(wrapper->removeEdge(1, wrapper->getEdgesById().at(1)));
    EXPECT_EQ(wrapper->edgeCount(), 0U);
    EXPECT_TRUE(wrapper->getEdgesById().empty());
    EXPECT_FALSE(wrapper->removeVertex(0));

    wrapper->clear();
    EXPECT_EQ(wrapper->vertexCount(), 0U);
}

TEST_F(G2OWrapperTest, RemovingAnIndexEntryWithoutEdgeKeepsTheEdge)
{
    buildChain();
    // Without the edge pointer only the index entry goes. The edge stays in the graph and still
    // counts, but can no longer be found by its id, so a second call fails.
    EXPECT_TRUE(wrapper->removeEdge(1, nullptr));
    EXPECT_EQ(wrapper->edgeCount(), 3U);
    EXPECT_EQ(wrapper->getEdgesById().count(1), 0U);
    EXPECT_FALSE(wrapper->removeEdge(1, nullptr));
}

TEST_F(G2OWrapperTest, EdgeCovarianceIsTheInverseInformation)
{
    build();
    ASSERT_TRUE(addNode(0, 0.0, 0.0, 0.0));
    ASSERT_TRUE(addNode(1, 1.0, 0.0, 0.0));
    ASSERT_TRUE(wrapper->addVertex(estimateAt(0, 0.0, 0.0, 0.0, false), true, 2, kGnss));
    Eigen::Matrix3d information;
    // Symmetric with leading minors 4, 7 and 6, hence positive definite and invertible both as a
    // whole and in its x and y block.
    information << 4.0, 1.0, 0.0, 1.0, 2.0, 0.5, 0.0, 0.5, 1.0;
    ASSERT_TRUE(wrapper->addEdge(Eigen::Vector3d::Zero(), information, 0, 1, 0, true));
    ASSERT_TRUE(wrapper->addEdge(Eigen::Vector3d::Zero(), information, 2, 1, 1, false));
    addEdgeThenSpoilItsInformation(0, 1, 2, true, Eigen::Matrix3d::Zero());
    // The zero lies in the y entry, inside the 2x2 block that a point edge keeps, so that block
    // cannot be inverted.
    addEdgeThenSpoilItsInformation(2, 0, 3, false, diagonal(1.0, 0.0, 1.0));

    // The fill value makes cells that the call forgets to write stand out.
    Eigen::Matrix3d covariance = Eigen::Matrix3d::Constant(7.0);
    ASSERT_TRUE(wrapper->getEdgeCovariance(0, &covariance));
    EXPECT_TRUE((covariance * information).isIdentity(1e-12));
    ASSERT_TRUE(wrapper->getEdgeCovariance(1, &covariance));
    EXPECT_TRUE((covariance.topLeftCorner<2, 2>() * information.topLeftCorner<2, 2>()).isIdentity(1e-12));
    // A point edge has no angle, so the third row and column are set to zero. The values left
    // there by the previous edge must not remain.
    EXPECT_EQ(covariance.row(2), Eigen::RowVector3d::Zero());
    EXPECT_EQ(covariance.col(2), Eigen::Vector3d::Zero());

    // A failing call must not touch the output, whether the matrix is singular, as for edges 2 and
    // 3, or the id is unknown.
    const Eigen::Matrix3d before = covariance;
    for (const std::int32_t singular : {2, 3, 99}) {
        EXPECT_FALSE(wrapper->getEdgeCovariance(singular, &covariance)) << singular;
        EXPECT_EQ(covariance, before) << singular;
    }
    EXPECT_FALSE(wrapper->getEdgeCovariance(0, nullptr));
}

TEST_F(G2OWrapperTest, HessianAndRightHandSideOfTheLastSystem)
{
    buildChain();
    Eigen::VectorXd rhs;
    // There is no system to read before the first optimize.
    EXPECT_FALSE(wrapper->getRightHandSide(rhs));
    ASSERT_TRUE(wrapper->optimize(1));
    ASSERT_TRUE(wrapper->getRightHandSide(rhs));
    // Three free nodes with x, y and theta each give 9 rows; the fixed pose adds none.
    EXPECT_EQ(rhs.size(), 9);

    goc::graph::SparseMatrix hessian;
    ASSERT_TRUE(wrapper->getHessian(hessian));
    ASSERT_EQ(hessian.rows(), 9);
    const Eigen::MatrixXd dense(hessian);
    EXPECT_TRUE(dense.isApprox(dense.transpose()));
    EXPECT_NE(dense(3, 0), 0.0);  // odometry between nodes 0 and 1

    for (std::int32_t id = 0; id < 3; ++id) {
        Eigen::Matrix3d block;
        ASSERT_TRUE(wrapper->getPoseHessianBlock(id, block)) << id;
        // The nodes 0 to 2 occupy the system in id order, so the block of node n starts at row and
        // column 3n.
        EXPECT_EQ(block, Eigen::Matrix3d(dense.block(3 * id, 3 * id, 3, 3))) << id;
    }
    Eigen::Matrix3d block;
    EXPECT_FALSE(wrapper->getPoseHessianBlock(10, block));  // fixed
    EXPECT_FALSE(wrapper->getPoseHessianBlock(99, block));
}

TEST_F(G2OWrapperTest, SqrtMarginalInformationOfTheNewestPoses)
{
    buildChain();
    goc::graph::SparseMatrix r;
    EXPECT_FALSE(wrapper->computeSqrtMarginalInformation(0, &r));  // no factor yet
    ASSERT_TRUE(wrapper->optimize(1));
    goc::graph::SparseMatrix hessian;
    ASSERT_TRUE(wrapper->getHessian(hessian));
    const Eigen::MatrixXd h(hessian);

    // The argument selects the newest poses counting from zero: -1 asks for none and gives an
    // empty matrix, 0 for the last one, 2 for all three.
    ASSERT_TRUE(wrapper->computeSqrtMarginalInformation(-1, &r));
    EXPECT_EQ(r.rows(), 0);
    EXPECT_EQ(r.cols(), 0);

    ASSERT_TRUE(wrapper->computeSqrtMarginalInformation(2, &r));
    // With nothing marginalized the factor reproduces the full Hessian. The product is R times its
    // transpose, in this order; the reverse product would in general be a different matrix.
    EXPECT_TRUE((Eigen::MatrixXd(r) * Eigen::MatrixXd(r).transpose()).isApprox(h, 1e-12));

    ASSERT_TRUE(wrapper->computeSqrtMarginalInformation(0, &r));
    // Eliminating nodes 0 and 1, the first 6 rows, leaves the Schur complement H22 - H21 * H11^-1
    // * H12 as information of node 2. Merely cutting out its block H22 would ignore what the older
    // nodes contribute.
    const Eigen::MatrixXd schur = h.bottomRightCorner(3, 3) - h.bottomLeftCorner(3, 6) *
                                                                  h.topLeftCorner(6, 6).inverse() *
                                                                  h.topRightCorner(6, 3);
    EXPECT_TRUE((Eigen::MatrixXd(r) * Eigen::MatrixXd(r).transpose()).isApprox(schur, 1e-12));

    // Index 3 would need a fourth free pose, but the chain has three.
    EXPECT_FALSE(wrapper->computeSqrtMarginalInformation(3, &r));
    EXPECT_FALSE(wrapper->computeSqrtMarginalInformation(0, nullptr));
}

TEST_F(G2OWrapperTest, SqrtMarginalInformationRefusesANegativeInformation)
{
    build();
    ASSERT_TRUE(wrapper->addVertex(estimateAt(0, 0.0, 0.0, 0.0), true, 0, kGnss));
    ASSERT_TRUE(addNode(1, 1.0, 0.0, 0.0));
    addEdgeThenSpoilItsInformation(0, 1, 0, true, -Eigen::Matrix3d::Identity());
    // The negative information makes the matrix negative definite, which the linear solve still
    // copes with. A real factor R cannot exist, though, because R times its transpose is never
    // negative, so the call below has to refuse.
    ASSERT_TRUE(wrapper->optimize(1));
    goc::graph::SparseMatrix r;
    EXPECT_FALSE(wrapper->computeSqrtMarginalInformation(0, &r));

}

TEST_F(G2OWrapperTest, WriteGraphOfAnEmptyGraph)
{
    build();
    CallLog log;
    const RecordingConfiguration configuration(log);
    EXPECT_TRUE(wrapper->writeGraph(configuration));
    // Even without elements the output is opened, given its counts and closed.
    EXPECT_EQ(log, (CallLog{"open", "info 1:0 2:0 3:0 4:0", "close", }));
}

TEST_F(G2OWrapperTest, WriteGraphCountsAndWritesEveryElementInIdOrder)
{
    buildChain();
    ASSERT_TRUE(wrapper->addVertex(estimateAt(0, 0.0, 0.0, 0.0, false), true, 4, kGnss));
    ASSERT_TRUE(wrapper->addEdge(Eigen::Vector3d::Zero(), Eigen::Matrix3d::Identity(), 4, 2, 3, false));
    CallLog log;
    const RecordingConfiguration configuration(log);
    EXPECT_TRUE(wrapper->writeGraph(configuration));
    // Vertices come out by id, so position 4 precedes pose 10 although it was added later. The
    // counts are 4 poses (three nodes and pose 10), 4 edges, 1 position and 0 landmarks.
    EXPECT_EQ(log, (CallLog{"open", "info 1:4 2:4 3:1 4:0", "pose 0", "pose 1", "pose 2", "position 4",
                            "pose 10", "EdgeSE2 0", "EdgeSE2 1", "EdgeSE2 2", "EdgePointXYSE2 3", "close"}));
}

TEST_F(G2OWrapperTest, SavedGraphReadsBackWithTheSameClassesAndDefaultMetadata)
{
    buildChain();
    ASSERT_TRUE(wrapper->addVertex(estimateAt(0, 5.0, 6.0, 0.0, false), true, 4, kGnss));
    ASSERT_TRUE(wrapper->addEdge(Eigen::Vector3d(5.0, 6.0, 0.0), Eigen::Matrix3d::Identity(), 4, 2, 3, false));
    const std::string stem = ::testing::TempDir() + "g2o_wrapper_saved";
    // The name is passed without its ending; saveGraph appends .g2o itself.
    ASSERT_TRUE(wrapper->saveGraph(stem));

    std::ifstream file(stem + ".g2o");
    ASSERT_TRUE(file.is_open());
    goc::graph::SparseOptimizer read;
    const goc::graph::GraphReadCounts counts = goc::graph::readGraph(file, read);
    EXPECT_EQ(counts.vertices, 5);
    EXPECT_EQ(counts.edges, 4);
    EXPECT_EQ(counts.unknownLines, 0);
    for (const auto& [id, originalVertex] : wrapper->vertices()) {
        const goc::graph::Vertex* original = originalVertex.get();
        const goc::graph::Vertex* copy = read.vertex(id);
        ASSERT_NE(copy, nullptr) << id;
        EXPECT_EQ(typeid(*copy), typeid(*original)) << id;
        EXPECT_EQ(copy->fixed(), original->fixed()) << id;
        const auto* info = dynamic_cast<const cge::ZavVertexInfo*>(copy);
        ASSERT_NE(info, nullptr) << id;
        // Source, timestamp and kind are not part of the saved text, so vertices that are read
        // back carry the defaults even though class, fixed flag and numbers survive.
        EXPECT_EQ(info->sourceId, -1);
        EXPECT_EQ(info->timestamp, 0);
        EXPECT_EQ(info->kind, cge::kUnsetVertex);
        std::vector<double> a(static_cast<std::size_t>(original->dataCount()));
        std::vector<double> b(a.size());
        original->writeData(a.data());
        copy->writeData(b.data());
        // The doubles are compared exactly, so the text must hold enough digits to restore each
        // one bit for bit.
        EXPECT_EQ(a, b) << id;
    }
    auto copyEdge = read.edges().begin();
    // The two edge sequences are walked in step, which relies on reading to keep the order of the
    // written edges.
    for (const goc::graph::Edge* original : wrapper->edges()) {
        ASSERT_NE(copyEdge, read.edges().end());
        const goc::graph::Edge* copy = *copyEdge;
        EXPECT_EQ(typeid(*copy), typeid(*original));
        ++copyEdge;
    }
    std::remove((stem + ".g2o").c_str());
    EXPECT_FALSE(wrapper->saveGraph(::testing::TempDir() + "no-such-directory/graph"));
}

TEST(GraphElementCounts, CountsByKindAndLeavesOutEdgesFromLandmarks)
{
    goc::graph::SparseOptimizer graph;
    const auto add = [&graph](auto vertex, int id, std::int32_t kind) {
        vertex->setId(id);
        vertex->kind = kind;
        // Fetched before the move, which empties the unique_ptr. It stays valid because the graph
        // then owns the vertex, and the links below need it.
        auto* added = vertex.get();
        // EXPECT is used because ASSERT returns without a value, which does not compile in a
        // lambda that returns a pointer.
        EXPECT_TRUE(graph.addVertex(std::move(vertex)));
        return added;
    };
    auto* node = add(std::make_unique<cge::ZavPoseVertex>(), 0, cge::kNodePoseVertex);
    auto* other = add(std::make_unique<cge::ZavPoseVertex>(), 1, cge::kOtherPoseVertex);
    auto* position = add(std::make_unique<cge::ZavPositionVertex>(), 2, cge::kFixedPositionVertex);
    auto* landmark = add(std::make_unique<cge::DonuPointLandmarkVertex>(), 3, cge::kLandmarkVertex);
    add(std::make_unique<cge::ZavPoseVertex>(), 4, cge::kUnsetVertex);
    const auto link = [&graph](auto edge, goc::graph::Vertex* a, goc::graph::Vertex* b) {
        ASSERT_TRUE(edge->setVertex(0, a) && edge->setVertex(1, b));
        ASSERT_TRUE(graph.addEdge(std::move(edge)));
    };
    link(std::make_unique<goc::graph::EdgeSE2>(), other, node);
    link(std::make_unique<goc::graph::EdgePointXYSE2>(), position, node);
    link(std::make_unique<goc::graph::EdgePointXYSE2>(), landmark, node);

    // Entry 1 counts the node and the other pose, and the vertex of unset kind appears nowhere.
    // Entry 2 is two of the three edges, as the one starting at the landmark is left out. Entries
    // 3 and 4 are the position and the landmark.
    const goc::output::GraphInfo expected{{1, 2}, {2, 2}, {3, 1}, {4, 1}};
    EXPECT_EQ(countGraphElements(graph), expected);
}

TEST(G2oWrapperCreator, CreatesBuiltWrappersAndDestroysThem)
{
    const G2OWrapperParams params;
    IG2oWrapperCreator& creator = G2oWrapperCreator<G2OWrapper>::instance();
    // The creator is one shared object, so two calls must give the same address.
    EXPECT_EQ(&creator, &G2oWrapperCreator<G2OWrapper>::instance());
    G2OWrapper* wrapper = creator.create(params);
    ASSERT_NE(wrapper, nullptr);
    EXPECT_NE(wrapper->getAlgorithm(), nullptr);
    // A wrapper from create is handed back here instead of being deleted by the caller, and the
    // pointer must not be used afterwards. A null pointer is accepted too.
    creator.destroy(wrapper);
    creator.destroy(nullptr);
}

}  // namespace
}  // namespace goc::lib
