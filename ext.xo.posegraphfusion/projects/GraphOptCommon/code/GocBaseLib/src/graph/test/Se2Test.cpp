/*
 * Checks planar poses as rotation and translation, and the pose vertex built on them. Composition
 * and inverse bring the heading into [-pi, pi), while a heading given directly stays as it is. The
 * vertex adds its step number by number instead of composing it, then wraps.
 */
#include <gtest/gtest.h>

#include "graph/Se2.h"
#include "graph/VertexSE2.h"

namespace goc::graph {
namespace {

constexpr double kPi = 3.141592653589793;

TEST(SE2, ComposeAndInverse) {
    const SE2 a(1.0, 2.0, kPi / 2);
    const SE2 b(3.0, -1.0, 0.25);
    const SE2 ab = a * b;
    // The quarter turn of a takes (3, -1) to (1, 3), which is added to (1, 2).
    EXPECT_NEAR(ab.x(), 1.0 + 1.0, 1e-12);
    EXPECT_NEAR(ab.y(), 2.0 + 3.0, 1e-12);
    EXPECT_NEAR(ab.theta(), kPi / 2 + 0.25, 1e-12);

    const SE2 identity = a * a.inverse();
    EXPECT_NEAR(identity.x(), 0.0, 1e-12);
    EXPECT_NEAR(identity.y(), 0.0, 1e-12);
    EXPECT_EQ(identity.theta(), 0.0);

    const Eigen::Vector2d p = a * Eigen::Vector2d(1.0, 0.0);
    EXPECT_NEAR(p.x(), 1.0, 1e-12);
    EXPECT_NEAR(p.y(), 3.0, 1e-12);
    const Eigen::Vector2d back = a.inverse() * p;
    EXPECT_NEAR(back.x(), 1.0, 1e-12);
    EXPECT_NEAR(back.y(), 0.0, 1e-12);
}

TEST(SE2, HeadingIsStoredAsGivenAndWrappedByCompositionAndInverse) {
    const SE2 raw(0.0, 0.0, 7.0);
    EXPECT_EQ(raw.theta(), 7.0);
    // 7 - 2 pi is about 0.717.
    EXPECT_EQ((SE2() * raw).theta(), 7.0 - 2 * kPi);
    // pi wraps to -pi; the inverse of -pi is pi, wrapped to -pi again.
    EXPECT_EQ((SE2(0, 0, kPi / 2) * SE2(0, 0, kPi / 2)).theta(), -kPi);
    EXPECT_EQ(SE2(0, 0, -kPi).inverse().theta(), -kPi);
}

TEST(VertexSE2, UpdateAddsAndWrapsTheHeading) {
    VertexSE2 v;
    v.setEstimate(SE2(1.0, 2.0, 4.0));
    EXPECT_EQ(v.estimate().theta(), 4.0);
    const double step[3] = {0.5, -1.0, 0.0};
    v.oplus(step);
    EXPECT_EQ(v.estimate().x(), 1.5);
    EXPECT_EQ(v.estimate().y(), 1.0);
    EXPECT_EQ(v.estimate().theta(), 4.0 - 2 * kPi);
    v.push();
    // This step is undone by pop, which brings back the estimate saved by push.
    const double turn[3] = {0.0, 0.0, 1.0};
    v.oplus(turn);
    v.pop();
    EXPECT_EQ(v.estimate().theta(), 4.0 - 2 * kPi);
}

}  // namespace
}  // namespace goc::graph
