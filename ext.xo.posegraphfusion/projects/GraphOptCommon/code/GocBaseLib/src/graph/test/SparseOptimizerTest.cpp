/*
 * Runs the optimizer on graphs small enough to check against dense algebra: Hessian, right-hand
 * side, LDL' factor and marginals are compared with matrices formed here by Eigen. Other tests
 * cover what the graph accepts, how it orders vertices and edges, and which vertices take rows. A
 * system and its factor exist once optimize has run, or once initializeOptimization,
 * computeActiveErrors, buildSystem and solveSystem have run in that order. Changes to the graph
 * reach the row layout at the next initialisation.
 */
#include <gtest/gtest.h>

#include <Eigen/Dense>

#include <cmath>
#include <limits>

#include "GraphTestSupport.h"
#include "graph/EdgePointXYSE2.h"
#include "graph/EdgeSE2PointXY.h"
#include "graph/LevenbergMarquardt.h"
#include "graph/MarginalFactor.h"
#include "testsupport/ManhattanWorld.h"

namespace goc::graph {
namespace {

using testing::addOdometry;
using testing::addPoint;
using testing::addPose;

// Positive definite, as addEdge demands: the leading minors are 40, 791 and 70998. The terms off
// the diagonal couple x, y and heading, so a transposed or misplaced block changes the sums.
Eigen::Matrix3d odometryInformation() {
    Eigen::Matrix3d info;
    info << 40.0, 3.0, 1.0,  //
        3.0, 20.0, -2.0,     //
        1.0, -2.0, 90.0;
    return info;
}

// Both vertices must be in the graph already. Which end is the pose depends on E: it comes first
// for EdgeSE2PointXY and second for EdgePointXYSE2. A failed assertion returns from this helper
// only; the calling test goes on.
template <typename E, typename M>
void addPointEdge(SparseOptimizer& graph, int id, int from, int to, const M& measurement) {
    auto e = std::make_unique<E>();
    e->setId(id);
    e->setVertex(0, graph.vertex(from));
    e->setVertex(1, graph.vertex(to));
    e->setMeasurement(measurement);
    e->setInformation(Eigen::Matrix2d::Identity() * 4.0);
    ASSERT_TRUE(graph.addEdge(std::move(e)));
}

// Three poses in a chain, the first fixed at the origin; the headings start right and the
// translations wrong, so that one Gauss-Newton step reaches the exact solution.
class ThreePoseChain : public ::testing::Test {
protected:
    void SetUp() override {
        addPose(graph_, 0, SE2(), true);
        addPose(graph_, 1, SE2(0.7, 0.4, 0.3));
        addPose(graph_, 2, SE2(2.9, -0.6, 0.3 - 1.2));
        ASSERT_NE(addOdometry(graph_, 0, 0, 1, z01_, odometryInformation()), nullptr);
        ASSERT_NE(addOdometry(graph_, 1, 1, 2, z12_, odometryInformation() * 2.0), nullptr);
    }

    // Holds the system of the last linearisation, thus at the estimates before the last step and
    // not at those after it.
    Eigen::MatrixXd denseHessian() const { return Eigen::MatrixXd(graph_.system().hessian()); }

