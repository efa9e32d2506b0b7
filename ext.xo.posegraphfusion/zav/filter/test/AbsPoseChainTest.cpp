/*
 * Runs whole samples through the absolute-pose chain and checks which ones come out, what they
 * carry and what is logged. Most cases start from a fresh chain, because the stages keep state
 * between samples: the repeated speed, the frame and the held heading. The capture sink is created
 * before the chain is used, so that it records the entries the samples cause.
 */
#include "FilterTestSupport.h"
#include "zav/filter/AbsPoseFilterChain.h"
#include "zav/filter/OffDiagonals.h"

#include "ara/log/capture.h"
#include "ara/log/logging.h"

#include <gtest/gtest.h>

using pos::egodata::TEgoData;
using pos::egodata::kLatMask;
using pos::egodata::kLonMask;
using pos::egodata::kXMask;
using pos::egodata::kYMask;
using pos::egodata::kYawMask;
using pos::egodata::OptionalEgoData;

namespace filter_test {

using ara::log::LogLevel;
using ZAV_Filter::AbsPoseFilterChain;

constexpr std::int64_t kStep = 100000;  // 100 ms

// Six samples with the same speed of 12.5 pass and the seventh is dropped, although the position
// keeps moving by 1.25 per 100 ms. A changed speed passes again at once. A repeated speed of zero
// is no fault: all 20 samples pass.
TEST(AbsPoseChain, FrozenSpeedIsDroppedFromTheSeventhRepeat)
{
    AbsPoseFilterChain chain;
    int passed = 0;
    for (int i = 0; i < 7; ++i) {
        const bool out = chain.process(absoluteSample(i * kStep, 500000.0 + 1.25 * i, 5300000.0, 0.0, 12.5)).has_value();
        EXPECT_EQ(out, i < 6) << i;
        passed += out;
    }
    EXPECT_EQ(passed, 6);
    EXPECT_TRUE(chain.process(absoluteSample(7 * kStep, 500010.0, 5300000.0, 0.0, 12.6)).has_value());

    AbsPoseFilterChain standing;
    for (int i = 0; i < 20; ++i) {
        EXPECT_TRUE(standing.process(absoluteSample(i * kStep, 500000.0, 5300000.0, 0.0, 0.0)).has_value()) << i;
    }
}

// A sample lacking both values and one lacking only the longitude end in the same error. Neither
// may set the frame, which would otherwise be fixed by a sample without a usable position.
TEST(AbsPoseChain, LatitudeAndLongitudeAreBothNeeded)
{
    ara::log::testing::CaptureSink sink;
    AbsPoseFilterChain chain;
    TEgoData none = absoluteSample(0, 500000.0, 5300000.0, 0.0);
    none.validityMasks[kLatMask] = 0;
    none.validityMasks[kLonMask] = 0;
    TEgoData latitudeOnly = absoluteSample(kStep, 500000.0, 5300000.0, 0.0);
    latitudeOnly.validityMasks[kLonMask] = 0;
    EXPECT_FALSE(chain.process(none).has_value());
    EXPECT_FALSE(chain.process(latitudeOnly).has_value());
    EXPECT_EQ(sink.count(ara::log::kDefaultContextId, LogLevel::kError,
                         "AddUTMfromGPStoTEgoData_Filter_Adapter: drop sample with no LAT/LON set"),
              2u);
    EXPECT_FALSE(chain.frame()->isSet());
}

// The error text names the heading stage, which shows that the sample got through the stages
// before it. The time 4711 has to appear in the entry.
TEST(AbsPoseChain, ASampleWithoutYawIsDroppedByTheHeadingStage)
{
    ara::log::testing::CaptureSink sink;
    AbsPoseFilterChain chain;
    TEgoData e = absoluteSample(4711, 500000.0, 5300000.0, 0.0);
    e.validityMasks[kYawMask] = 0;
    EXPECT_FALSE(chain.process(e).has_value());
    EXPECT_EQ(sink.count(ara::log::kDefaultContextId, LogLevel::kError,
                         "[StopHeadingCorrector_Filter_Adapter] Time: 4711 original pose data not available."),
              1u);
}

TEST(AbsPoseChain, OutputsCarryUtmAndTheFixedCovariance)
{
    auto frame = std::make_shared<ZAV::geodesy::UtmFrame>();
    AbsPoseFilterChain gnss(frame);
    AbsPoseFilterChain visual(frame);
    TEgoData berlin = absoluteSample(0, 500000.0, 5300000.0, 0.3, 20.0);
    berlin.values.LAT = 52.5;
    berlin.values.LON = 13.25;
    const OptionalEgoData out = gnss.process(berlin);
    ASSERT_TRUE(out);
    EXPECT_EQ(+out->utmZone, 33);
    EXPECT_EQ(+out->utmNorth, 1);
    EXPECT_EQ(+out->variances.X, 4.0);
    EXPECT_EQ(+out->variances.Y, 4.0);
    EXPECT_EQ(+out->variances.Yaw, 3.0);
    EXPECT_EQ(+out->validityMasks[kXMask], 0x101);
    EXPECT_EQ(+out->validityMasks[kYMask], 0x101);
    EXPECT_EQ(out->validityMasks[kYawMask] & 0x0900, 0x0900);
    // Started at 1.0 so that the zeros checked below must have been written by getOffDiagonals.
    double xy = 1.0;
    double xYaw = 1.0;
    double yYaw = 1.0;
    ASSERT_TRUE(ZAV_Filter::getOffDiagonals(*out, xy, xYaw, yYaw));
    EXPECT_EQ(xy, 0.0);
    EXPECT_EQ(xYaw, 0.0);
    EXPECT_EQ(yYaw, 0.0);
    EXPECT_NEAR(out->values.LAT, 52.5, 1e-9);  // refreshed in the fusion's frame
    EXPECT_NEAR(out->values.LON, 13.25, 1e-9);

    // The visual chain shares the frame: a sample west of the zone border stays in zone 33.
    TEgoData west = absoluteSample(0, 500000.0, 5300000.0, 0.3);
    west.values.LAT = 52.5;
    west.values.LON = 11.9;
    const OptionalEgoData visualOut = visual.process(west);
    ASSERT_TRUE(visualOut);
    EXPECT_EQ(+visualOut->utmZone, 33);
    EXPECT_LT(visualOut->values.X, out->values.X);
}

// The first sample sets the frame; longitude 60 is then too far away to be expressed in it. The
// single log record also shows that the first sample logged nothing. Its count is asserted before
// the record is indexed.
TEST(AbsPoseChain, ASampleTheFrameCannotHoldIsDroppedAndAsksForRenewal)
{
    ara::log::testing::CaptureSink sink;
    AbsPoseFilterChain chain;
    ASSERT_TRUE(chain.process(absoluteSample(0, 500000.0, 5300000.0, 0.0)));
    TEgoData far = absoluteSample(kStep, 500000.0, 5300000.0, 0.0);
    far.values.LON = 60.0;
    EXPECT_FALSE(chain.process(far).has_value());
    EXPECT_TRUE(chain.frame()->needsRenewal());
    ASSERT_EQ(sink.records().size(), 1u);
    EXPECT_EQ(sink.records()[0].arguments.at(0),
              ZAV_Filter::AddUTMfromGPStoTEgoData_Filter_Adapter::kOutsideFrameText);
}

// With the detector's defaults, a pose is slow below 1 m/s, half of the last second's samples must
// be slow, and the hold time is 1 s.
TEST(AbsPoseChain, HeadingHeldAtStandstill)
{
    AbsPoseFilterChain chain;
    // The second sample 100 ms later at the same place takes the first one's yaw.
    AbsPoseFilterChain pair;
    EXPECT_EQ(+pair.process(absoluteSample(0, 500000.0, 5300000.0, 0.4))->values.Yaw, 0.4);
    EXPECT_EQ(+pair.process(absoluteSample(kStep, 500000.0, 5300000.0, 1.2))->values.Yaw, 0.4);

    // Driving 10 m/s east until 1.9 s, standing until 5.0 s (the yaw drifting from 3.0 s on),
    // driving again from 5.1 s. The last standstill decision comes at 5.5 s.
    double x = 500000.0;
    for (int i = 0; i <= 80; ++i) {
        const std::int64_t t = i * kStep;
        const bool standing = i >= 20 && i <= 50;
        if (!standing && i > 0) {
            x += 1.0;
        }
        double yaw = 0.1;
        if (i >= 30 && i <= 50) {
            yaw = 0.7;
        } else if (i > 50) {
            yaw = 0.2;
        }
        // The speed changes a little with every sample, so that the check for a frozen speed does
        // not drop any of them.
        const OptionalEgoData out = chain.process(absoluteSample(t, x, 5300000.0, yaw, 10.0 + 0.01 * i));
        ASSERT_TRUE(out) << i;
        // The window holds 11 samples, both ends included. At 5.5 s it still has 6 slow ones, from
        // 4.5 s to 5.0 s, and 6/11 is above 0.5; at 5.6 s only 5 remain. The hold time then keeps
        // 0.1 up to and including 6.5 s, which is i = 65. The drifted 0.7 must never come out.
        const double expected = i <= 65 ? 0.1 : 0.2;
        EXPECT_DOUBLE_EQ(out->values.Yaw, expected) << "at " << t;
    }
}

TEST(AbsPoseChain, WithoutALaneModelTheScalingLeavesTheSample)
{
    ara::log::testing::CaptureSink sink;
    AbsPoseFilterChain chain;
    chain.covarianceScaler().setVerbosity(2);
    const OptionalEgoData out = chain.process(absoluteSample(0, 500000.0, 5300000.0, 0.0));
    ASSERT_TRUE(out);
    EXPECT_EQ(+out->variances.X, 4.0);
    EXPECT_EQ(sink.count(ara::log::kDefaultContextId, LogLevel::kWarn,
                         "ScaleAbsPoseCovDLM_Filter_Adapter: No DLM available --> could not perform scaling."),
              1u);
}

}  // namespace filter_test
