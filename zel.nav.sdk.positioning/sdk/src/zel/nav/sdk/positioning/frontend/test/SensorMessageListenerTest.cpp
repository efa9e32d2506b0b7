// The sensor-message listener: the engine messages of each SDK record and their hand-over.
#include <gtest/gtest.h>

#include "ara/time/manual_time.h"
#include "zel/common/system/TickTime.h"
#include "zel/nav/sdk/positioning/frontend/SensorMessageConversion.h"
#include "zel/nav/sdk/positioning/frontend/ZELSensorMessageListener.h"
#include "zel/nav/sdk/positioning/frontend/test/RecordingSink.h"
#include "zel/nav/sdk/positioning/frontend/test/SdkLogCapture.h"

namespace {

using namespace zel::nav::sdk::positioning;
using zel::pos::vp::CameraSensorMessage;

// Checks how SDK sensor records become engine messages and how the listener passes them to an
// attached sink. The conversion tests call the build functions directly, while the listener tests
// send records through onNewMessage on a manual clock and look at the recorded messages,
// calculation requests, log lines and GNSS time. gnssFix, withSatellites and laneLine give filled
// records, and a test then changes the fields it is about. In the engine messages a value whose
// valid bit is clear comes out as zero or a fixed default; a GNSS status of 0 means usable and 3
// invalid.
constexpr std::uint64_t kAllGNSSParts = 0x3F;

/// A 3D fix with every part valid.
GNSSMessage gnssFix()
{
    GNSSMessage m;
    // Does not fit 32 bits; the engine messages carry the low half, 10000.
    m.m_SensorCommonData.Timestamp = 0x100000000ULL + 10000;
    m.m_SensorCommonData.MsgContentValidInfo = kAllGNSSParts;
    GNSSData& g = m.m_GNSSData;
    g.FixType = 3;
    g.LongitudeDMD = 113456789;
    g.LatitudeDMD = 481234567;
    g.Height = 5234;
    g.Heading = 9000;
    g.Speed = 1500;
    g.VelocityNorth = 10;
    g.VelocityEast = -20;
    g.VelocityDown = 3;
    g.HDOP = 9;
    g.VDOP = 15;
    g.PDOP = 12;
    g.GDOP = 20;
    g.iTOW = 345678;
    g.GPSWeek = 2100;
    g.TimeValidity = 7;
    // The calendar fields and UTCTimeMS name the same instant, 1600000000 s after the start of
    // 1970; buildGPSTime works from the calendar fields.
    g.Year = 2020;
    g.Month = 9;
    g.Day = 13;
    g.Hour = 12;
    g.Minute = 26;
    g.Second = 40;
    g.UTCTimeMS = 1600000000000ULL;
    g.NumSVUsed = 9;
    m.m_GNSSSatInfo.m_Age = 40;
    return m;
}

class ListenerTest : public ::testing::Test {
protected:
    // 100 ms after the low half of gnssFix's time stamp, so the corrected age comes out as 40 +
    // 100 = 140.
    ListenerTest() { clock.setMilliseconds(10100); }

    ara::time::testing::ManualTime clock;
    GnssTimeProvider timeProvider;
    ZELSensorMessageListener listener{&timeProvider};
    sdktest::RecordingSink sink;
};

// One record goes out as position, dilution, time, velocity and satellites, in that order, with a
// single calculation request for the whole set.
TEST_F(ListenerTest, AGNSSFixGivesFiveMessagesAndACalculationRequest)
{
    listener.attachSensorManager(&sink);
    listener.onNewMessage(gnssFix());
    ASSERT_EQ(5u, sink.messages.size());
    const int types[5] = {2, 1, 4, 5, 3};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(types[i], sink.messages[i]->getMsgType()) << i;
        EXPECT_EQ(10000u, sink.messages[i]->getTimeStamp()) << i;
    }
    EXPECT_EQ(1, sink.requests);
    EXPECT_EQ(10100u, listener.getLastRequestTime());

