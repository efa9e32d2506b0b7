// The smoothed track of one axis: the velocity of a steady drive under scatter within the error it
// reports, a bend followed within a few fixes, inputs without a span of time, and measured
// velocities that carry the track between fixes far apart.
#include "hybridmap/match/TrackSmoother.h"

#include "hybridmap/match/MotionOptions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace hybridmap::match {
namespace {

const double kDensity = DerivedMotionOptions{}.accelerationDensity;

TEST(TrackSmoother, SteadyVelocityUnderScatterIsWithinTheReportedError)
{
    constexpr double kSpeed = 15;
    constexpr double kScatter = 6;
    std::mt19937 random{3};
    std::normal_distribution<double> scatter(0.0, kScatter);
    std::vector<double> times;
    std::vector<double> positions;
    for (int i = 0; i < 400; ++i) {
        times.push_back(i);
        positions.push_back(kSpeed * i + scatter(random));
    }
    const std::vector<SmoothedAxis> track = smoothAxis(times, positions, kScatter, kDensity);
    ASSERT_EQ(track.size(), times.size());
    double normalised = 0;
    double positionSquares = 0;
    for (std::size_t i = 0; i < track.size(); ++i) {
        ASSERT_GT(track[i].velocityVariance, 0.0);
        normalised += std::pow(track[i].velocityMps - kSpeed, 2) / track[i].velocityVariance;
        positionSquares += std::pow(track[i].positionM - kSpeed * times[i], 2);
    }
    // The errors are as large as reported (about one variance each) and the positions closer than
    // the fixes.
    EXPECT_GT(normalised / track.size(), 0.1);
    EXPECT_LT(normalised / track.size(), 2.0);
    EXPECT_LT(std::sqrt(positionSquares / track.size()), kScatter);
    // Away from the ends the velocity is better known than from two neighbouring fixes (the
    // scatter times the root of 2 per second).
    EXPECT_LT(std::sqrt(track[200].velocityVariance), kScatter);
    EXPECT_GT(track.front().velocityVariance, track[200].velocityVariance);
}

TEST(TrackSmoother, ExactFixesGiveTheirVelocityAndABendWithinAFewFixes)
{
    // 10 m/s for 20 s, then standing, ten fixes a second without scatter.
    std::vector<double> times;
    std::vector<double> positions;
    for (int i = 0; i <= 400; ++i) {
        const double t = i / 10.0;
        times.push_back(t);
        positions.push_back(10 * std::min(t, 20.0));
    }
    const std::vector<SmoothedAxis> track = smoothAxis(times, positions, 0.01, kDensity);
    EXPECT_NEAR(track[100].velocityMps, 10.0, 0.01);
    EXPECT_NEAR(track[100].positionM, 100.0, 0.01);
    EXPECT_NEAR(track[300].velocityMps, 0.0, 0.01);
    EXPECT_NEAR(track[197].velocityMps, 10.0, 1.0);
    EXPECT_NEAR(track[203].velocityMps, 0.0, 1.0);
}

TEST(TrackSmoother, NoFixesOneFixAndFixesOfOneMoment)
{
    EXPECT_TRUE(smoothAxis({}, {}, 1.0, kDensity).empty());
    const std::vector<SmoothedAxis> one = smoothAxis({5.0}, {12.0}, 1.0, kDensity);
    ASSERT_EQ(one.size(), 1U);
    EXPECT_NEAR(one[0].positionM, 12.0, 1e-6);
    EXPECT_DOUBLE_EQ(one[0].velocityMps, 0.0);
    // Two fixes of the same moment count as one place; the velocity comes from the third.
    const std::vector<SmoothedAxis> same = smoothAxis({0.0, 0.0, 1.0}, {0.0, 2.0, 11.0}, 1.0, kDensity);
    ASSERT_EQ(same.size(), 3U);
    for (const SmoothedAxis& s : same) {
        EXPECT_TRUE(std::isfinite(s.velocityMps) && std::isfinite(s.velocityVariance));
    }
    EXPECT_NEAR(same[0].positionM, same[1].positionM, 1e-9);
    EXPECT_NEAR(same[2].velocityMps, 10.0, 1.0);
}

TEST(TrackSmoother, MeasuredVelocitiesCarryTheTrackAlongTheCubicBetweenFixes)
{
    // From standing at 0 to 100 m at 20 m/s ten seconds later, both known exactly: halfway the
    // cubic through both lies at 25 m, at 10 m/s; from the two places alone it would be 50 m.
    AxisMeasurement start;
    start.positionM = 0;
    start.positionVariance = 1e-6;
    start.velocityMps = 0;
    start.velocityVariance = 1e-6;
    AxisMeasurement end = start;
    end.positionM = 100;
    end.velocityMps = 20;
    const std::vector<SmoothedAxis> track =
        smoothMeasuredAxis({0.0, 5.0, 10.0}, {start, AxisMeasurement{}, end}, kDensity);
    ASSERT_EQ(track.size(), 3U);
    EXPECT_NEAR(track[1].positionM, 25.0, 0.01);
    EXPECT_NEAR(track[1].velocityMps, 10.0, 0.01);
    EXPECT_NEAR(track[2].velocityMps, 20.0, 0.01);
    // Without the velocities the moment between lies on the straight line.
    start.velocityVariance = end.velocityVariance = -1;
    const std::vector<SmoothedAxis> placesOnly =
        smoothMeasuredAxis({0.0, 5.0, 10.0}, {start, AxisMeasurement{}, end}, kDensity);
    EXPECT_NEAR(placesOnly[1].positionM, 50.0, 0.5);
    // A moment before any place is measured still gets a number.
    const std::vector<SmoothedAxis> late = smoothMeasuredAxis({0.0, 1.0}, {AxisMeasurement{}, end}, 1.0);
    EXPECT_TRUE(std::isfinite(late[0].positionM));
}

}  // namespace
}  // namespace hybridmap::match
