// The public M3500 pose graph: its chi2, both algorithms to the optimum and its text round trip.
#include <gtest/gtest.h>

#include "GraphTestSupport.h"
#include "graph/GaussNewton.h"
#include "graph/LevenbergMarquardt.h"

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace goc::graph {
namespace {

using testing::kM3500OptimumChi2;

// Each test gets a graph freshly loaded, so the steps one test takes never reach another. The
// sizes are asserted before vertex 0 is touched; a fatal failure in SetUp keeps the test body from
// running on a partial graph. Fixing vertex 0 ties down the rigid motion that the edges leave
// open.
class M3500 : public ::testing::Test {
protected:
    void SetUp() override {
        testing::loadM3500(graph_);
        ASSERT_EQ(graph_.vertices().size(), 3500u);
        ASSERT_EQ(graph_.edges().size(), 5598u);
        graph_.vertex(0)->setFixed(true);
        graph_.setOrdering(Ordering::ApproximateMinimumDegree);
    }

    SparseOptimizer graph_;
};

TEST_F(M3500, GaussNewtonReachesTheOptimumInFourIterations) {
    // This is the sum at the estimates as loaded: no iteration has run and no error has been
    // recomputed by hand.
    EXPECT_NEAR(graph_.chi2(), 69142.94, 0.005);
    ASSERT_EQ(graph_.optimize(4), 4);
    EXPECT_LE(graph_.chi2(), kM3500OptimumChi2);
    // All 3500 poses but the fixed one take three rows each, 10497 in all.
    EXPECT_EQ(graph_.system().size(), 3 * 3499);
}

TEST_F(M3500, LevenbergMarquardtReachesTheGaussNewtonOptimum) {
    auto lm = std::make_unique<LevenbergMarquardt>();
    // The graph takes ownership of the algorithm in the next line, so a plain pointer is kept to
    // read lambda after the run. It is not used once setAlgorithm has handed the graph another
    // one.
    LevenbergMarquardt* algorithm = lm.get();
    graph_.setAlgorithm(std::move(lm));
    // About Gauss-Newton's five iterations and one or two that polish the last digits; the first
    // iteration whose step has nothing left to gain ends the run.
    const int done = graph_.optimize(40);
    EXPECT_GT(done, 0);
    EXPECT_LE(done, 8);
    const double chi2 = graph_.chi2();
    EXPECT_LE(chi2, kM3500OptimumChi2);
    EXPECT_GT(algorithm->currentLambda(), 0.0);

    // Gauss-Newton goes on from the estimates just reached. If two undamped steps hardly change
    // chi2, the damped run did not stop short.
    graph_.setAlgorithm(std::make_unique<GaussNewton>());
    ASSERT_EQ(graph_.optimize(2), 2);
    EXPECT_NEAR(graph_.chi2(), chi2, 1e-3);
}

// Without a fixed vertex the graph is determined only up to a rigid motion, which the factor's
// round-off would move by metres: the first pose is held instead.
TEST_F(M3500, WithoutAFixedVertexTheFirstPoseIsHeld) {
    // Takes back what SetUp fixed, so that no vertex anchors the graph.
    graph_.vertex(0)->setFixed(false);
    const auto* first = static_cast<const VertexSE2*>(graph_.vertex(0));
    const Eigen::Vector3d before = first->estimate().toVector();
    ASSERT_EQ(graph_.optimize(4), 4);
    EXPECT_LE(graph_.chi2(), kM3500OptimumChi2);
    // Compared without tolerance: a held pose gets no step at all, not just a small one.
    EXPECT_EQ(first->estimate().toVector(), before);
    EXPECT_EQ(graph_.heldVertices(), (std::vector<Vertex*>{graph_.vertex(0)}));
    EXPECT_EQ(graph_.system().size(), 3 * 3499);
}

// The text is altered before it is read, hence no fixture here.
TEST(M3500Text, ALoopClosureWithNegatedInformationIsRefusedWithItsLine) {
    std::ifstream file(testing::kM3500Path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);) {
        lines.push_back(line);
    }
    // The first edge that does not join consecutive poses: its six information numbers negated.
    int closure = -1;
    for (size_t k = 0; k < lines.size() && closure < 0; ++k) {
        std::istringstream fields(lines[k]);
        std::string tag;
        int from = 0;
        int to = 0;
        if (fields >> tag >> from >> to && tag == kEdgeSE2Tag && to != from + 1) {
            // Three numbers of the measurement, then the six of the upper triangle of the
            // information.
            double m[9];
            for (double& v : m) {
                fields >> v;
            }
            std::ostringstream negated;
            negated << tag << ' ' << from << ' ' << to << ' ' << m[0] << ' ' << m[1] << ' ' << m[2];
            for (int i = 3; i < 9; ++i) {
                // Negating all six keeps the matrix symmetric and makes it negative definite, so
                // its definiteness is what gets refused.
                negated << ' ' << -m[i];
            }
            lines[k] = negated.str();
            closure = static_cast<int>(k) + 1;
        }
    }
    // A file that could not be opened also ends here, since closure is then still -1.
    ASSERT_GT(closure, 3500);
    std::ostringstream text;
    for (const std::string& line : lines) {
        text << line << '\n';
    }
    SparseOptimizer graph;
    std::istringstream in(text.str());
    try {
        readGraph(in, graph);
        ADD_FAILURE() << "read";
    } catch (const GraphFormatError& e) {
        EXPECT_EQ(e.line(), closure);
        EXPECT_NE(std::string(e.what()).find("not symmetric positive definite"), std::string::npos) << e.what();
    }
    // At least 3500 lines precede the refused one, yet nothing of them may stay in the graph.
    EXPECT_TRUE(graph.vertices().empty());
}

TEST_F(M3500, WrittenAndReadAgainIsTheSameGraph) {
    const std::string text = testing::graphText(graph_);
    SparseOptimizer copy;
    std::istringstream in(text);
    const GraphReadCounts counts = readGraph(in, copy);
    EXPECT_EQ(counts.vertices, 3500);
    EXPECT_EQ(counts.edges, 5598);
    EXPECT_EQ(counts.fixed, 1);
    EXPECT_EQ(counts.unknownLines, 0);
    // Equal text alone would not show digits lost in the first writing; the exact comparisons
    // below do.
    EXPECT_EQ(testing::graphText(copy), text);

    ASSERT_EQ(copy.vertices().size(), graph_.vertices().size());
    for (const auto& [id, v] : graph_.vertices()) {
        const auto* a = static_cast<const VertexSE2*>(v.get());
        const auto* b = dynamic_cast<const VertexSE2*>(copy.vertex(id));
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(a->estimate().toVector(), b->estimate().toVector());
        EXPECT_EQ(a->fixed(), b->fixed());
    }
    // Both edge lists are walked in step, so the copy must also keep the order of the edges.
    auto it = copy.edges().begin();
    for (const Edge* e : graph_.edges()) {
        const auto* a = static_cast<const EdgeSE2*>(e);
        const auto* b = dynamic_cast<const EdgeSE2*>(*it++);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(a->vertex(0)->id(), b->vertex(0)->id());
        EXPECT_EQ(a->vertex(1)->id(), b->vertex(1)->id());
        EXPECT_EQ(a->measurement().toVector(), b->measurement().toVector());
        EXPECT_EQ(a->information(), b->information());
    }
    EXPECT_EQ(copy.chi2(), graph_.chi2());
}

}  // namespace
}  // namespace goc::graph
