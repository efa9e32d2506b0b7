/*
 * Checks how positions set through the tool reach the map matcher and, through its
 * pfSetVehicleState callback, the fusion layer. Most tests call drive() first, which builds the
 * engine, runs 20 seconds of the recorded drive and then puts a recorder in place of the callback.
 * The test sets a position and compares what arrived in g_State, and often the map matcher's own
 * count and mode, with what it passed in. g_State is shared by the tests, so its content means
 * something only after drive() has cleared it.
 */
#include <gtest/gtest.h>

#include "ToolFixture.h"
#include "veskcore/positioning/Error.h"
#include "zel/pos/vp/vppl.h"

namespace veskcore {
namespace {

using zel::nav::middleware::interface::types::GeoPosition;

/// The vehicle state map matching handed to the fusion layer last.
struct VehicleState {
    uint16_t source;
    int32_t lon;
    int32_t lat;
    int32_t heading;
    int32_t mode;
};
VehicleState g_State{};

class SetPositionTest : public test::DriveFixture {
protected:
    void drive()
    {
        ASSERT_TRUE(initialize());
        runUntil(driveConfig.startTimeMs + 20000);
        g_State = VehicleState{};
        // Installed only after the run, so g_State holds nothing but calls made after drive().
        // Returning 0 tells the map matcher that the state was accepted; a negative result, as in
        // the refusal test, comes back to the caller as error 32.
        pl().flCallBacks.pfSetVehicleState = [](FL*, uint16_t source, int32_t lon, int32_t lat, int32_t heading,
                                                int32_t mode) {
            g_State = VehicleState{source, lon, lat, heading, mode};
            return 0;
        };
    }
    PL& pl() { return *tool->getPL(); }
};

TEST_F(SetPositionTest, WithoutAnEngineNothingHappens)
{
    Error error;
    // Without an engine the calls leave the error untouched instead of reporting one, and the geo
    // position is not even kept for getSetPosition().
    tool->setPosition(1, FLPositionInfo{100, 200, {}}, 0, 1, &error);
    tool->setPositionFromGeo(1, GeoPosition(600000000, 120000000), 0);
    tool->updateDatabase();
    tool->releaseDatabase();
    EXPECT_EQ(tool->forceGPSPosition(), 0);
    EXPECT_TRUE(error.isOk());
    GeoPosition kept;
    EXPECT_FALSE(tool->getSetPosition(kept));
}

TEST_F(SetPositionTest, AGivenPositionGoesToMapMatchingWithItsMode)
{
    drive();
    const int before = pl().setPositionCount;
    // The offsets make the expected position differ from the one the engine already has, so a
    // match can only come from this call.
    const FLPositionInfo position{pl().flData.dr.i32Lon + 50, pl().flData.dr.i32Lat - 30, {}};
    Error error;
    tool->setPosition(2, position, 45000, 5, &error);
    ASSERT_TRUE(error.isOk()) << error.getNativeCode();
    EXPECT_EQ(pl().setPositionCount, before + 1);
    EXPECT_EQ(pl().setPositionMode, 5);
    EXPECT_EQ(g_State.source, 2);
    EXPECT_EQ(g_State.lon, position.i32Lon);
    EXPECT_EQ(g_State.lat, position.i32Lat);
    EXPECT_EQ(g_State.heading, 45000);
}

TEST_F(SetPositionTest, ARefusedPositionIsErrorThirtyTwo)
{
    drive();
    pl().flCallBacks.pfSetVehicleState = [](FL*, uint16_t, int32_t, int32_t, int32_t, int32_t) { return -7; };
    Error error;
    tool->setPosition(2, pl().flData.dr, 0, 1, &error);
    EXPECT_EQ(error.getCode(), 32);
}

TEST_F(SetPositionTest, ForcedGpsPositionIsTheMapMatchersOwnFix)
{
    drive();
    // Copied by value before the call, so the expected fix cannot change with the engine's data.
    const FLPositionInfo gps = pl().flData.gps;
    ASSERT_NE(gps.i32Lat, 0);
    const int before = pl().setPositionCount;
    EXPECT_EQ(tool->forceGPSPosition(), 0);
    EXPECT_EQ(pl().setPositionCount, before + 1);
    EXPECT_EQ(pl().setPositionMode, 3);
    EXPECT_EQ(g_State.source, 3);
    EXPECT_EQ(g_State.lon, gps.i32Lon);
    EXPECT_EQ(g_State.lat, gps.i32Lat);
    EXPECT_EQ(g_State.heading, pl().flData.gpsHdg);
}

TEST_F(SetPositionTest, MiddlewarePositionIsConvertedWithTheMapFactor)
{
    drive();
    // Latitude: 600000000 x 1000000000 / 119304647111 is about 5029141.9, so truncation gives
    // 5029141 where rounding would give 5029142. The product 6 x 10^17 needs 64-bit arithmetic.
    // The result is in 1/100000 degree, here about 50.29142 degrees.
    const GeoPosition geo(600000000, 120000000);  // latitude, longitude in 360/2^32 degree
    tool->setPositionFromGeo(4, geo, 9000);
    // x 1000000000 / 119304647111, truncated; a division by 100 would give 6000000 and 1200000
    EXPECT_EQ(g_State.lat, 5029141);
    EXPECT_EQ(g_State.lon, 1005828);
    EXPECT_EQ(g_State.heading, 9000);
    EXPECT_EQ(pl().setPositionMode, 7);
    GeoPosition kept;
    ASSERT_TRUE(tool->getSetPosition(kept));
    // The kept position stays in the caller's units; only the copy for map matching is converted.
    EXPECT_EQ(kept.getLatitude(), geo.getLatitude());
    EXPECT_EQ(kept.getLongitude(), geo.getLongitude());
}

TEST_F(SetPositionTest, MapEventsSwitchMapUseAndForgetTheMap)
{
    drive();
    // Cleared by hand so that the 1 expected below must come from updateDatabase().
    pl().bUseDbase = 0;
    tool->updateDatabase();
    EXPECT_EQ(pl().bUseDbase, 1);
    tool->releaseDatabase();
    EXPECT_EQ(tool->hasNewPositionData(), 0);
    EXPECT_EQ(pl().flData.searchRadius, 7500);
}

}  // namespace
}  // namespace veskcore
