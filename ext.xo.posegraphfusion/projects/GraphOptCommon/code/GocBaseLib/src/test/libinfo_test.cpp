#include "GocBaseLibInfo.h"

#include "ara/log/capture.h"
#include "zav/util/StreamLogger.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace goc::lib {
namespace {

/// Captures the stream logger's default sink at a chosen verbosity.
class LibInfoLog : public ::testing::Test {
protected:
    explicit LibInfoLog() { ZAV::util::StreamLogger::global().setVerbosity(1); }
    ~LibInfoLog() override { ZAV::util::StreamLogger::global().setVerbosity(0); }

    std::vector<std::string> lines() const { return capture.texts("PGFL"); }

    ara::log::testing::CaptureSink capture;
    LibInfo info;
};

TEST_F(LibInfoLog, RobustificationRates)
{
    info.setNumOfOdometrySources(2);
    EXPECT_TRUE(info.setOdometrySrcRobustifiedRate(0, -1.0));
    EXPECT_TRUE(info.setOdometrySrcRobustifiedRate(1, 1.0));
    EXPECT_FALSE(info.setOdometrySrcRobustifiedRate(0, -0.5));
    EXPECT_FALSE(info.setOdometrySrcRobustifiedRate(0, 1.5));
    EXPECT_FALSE(info.setOdometrySrcRobustifiedRate(0, std::numeric_limits<double>::quiet_NaN()));
    EXPECT_FALSE(info.setOdometrySrcRobustifiedRate(5, 0.5));
    double rate = 0.0;
    ASSERT_TRUE(info.getOdometrySrcRobustifiedRate(0, rate));
    EXPECT_EQ(rate, -1.0);
    const std::vector<std::string> expected = {
        "[setOdometrySrcRobustifiedRate] attempted to set the robustificationrate of the odometry source 0 to -0.5 "
        "which is invalid.",
        "[setOdometrySrcRobustifiedRate] attempted to set the robustificationrate of the odometry source 0 to 1.5 "
        "which is invalid.",
        "[setOdometrySrcRobustifiedRate] attempted to set the robustificationrate of the odometry source 0 to nan "
        "which is invalid.",
        "[setOdometrySrcRobustifiedRate] failed to set the robustificationrate of the odometry source 5.",
    };
    EXPECT_EQ(lines(), expected);
    EXPECT_EQ(capture.count("PGFL", ara::log::LogLevel::kError, expected[1]), 1u);
}

TEST_F(LibInfoLog, AbsoluteRatesAndFrequencies)
{
    info.setNumOfAbsSources(1);
    info.setNumOfOdometrySources(1);
    EXPECT_TRUE(info.setAbsSrcRobustifiedRate(0, 0.25));
    EXPECT_FALSE(info.setAbsSrcRobustifiedRate(1, 0.25));
    EXPECT_TRUE(info.setAbsSrcFrequency_Hz(0, std::numeric_limits<double>::infinity()));
    EXPECT_FALSE(info.setAbsSrcFrequency_Hz(0, -2.0));
    EXPECT_FALSE(info.setAbsSrcFrequency_Hz(3, 1.0));
    EXPECT_TRUE(info.setOdometrySrcFrequency_Hz(0, 50.0));
    EXPECT_FALSE(info.setOdometrySrcFrequency_Hz(0, -1.0));
    EXPECT_FALSE(info.setOdometrySrcFrequency_Hz(1, 1.0));
    double value = 0.0;
    ASSERT_TRUE(info.getAbsSrcFrequency_Hz(0, value));
    EXPECT_TRUE(std::isinf(value));
    const std::vector<std::string> expected = {
        "[setAbsSrcRobustifiedRate] failed to set the robustificationrate of the absolute pose source 1.",
        "[setAbsSrcFrequency_Hz] LibInfo: attempted to set the frequency of the absolute source 0 to -2 which is "
        "invalid.",
        "[setAbsSrcFrequency_Hz] failed to set the frequency of the absolute source 3.",
        "[setOdometrySrcFrequency_Hz] attempted to set the frequency of the odometry source 0 to -1 which is invalid.",
        "[setOdometrySrcFrequency_Hz] failed to set the frequency of odometry source 1.",
    };
    EXPECT_EQ(lines(), expected);
}

TEST_F(LibInfoLog, ScalarSetters)
{
    info.setOptimizationDuration(-5);
    EXPECT_EQ(info.getOptimizationDuration(), 0);
    info.setEstimationDuration(-7);
    EXPECT_EQ(info.getEstimationDuration(), 0);
    info.setEstimationDuration(1234);
    EXPECT_EQ(info.getEstimationDuration(), 1234);
    info.setOptimizableVerticesCount(0);
    info.setError2BeforeOpt(-1.0);
    EXPECT_EQ(info.getError2BeforeOpt(), -1.0);
    info.setError2AfterOpt(-2.5);
    EXPECT_EQ(info.getError2AfterOpt(), -2.5);
    info.setError2AfterOpt(std::numeric_limits<double>::quiet_NaN());
    EXPECT_TRUE(std::isnan(info.getError2AfterOpt()));
    const std::vector<std::string> expected = {
        "[setOptimizationDuration] attempted to set the optimization duration to -5 which is invalid.",
        "[setEstimationDuration] attempted to set the pose estimation duration to -7 which is invalid.",
        "[setOptimizableVerticesCount] attempted to set the number of optimizable vertices to 0 which is invalid.",
        "[setError2BeforeOpt] squared error before optimization set to-1 which is invalid.",
        "[setError2AfterOpt] squared error after optimization set to -2.5 which is invalid.",
    };
    EXPECT_EQ(lines(), expected);
}

TEST_F(LibInfoLog, VerbosityZeroKeepsOnlyThresholdZeroLines)
{
    ZAV::util::StreamLogger::global().setVerbosity(0);
    info.setOptimizationDuration(-5);      // threshold 0
    info.setEstimationDuration(-5);        // threshold 1
    info.setOptimizableVerticesCount(0);   // threshold 0
    EXPECT_EQ(lines().size(), 2u);
}

TEST(LibInfo, ResetKeepsTheVertexLimit)
{
    LibInfo info;
    info.setMaxNumOptimizableVertices(42);
    info.setOptimizableVerticesCount(7);
    info.setNumOfEdgesInGraph(9);
    info.setNumOfOdometrySources(2);
    info.setNumOfAbsSources(3);
    info.setError2BeforeOpt(1.5);
    info.reset();
    EXPECT_EQ(info.getMaxNumOptimizableVertices(), 42u);
    EXPECT_EQ(info.getOptimizableVerticesCount(), 0u);
    EXPECT_EQ(info.getNumOfEdgesInGraph(), 0u);
    EXPECT_EQ(info.getNumOfOdometrySources(), 0u);
    EXPECT_EQ(info.getNumOfAbsSources(), 0u);
    EXPECT_EQ(info.getError2BeforeOpt(), 0.0);
    std::uint64_t count = 5;
    EXPECT_FALSE(info.getOdometrySrcSampleCount(0, count));
    EXPECT_EQ(count, 5u);
}

TEST(LibInfo, ListsResizeTogether)
{
    LibInfo info;
    info.setNumOfAbsSources(5);
    for (std::size_t i = 0; i < 5; ++i) {
        ASSERT_TRUE(info.setAbsSrcSampleCount(i, 10 + i));
        ASSERT_TRUE(info.setNumOfAbsVerticesOfAbsSrc(i, 20 + i));
    }
    info.setNumOfAbsSources(3);
    EXPECT_EQ(info.getNumOfAbsSources(), 3u);
    std::uint64_t value = 0;
    EXPECT_TRUE(info.getAbsSrcSampleCount(2, value));
    EXPECT_EQ(value, 12u);
    EXPECT_FALSE(info.getAbsSrcSampleCount(3, value));
    EXPECT_FALSE(info.getNumOfAbsVerticesOfAbsSrc(3, value));
    double rate = 1.0;
    EXPECT_FALSE(info.getAbsSrcRobustifiedRate(3, rate));
    EXPECT_FALSE(info.setNumOfAbsVerticesOfAbsSrc(3, 1));
    info.setNumOfAbsSources(5);
    EXPECT_TRUE(info.getAbsSrcSampleCount(4, value));
    EXPECT_EQ(value, 0u);

    info.setNumOfOdometrySources(1);
    EXPECT_TRUE(info.setOdometrySrcSampleCount(0, 3));
    EXPECT_FALSE(info.setOdometrySrcSampleCount(1, 3));
    EXPECT_TRUE(info.getOdometrySrcSampleCount(0, value));
    EXPECT_EQ(value, 3u);
}

}  // namespace
}  // namespace goc::lib