    SparseOptimizer graph_;
    const SE2 z01_{1.0, 0.2, 0.3};
    const SE2 z12_{1.5, -0.5, -1.2};
};

TEST_F(ThreePoseChain, OneGaussNewtonStepLandsOnTheSolution) {
    EXPECT_GT(graph_.chi2(), 1.0);
    ASSERT_EQ(graph_.optimize(1), 1);
    const SE2 x1 = z01_;
    // Composed by hand: (1.5, -0.5) turned by 0.3 and added to (1.0, 0.2) gives about (2.581,
    // 0.166), with heading -0.9.
    const SE2 x2 = z01_ * z12_;
    const auto& p1 = static_cast<VertexSE2*>(graph_.vertex(1))->estimate();
    const auto& p2 = static_cast<VertexSE2*>(graph_.vertex(2))->estimate();
    EXPECT_NEAR(p1.x(), x1.x(), 1e-12);
    EXPECT_NEAR(p1.y(), x1.y(), 1e-12);
    EXPECT_NEAR(p1.theta(), x1.theta(), 1e-12);
    EXPECT_NEAR(p2.x(), x2.x(), 1e-12);
    EXPECT_NEAR(p2.y(), x2.y(), 1e-12);
    EXPECT_NEAR(p2.theta(), x2.theta(), 1e-12);
    // Two edges give six error numbers for six unknowns and there is no loop, so both measurements
    // can be met exactly and nothing remains.
    EXPECT_NEAR(graph_.chi2(), 0.0, 1e-20);
    // The fixed pose takes no rows.
    EXPECT_EQ(graph_.vertex(0)->hessianIndex(), -1);
    // Rows are handed out in steps of three: pose 1 has rows 0 to 2 and pose 2 has rows 3 to 5.
    EXPECT_EQ(graph_.vertex(1)->hessianIndex(), 0);
    EXPECT_EQ(graph_.vertex(2)->hessianIndex(), 3);
    ASSERT_EQ(graph_.indexMapping().size(), 2u);
}

TEST_F(ThreePoseChain, NaturalOrderFactorReproducesTheHessian) {
    ASSERT_EQ(graph_.optimize(1), 1);
    const LinearSolver& solver = graph_.linearSolver();
    const Eigen::MatrixXd h = denseHessian();
    ASSERT_EQ(h.rows(), 6);
    // In natural order the permutation is the identity, so L and D can be compared with the
    // Hessian directly, without permuting it.
    EXPECT_TRUE(solver.permutationP().indices().isApprox(Eigen::VectorXi::LinSpaced(6, 0, 5)));
    const Eigen::MatrixXd l(solver.matrixL());
    // The factor is LDL', not LL': L has ones on its diagonal and the scale sits in D.
    EXPECT_EQ(l.diagonal(), Eigen::VectorXd::Ones(6));
    EXPECT_TRUE(l.isLowerTriangular());
    const Eigen::MatrixXd ldlt = l * solver.vectorD().asDiagonal() * l.transpose();
    EXPECT_LE((ldlt - h).cwiseAbs().maxCoeff(), 1e-9 * h.cwiseAbs().maxCoeff());
    // b = -J' Omega e at the linearisation point: H dx = b held for the step taken.
    EXPECT_EQ(graph_.system().b().size(), 6);
}

TEST_F(ThreePoseChain, MarginalFactorOfTheLastPoseIsTheSchurComplement) {
    ASSERT_EQ(graph_.optimize(1), 1);
    const Eigen::MatrixXd h = denseHessian();
    // Eliminating pose 1, the leading three rows, leaves the information that remains on pose 2
    // alone.
    const Eigen::MatrixXd schur =
        h.bottomRightCorner(3, 3) - h.bottomLeftCorner(3, 3) * h.topLeftCorner(3, 3).inverse() * h.topRightCorner(3, 3);
    const auto r = sqrtMarginalInformation(graph_.linearSolver(), 3);
    ASSERT_TRUE(r.has_value());
    // The root r is defined by r r' = marginal information, in that order of the factors; r' r
    // would be another matrix.
    const Eigen::MatrixXd rr = Eigen::MatrixXd(*r) * Eigen::MatrixXd(*r).transpose();
    EXPECT_LE((rr - schur).cwiseAbs().maxCoeff(), 1e-9 * schur.cwiseAbs().maxCoeff());

    // With all six rows kept nothing is eliminated, and the product is the Hessian itself.
    const auto all = sqrtMarginalInformation(graph_.linearSolver(), 6);
    ASSERT_TRUE(all.has_value());
    EXPECT_LE((Eigen::MatrixXd(*all) * Eigen::MatrixXd(*all).transpose() - h).cwiseAbs().maxCoeff(), 1e-9 * h.norm());
    // Zero rows are a valid request and give an empty matrix, whereas more rows than the system
    // has, 9 against 6, give no value.
    const auto none = sqrtMarginalInformation(graph_.linearSolver(), 0);
    ASSERT_TRUE(none.has_value());
    EXPECT_EQ(none->rows(), 0);
    EXPECT_FALSE(sqrtMarginalInformation(graph_.linearSolver(), 9).has_value());
}

TEST_F(ThreePoseChain, MinimumDegreeOrderFactorsThePermutedHessian) {
    graph_.setOrdering(Ordering::ApproximateMinimumDegree);
    ASSERT_EQ(graph_.optimize(1), 1);
    const LinearSolver& solver = graph_.linearSolver();
    const Eigen::MatrixXd h = denseHessian();
    // The permutation matrix holds integers and must be cast before it can be multiplied with
    // doubles.
    const Eigen::MatrixXd p = solver.permutationP().toDenseMatrix().cast<double>();
    const Eigen::MatrixXd l(solver.matrixL());
    const Eigen::MatrixXd ldlt = l * solver.vectorD().asDiagonal() * l.transpose();
    // L and D belong to the reordered rows, so the Hessian has to be permuted on both sides before
    // the comparison.
    EXPECT_LE((ldlt - p * h * p.transpose()).cwiseAbs().maxCoeff(), 1e-9 * h.cwiseAbs().maxCoeff());
    // The order changes the factor only, not the solution: the step still reaches the optimum.
    EXPECT_NEAR(graph_.chi2(), 0.0, 1e-20);
}

TEST(MinimumDegreeMarginals, AChainKeepsItsOrder) {
    // Each pose tied to the next only: nothing to gain from reordering.
    SparseOptimizer graph;
    graph.setOrdering(Ordering::ApproximateMinimumDegree);
    addPose(graph, 0, SE2(), true);
    for (int k = 1; k < 8; ++k) {
        addPose(graph, k, SE2(1.1 * k, 0.1, 0.05 * k));
        addOdometry(graph, k, k - 1, k, SE2(1.0, 0.0, 0.0), odometryInformation());
    }
    ASSERT_EQ(graph.optimize(1), 1);
    // Seven free poses give 21 rows, so the block asked for below starts at row 18, the last pose.
    const auto n = static_cast<int>(graph.linearSolver().vectorD().size());
    EXPECT_EQ(graph.linearSolver().permutationP().indices(), Eigen::VectorXi::LinSpaced(n, 0, n - 1));
    const auto block = marginalCovariance(graph.linearSolver(), n - 3, 3);
    ASSERT_TRUE(block.has_value());
    // The covariance block is cut from the inverse of the whole Hessian. Inverting only the last
    // block of the Hessian would ignore the uncertainty of the other poses.
    const Eigen::MatrixXd expected = Eigen::MatrixXd(graph.system().hessian()).inverse().bottomRightCorner(3, 3);
    EXPECT_LE((*block - expected).cwiseAbs().maxCoeff(), 1e-9 * expected.cwiseAbs().maxCoeff());
}

// A small grid world with loop closures, one Gauss-Newton iteration in each order from the same
// estimates: the marginals read through the minimum-degree permutation are those of the Hessian.
TEST(MinimumDegreeMarginals, AreThoseOfTheHessianInHessianOrder) {
    goc::testsupport::ManhattanWorldSettings world;
    world.poses = 60;
    world.gridCells = 4;
    world.minLoopGap = 5;
    const std::string text = goc::testsupport::manhattanWorldText(world);
    SparseOptimizer natural;
    SparseOptimizer reordered;
    for (SparseOptimizer* graph : {&natural, &reordered}) {
        // Both graphs read the same text, so they linearise at the same estimates and their
        // Hessians describe the same system.
        std::istringstream in(text);
        readGraph(in, *graph);
        graph->vertex(0)->setFixed(true);
    }
    reordered.setOrdering(Ordering::ApproximateMinimumDegree);
    ASSERT_EQ(natural.optimize(1), 1);
    ASSERT_EQ(reordered.optimize(1), 1);
    const LinearSolver& solver = reordered.linearSolver();
    const auto n = static_cast<int>(solver.vectorD().size());
    ASSERT_EQ(n, 3 * 59);
    // If the ordering had changed nothing, the comparisons below would pass without going through
    // a permutation at all.
    ASSERT_FALSE(solver.permutationP().indices().isApprox(Eigen::VectorXi::LinSpaced(n, 0, n - 1)));

    const Eigen::MatrixXd covariance = Eigen::MatrixXd(natural.system().hessian()).inverse();
    // First, middle and last pose: rows 0, 60 and 174 of 177. The rows are counted in Hessian
    // order, whatever place the factor gives them.
    for (const int first : {0, 3 * 20, n - 3}) {
        const auto block = marginalCovariance(solver, first, 3);
        ASSERT_TRUE(block.has_value()) << first;
        const Eigen::MatrixXd expected = covariance.block(first, first, 3, 3);
        EXPECT_LE((*block - expected).cwiseAbs().maxCoeff(), 1e-9 * expected.cwiseAbs().maxCoeff()) << first;
    }
    for (const int m : {3, 9}) {
        const auto r = sqrtMarginalInformation(solver, m);
        const auto expected = sqrtMarginalInformation(natural.linearSolver(), m);
        ASSERT_TRUE(r.has_value() && expected.has_value()) << m;
        // The roots themselves are compared, not their products, so both orderings must deliver
        // the same form with the same signs. The bound is looser than for the covariances.
        const Eigen::MatrixXd difference = Eigen::MatrixXd(*r) - Eigen::MatrixXd(*expected);
        EXPECT_LE(difference.cwiseAbs().maxCoeff(), 1e-7 * Eigen::MatrixXd(*expected).cwiseAbs().maxCoeff()) << m;
    }
    // Three rows from n - 2 would run one past the end; a negative first row and more rows than
    // the system has are refused as well.
    EXPECT_FALSE(marginalCovariance(solver, n - 2, 3).has_value());
    EXPECT_FALSE(marginalCovariance(solver, -1, 3).has_value());
    EXPECT_FALSE(sqrtMarginalInformation(solver, n + 1).has_value());
}

TEST_F(ThreePoseChain, ASingularHessianFailsTheIteration) {
    // A pose held only by a position constraint: its heading has no information.
    addPoint(graph_, 10, Eigen::Vector2d(5.0, 5.0), true);
    // The edge gives two equations for the three unknowns of this pose, and the point at its other
    // end is fixed. One direction of the Hessian therefore stays empty.
    addPose(graph_, 11, SE2(5.0, 4.0, 0.0));
    auto tie = std::make_unique<EdgePointXYSE2>();
    tie->setVertex(0, graph_.vertex(10));
    tie->setVertex(1, graph_.vertex(11));
    ASSERT_TRUE(graph_.addEdge(std::move(tie)));
    const SE2 before = static_cast<VertexSE2*>(graph_.vertex(11))->estimate();
    // The return value counts the iterations done: the first already fails, so none of the three
    // counts.
    EXPECT_EQ(graph_.optimize(3), 0);
    EXPECT_FALSE(graph_.linearSolver().hasFactor());
    // A failed factorisation must leave the estimates as they were, with no partial step applied.
    EXPECT_EQ(static_cast<VertexSE2*>(graph_.vertex(11))->estimate().x(), before.x());

    // Damping makes the same system solvable.
    graph_.setAlgorithm(std::make_unique<LevenbergMarquardt>());
    EXPECT_GT(graph_.optimize(3), 0);
}

TEST_F(ThreePoseChain, AVertexWithoutEdgesTakesNoRowsAndKeepsItsEstimate) {
    VertexSE2* lone = addPose(graph_, 7, SE2(5.0, 5.0, 0.5));
    // The second pass starts from the optimum the first one reached; its iteration still counts
    // although there is little left to gain.
    for (const bool damped : {false, true}) {
        if (damped) {
            graph_.setAlgorithm(std::make_unique<LevenbergMarquardt>());
        }
        ASSERT_EQ(graph_.optimize(1), 1) << damped;
        EXPECT_EQ(lone->hessianIndex(), -1);
        // Only the two free chain poses have rows. Rows for the lone pose would be all zero and
        // make the undamped system singular.
        EXPECT_EQ(graph_.system().size(), 6);
        EXPECT_EQ(lone->estimate().toVector(), Eigen::Vector3d(5.0, 5.0, 0.5));
        EXPECT_NEAR(graph_.chi2(), 0.0, 1e-20);
    }
    // Tied to the chain it takes rows again.
    ASSERT_NE(addOdometry(graph_, 2, 2, 7, SE2(1.0, 0.0, 0.0)), nullptr);
    // Initialising alone renews the layout, with no iteration needed.
    ASSERT_TRUE(graph_.initializeOptimization());
    // The new rows follow those of poses 1 and 2, which start at 0 and 3.
    EXPECT_EQ(lone->hessianIndex(), 6);
}

TEST_F(ThreePoseChain, InitialisationNeedsAnEdgeAndAFreeVertex) {
    EXPECT_TRUE(graph_.initializeOptimization());
    // Fixing a vertex takes effect at the next initialisation, which then finds no unknown left to
    // solve for.
    graph_.vertex(1)->setFixed(true);
    graph_.vertex(2)->setFixed(true);
    EXPECT_FALSE(graph_.initializeOptimization());
    EXPECT_EQ(graph_.optimize(5), 0);
    graph_.vertex(2)->setFixed(false);
    EXPECT_TRUE(graph_.initializeOptimization());
    // Pose 1 is still fixed, so pose 2 moves up from row 3 to row 0.
    EXPECT_EQ(graph_.vertex(2)->hessianIndex(), 0);

    // A free pose but no edge: there is nothing to minimise, and optimize reports zero iterations.
    SparseOptimizer empty;
    addPose(empty, 0, SE2());
    EXPECT_FALSE(empty.initializeOptimization());
    EXPECT_EQ(empty.optimize(1), 0);
}

TEST(SparseOptimizerGraph, VerticesEdgesAndTheirOrder) {
    SparseOptimizer graph;
    ASSERT_NE(addPose(graph, 5, SE2()), nullptr);
    ASSERT_NE(addPose(graph, 2, SE2()), nullptr);
    ASSERT_NE(addPose(graph, 9, SE2()), nullptr);
    // A taken id and a negative id are both refused; the vertex that already has id 2 stays.
    EXPECT_EQ(addPose(graph, 2, SE2(1, 1, 1)), nullptr);
    EXPECT_EQ(addPose(graph, -1, SE2()), nullptr);
    std::vector<int> ids;
    for (const auto& [id, v] : graph.vertices()) {
        ids.push_back(id);
    }
    // Vertices are visited by ascending id, not in the order 5, 2, 9 in which they were added.
    EXPECT_EQ(ids, (std::vector<int>{2, 5, 9}));

    EdgeSE2* late = addOdometry(graph, 7, 2, 5, SE2());
    EdgeSE2* first = addOdometry(graph, 3, 5, 9, SE2());
    EdgeSE2* second = addOdometry(graph, 3, 2, 9, SE2());
    ASSERT_TRUE(late && first && second);
    // An edge must join two different vertices, and both must be in the graph.
    EXPECT_EQ(addOdometry(graph, 4, 2, 2, SE2()), nullptr);
    EXPECT_EQ(addOdometry(graph, 4, 2, 77, SE2()), nullptr);
    // Edges are ordered by id. Two edges may share an id, and then the one added earlier comes
    // first.
    EXPECT_EQ(std::vector<Edge*>(graph.edges().begin(), graph.edges().end()),
              (std::vector<Edge*>{first, second, late}));
    EXPECT_EQ(graph.vertex(5)->edges().size(), 2u);

    // An edge of another graph is not ours to remove.
    SparseOptimizer other;
    EXPECT_FALSE(other.removeEdge(first));

    // Removing a vertex takes its edges along: late and first both met vertex 5 and leave the
    // graph, so those pointers are not used again.
    ASSERT_TRUE(graph.removeVertex(5));
    EXPECT_EQ(graph.vertex(5), nullptr);
    EXPECT_EQ(std::vector<Edge*>(graph.edges().begin(), graph.edges().end()), (std::vector<Edge*>{second}));
    // The edge lists of the remaining vertices are kept up to date too: vertex 2 loses late and
    // keeps second.
    EXPECT_EQ(graph.vertex(2)->edges().size(), 1u);
    EXPECT_FALSE(graph.removeVertex(5));
    EXPECT_TRUE(graph.removeEdge(second));
    EXPECT_TRUE(graph.edges().empty());
    EXPECT_TRUE(graph.vertex(9)->edges().empty());
}

TEST(SparseOptimizerGraph, AnEdgeWhoseInformationIsNotPositiveDefiniteIsRefused) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Each matrix breaks the rule in its own way. The indefinite one has a positive diagonal but
    // the eigenvalues 3 and -1, so looking at the diagonal is not enough.
    const Eigen::Matrix3d refused[] = {
        -Eigen::Matrix3d::Identity(),
        Eigen::Matrix3d::Zero(),
        Eigen::Vector3d(1.0, 1.0, 0.0).asDiagonal(),                          // semi-definite
        (Eigen::Matrix3d() << 1, 2, 0, 2, 1, 0, 0, 0, 1).finished(),          // indefinite
        (Eigen::Matrix3d() << 2, 1, 0, 0, 2, 0, 0, 0, 2).finished(),          // not symmetric
        (Eigen::Matrix3d() << 1, 0, 0, 0, nan, 0, 0, 0, 1).finished(),
    };
    for (const Eigen::Matrix3d& information : refused) {
        SparseOptimizer graph;
        addPose(graph, 0, SE2(), true);
        addPose(graph, 1, SE2(1.0, 0.0, 0.0));
        EXPECT_EQ(addOdometry(graph, 0, 0, 1, SE2(1.0, 0.0, 0.0), information), nullptr) << information;
        EXPECT_TRUE(graph.edges().empty());
        // A refused edge must not stay behind in the edge list of a vertex either.
        EXPECT_TRUE(graph.vertex(1)->edges().empty());
    }
    // Rounding in an inverted covariance leaves a matrix symmetric but for its last bits.
    SparseOptimizer graph;
    addPose(graph, 0, SE2(), true);
    addPose(graph, 1, SE2(1.0, 0.0, 0.0));
    Eigen::Matrix3d rounded = odometryInformation();
    // One of the two entries of 3 moves by about 3e-14, so symmetry is judged with a tolerance and
    // not bit by bit.
    rounded(0, 1) *= 1.0 + 1e-14;
    EXPECT_NE(addOdometry(graph, 0, 0, 1, SE2(1.0, 0.0, 0.0), rounded), nullptr);
}

// NaN and both infinities in each number of an estimate or a measurement: refused where they
// would enter, and the graph goes on optimising as before.
TEST(SparseOptimizerGraph, ANumberThatIsNotFiniteIsRefusedWhereItEnters) {
    const double inf = std::numeric_limits<double>::infinity();
    // Three bad values in three places give nine runs, each with a new graph.
    for (const double bad : {std::numeric_limits<double>::quiet_NaN(), inf, -inf}) {
        for (int k = 0; k < 3; ++k) {
            SCOPED_TRACE(std::to_string(bad) + " at " + std::to_string(k));
            Eigen::Vector3d numbers(1.0, 0.5, 0.25);
            numbers[k] = bad;
            SparseOptimizer graph;
            addPose(graph, 0, SE2(), true);
            VertexSE2* pose = addPose(graph, 1, SE2(1.2, 0.1, 0.1));
            VertexPointXY* point = addPoint(graph, 2, Eigen::Vector2d(1.0, 1.0));
            ASSERT_NE(addOdometry(graph, 0, 0, 1, SE2(1.0, 0.0, 0.0)), nullptr);
            addPointEdge<EdgeSE2PointXY>(graph, 1, 1, 2, Eigen::Vector2d(0.0, 1.0));

            // A refused estimate is reported by the return value and leaves the previous one in
            // place.
            EXPECT_FALSE(pose->setEstimate(SE2::fromVector(numbers)));
            EXPECT_EQ(pose->estimate().toVector(), Eigen::Vector3d(1.2, 0.1, 0.1));
            // Points and their measurements have two numbers. With the bad value in third place,
            // head<2>() would be finite and rightly accepted.
            if (k < 2) {
                EXPECT_FALSE(point->setEstimate(numbers.head<2>()));
                EXPECT_EQ(point->estimate(), Eigen::Vector2d(1.0, 1.0));
            }
            auto read = std::make_unique<VertexSE2>();
            read->setId(3);
            // The numbers go into the vertex before it belongs to a graph; addVertex is the gate
            // that has to turn it away.
            read->readData(numbers.data());
            EXPECT_FALSE(graph.addVertex(std::move(read)));
            EXPECT_EQ(graph.vertex(3), nullptr);

            EXPECT_EQ(addOdometry(graph, 2, 0, 1, SE2::fromVector(numbers)), nullptr);
            if (k < 2) {
                auto seen = std::make_unique<EdgeSE2PointXY>();
                seen->setVertex(0, pose);
                seen->setVertex(1, point);
                seen->setMeasurement(numbers.head<2>());
                EXPECT_FALSE(graph.addEdge(std::move(seen)));
                auto seeing = std::make_unique<EdgePointXYSE2>();
                seeing->setVertex(0, point);
                seeing->setVertex(1, pose);
                seeing->setMeasurement(numbers.head<2>());
                EXPECT_FALSE(graph.addEdge(std::move(seeing)));
            }
            // Just the two edges added at the start remain, whichever value was tried.
            EXPECT_EQ(graph.edges().size(), 2u);
            EXPECT_TRUE(std::isfinite(graph.chi2()));
            EXPECT_EQ(graph.optimize(2), 2);
            // Three numbers of odometry and two of the point edge meet five unknowns, so chi2 can
            // still drop to zero.
            EXPECT_NEAR(graph.chi2(), 0.0, 1e-20);
        }
    }
}

TEST(SparseOptimizerGraph, ErrorsAreComputedAtInsertionAndChi2IgnoresKernels) {
    SparseOptimizer graph;
    addPose(graph, 0, SE2(), true);
    addPose(graph, 1, SE2(3.0, 0.0, 0.0));
    EdgeSE2* e = addOdometry(graph, 0, 0, 1, SE2(1.0, 0.0, 0.0), Eigen::Vector3d(2.0, 1.0, 1.0).asDiagonal());
    ASSERT_NE(e, nullptr);
    // The pose stands at 3 and the measurement says 1, hence an error of 2 in x, there without any
    // call to compute it.
    EXPECT_EQ(e->error(), Eigen::Vector3d(2.0, 0.0, 0.0));
    // The information in x is 2, so chi2 is 2 * 2^2 = 8.
    EXPECT_EQ(graph.chi2(), 8.0);
    e->setRobustKernel(std::make_unique<HuberKernel>(1.0));
    EXPECT_EQ(graph.chi2(), 8.0);
    // The robust sum does apply the kernel. With width 1 and e2 = 8 it is 2 * sqrt(8) - 1, about
    // 4.66.
    EXPECT_NEAR(graph.robustChi2(), 2.0 * std::sqrt(8.0) - 1.0, 1e-12);
}

TEST(SparseOptimizerGraph, RemovingAVertexChangesTheLayout) {
    SparseOptimizer graph;
    addPose(graph, 0, SE2(), true);
    addPose(graph, 1, SE2(1.1, 0.0, 0.0));
    addPose(graph, 2, SE2(2.2, 0.1, 0.0));
    addOdometry(graph, 0, 0, 1, SE2(1.0, 0.0, 0.0));
    addOdometry(graph, 1, 1, 2, SE2(1.0, 0.0, 0.0));
    ASSERT_EQ(graph.optimize(1), 1);
    EXPECT_EQ(graph.system().size(), 6);
    // The edge 0 - 1 goes with the vertex, and with it the anchor; vertex 1 is fixed next to take
    // over that part.
    ASSERT_TRUE(graph.removeVertex(0));
    graph.vertex(1)->setFixed(true);
    ASSERT_EQ(graph.optimize(1), 1);
    // Pose 2 is the one unknown left. A layout kept from the first run would still have six rows.
    EXPECT_EQ(graph.system().size(), 3);
    EXPECT_EQ(graph.vertex(2)->hessianIndex(), 0);
    EXPECT_NEAR(graph.chi2(), 0.0, 1e-20);
}

// Parts of a graph that meet no fixed vertex: each is held at its first vertex of the largest
// dimension; a part tied to a fixed vertex and a vertex without edges hold nothing.
TEST(SparseOptimizerGauge, APartWithoutAFixedVertexIsHeldAtItsFirstPose) {
    for (const bool damped : {false, true}) {
        SCOPED_TRACE(damped);
        SparseOptimizer graph;
        if (damped) {
            graph.setAlgorithm(std::make_unique<LevenbergMarquardt>());
        }
        // The anchored part: 0 (fixed) - 1 - 2.
        addPose(graph, 0, SE2(), true);
        addPose(graph, 1, SE2(0.7, 0.4, 0.3));
        addPose(graph, 2, SE2(2.9, -0.6, -0.9));
        addOdometry(graph, 0, 0, 1, SE2(1.0, 0.2, 0.3), odometryInformation());
        addOdometry(graph, 1, 1, 2, SE2(1.5, -0.5, -1.2), odometryInformation());
        // A floating part seen from its position 10 first: 10 - 11 - 12 - 13, a loop from 13 to 11.
        addPoint(graph, 10, Eigen::Vector2d(20.0, 1.0));
        const SE2 first(20.0, 0.0, 0.1);
        VertexSE2* held = addPose(graph, 11, first);
        addPose(graph, 12, SE2(21.2, 0.3, 0.0));
        addPose(graph, 13, SE2(22.1, 0.2, 0.4));
        addPointEdge<EdgeSE2PointXY>(graph, 2, 11, 10, Eigen::Vector2d(0.3, 1.0));
        addOdometry(graph, 3, 11, 12, SE2(1.0, 0.0, 0.0), odometryInformation());
        addOdometry(graph, 4, 12, 13, SE2(1.0, 0.0, 0.2), odometryInformation());
        addOdometry(graph, 5, 13, 11, SE2(-2.0, 0.1, -0.2));
        addPose(graph, 20, SE2(9.0, 9.0, 0.0));  // no edges

        ASSERT_GT(graph.optimize(10), 0);
        EXPECT_EQ(graph.heldVertices(), (std::vector<Vertex*>{held}));
        // Held is not the same as fixed: the pose takes no rows during the run, but its own flag
        // stays unset, as checked below.
        EXPECT_EQ(held->hessianIndex(), -1);
        EXPECT_EQ(held->estimate().toVector(), first.toVector());
        EXPECT_FALSE(held->fixed());
        // Poses 1, 2, 12 and 13 and point 10 take rows, 14 in all. Pose 0 is fixed, 11 is held and
        // 20 has no edges.
        EXPECT_EQ(graph.system().size(), 3 * 4 + 2);
        // The loop does not close exactly: the two steps from 11 to 13 put 11 at y of about 0.40
        // seen from 13, while the last edge says 0.1. So chi2 gets small but not zero.
        EXPECT_LT(graph.chi2(), 0.1);
        // The anchored part is solved as it is alone.
        const SE2 x2 = SE2(1.0, 0.2, 0.3) * SE2(1.5, -0.5, -1.2);
        EXPECT_NEAR(static_cast<VertexSE2*>(graph.vertex(2))->estimate().x(), x2.x(), 1e-9);

        // A fixed vertex in the part anchors it: nothing is held.
        graph.vertex(13)->setFixed(true);
        ASSERT_TRUE(graph.initializeOptimization());
        EXPECT_TRUE(graph.heldVertices().empty());
        // What was held is decided anew at each initialisation; pose 11 is an ordinary unknown
        // again.
        EXPECT_GE(held->hessianIndex(), 0);
    }
}

// H and b summed edge by edge from the edges' Jacobians at their last linearisation, over the
// rows of the free vertices.
struct DenseSystem {
    Eigen::MatrixXd h;
    Eigen::VectorXd b;
};

// The information enters without a kernel's weight, so this matches the optimizer only for edges
// that have no robust kernel.
template <typename E>
void addQuadraticForm(const E& e, DenseSystem& system) {
    const Eigen::MatrixXd j[2] = {e.jacobianXi(), e.jacobianXj()};
    const Eigen::MatrixXd omega = e.information();
    for (size_t a = 0; a < 2; ++a) {
        const Vertex* va = e.vertex(a);
        // A negative index marks a vertex without rows, fixed or held. Its Jacobian is left out,
        // but the error it causes still counts for the other end.
        if (va->hessianIndex() < 0) {
            continue;
        }
        // The minus sign belongs to the convention H dx = b, with b = -J' Omega e.
        system.b.segment(va->hessianIndex(), va->dimension()) -= j[a].transpose() * omega * e.error();
        for (size_t c = 0; c < 2; ++c) {
            const Vertex* vc = e.vertex(c);
            if (vc->hessianIndex() >= 0) {
                // All four pairs of ends are added, so both triangles are filled. Blocks add up,
                // since several edges may meet in one vertex or join the same pair.
                system.h.block(va->hessianIndex(), vc->hessianIndex(), va->dimension(), vc->dimension()) +=
                    j[a].transpose() * omega * j[c];
            }
        }
    }
}

DenseSystem denseSystemOf(const SparseOptimizer& graph) {
    const int n = graph.system().size();
    DenseSystem system{Eigen::MatrixXd::Zero(n, n), Eigen::VectorXd::Zero(n)};
    for (const Edge* e : graph.edges()) {
        // The Jacobians are read from the concrete edge types. An edge of a type not listed here
        // would add nothing, and the comparison with the optimizer's system would then fail.
        if (const auto* odometry = dynamic_cast<const EdgeSE2*>(e)) {
            addQuadraticForm(*odometry, system);
        } else if (const auto* seen = dynamic_cast<const EdgeSE2PointXY*>(e)) {
            addQuadraticForm(*seen, system);
        } else if (const auto* seeing = dynamic_cast<const EdgePointXYSE2*>(e)) {
            addQuadraticForm(*seeing, system);
        }
    }
    return system;
}


// The assembled system against the edges' own quadratic forms, and the factor against the
// permuted Hessian.
void expectSystemOfTheEdges(SparseOptimizer& graph, int expectedSize) {
    // The order matters: initialising assigns the rows, the errors enter b, and building the
    // system linearises the edges.
    ASSERT_TRUE(graph.initializeOptimization());
    graph.computeActiveErrors();
    graph.buildSystem();
    ASSERT_EQ(graph.system().size(), expectedSize);
    // Can only be formed after buildSystem, since it reads the Jacobians and row indices left in
    // the edges and vertices.
    const DenseSystem expected = denseSystemOf(graph);
    const Eigen::MatrixXd h(graph.system().hessian());
    EXPECT_LE((h - expected.h).cwiseAbs().maxCoeff(), 1e-12 * expected.h.cwiseAbs().maxCoeff());
    EXPECT_LE((graph.system().b() - expected.b).cwiseAbs().maxCoeff(), 1e-12 * expected.b.cwiseAbs().maxCoeff());
    // Zero damping: the factor must be that of the Hessian itself, with nothing added to its
    // diagonal.
    ASSERT_TRUE(graph.solveSystem(0.0));
    const LinearSolver& solver = graph.linearSolver();
    const Eigen::MatrixXd p = solver.permutationP().toDenseMatrix().cast<double>();
    const Eigen::MatrixXd l(solver.matrixL());
    const Eigen::MatrixXd ldlt = l * solver.vectorD().asDiagonal() * l.transpose();
    EXPECT_LE((ldlt - p * h * p.transpose()).cwiseAbs().maxCoeff(), 1e-9 * h.cwiseAbs().maxCoeff());
    // The residual is taken in Hessian order, so the solution must already be permuted back.
    EXPECT_LE((h * graph.solution() - graph.system().b()).cwiseAbs().maxCoeff(), 1e-9 * graph.system().b().norm());
}

// Poses and points, edges both ways between one pair of poses, a loop and position edges either
// way round: every block lands where the edges put it, also after the graph changed.
TEST(SparseOptimizerSystem, IsTheSumOfTheEdgesQuadraticForms) {
    for (const Ordering ordering : {Ordering::Natural, Ordering::ApproximateMinimumDegree}) {
        SCOPED_TRACE(static_cast<int>(ordering));
        SparseOptimizer graph;
        graph.setOrdering(ordering);
        addPose(graph, 0, SE2(), true);
        addPose(graph, 1, SE2(1.1, 0.1, 0.2));
        addPose(graph, 2, SE2(2.0, 0.5, 0.5));
        addPose(graph, 3, SE2(2.6, 1.4, 1.1));
        addPose(graph, 4, SE2(2.4, 2.5, 1.9));
        addPoint(graph, 10, Eigen::Vector2d(3.5, 2.0));
        addPoint(graph, 11, Eigen::Vector2d(1.5, -1.0));
        int id = 0;
        for (int k = 0; k < 4; ++k) {
            ASSERT_NE(addOdometry(graph, id++, k, k + 1, SE2(1.0, 0.2, 0.5), odometryInformation()), nullptr);
        }
        // Together with the chain edge and the reversed one below, three edges share the block of
        // poses 1 and 2. They must add up there, the reversed one with its ends swapped.
        ASSERT_NE(addOdometry(graph, id++, 1, 2, SE2(0.9, 0.3, 0.4)), nullptr);
        ASSERT_NE(addOdometry(graph, id++, 2, 1, SE2(-0.9, -0.2, -0.5), odometryInformation()), nullptr);
        ASSERT_NE(addOdometry(graph, id++, 4, 1, SE2(-1.2, -2.1, -1.6)), nullptr);
        addPointEdge<EdgeSE2PointXY>(graph, id++, 3, 10, Eigen::Vector2d(0.5, -0.8));
        addPointEdge<EdgePointXYSE2>(graph, id++, 11, 2, Eigen::Vector2d(-0.4, -1.7));
        addPointEdge<EdgeSE2PointXY>(graph, id++, 0, 11, Eigen::Vector2d(1.4, -1.1));
        // Poses 1 to 4 and both points: 16 rows.
        expectSystemOfTheEdges(graph, 4 * 3 + 2 * 2);

        // A smaller layout after a larger one, with a new pose tied across the graph.
        ASSERT_TRUE(graph.removeVertex(4));
        addPose(graph, 5, SE2(3.3, 1.0, 1.0));
        ASSERT_NE(addOdometry(graph, id++, 3, 5, SE2(0.7, -0.4, -0.1)), nullptr);
        ASSERT_NE(addOdometry(graph, id++, 5, 1, SE2(-2.0, -1.0, -0.8), odometryInformation()), nullptr);
        addPointEdge<EdgeSE2PointXY>(graph, id++, 5, 10, Eigen::Vector2d(0.1, 1.0));
        // Pose 1 gives up its rows, so everything after it moves: poses 2, 3 and 5 and the two
        // points take 13 rows. Values or positions left from the 16-row system would show in the
        // comparison.
        graph.vertex(1)->setFixed(true);
        expectSystemOfTheEdges(graph, 3 * 3 + 2 * 2);
    }
}

}  // namespace
}  // namespace goc::graph
