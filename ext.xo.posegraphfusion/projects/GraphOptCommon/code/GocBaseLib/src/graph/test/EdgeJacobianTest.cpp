// Analytic Jacobians of every edge type against central differences of its error.
#include <functional>
#include <random>

#include <gtest/gtest.h>

#include "graph/EdgePointXYSE2.h"
#include "graph/EdgeSE2.h"
#include "graph/EdgeSE2PointXY.h"

namespace goc::graph {
namespace {

// The step and the tolerance go together. A central difference with step h has a truncation error
// of order h squared, here about 1e-12, and a round-off error of about machine precision times the
// error's size over h, near 1e-8 for these coordinates. Both stay well under the 1e-6 tolerance,
// whereas a much smaller step would let round-off take over.
constexpr double kStep = 1e-6;
constexpr double kTolerance = 1e-6;

// Numeric Jacobian of the edge's error with respect to the increment of vertex k.
Eigen::MatrixXd numericJacobian(Edge& edge, size_t k) {
    Vertex* v = edge.vertex(k);
    Eigen::MatrixXd j(edge.dimension(), v->dimension());
    for (int c = 0; c < v->dimension(); ++c) {
        Eigen::VectorXd step = Eigen::VectorXd::Zero(v->dimension());
        step[c] = kStep;
        // push keeps the estimate and pop brings it back, so the plus and the minus step both
        // start from the same unperturbed estimate and nothing accumulates from one column to the
        // next.
        v->push();
        v->oplus(step.data());
        edge.computeError();
        const Eigen::VectorXd plus = edge.errorVector();
        v->pop();
        v->push();
        const Eigen::VectorXd minus_step = -step;
        v->oplus(minus_step.data());
        edge.computeError();
        const Eigen::VectorXd minus = edge.errorVector();
        v->pop();
        j.col(c) = (plus - minus) / (2 * kStep);
    }
    // The last error computed in the loop belongs to a minus step. Computing it once more leaves
    // the edge consistent with the restored estimate for the caller.
    edge.computeError();
    return j;
}

template <typename E>
void expectJacobiansMatch(E& edge) {
    edge.computeError();
    edge.linearizeOplus();
    // Both Jacobians are copied out before the numeric pass starts to move the vertices. That pass
    // recomputes errors only, so linearizeOplus runs just once, at the unperturbed estimate.
    const Eigen::MatrixXd ji = edge.jacobianXi();
    const Eigen::MatrixXd jj = edge.jacobianXj();
    EXPECT_LE((ji - numericJacobian(edge, 0)).cwiseAbs().maxCoeff(), kTolerance) << ji;
    EXPECT_LE((jj - numericJacobian(edge, 1)).cwiseAbs().maxCoeff(), kTolerance) << jj;
}

class EdgeJacobian : public ::testing::TestWithParam<unsigned> {
protected:
    SE2 randomPose() {
        return SE2(coord_(rng_), coord_(rng_), angle_(rng_));
    }
    Eigen::Vector2d randomPoint() { return Eigen::Vector2d(coord_(rng_), coord_(rng_)); }
    double noise() { return noise_(rng_); }