    const GPSPositionMsg_t& pos = sink.at<GPSPositionMsg>(0).m_msg;
    EXPECT_EQ(0xC7, pos.ui8ValidMask);
    EXPECT_EQ(140u, pos.ui32CorrectedTime) << "age 40 and 100 ms since the time stamp";
    // The coarse coordinates are the input divided by 100, 113456789 / 100 = 1134567, while the
    // fine field takes it unchanged. The height is divided by 10, 5234 / 10 = 523.
    EXPECT_EQ(1134567, pos.i32Longitude);
    EXPECT_EQ(4812345, pos.i32Latitude);
    EXPECT_EQ(113456789, pos.i32LongitudeFine);
    EXPECT_EQ(523, pos.i32Altitude);
    EXPECT_EQ(523, pos.i32Altitude2);
    // 345678 ms hold 345 whole seconds; the remainder survives in the millisecond field.
    EXPECT_EQ(345u, pos.ui32TowSeconds);
    EXPECT_EQ(345678u, pos.ui32TowMillis);
    EXPECT_EQ(0u, pos.ui32Status);
    // Fix type 3 sits in the upper 16 bits: 3 << 16 = 0x30000.
    EXPECT_EQ(0x30000u, pos.ui32FixWord);

    const GPSTimeMsg_t& time = sink.at<GPSTimeMsg>(2).m_msg;
    EXPECT_EQ(0x0F, time.ui8ValidMask);
    EXPECT_EQ(2100u, time.ui32Week);
    EXPECT_EQ(18u, time.ui32UtcOffset);
    EXPECT_EQ(1600000000u, time.ui32UtcCalendarTime) << "UTC fields, no local offset";
    EXPECT_EQ(0u, time.ui32Status);

    const GPSVelocityMsg_t& velocity = sink.at<GPSVelocityMsg>(3).m_msg;
    EXPECT_EQ(0xDF, velocity.ui8ValidMask);
    // The order is east, north, up, speed, heading; up is the negated down component, so 3 becomes
    // -3.
    const std::int32_t expected[5] = {-20, 10, -3, 1500, 9000};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(expected[i], velocity.ai32Velocity[i]) << i;
    }

    std::int64_t utc = 0;
    clock.advanceMilliseconds(250);
    ASSERT_EQ(IGNSSTimeProvider::kTimeValid, timeProvider.getGNSSTime(utc));
    // The provider adds the 250 ms passed since the record arrived at 10100. Counting from the
    // record's time stamp would add 350.
    EXPECT_EQ(1600000000250LL, utc);
}

// 0x10003 has a usable type 3 in its low half, but bit 0x10000 rules it out. The five messages
// still go out, marked invalid with 3, and the calculation is still requested.
TEST_F(ListenerTest, AnUnusableFixGivesFiveInvalidMessages)
{
    listener.attachSensorManager(&sink);
    GNSSMessage m = gnssFix();
    m.m_GNSSData.FixType = 0x10003;
    listener.onNewMessage(m);
    ASSERT_EQ(5u, sink.messages.size());
    EXPECT_EQ(3u, sink.at<GPSPositionMsg>(0).m_msg.ui32Status);
    EXPECT_EQ(0u, sink.at<GPSPositionMsg>(0).m_msg.ui32FixWord);
    EXPECT_EQ(3u, sink.at<GPSDOPMsg>(1).m_msg.ui32Status);
    EXPECT_EQ(0u, sink.at<GPSDOPMsg>(1).m_msg.ui32FixType);
    EXPECT_EQ(3u, sink.at<GPSTimeMsg>(2).m_msg.ui32Status);
    EXPECT_EQ(3u, sink.at<GPSVelocityMsg>(3).m_msg.ui32Status);
    std::int32_t satValidity = 0;
    // The satellite message carries its validity in the first four reserved bytes; memcpy reads
    // them without needing an aligned int32 there.
    std::memcpy(&satValidity, sink.at<GPSSatMsg>(4).m_msg.aui8Reserved, sizeof satValidity);
    EXPECT_EQ(3, satValidity);
    EXPECT_EQ(1, sink.requests);
}

