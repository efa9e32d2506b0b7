/*
 * Tests the heading conversion and the antenna offset on small tables of worked cases. The
 * headings lie on both sides of the wrap at zero; the offset tests compare a moved record with its
 * input.
 */
#include "egoconversions/AntennaOffset.h"
#include "egoconversions/HeadingToYaw.h"

#include <gtest/gtest.h>

#include <cmath>

using pos::egodata::TEgoData;
using pos::egodata::kXMask;
using pos::egodata::zeroEgoData;
using pos::egoconversions::applyAntennaOffset;
using pos::egoconversions::convertHeadingToYaw;

namespace record_test {

constexpr double kPi = 3.141592653589793;

TEST(HeadingToYaw, CompassHeadingsTurnIntoMathematicalAngles)
{
    const struct {
        double heading;
        double yaw;
    } cases[] = {
        {0.0, kPi / 2},
        {90.0, 0.0},
        {180.0, 3 * kPi / 2},
        {270.0, kPi},
        {350.0, 1.7453292519943295},
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(convertHeadingToYaw(c.heading), c.yaw) << c.heading;
    }
    // Demands exact equality, where the loop above accepts a few units in the last place.
    EXPECT_EQ(convertHeadingToYaw(350.0), 1.7453292519943295);
}

// dx, dy and dHeight are expected changes against the input, not absolute positions.
struct OffsetCase {
    double yaw;
    diagDataDistClient::AntennaOffset offset;
    double dx, dy, dHeight;
};

TEST(AntennaOffset, MovesTheSampleBackAlongItsYaw)
{
    // The offsets list x, y, z and axle distance. In the last row the lever is 0.0 + 2.0 and
    // cos(pi) is -1, so X rises by 2.
    const OffsetCase cases[] = {
        {0.0, {1.0, 0.0, 0.0, 0.0}, -1.0, 0.0, 0.0},        // heading east: X lowered
        {kPi / 2, {0.5, 0.0, 0.0, 0.5}, 0.0, -1.0, 0.0},    // heading north: Y lowered
        {kPi, {0.0, 7.0, 0.3, 2.0}, 2.0, 0.0, -0.3},        // y offset unused
    };
    for (const auto& c : cases) {
        TEgoData e = zeroEgoData();
        e.values.X = 500000.0;
        e.values.Y = 5300000.0;
        e.values.height = 10.0;
        e.values.Yaw = c.yaw;
        e.validityMasks[kXMask] = 0x0101;
        e.variances.X = 4.0;
        const TEgoData out = applyAntennaOffset(e, c.offset);
        // cos(pi / 2) is not exactly 0 in floating point and the coordinates are large, so the
        // differences need a tolerance.
        EXPECT_NEAR(out.values.X - e.values.X, c.dx, 1e-9) << c.yaw;
        EXPECT_NEAR(out.values.Y - e.values.Y, c.dy, 1e-9) << c.yaw;
        EXPECT_NEAR(out.values.height - e.values.height, c.dHeight, 1e-12) << c.yaw;
        // The unary plus yields a temporary; the macro takes references, which must not bind to a
        // packed member.
        EXPECT_EQ(+out.validityMasks[kXMask], 0x0101);
        EXPECT_EQ(+out.variances.X, 4.0);
    }
}

TEST(AntennaOffset, ZeroOffsetLeavesTheRecordAsItWas)
{
    TEgoData e = zeroEgoData();
    e.values.X = 1.5;
    e.values.Y = -2.5;
    e.values.Yaw = 0.7;
    e.timeStamp = 42;
    const TEgoData out = applyAntennaOffset(e, {});
    // A bytewise comparison works because the packed record has no padding.
    EXPECT_EQ(std::memcmp(&out, &e, sizeof e), 0);
}

}  // namespace record_test