    // The test parameter is the seed, so each instance repeats its own configuration from run to
    // run.
    std::mt19937 rng_{GetParam()};
    std::uniform_real_distribution<double> coord_{-20.0, 20.0};
    // Drawn headings stop short of pi on either side.
    std::uniform_real_distribution<double> angle_{-3.0, 3.0};
    std::uniform_real_distribution<double> noise_{-0.2, 0.2};
};

TEST_P(EdgeJacobian, EdgeSE2) {
    VertexSE2 vi;
    VertexSE2 vj;
    const SE2 z = randomPose();
    vi.setEstimate(randomPose());
    // The second pose sits where the measurement predicts it, apart from noise of at most 0.2 per
    // component. The heading error therefore stays far from plus or minus pi, where wrapping would
    // make a central difference jump by 2 pi.
    vj.setEstimate(vi.estimate() * z * SE2(noise(), noise(), noise()));
    EdgeSE2 e;
    ASSERT_TRUE(e.setVertex(0, &vi));
    ASSERT_TRUE(e.setVertex(1, &vj));
    e.setMeasurement(z);
    expectJacobiansMatch(e);
}

TEST_P(EdgeJacobian, EdgeSE2PointXY) {
    VertexSE2 vi;
    VertexPointXY vj;
    vi.setEstimate(randomPose());
    vj.setEstimate(randomPoint());
    EdgeSE2PointXY e;
    ASSERT_TRUE(e.setVertex(0, &vi));
    ASSERT_TRUE(e.setVertex(1, &vj));
    e.setMeasurement(randomPoint());
    expectJacobiansMatch(e);
}

TEST_P(EdgeJacobian, EdgePointXYSE2) {
    VertexPointXY vi;
    VertexSE2 vj;
    vi.setEstimate(randomPoint());
    vj.setEstimate(randomPose());
    EdgePointXYSE2 e;
    ASSERT_TRUE(e.setVertex(0, &vi));
    ASSERT_TRUE(e.setVertex(1, &vj));
    e.setMeasurement(randomPoint());
    expectJacobiansMatch(e);
    // The error compares the point with the position of the pose alone. Its Jacobian is the
    // identity for the translation and zero for the heading, and it is exact, so no tolerance is
    // used.
    EXPECT_EQ(e.jacobianXj(), (Eigen::Matrix<double, 2, 3>() << 1, 0, 0, 0, 1, 0).finished());
}

// The end of the range is exclusive: the seeds are 1 to 8.
INSTANTIATE_TEST_SUITE_P(RandomConfigurations, EdgeJacobian, ::testing::Range(1u, 9u));

TEST(EdgeErrors, AtKnownConfigurations) {
    VertexSE2 a;
    VertexSE2 b;
    VertexPointXY p;
    a.setEstimate(SE2(1.0, 1.0, 1.5707963267948966));
    b.setEstimate(SE2(1.0, 3.0, 3.0));
    p.setEstimate(Eigen::Vector2d(0.0, 2.0));

    EdgeSE2 odometry;
    odometry.setVertex(0, &a);
    odometry.setVertex(1, &b);
    odometry.setMeasurement(SE2(2.0, 0.0, -3.0));
    odometry.computeError();
    // Xi^-1 Xj = (2, 0, 3 - pi/2); against (2, 0, -3) the heading error 6 - pi/2 wraps.
    EXPECT_NEAR(odometry.error()[0], 0.0, 1e-12);
    EXPECT_NEAR(odometry.error()[1], 0.0, 1e-12);
    // 6 - pi/2 is about 4.429, beyond pi, so one full turn comes off and about -1.854 is left.
    EXPECT_NEAR(odometry.error()[2], 6.0 - 1.5707963267948966 - 2 * 3.141592653589793, 1e-12);

    EdgeSE2PointXY seen;
    seen.setVertex(0, &a);
    seen.setVertex(1, &p);
    seen.setMeasurement(Eigen::Vector2d(1.0, 0.5));
    seen.computeError();
    // p in a's frame is (1, 1).
    EXPECT_NEAR(seen.error()[0], 0.0, 1e-12);
    EXPECT_NEAR(seen.error()[1], 0.5, 1e-12);

    EdgePointXYSE2 tied;
    tied.setVertex(0, &p);
    tied.setVertex(1, &b);
    tied.setMeasurement(Eigen::Vector2d(9.0, 9.0));
    tied.setInformation(Eigen::Vector2d(4.0, 1.0).asDiagonal());
    tied.computeError();
    // The error is b's position minus p, (1, 3) - (0, 2) = (1, 1), so the measurement (9, 9) plays
    // no part. Weighted by diag(4, 1) it gives chi2 = 4 + 1 = 5.
    EXPECT_EQ(tied.error(), Eigen::Vector2d(1.0, 1.0));
    EXPECT_EQ(tied.chi2(), 5.0);
}

TEST(EdgeErrors, VerticesOfTheWrongTypeAreRefused) {
    VertexPointXY p;
    VertexSE2 pose;
    EdgeSE2 e;
    EXPECT_FALSE(e.setVertex(0, &p));
    EXPECT_EQ(e.vertex(0), nullptr);
    // The type is right here but the index is not: an edge between two vertices has only the slots
    // 0 and 1.
    EXPECT_FALSE(e.setVertex(2, &pose));
    EdgePointXYSE2 tied;
    EXPECT_FALSE(tied.setVertex(0, &pose));
    EXPECT_TRUE(tied.setVertex(1, &pose));
}

}  // namespace
}  // namespace goc::graph