TEST(SensorMessageConversion, ValidityRules)
{
    struct Case {
        std::uint32_t fixType;
        std::int32_t validity;
    };
    // The low 16 bits must be 2 or 3 and bit 0x10000 must be clear. Bit 0x20000 does not matter,
    // so 0x20003 is valid.
    for (const Case& c : {Case{2, 0}, Case{3, 0}, Case{0x10002, 3}, Case{0x10003, 3}, Case{1, 3}, Case{4, 3},
                          Case{0x20003, 0}}) {
        EXPECT_EQ(c.validity, gnssValidity(c.fixType)) << std::hex << c.fixType;
    }
    // States 0 to 3 pass through unchanged, 4 and 5 become 2, and 6 to 9 become 3.
    const std::int32_t table[] = {0, 1, 2, 3, 2, 2, 3, 3, 3, 3};
    for (std::uint32_t state = 0; state < 10; ++state) {
        EXPECT_EQ(table[state], engineValidity(state)) << state;
    }
}

// Integer division drops the fraction: -15 / 10 is -1 where flooring would give -2, 1234567899 /
// 100 is 12345678, and -99 / 100 is 0.
TEST(SensorMessageConversion, PositionTruncatesTowardZero)
{
    GNSSMessage m = gnssFix();
    m.m_GNSSData.Height = -15;
    m.m_GNSSData.LongitudeDMD = 1234567899;
    m.m_GNSSData.LatitudeDMD = -99;
    m.m_GNSSData.TimeValidity = 0;
    const GPSPositionMsg_t pos = buildGPSPosition(m, 10000).m_msg;
    EXPECT_EQ(-1, pos.i32Altitude);
    EXPECT_EQ(12345678, pos.i32Longitude);
    EXPECT_EQ(0, pos.i32Latitude);
    // With TimeValidity 0, bit 0x40 leaves the mask, so 0xC7 becomes 0x87, and the time of week
    // stays 0 although iTOW is set.
    EXPECT_EQ(0x87, pos.ui8ValidMask);
    EXPECT_EQ(0u, pos.ui32TowMillis);
}

TEST(SensorMessageConversion, DilutionValuesAndMask)
{
    GNSSMessage m = gnssFix();
    m.m_GNSSData.HDOP = 0;
    m.m_GNSSData.PDOP = 12;
    m.m_GNSSData.GDOP = 0;
    m.m_GNSSData.VDOP = 7;
    const GPSDOPMsg_t dop = buildGPSDilution(m, 10000).m_msg;
    // GDOP is 0 here, so the fifth slot takes PDOP instead. Dilutions are scaled by 10: 12 gives
    // 120 and the VDOP of 7 gives 70.
    EXPECT_EQ(120, dop.aui16Dop[4]);
    EXPECT_EQ(0x2D7, dop.ui16ValidMask);
    EXPECT_EQ(120, dop.aui16Dop[0]);
    EXPECT_EQ(0, dop.aui16Dop[1]);
    EXPECT_EQ(70, dop.aui16Dop[2]);
    EXPECT_EQ(9, dop.ui8Value);
    EXPECT_EQ(3u, dop.ui32FixType);

    m.m_GNSSData.PDOP = 0;
    m.m_GNSSData.TDOP = 2;
    // Clearing this bit makes the satellite count 0 below, though NumSVUsed is still 9.
    m.m_SensorCommonData.MsgContentValidInfo &= ~std::uint64_t{kGNSSValidSatCount};
    const GPSDOPMsg_t fifth = buildGPSDilution(m, 10000).m_msg;
    // Compared with 0x2D7, bit 4 (0x10) is cleared and bit 3 (0x08) is set, now that PDOP is 0 as
    // well and TDOP is 2.
    EXPECT_EQ(0x2CF, fifth.ui16ValidMask) << "no GDOP, the fifth value's bit";
    EXPECT_EQ(0, fifth.ui8Value);
}

