/*
 * Feeds the bias corrector with hand-made references and poses whose differences are easy to work
 * out, then checks the learned bias and the corrected output. The last test drives the bias window
 * alone, without the adapter's time matching.
 */
#include "FilterTestSupport.h"
#include "zav/filter/UtmPoseCorrectorTEgoData_Filter_Adapter.h"

#include "ara/log/capture.h"
#include "ara/log/logging.h"

#include <gtest/gtest.h>

using pos::egodata::TEgoData;
using pos::egodata::kYawMask;
using pos::egodata::OptionalEgoData;

namespace filter_test {

using ZAV_Filter::BiasWindow;
using ZAV_Filter::UtmPoseCorrectorTEgoData_Filter_Adapter;

// frame must stay declared before corrector, whose initialiser uses it. Each test gets a new pair,
// so no bias carries over.
class BiasCorrectorTest : public ::testing::Test {
protected:
    std::shared_ptr<ZAV::geodesy::UtmFrame> frame = std::make_shared<ZAV::geodesy::UtmFrame>();
    UtmPoseCorrectorTEgoData_Filter_Adapter corrector{frame};
};

TEST_F(BiasCorrectorTest, WithoutReferencesTheBiasStaysZero)
{
    const OptionalEgoData out = corrector.process(poseSample(1000, 500000.0, 5300000.0, 0.3));
    ASSERT_TRUE(out);
    EXPECT_EQ(+out->values.X, 500000.0);
    EXPECT_EQ(+out->values.Y, 5300000.0);
    EXPECT_EQ(+out->values.Yaw, 0.3);
    // X = 500000 is the easting of a zone's central meridian, which is 9 degrees east for zone 32.
    EXPECT_NEAR(out->values.LON, 9.0, 1e-9);  // zone 32 north while no frame is set
    EXPECT_GT(out->values.LAT, 47.0);
    EXPECT_EQ(corrector.bias(), Eigen::Vector3d::Zero());
}

// The reference goes in first because process does the matching. The pose 10 against the reference
// 9 gives a bias of 1 and an output of 9. The yaw bias of 0.1 is learned as well, which only the
// direct call to correct shows.
TEST_F(BiasCorrectorTest, BiasAgainstAReference)
{
    EXPECT_FALSE(corrector.addUnbiasedPose(poseSample(1000, 9.0, 0.0, 0.0)).has_value());
    const OptionalEgoData out = corrector.process(poseSample(1000, 10.0, 0.0, 0.1));
    ASSERT_TRUE(out);
    EXPECT_NEAR(corrector.bias().x(), 1.0, 1e-12);
    EXPECT_NEAR(corrector.bias().y(), 0.0, 1e-12);
    EXPECT_NEAR(corrector.bias().z(), 0.1, 1e-12);
    EXPECT_NEAR(out->values.X, 9.0, 1e-12);
    EXPECT_EQ(+out->values.Yaw, 0.1);  // the yaw is not corrected by default
    const Eigen::Vector3d corrected = corrector.window().correct({10.0, 0.0, 0.1});
    EXPECT_NEAR(corrected.x(), 9.0, 1e-12);
    EXPECT_NEAR(corrected.z(), 0.0, 1e-12);
}

// The pose at 500 lies before the only reference, so it cannot be interpolated. It stays at the
// head of the queue, and the pose at 1000 is not used although its reference matches exactly.
TEST_F(BiasCorrectorTest, AnEarlierPoseWithoutReferenceBlocksUntilPruned)
{
    corrector.addUnbiasedPose(poseSample(1000, 9.0, 0.0, 0.0));
    corrector.process(poseSample(500, 10.0, 0.0, 0.0));
    corrector.process(poseSample(1000, 10.0, 0.0, 0.0));
    EXPECT_EQ(corrector.window().size(), 0u);
}

TEST_F(BiasCorrectorTest, InterpolatedReferenceAndWeights)
{
    corrector.setUseWeights(true);
    TEgoData r1 = poseSample(0, 0.0, 0.0, 0.0);
    TEgoData r2 = poseSample(1000, 10.0, 0.0, 0.0);
    r1.variances.X = r2.variances.X = 0.5;
    corrector.addUnbiasedPose(r1);
    corrector.addUnbiasedPose(r2);
    // Halfway between the references X is 5, so the pose at 7 has a bias of 2. With a single pair
    // the weight cancels out of the mean.
    corrector.process(poseSample(500, 7.0, 1.0, 0.0));
    EXPECT_NEAR(corrector.bias().x(), 2.0, 1e-12);
    EXPECT_NEAR(corrector.bias().y(), 1.0, 1e-12);
}

TEST_F(BiasCorrectorTest, GateAndMissingPoses)
{
    ara::log::testing::CaptureSink sink;
    corrector.setVarianceGate(true);
    TEgoData wide = poseSample(1000, 9.0, 0.0, 0.0);
    // Above the default X limit of 6.0, so this reference is not stored and the bias stays zero.
    // The gate logs nothing: the text list below holds just the two missing-pose errors, in call
    // order.
    wide.variances.X = 6.5;
    corrector.addUnbiasedPose(wide);
    corrector.process(poseSample(1000, 10.0, 0.0, 0.0));
    EXPECT_EQ(corrector.bias(), Eigen::Vector3d::Zero());
    TEgoData noYaw = poseSample(2000, 1.0, 1.0, 0.0);
    noYaw.validityMasks[kYawMask] = 0;
    corrector.addUnbiasedPose(noYaw);
    EXPECT_FALSE(corrector.process(noYaw).has_value());
    EXPECT_EQ(sink.texts(ara::log::kDefaultContextId),
              (std::vector<std::string>{UtmPoseCorrectorTEgoData_Filter_Adapter::kUnbiasedMissingText,
                                        UtmPoseCorrectorTEgoData_Filter_Adapter::kBiasedMissingText}));
}

// The mean after the push-out is (99 + 101) / 100 = 2. Lowering the capacity evicts the oldest
// differences at once, which leaves the 101 alone, and an emptied window falls back to a bias of
// exactly zero.
TEST(BiasWindow, TheHundredAndFirstDifferencePushesOutTheFirst)
{
    BiasWindow window;
    const Eigen::Vector3d reference = Eigen::Vector3d::Zero();
    for (int i = 0; i < 100; ++i) {
        window.add({1.0, 0.0, 0.0}, reference, Eigen::Vector3d::Ones());
    }
    EXPECT_NEAR(window.bias().x(), 1.0, 1e-12);
    window.add({101.0, 0.0, 0.0}, reference, Eigen::Vector3d::Ones());
    EXPECT_EQ(window.size(), 100u);
    EXPECT_NEAR(window.bias().x(), 2.0, 1e-9);  // 99 ones and one 101

    window.setCapacity(0);  // at least one
    EXPECT_EQ(window.getCapacity(), 1u);
    EXPECT_EQ(window.size(), 1u);
    EXPECT_NEAR(window.bias().x(), 101.0, 1e-6);
    window.removeOldest();
    EXPECT_EQ(window.size(), 0u);
    EXPECT_EQ(window.bias(), Eigen::Vector3d::Zero());
}

}  // namespace filter_test
