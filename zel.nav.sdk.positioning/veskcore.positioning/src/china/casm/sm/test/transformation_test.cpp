// The coordinate-transformation stub: one process-wide instance, its first-transform flag and
// parameter B, and the pass-through core that hands every position back exactly.
#include <gtest/gtest.h>

#include <vector>

#include "china/casm/sm/TrInfo.h"
#include "china/casm/sm/TransformationInfo.h"

namespace {

using china::casm::sm::TransformationInfo;
using china::casm::sm::TrInfo;

// Builds the position from 1e-5 degree integers, so that the tests can compare integers again
// after the way back.
VPGeoPosition geoOf(int32_t i32Lon, int32_t i32Lat)
{
    VPGeoPosition p;
    p.setFromFixedPointLonLat({i32Lon, i32Lat});
    return p;
}

// Runs without the fixture and resets nothing, so it holds only while nothing earlier in the
// process has transformed with the shared instance or set its fields.
TEST(TransformationInfo, OneInstanceWithTheDefaults)
{
    TransformationInfo& info = TransformationInfo::getInstance();
    EXPECT_EQ(&info, &TransformationInfo::getInstance());
    EXPECT_EQ(1u, info.getParamA());
    EXPECT_EQ(0u, info.getParamB());
    EXPECT_EQ(0u, info.getParamC());
    EXPECT_TRUE(info.isFirstTransform());
    EXPECT_FALSE(info.getOption());
}

// Every test below starts from the process-wide instance with its defaults, whichever ran before.
class FreshInstance : public ::testing::Test {
protected:
    void SetUp() override
    {
        // These values repeat the member initialisers of TransformationBase; a default changed
        // there has to be changed here too.
        TransformationInfo& info = TransformationInfo::getInstance();
        info.setParamA(1);
        info.setParamB(0);
        info.setParamC(0);
        info.setFirstTransform(true);
        info.setOption(false);
    }
};

TEST_F(FreshInstance, TheFirstGeoTransformClearsTheFirstTransformFlag)
{
    TransformationInfo& info = TransformationInfo::getInstance();
    ASSERT_TRUE(info.isFirstTransform());
    const VPGeoPosition in = geoOf(1100123, 4800456);
    // The first pass takes the path that converts twice, the other two convert once; all three
    // must give the same position.
    for (int i = 0; i < 3; ++i) {
        VPGeoPosition out;
        ASSERT_TRUE(info.transformGeo(in, out));
        EXPECT_FALSE(info.isFirstTransform());
        EXPECT_EQ(1, out.ui8Valid);
        VPFixedLonLat_t fixed{};
        out.toFixedPoint(&fixed);
        EXPECT_EQ(1100123, fixed.i32Lon);
        EXPECT_EQ(4800456, fixed.i32Lat);
    }
    EXPECT_EQ(0u, info.getParamB());  // only the fixed-point transform counts
}

TEST_F(FreshInstance, EveryFixedTransformAddsTwoToParameterB)
{
    TransformationInfo& info = TransformationInfo::getInstance();
    VPFixedLonLat_t out{};
    ASSERT_TRUE(info.transformFixed({123, 1000}, out));
    EXPECT_FALSE(info.isFirstTransform());
    EXPECT_EQ(2u, info.getParamB());
    ASSERT_TRUE(info.transformFixed({-123, 1}, out));
    EXPECT_EQ(4u, info.getParamB());
    // The largest 32-bit value plus the step of 2 leaves 1, as unsigned arithmetic is modulo 2^32.
    info.setParamB(0xFFFFFFFFu);
    ASSERT_TRUE(info.transformFixed({0, 0}, out));
    EXPECT_EQ(1u, info.getParamB());  // unsigned: wraps
}

// The unit conversions round to the nearest unit, so no position drifts towards zero.
TEST_F(FreshInstance, ThePassThroughHandsEveryPositionBackExactly)
{
    TransformationInfo& info = TransformationInfo::getInstance();
    const std::vector<VPFixedLonLat_t> cases = {
        {123, 1000}, {-123, 1}, {0, -1}, {1, 2}, {18000000, -9000000}, {-18000000, 9000000}, {1100123, 4800456},
    };
    // The small negative values are the ones that truncation would spoil: -1 is -36.864 core
    // units, rounded to -37, which returns as -1.004 and so -1. Cut to -36 it would return as
    // -0.98 and, cut again, as 0.
    for (const VPFixedLonLat_t& in : cases) {
        VPFixedLonLat_t out{};
        ASSERT_TRUE(info.transformFixed(in, out));
        EXPECT_EQ(in.i32Lon, out.i32Lon);
        EXPECT_EQ(in.i32Lat, out.i32Lat);
    }
    // Sweeps the longitudes from -180 to 180 degrees in about 3600 steps; halving keeps the
    // latitude within 90 degrees. The assertions are fatal, so a broken conversion stops at its
    // first value instead of reporting thousands.
    for (int32_t v = -18000000; v <= 18000000; v += 9973) {
        VPFixedLonLat_t out{};
        ASSERT_TRUE(info.transformFixed({v, v / 2}, out));
        ASSERT_EQ(v, out.i32Lon);
        ASSERT_EQ(v / 2, out.i32Lat);
    }
}

// The transforms read and write the fields through the virtual getters and setters.
class CountingInfo : public TransformationInfo {
public:
    // Counts and then forwards to the base, since the second transform has to find the value that
    // the first one stored.
    void setParamB(veskcore::Uint32 ui32Value) override
    {
        ++m_iSets;
        TransformationInfo::setParamB(ui32Value);
    }
    void setFirstTransform(bool bValue) override
    {
        ++m_iFirstSets;
        TransformationInfo::setFirstTransform(bValue);
    }
    int m_iSets = 0;
    int m_iFirstSets = 0;
};

TEST_F(FreshInstance, ADerivedClassSeesTheSettersCalled)
{
    // An object of its own beside the process-wide instance, with its own parameter B and flag.
    CountingInfo info;
    VPFixedLonLat_t out{};
    ASSERT_TRUE(info.transformFixed({5, 6}, out));
    ASSERT_TRUE(info.transformFixed({5, 6}, out));
    // Parameter B is set on each of the two calls, 0 to 2 to 4, but the flag only on the first:
    // the second call finds it cleared and leaves the setter alone.
    EXPECT_EQ(2, info.m_iSets);
    EXPECT_EQ(1, info.m_iFirstSets);
    EXPECT_EQ(4u, info.getParamB());
    // The derived object consults the shared flag to work out the core's flag but must never write
    // it.
    EXPECT_TRUE(TransformationInfo::getInstance().isFirstTransform());  // not the process-wide one
}

TEST(TrInfo, TransformsWithoutChangingItsFields)
{
    // Needs no fixture, because TrInfo works with its own fields and does not consult the
    // process-wide instance.
    TrInfo info;
    VPFixedLonLat_t out{};
    ASSERT_TRUE(info.transformFixed({123, 1000}, out));
    EXPECT_EQ(123, out.i32Lon);
    EXPECT_EQ(1000, out.i32Lat);
    VPGeoPosition geo;
    ASSERT_TRUE(info.transformGeo(geoOf(-500, 700), geo));
    VPFixedLonLat_t fixed{};
    geo.toFixedPoint(&fixed);
    EXPECT_EQ(-500, fixed.i32Lon);
    EXPECT_EQ(700, fixed.i32Lat);
    // One transform of each kind has run by now; TransformationInfo would have 2 here and a
    // cleared flag.
    EXPECT_EQ(0u, info.getParamB());
    EXPECT_TRUE(info.isFirstTransform());
}

}  // namespace