TEST(SensorMessageConversion, AClearPartBitGivesAZeroedInvalidMessage)
{
    GNSSMessage m = gnssFix();
    // The satellite list is the one part marked valid. The position builder then ignores even the
    // time stamp 10000 passed to it and returns zeros with status 3.
    m.m_SensorCommonData.MsgContentValidInfo = kGNSSValidSatList;
    const GPSPositionMsg_t pos = buildGPSPosition(m, 10000).m_msg;
    EXPECT_EQ(0u, pos.ui32TimeStamp);
    EXPECT_EQ(0, pos.i32Longitude);
    EXPECT_EQ(3u, pos.ui32Status);
    EXPECT_EQ(3u, buildGPSDilution(m, 10000).m_msg.ui32Status);
    EXPECT_EQ(0u, buildGPSTime(m, 10000).m_msg.ui32UtcCalendarTime);
    EXPECT_EQ(3u, buildGPSVelocity(m, 10000).m_msg.ui32Status);
}

TEST(SensorMessageConversion, CalendarFieldsOutOfRangeGiveTimeZero)
{
    // std::function gives the differing lambda types one element type. A change is applied to a
    // fresh fix, so one field is out of range at a time and the range checks are tested apart.
    for (const auto& change : std::vector<std::function<void(GNSSData&)>>{
             [](GNSSData& g) { g.Month = 0; }, [](GNSSData& g) { g.Hour = 25; }, [](GNSSData& g) { g.Day = 0; },
             [](GNSSData& g) { g.Month = 13; }, [](GNSSData& g) { g.Minute = -1; }}) {
        GNSSMessage m = gnssFix();
        change(m.m_GNSSData);
        const GPSTimeMsg_t time = buildGPSTime(m, 10000).m_msg;
        EXPECT_EQ(0u, time.ui32UtcCalendarTime);
        EXPECT_EQ(3u, time.ui32Status);
        // Bad calendar fields do not cost the time of week, which comes from iTOW.
        EXPECT_EQ(345678u, time.ui32TowMillis);
    }
}

/// n satellite entries with signal value = index, every `usedEvery`-th one used.
GNSSMessage withSatellites(std::uint16_t count, std::uint16_t numberOfInfos, int usedEvery)
{
    GNSSMessage m = gnssFix();
    // Stops at the array's size, so a larger count cannot write past it.
    for (std::uint16_t i = 0; i < count && i < GNSSSatInfo::kMaxEntries; ++i) {
        GNSSSatEntry& e = m.m_GNSSSatInfo.m_GNSSSatEntries[i];
        e.satelliteId = static_cast<std::uint8_t>(i + 1);
        e.signalValue = static_cast<std::uint8_t>(i);
        e.elevationDeg = 45;
        e.azimuthDeg = -120;
        // usedEvery must not be 0. A value of 3 marks entries 0, 3, 6 and so on.
        e.used = i % usedEvery == 0 ? 1 : 0;
    }
    // Set apart from count, so that a test can announce more or fewer entries than are filled.
    m.m_GNSSSatInfo.NumberOfSatInfos = numberOfInfos;
    return m;
}

