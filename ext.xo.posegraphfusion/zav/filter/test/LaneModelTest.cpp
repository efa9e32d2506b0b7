/*
 * Checks that a pose sample beside a lane gets larger position variances, and that it passes
 * unchanged when there is no lane to match. Lanes and samples are both built from zone 32 north
 * coordinates turned into latitude and longitude. A lane reaches the scaler through the provider:
 * filled on the inactive side, swapped, then handed over by updateDLM before process is called.
 */
#include "FilterTestSupport.h"
#include "zav/filter/ScaleAbsPoseCovDLM_Filter_Adapter.h"

#include "ara/log/capture.h"
#include "ara/log/logging.h"

#include <gtest/gtest.h>

#include <cmath>

using pos::egodata::TEgoData;
using pos::egodata::OptionalEgoData;

namespace filter_test {

using ZAV_Filter::cDLMLane;
using ZAV_Filter::cDLMProvider;
using ZAV_Filter::ScaleAbsPoseCovDLM_Filter_Adapter;

ZAV_Filter::DLMPoint utmPoint(double easting, double northing)
{
    ZAV_Filter::DLMPoint p;
    GeographicLib::UTMUPS::Reverse(32, true, easting, northing, p.position.latitude, p.position.longitude);
    return p;
}

// The order of the points gives the lane its direction, which the reversed case relies on.
cDLMLane lane(std::vector<Eigen::Vector2d> points)
{
    cDLMLane l;
    l.laneId = 7;
    for (const auto& p : points) {
        l.points.push_back(utmPoint(p.x(), p.y()));
    }
    return l;
}

// A sample beside a lane, with variances 4, 4, 3.
TEgoData sampleAt(const Eigen::Vector2d& p, double yaw)
{
    TEgoData e = absoluteSample(0, p.x(), p.y(), yaw);
    e.variances.X = 4.0;
    e.variances.Y = 4.0;
    e.variances.Yaw = 3.0;
    return e;
}

class LaneModelTest : public ::testing::Test {
protected:
    // The order matters: the lane goes to the inactive side, the swap makes it current, and only
    // then does updateDLM take it under key 3. The heading limit of 5 degrees is set last, on the
    // parameters that are current after the update.
    void setLane(cDLMLane l)
    {
        provider.inactive().addLaneGroup({std::move(l)});
        provider.swap();
        EXPECT_FALSE(scaler.updateDLM(provider, 3).has_value());
        scaler.currentParameters().maxHeadingDifference = 5.0 * kPi / 180.0;
    }
    cDLMProvider provider;
    ScaleAbsPoseCovDLM_Filter_Adapter scaler;
};

TEST_F(LaneModelTest, BesideALaneTheLateralFactorGrows)
{
    const Eigen::Vector2d a(500100.0, 5300000.0);
    const Eigen::Vector2d b(500200.0, 5300100.0);
    const Eigen::Vector2d normal = Eigen::Vector2d(-1.0, 1.0).normalized();
    // The sample sits 1.5 m left of the lane's midpoint (500150, 5300050), heading along it. The
    // expected factor is exp(1), so 4.0 grows to about 10.87. The reversed lane must give the
    // same, though its direction is opposite and the offset changes side.
    const TEgoData sample = sampleAt((a + b) / 2 + 1.5 * normal, kPi / 4);
    const struct {
        const char* name;
        cDLMLane lane;
        TEgoData sample;
    } cases[] = {
        {"aligned", lane({a, b}), sample},
        {"reversed", lane({b, a}), sample},
        {"north-south", lane({{500100.0, 5300000.0}, {500100.0, 5300100.0}}),
         sampleAt({500101.5, 5300050.0}, kPi / 2)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The side about to be filled may still hold the lane of an earlier case, which would take
        // part in the match.
        provider.inactive().clear();
        setLane(c.lane);
        const OptionalEgoData out = scaler.process(c.sample);
        ASSERT_TRUE(out);
        EXPECT_NEAR(out->variances.X, 4.0 * std::exp(1.0), 1e-5);
        EXPECT_NEAR(out->variances.Y, 4.0 * std::exp(1.0), 1e-5);
        EXPECT_EQ(+out->variances.Yaw, 3.0);
        EXPECT_EQ(scaler.currentParameters().modelKey, 3);
    }
}

TEST_F(LaneModelTest, NoMatchOrNoModelLeavesTheSample)
{
    ara::log::testing::CaptureSink sink;
    scaler.setVerbosity(2);
    const TEgoData sample = sampleAt({500150.0, 5300050.0}, 0.0);
    // Runs before any lane is set, which yields the first of the two texts; the one-point lane
    // yields the second. Both times the sample still comes back.
    EXPECT_EQ(+scaler.process(sample)->variances.X, 4.0);
    setLane(lane({{500100.0, 5300000.0}}));  // one point: no segment
    EXPECT_EQ(+scaler.process(sample)->variances.X, 4.0);
    EXPECT_EQ(sink.texts(ara::log::kDefaultContextId),
              (std::vector<std::string>{ScaleAbsPoseCovDLM_Filter_Adapter::kNoDlmText,
                                        ScaleAbsPoseCovDLM_Filter_Adapter::kScalingFailedText}));
}

TEST(ScaleFunctions, Table)
{
    using F = ScaleAbsPoseCovDLM_Filter_Adapter::ScaleFunction;
    // With 1.0, 0.5 and 10.0 the bounded exponential gives exp(|v| - 0.5): 0.5 gives 1, -1.5 gives
    // e, and 3.0 would give about 12.18 but is held at 10. An unknown name gives factor 1.0 and
    // returns false.
    const struct {
        F f;
        double value, factor;
        bool known;
    } cases[] = {
        {{ScaleAbsPoseCovDLM_Filter_Adapter::kBoundedExponential, 1.0, 0.5, 10.0}, 0.5, 1.0, true},
        {{ScaleAbsPoseCovDLM_Filter_Adapter::kBoundedExponential, 1.0, 0.5, 10.0}, -1.5, std::exp(1.0), true},
        {{ScaleAbsPoseCovDLM_Filter_Adapter::kBoundedExponential, 1.0, 0.5, 10.0}, 3.0, 10.0, true},
        {{ScaleAbsPoseCovDLM_Filter_Adapter::kExponential, 1.0, 1.0, 10.0}, 0.0, std::exp(-1.0), true},
        {{ScaleAbsPoseCovDLM_Filter_Adapter::kBoundedTriangular, 1.0, 2.0, 10.0}, 1.0, 2.0, true},
        {{"linear", 1.0, 1.0, 10.0}, 1.0, 1.0, false},
    };
    for (const auto& c : cases) {
        // Starts at 0.0 so that the neutral 1.0 for an unknown name must really be written.
        double factor = 0.0;
        EXPECT_EQ(ScaleAbsPoseCovDLM_Filter_Adapter::scaleFactor(c.f, c.value, factor), c.known) << c.f.name;
        EXPECT_NEAR(factor, c.factor, 1e-12) << c.f.name << " " << c.value;
    }
}

}  // namespace filter_test
