// The GNSS fix record of the FL runtime block: its form, the version gate and short blocks.
#include <gtest/gtest.h>

#include "vptestcontext.h"
#include "zel/pos/vp/geometry/vpgeometry.h"
#include "zel/pos/vp/rawmembuffer.h"
#include "zel/pos/vp/vpgpsposition.h"

using namespace vp_test;

namespace {

// Size of one record at version 18. RoundTrips checks it against a counted save, and the
// short-block test offers one byte less.
constexpr uint32_t kRecordBytes = 61;

GPSPosition_t RecordFix()
{
    GPSPosition_t fix;
    fix.setPosition(vpFixedPointToRad(4800000), vpFixedPointToRad(1100000));
    fix.adCovariance[0] = 400.0;
    fix.adCovariance[1] = fix.adCovariance[2] = 50.0;
    fix.adCovariance[3] = 900.0;
    fix.setHeadingAndVariance(1.25, 0.5);
    fix.i32FixIndex = 42;
    fix.i32Further = 7;
    fix.i32Speed = 1234;
    return fix;
}

class GpsRecord : public ::testing::Test {
protected:
    VPTestContext ctx;
    RawMemBuffer buffer;
};

TEST_F(GpsRecord, RoundTrips)
{
    const GPSPosition_t fix = RecordFix();
    // Without a block behind it the buffer only counts: the save still returns 0 and moves the
    // write position, which gives the size before anything is allocated.
    RawMemBuffer counter;
    EXPECT_EQ(0, vpSaveGPSPosRecord(&fix, &counter, 18));
    EXPECT_EQ(kRecordBytes, counter.GetWritePosition());
    ASSERT_EQ(0, buffer.Create(&ctx.utilities, 1, kRecordBytes));
    EXPECT_EQ(0, vpSaveGPSPosRecord(&fix, &buffer, 18));
    GPSPosition_t back;
    EXPECT_EQ(0, vpRestoreGPSPosRecord(&back, &buffer, 18));
    EXPECT_EQ(1, back.position.ui8Valid);
    // The position is held in radians, so it is compared after conversion back to the integers
    // that RecordFix started from.
    EXPECT_EQ(4800000, back.toFixedPointLatLon().i32Lat);
    EXPECT_EQ(1100000, back.toFixedPointLatLon().i32Lon);
    EXPECT_EQ(42, back.i32FixIndex);
    EXPECT_EQ(7, back.i32Further);
    EXPECT_EQ(1234, back.i32Speed);
    EXPECT_EQ(1.25, back.dHeading);
    EXPECT_EQ(0.5, back.dHeadingVariance);
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(fix.adCovariance[i], back.adCovariance[i], 1e-6) << i;
    }
}

TEST_F(GpsRecord, SkippedUpToVersion17)
{
    const GPSPosition_t fix = RecordFix();
    RawMemBuffer counter;
    // A version below the gate is a success that moves no position, not an error, so callers need
    // no version check of their own.
    EXPECT_EQ(0, vpSaveGPSPosRecord(&fix, &counter, 17));
    EXPECT_EQ(0u, counter.GetWritePosition());
    GPSPosition_t back;
    EXPECT_EQ(0, vpRestoreGPSPosRecord(&back, &counter, 17));
    EXPECT_EQ(0u, counter.GetReadPosition());
    // -1000000 is the speed of a freshly constructed fix; RecordFix sets 1234, so this shows that
    // the restore wrote nothing.
    EXPECT_EQ(-1000000, back.i32Speed);
}

TEST_F(GpsRecord, ShortBlockFailsAndKeepsTheRecord)
{
    const GPSPosition_t fix = RecordFix();
    ASSERT_EQ(0, buffer.Create(&ctx.utilities, 1, kRecordBytes));
    ASSERT_EQ(0, vpSaveGPSPosRecord(&fix, &buffer, 18));
    RawMemBuffer shortBuffer;
    // 60 of the 61 bytes are present, so nearly every field could be read before the shortage
    // shows.
    ASSERT_EQ(0, shortBuffer.Assign(&ctx.utilities, buffer.GetBlock(), kRecordBytes - 1));
    GPSPosition_t back;
    EXPECT_LT(vpRestoreGPSPosRecord(&back, &shortBuffer, 18), 0);
    // Speed and fix index still hold their initial values: a failed restore must not leave a
    // half-filled record.
    EXPECT_EQ(-1000000, back.i32Speed);
    EXPECT_EQ(0, back.i32FixIndex);
}

}  // namespace