TEST(SensorMessageConversion, SatellitesTakenWithinTheListAndStrongestFirst)
{
    struct Case {
        std::uint16_t entries;
        std::uint16_t numberOfInfos;
        int usedEvery;
        unsigned taken;
    };
    // Of 64 used entries 32 fit the message. 40 entries with every second one used give 20. An
    // announced 5 cuts ten entries to 5. An announced 1000 is held to the list, where the used
    // entries 0, 3 up to 63 make 22.
    for (const Case& c : {Case{64, 70, 1, 32}, Case{40, 40, 2, 20}, Case{10, 5, 1, 5}, Case{64, 1000, 3, 22}}) {
        const GPSSatMsg_t sat = buildGPSSatellites(withSatellites(c.entries, c.numberOfInfos, c.usedEvery), 10000).m_msg;
        EXPECT_EQ(c.taken, sat.ui8SatelliteCount) << c.entries << " " << c.usedEvery;
        for (unsigned i = 1; i < sat.ui8SatelliteCount; ++i) {
            EXPECT_GE(sat.aSatellites[i - 1].ui16Value3, sat.aSatellites[i].ui16Value3);
        }
        EXPECT_EQ(0x1F, sat.ui8ValidMask);
    }

    GNSSMessage two = withSatellites(2, 2, 1);
    two.m_GNSSSatInfo.m_GNSSSatEntries[0].signalValue = 30;
    two.m_GNSSSatInfo.m_GNSSSatEntries[1].signalValue = 45;
    const GPSSatMsg_t sat = buildGPSSatellites(two, 10000).m_msg;
    // Entry 1 with signal 45 moves ahead of entry 0 with 30, and its satellite id 2 moves along
    // with it.
    EXPECT_EQ(45, sat.aSatellites[0].ui16Value3);
    EXPECT_EQ(2, sat.aSatellites[0].ui8Value4);
    EXPECT_EQ(30, sat.aSatellites[1].ui16Value3);
    // Degrees become thousandths, 45 * 1000 and -120 * 1000. The fields are unsigned, so the cast
    // brings the sign back.
    EXPECT_EQ(45000, static_cast<std::int32_t>(sat.aSatellites[1].ui32Value1));
    EXPECT_EQ(-120000, static_cast<std::int32_t>(sat.aSatellites[1].ui32Value2));
    // Slots past the two satellites taken must read as zero, since the message has a fixed 32 of
    // them.
    for (unsigned i = 2; i < 32; ++i) {
        EXPECT_EQ(0, sat.aSatellites[i].ui16Value3);
        EXPECT_EQ(0u, sat.aSatellites[i].ui32Value1);
    }
}

TEST(SensorMessageConversion, WheelPulses)
{
    DWSSensorData d;
    d.m_SensorCommonData.Timestamp = 777;
    d.m_SensorCommonData.ErrorCause = 0x55;
    d.Pulses = 300;
    d.Direction = 1;
    struct Case {
        std::uint16_t wheel;
        std::uint32_t validity;
        std::uint64_t bits;
        std::uint32_t index;
        std::uint32_t engineValidity;
        std::int32_t pulses;
        std::uint8_t direction;
    };
    // Wheel ids 0, 2 and 3 become index 1, 3 and 4, and id 7 becomes 0. Valid bit 0x1 lets the
    // pulses through and 0x2 the direction: bits 1 gives 300 and 0, bits 2 gives 0 and 1. The
    // validity goes through the engineValidity mapping, so 4 becomes 2 and 9 becomes 3.
    for (const Case& c : {Case{0, 0, 3, 1, 0, 300, 1}, Case{3, 4, 1, 4, 2, 300, 0}, Case{7, 9, 2, 0, 3, 0, 1},
                          Case{2, 5, 0, 3, 2, 0, 0}}) {
        d.WheelID = c.wheel;
        d.m_SensorCommonData.ValidityState = c.validity;
        d.m_SensorCommonData.MsgContentValidInfo = c.bits;
        const DiffSpeedPulseMsg_t msg = buildWheelPulses(d).m_msg;
        EXPECT_EQ(777u, msg.ui32TimeStamp);
        EXPECT_EQ(c.index, msg.ui32WheelIndex) << c.wheel;
        EXPECT_EQ(c.engineValidity, msg.ui32StatusCode) << c.validity;
        EXPECT_EQ(c.pulses, msg.i32PulseCount);
        EXPECT_EQ(c.direction, msg.ui8Direction);
        // The error cause is copied in each case, whatever the validity state and valid bits.
        EXPECT_EQ(0x55u, msg.ui32StatusBits);
    }
}

