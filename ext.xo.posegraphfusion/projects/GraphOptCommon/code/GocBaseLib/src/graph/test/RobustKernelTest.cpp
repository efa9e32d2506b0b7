#include <gtest/gtest.h>

#include "GraphTestSupport.h"
#include "graph/LevenbergMarquardt.h"
#include "graph/RobustKernel.h"

namespace goc::graph {
namespace {

struct HuberCase {
    double e2;
    double rho;
    double weight;
};

TEST(HuberKernel, BothSidesOfTheWidth) {
    const HuberKernel huber(2.0);
    const HuberCase cases[] = {
        {0.0, 0.0, 1.0},
        {1.0, 1.0, 1.0},
        {4.0, 4.0, 1.0},                   // e2 = delta^2: still quadratic
        {4.0 + 1e-9, 4.0 + 1e-9, 1.0},     // continuous across the width
        {9.0, 2 * 2.0 * 3.0 - 4.0, 2.0 / 3.0},
        {100.0, 2 * 2.0 * 10.0 - 4.0, 0.2},
    };
    for (const HuberCase& c : cases) {
        const auto rho = huber.robustify(c.e2);
        EXPECT_NEAR(rho[0], c.rho, 1e-12) << c.e2;
        EXPECT_NEAR(rho[1], c.weight, 1e-8) << c.e2;
    }
    EXPECT_EQ(huber.robustify(1.0)[2], 0.0);
    EXPECT_NEAR(huber.robustify(9.0)[2], -0.5 * (2.0 / 3.0) / 9.0, 1e-15);
}

TEST(RobustKernelFactory, KnowsHuberAndTakesNewTags) {
    RobustKernelFactory factory;
    EXPECT_EQ(factory.tags(), std::vector<std::string>{"Huber"});
    ASSERT_NE(factory.creator("Huber"), nullptr);
    EXPECT_EQ(factory.creator(""), nullptr);
    EXPECT_EQ(factory.construct("Cauchy"), nullptr);
    auto kernel = factory.construct("Huber");
    ASSERT_NE(dynamic_cast<HuberKernel*>(kernel.get()), nullptr);
    EXPECT_FALSE(factory.registerKernel("Huber", [] { return std::make_unique<HuberKernel>(5.0); }));
    EXPECT_TRUE(factory.registerKernel("WideHuber", [] { return std::make_unique<HuberKernel>(5.0); }));
    EXPECT_EQ(factory.construct("WideHuber")->delta(), 5.0);
    EXPECT_NE(RobustKernelFactory::global().creator(kHuberTag), nullptr);
}

TEST(RobustKernel, ScalesTheInformationOfAnOutlier) {
    // One pose between two fixed ones that disagree; the kernel down-weights the far edge.
    SparseOptimizer graph;
    testing::addPose(graph, 0, SE2(), true);
    testing::addPose(graph, 1, SE2(10.0, 0.0, 0.0), true);
    testing::addPose(graph, 2, SE2(0.5, 0.0, 0.0));
    testing::addOdometry(graph, 0, 0, 2, SE2(1.0, 0.0, 0.0));
    EdgeSE2* far = testing::addOdometry(graph, 1, 1, 2, SE2(-1.0, 0.0, 0.0));
    ASSERT_EQ(graph.optimize(1), 1);
    const double plainX = static_cast<VertexSE2*>(graph.vertex(2))->estimate().x();
    EXPECT_NEAR(plainX, 5.0, 1e-9);

    static_cast<VertexSE2*>(graph.vertex(2))->setEstimate(SE2(1.0, 0.0, 0.0));
    far->setRobustKernel(std::make_unique<HuberKernel>(1.0));
    graph.computeActiveErrors();
    ASSERT_EQ(graph.optimize(1), 1);
    // At x = 1 the far error is 8: weight 1/8 on its information.
    const double h = graph.system().hessian().coeff(0, 0);
    EXPECT_NEAR(h, 1.0 + 1.0 / 8.0, 1e-12);
    EXPECT_LT(static_cast<VertexSE2*>(graph.vertex(2))->estimate().x(), 2.0);

    // Levenberg-Marquardt compares the robust sums: the minimum of (x - 1)^2 + 2 |x - 9| - 1. The
    // reweighted steps close in on it linearly; the run ends where the step left would lower the
    // sum (14 there) by no more than round-off, a few millionths short of x = 2.
    graph.setAlgorithm(std::make_unique<LevenbergMarquardt>());
    EXPECT_GT(graph.optimize(20), 0);
    EXPECT_NEAR(static_cast<VertexSE2*>(graph.vertex(2))->estimate().x(), 2.0, 1e-5);
}

}  // namespace
}  // namespace goc::graph