TEST(SensorMessageConversion, Barometer)
{
    DigitalBarometerData b;
    b.Pressure = 101325;
    b.Altitude = -120;
    b.AuxValue = 9;
    b.m_SensorCommonData.Timestamp = 5;
    b.m_SensorCommonData.ValidityState = 1;
    b.m_SensorCommonData.ErrorCause = 4;
    // The pressure bit is missing, so the 101325 above comes out as 0, while the altitude and the
    // auxiliary value pass.
    b.m_SensorCommonData.MsgContentValidInfo = kBaroValidAltitude | kBaroValidAux;
    const PressureMsg_t msg = buildPressure(b).m_msg;
    EXPECT_EQ(5u, msg.ui32TimeStamp);
    EXPECT_EQ(1u, msg.ui32Status);
    EXPECT_EQ(4u, msg.ui32Value);
    EXPECT_EQ(0u, msg.ui32Pressure);
    EXPECT_EQ(-120, msg.i32Altitude);
    EXPECT_EQ(9, msg.ui16Value3);
}

/// A lane line with all eight values valid.
OpticalLaneMarkingData laneLine(std::uint32_t kind, std::int8_t lineClass)
{
    OpticalLaneMarkingData d;
    d.m_SensorCommonData.Timestamp = 900;
    d.m_SensorCommonData.MsgSeqCount = 12;
    d.m_SensorCommonData.SensorID = 3;
    d.m_SensorCommonData.ValidityState = 4;
    d.m_SensorCommonData.MsgContentValidInfo = 0x1FF;
    d.L1 = 1;
    d.L2 = 2;
    d.L3 = kind;
    d.L4 = 4;
    d.L5 = 5;
    d.L7 = 7;
    d.L8 = lineClass;
    d.L9 = 9;
    return d;
}

TEST(SensorMessageConversion, LaneLineFieldsAndTheirMappings)
{
    struct Case {
        std::uint32_t kind;
        std::int8_t lineClass;
        std::uint8_t code1;
        std::uint8_t code2;
    };
    // Kinds 1 and 4 pass while 0 and 9 become 5; classes 0 and 6 pass while -1 and 9 become 7.
    for (const Case& c : {Case{0, -1, 5, 7}, Case{1, 6, 1, 6}, Case{4, 9, 4, 7}, Case{9, 0, 5, 0}}) {
        const zel::pos::vp::CameraSensorMsg_t msg = buildCameraMessage(laneLine(c.kind, c.lineClass)).m_msg;
        // A single record is copied into every line of the message, unlike the array overload,
        // which gives a record one slot.
        for (const zel::pos::vp::CameraLine_t& line : msg.aLines) {
            EXPECT_EQ(c.code1, line.ui8Code1) << c.kind;
            EXPECT_EQ(c.code2, line.ui8Code2) << int{c.lineClass};
            EXPECT_EQ(1, line.ui16Value1);
            EXPECT_EQ(2, line.ui16Value2);
            EXPECT_EQ(4, line.ui16Value3);
            // Both this field and the next take L5, as bits 0x10 and 0x20 are set in 0x1FF.
            EXPECT_EQ(5u, line.ui32Value4);
            EXPECT_EQ(5u, line.ui32Value5);
            EXPECT_EQ(7, line.ui8Value6);
            EXPECT_EQ(9u, line.ui32Value7);
        }
        EXPECT_EQ(900u, msg.ui32TimeStamp);
        EXPECT_EQ(2u, msg.ui32StatusCode);
        EXPECT_EQ(12, msg.ui16Value4);
        EXPECT_EQ(3, msg.ui16Value5);
    }

    // With no valid bit set the record's values are ignored: kind 2 gives 5, class 2 gives 7, and
    // L7 is replaced by 255 rather than 0.
    OpticalLaneMarkingData unset = laneLine(2, 2);
    unset.m_SensorCommonData.MsgContentValidInfo = 0;
    const zel::pos::vp::CameraLine_t line = buildCameraMessage(unset).m_msg.aLines[0];
    EXPECT_EQ(5, line.ui8Code1);
    EXPECT_EQ(7, line.ui8Code2);
    EXPECT_EQ(255, line.ui8Value6);
    EXPECT_EQ(0, line.ui16Value1);
}

// The record carries one position value; its two bits say which of the engine line's two position
// fields take it.
TEST(SensorMessageConversion, TheLinePositionGoesIntoTheFieldOfEachBitSet)
{
    struct Case {
        std::uint64_t bits;
        std::uint32_t coarse;
        std::uint32_t fine;
    };
    // Bit 0x10 opens ui32Value4 and bit 0x20 opens ui32Value5. The remaining valid bits are clear
    // and play no part in either.
    for (const Case& c : {Case{0x00, 0, 0}, Case{0x10, 77, 0}, Case{0x20, 0, 77}, Case{0x30, 77, 77}}) {
        OpticalLaneMarkingData d = laneLine(1, 0);
        d.m_SensorCommonData.MsgContentValidInfo = c.bits;
        d.L5 = 77;
        const zel::pos::vp::CameraLine_t line = buildCameraMessage(d).m_msg.aLines[0];
        EXPECT_EQ(c.coarse, line.ui32Value4) << c.bits;
        EXPECT_EQ(c.fine, line.ui32Value5) << c.bits;
    }
}

TEST(SensorMessageConversion, LaneArraysFillAtMostFourSlots)
{
    OpticalLaneMarkingDataArr six;
    for (std::uint16_t i = 0; i < 6; ++i) {
        six.push_back(laneLine(1, 0));
        six.back().L1 = static_cast<std::uint16_t>(100 + i);
    }
    // The first record supplies the message's time stamp; the differing value in the second shows
    // that a later record does not overwrite it.
    six[0].m_SensorCommonData.Timestamp = 1234;
    six[1].m_SensorCommonData.Timestamp = 9999;
    const zel::pos::vp::CameraSensorMsg_t msg = buildCameraMessage(six).m_msg;
    EXPECT_EQ(1234u, msg.ui32TimeStamp);
    // Records 0 to 3 keep their order in the slots; records 4 and 5 are dropped.
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(100 + i, msg.aLines[i].ui16Value1);
    }

    const zel::pos::vp::CameraSensorMsg_t one = buildCameraMessage(OpticalLaneMarkingDataArr{laneLine(3, 1)}).m_msg;
    EXPECT_EQ(3, one.aLines[0].ui8Code1);
    // Slots without a record hold the same defaults as a line with no valid bit set, so a reader
    // can tell them from a real line by 5 and 255.
    for (int i = 1; i < 4; ++i) {
        EXPECT_EQ(5, one.aLines[i].ui8Code1);
        EXPECT_EQ(255, one.aLines[i].ui8Value6);
        EXPECT_EQ(0, one.aLines[i].ui16Value1);
    }

    // An empty array still gives a message, with time stamp 0 and default lines.
    const zel::pos::vp::CameraSensorMsg_t none = buildCameraMessage(OpticalLaneMarkingDataArr{}).m_msg;
    EXPECT_EQ(0u, none.ui32TimeStamp);
    EXPECT_EQ(7, none.aLines[3].ui8Code2);
}

// Logging does not depend on an attached sink: five records give five lines and no message. Once a
// sink is attached, a wheel, lane or barometer record gives one message, and after the detach
// records are dropped again.
TEST_F(ListenerTest, RecordsWhileDetachedAreDroppedAfterTheirLogLine)
{
    sdktest::SdkLogCapture log({"sdk.pos"});
    listener.onNewMessage(gnssFix());
    listener.onNewMessage(DWSSensorData());
    listener.onNewMessage(laneLine(1, 1));
    listener.onNewMessage(OpticalLaneMarkingDataArr{});
    listener.onNewMessage(DigitalBarometerData());
    EXPECT_TRUE(sink.messages.empty());
    EXPECT_EQ(5u, log.messages().size());
    // The leading 10100 is the manual clock at arrival, not the record's time stamp.
    EXPECT_EQ(1u, log.count("10100 onNewMessage: GNSSMessage "));

    listener.attachSensorManager(&sink);
    listener.onNewMessage(DWSSensorData());
    listener.onNewMessage(laneLine(1, 1));
    listener.onNewMessage(OpticalLaneMarkingDataArr{laneLine(1, 1)});
    listener.onNewMessage(DigitalBarometerData());
    ASSERT_EQ(4u, sink.messages.size());
    EXPECT_EQ(12, sink.messages[0]->getMsgType());
    EXPECT_EQ(17, sink.messages[1]->getMsgType());
    EXPECT_EQ(17, sink.messages[2]->getMsgType());
    EXPECT_EQ(15, sink.messages[3]->getMsgType());

    listener.detachSensorManager();
    EXPECT_FALSE(listener.isEnabled());
    listener.onNewMessage(gnssFix());
    EXPECT_EQ(4u, sink.messages.size());
    // The wheel, lane and barometer records sent while attached requested no calculation, and the
    // GNSS fixes came while detached.
    EXPECT_EQ(0, sink.requests);
}

TEST_F(ListenerTest, ADetachDuringARecordStopsTheRestOfIt)
{
    listener.attachSensorManager(&sink);
    // Detaches from inside the hand-over, on the second message (type 1). detachSensorManager must
    // therefore be callable from the sink's callback, and the listener has to look for the sink
    // again before it goes on with the record.
    sink.onMessage = [this](const ISensorMessage& message) {
        if (message.getMsgType() == 1) {
            listener.detachSensorManager();
        }
    };
    listener.onNewMessage(gnssFix());
    EXPECT_EQ(2u, sink.messages.size());
    EXPECT_EQ(0, sink.requests);
    std::int64_t utc = 0;
    // The record that was cut short does not set the GNSS time either.
    EXPECT_EQ(IGNSSTimeProvider::kNoTime, timeProvider.getGNSSTime(utc));
}

TEST_F(ListenerTest, WheelAndBarometerLogLines)
{
    sdktest::SdkLogCapture log({"sdk.pos"});
    DWSSensorData d;
    d.WheelID = 2;
    d.m_SensorCommonData.ReceptionTimeStamp = 11;
    d.m_SensorCommonData.Timestamp = 12;
    d.m_SensorCommonData.MsgSeqCount = 13;
    d.m_SensorCommonData.SensorID = -1;
    d.m_SensorCommonData.MsgContentValidInfo = 0x2A;
    d.Pulses = 14;
    d.Direction = 5;
    listener.onNewMessage(d);
    // No sink is attached, yet the line is written. The valid bits are printed in hex without a
    // prefix, 0x2A as 2a.
    EXPECT_EQ(1u, log.count("onNewMessage: DWSSensorData W-ID2 R-TS:11 TS:12 Cnt:13 ID:-1 P:14 R:1 Valid:2a"));
    DigitalBarometerData b;
    b.Altitude = -3;
    b.m_SensorCommonData.MsgContentValidInfo = 0x1F;
    listener.onNewMessage(b);
    EXPECT_EQ(1u, log.count("onNewMessage: DigitalBarometerData  A:-3 F:1f"));
}

TEST_F(ListenerTest, SatelliteTraceOnlyAtLevelTrace)
{
    listener.attachSensorManager(&sink);
    sdktest::SdkLogCapture log({"sdk.pos.src"});
    GNSSMessage m = withSatellites(2, 2, 1);
    // Printable codes, because the input trace prints the 8-bit id and signal as characters: 65
    // shows as A and 122 as z.
    m.m_GNSSSatInfo.m_GNSSSatEntries[0].satelliteId = 'A';
    m.m_GNSSSatInfo.m_GNSSSatEntries[0].signalValue = 'z';
    listener.onNewMessage(m);
    // The input trace shows the full 64-bit time stamp, 4294967296 + 10000, and the age as
    // received.
    const std::string in = log.find("logSatDataIn TS: 4294977296 AGE: 40 #SV: 2 ");
    EXPECT_NE(std::string::npos, in.find("(1,A,z,-120000,45000); ")) << in;
    // The output trace shows the low half of the time stamp and the corrected age, 40 + 100. The
    // signal is now in a 16-bit field and prints as 122, while the id still prints as a character.
    const std::string out = log.find("logSatDataOut Msg-TS: 10000 AGE: 140 #SV: 2 Validity: 0 ErrorCause: 0 ");
    EXPECT_NE(std::string::npos, out.find("(A,122,-120000,45000); ")) << out;
}

}  // namespace
