// The sensor-message bridge: GNSS positions with their quality and satellites, pose-graph
// estimates and camera lane markings into the SDK's sensor messages.
#include "hybridmap/engine/KIROSensorMessageListener.h"
#include "hybridmap/engine/messages/GnssMessageFill.h"
#include "hybridmap/engine/messages/GnssMessageTrace.h"
#include "hybridmap/engine/messages/LaneMarkingFill.h"

#include "ara/log/capture.h"
#include "ara/time/manual_time.h"
#include "egodata/TEgoData.h"
#include "timeutils/timeutils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

using pos::egodata::TEgoData;
using pos::egodata::EgoMask;
using pos::egodata::kAltitudeMask;
using pos::egodata::kLatMask;
using pos::egodata::kLonMask;
using pos::egodata::kVelocityXMask;
using pos::egodata::kVelocityYMask;
using pos::egodata::kVelocityZMask;
using pos::egodata::kYawMask;
using pos::egodata::kValueSet;
using pos::timeutils::timeutils;

namespace hybridmap {
namespace {

namespace sdk = zel::nav::sdk::positioning;
namespace gnss = xog::services::gnss::datatypes;
namespace lanes = xog::services::lanemarkings::datatypes;
using ara::log::LogLevel;
using ara::log::testing::CaptureSink;

// Feeds GNSS positions, quality samples, satellites, pose-graph estimates, odometry and lane lines
// into the sensor bridge and checks the SDK messages that come out. The bridge collects GNSS input
// in one pending message; an accepted position fills it and sends a copy to the recording
// listener. Quality has to arrive before the first position, and a manual clock decides what the
// throttle lets through. Which of the two position sources is heard depends on a switch. Lane
// lines take a path of their own, singly or as a frame, and are sent at once.
constexpr std::int64_t kBridgeStartMs = 1700000000000;

// Stores copies, so a message can be checked after the bridge has changed its pending one. GNSS
// messages and single lane lines go to their own lists without an entry in calls; lane frames are
// recorded in both places.
class RecordingSdkListener : public sdk::ISensorMessageListener {
public:
    void onNewMessage(const sdk::GNSSMessage& message) override { gnssMessages.push_back(message); }
    void onNewMessage(const sdk::DWSSensorData& /*message*/) override { calls.push_back("dws"); }
    void onNewMessage(const sdk::OpticalLaneMarkingData& message) override { laneMessages.push_back(message); }
    void onNewMessage(const sdk::OpticalLaneMarkingDataArr& message) override
    {
        calls.push_back("lanes");
        laneFrames.push_back(message);
    }
    void onNewMessage(const sdk::DigitalBarometerData& /*message*/) override { calls.push_back("baro"); }
    std::vector<sdk::GNSSMessage> gnssMessages;
    std::vector<sdk::OpticalLaneMarkingData> laneMessages;
    std::vector<sdk::OpticalLaneMarkingDataArr> laneFrames;
    std::vector<std::string> calls;
};

constexpr auto kPhysical = gnss::ValueType::PhysicalValue;

/// A complete GNSS position at 48.1° N 11.2° E.
gnss::DT_positions_struct gnssPosition()
{
    // Each measured value comes with a value type, and tests break one of the pair to see the
    // bridge reject it.
    gnss::DT_positions_struct p;
    p.latitude = 48.1;
    p.latitudeValueType = kPhysical;
    p.longitude = 11.2;
    p.longitudeValueType = kPhysical;
    p.altitudeWGS84 = 512.5f;
    p.altitudeWGS84ValueType = kPhysical;
    p.yawAngle = 87.25f;
    p.yawAngleValueType = kPhysical;
    p.speed2D = 12.5f;
    p.speed2DValueType = kPhysical;
    p.velocityNorth = 1.5f;
    p.velocityNorthValueType = kPhysical;
    p.velocityEast = -2.25f;
    p.velocityEastValueType = kPhysical;
    p.velocityUp = 0.5f;
    p.velocityUpValueType = kPhysical;
    p.horizontalAccuracy = 1.25f;
    p.horizontalAccuracyValueType = kPhysical;
    p.verticalAccuracy = 2.5f;
    p.verticalAccuracyValueType = kPhysical;
    // The same instant as the start of the manual clock, so expected stamps can be worked out from
    // either.
    p.preciseLocalTimeSeconds = 1700000000u;
    p.preciseLocalTimeSecondsValueType = kPhysical;
    p.preciseLocalTimeNanoseconds = 0u;
    p.preciseLocalTimeNanosecondsValueType = kPhysical;
    return p;
}

gnss::DT_positionsQuality_struct quality()
{
    gnss::DT_positionsQuality_struct q;
    q.hDOP = 0.75f;
    q.hDOPValueType = kPhysical;
    q.vDOP = 1.25f;
    q.vDOPValueType = kPhysical;
    // Fix type and antenna status have no value type; for them it matters whether the optional is
    // set.
    q.statusFixType = 3u;
    q.statusGNSSAntenna = 1u;
    q.satsInUse = 9u;
    q.satsInUseValueType = kPhysical;
    q.satsInView = 14u;
    q.satsInViewValueType = kPhysical;
    // This flag alone gives constellation mask 1, which the tests expect as GNSSID.
    q.qualityFlag27 = true;
    return q;
}

// The defaults give a complete record; the id lets a test follow a satellite through the packing,
// and the system selects its constellation bit.
gnss::DT_posGnssSatInfos_struct satellite(std::uint32_t id, std::uint32_t system = 0)
{
    gnss::DT_posGnssSatInfos_struct s;
    s.satInfoValue1 = 271u;
    s.satInfoValue1ValueType = kPhysical;
    s.satInfoSystem = system;
    s.satInfoValue4 = 45u;
    s.satInfoValue4ValueType = kPhysical;
    s.satInfoValue6 = id;
    s.satInfoValue7 = 38u;
    s.satInfoValue7ValueType = kPhysical;
    return s;
}

class SensorBridgeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The time utilities are a singleton, so an offset left by another test must be cleared.
        // The manual clock, a member, is already in place when the time is read again.
        timeutils::getInstance()->setOffset(0);
        timeutils::getInstance()->refreshLastTimeMs();
    }

    void advanceMs(std::int64_t ms) { clock.advanceMilliseconds(ms); }

    /// The one GNSS message that `position` gives with `q` kept.
    sdk::GNSSMessage sendOne(const gnss::DT_positions_struct& position,
                             const gnss::DT_positionsQuality_struct& q = quality())
    {
        // The quality goes in first because no position is sent without one.
        bridge.onGnssPositionsQuality(q);
        // Two seconds exceed the one-second interval, so the throttle cannot be the reason for a
        // missing message.
        advanceMs(2000);
        const std::size_t before = sdkListener.gnssMessages.size();
        EXPECT_TRUE(bridge.onGnssPosition(position));
        EXPECT_EQ(sdkListener.gnssMessages.size(), before + 1);
        // Calling back() on an empty vector would be undefined, so a failed send gives an empty
        // message and the checks above report it.
        return sdkListener.gnssMessages.empty() ? sdk::GNSSMessage{} : sdkListener.gnssMessages.back();
    }

    // Declared first so that the clock is set before the bridge is built. The bridge comes last:
    // it holds a pointer to the SDK listener and must be destroyed before it.
    ara::time::testing::ManualTime clock{kBridgeStartMs * 1000000};
    CaptureSink sink;
    RecordingSdkListener sdkListener;
    KIROSensorMessageListener bridge{nullptr, &sdkListener};
};

TEST_F(SensorBridgeTest, NoGnssPositionIsSentBeforeTheFirstQualitySample)
{
    // Three tries a second apart rule out the throttle as the reason for the refusal.
    for (int i = 0; i < 3; ++i) {
        advanceMs(1000);
        EXPECT_FALSE(bridge.onGnssPosition(gnssPosition()));
    }
    EXPECT_TRUE(sdkListener.gnssMessages.empty());
    // Even a sample with no field set opens the way for positions; it has to have come, not to be
    // complete.
    EXPECT_TRUE(bridge.onGnssPositionsQuality({}));
    EXPECT_TRUE(bridge.onGnssPosition(gnssPosition()));
    gnss::DT_positions_struct noLatitude = gnssPosition();
    noLatitude.latitude.reset();
    // A full interval passes first, so the refusal that follows is due to the missing latitude.
    advanceMs(1000);
    EXPECT_FALSE(bridge.onGnssPosition(noLatitude));
    EXPECT_EQ(sdkListener.gnssMessages.size(), 1U);
}

TEST_F(SensorBridgeTest, TenHertzWithAOneSecondIntervalGivesOneMessageASecond)
{
    bridge.onGnssPositionsQuality(quality());
    std::vector<int> sentAt;
    // Thirty positions 100 ms apart cover 0 to 2900 ms. One goes out when a full 1000 ms have
    // passed since the last: at 0, 1000 and 2000.
    for (int i = 0; i < 30; ++i) {
        if (bridge.onGnssPosition(gnssPosition())) {
            sentAt.push_back(i * 100);
        }
        advanceMs(100);
    }
    EXPECT_EQ(sentAt, (std::vector<int>{0, 1000, 2000}));
    ASSERT_EQ(sdkListener.gnssMessages.size(), 3U);
    // The sequence count starts at 0 and counts sent messages, not received positions: the third
    // message has 2.
    EXPECT_EQ(sdkListener.gnssMessages[2].m_SensorCommonData.MsgSeqCount, 2U);
}

TEST_F(SensorBridgeTest, ACompleteGnssPositionFillsEveryGroup)
{
    gnss::DT_positionsQuality_struct q = quality();
    q.satsTrackedValueType = kPhysical;  // a value type without its value leaves the field
    const sdk::GNSSMessage m = sendOne(gnssPosition(), q);
    const sdk::GNSSData& d = m.m_GNSSData;
    // The bits mark the groups that were filled. The satellite bit 0x20 is missing because no
    // satellites were given.
    EXPECT_EQ(m.m_SensorCommonData.MsgContentValidInfo, 0x5FU);
    // Coordinates are in units of 1e-7 degrees: 48.1 becomes 481000000. Height and accuracies are
    // in millimetres, heading in thousandths of a degree, speeds in cm/s and the dilution values
    // in hundredths.
    EXPECT_EQ(d.LatitudeDMD, 481000000);
    EXPECT_EQ(d.LongitudeDMD, 112000000);
    EXPECT_EQ(d.Height, 512500);
    EXPECT_EQ(d.Heading, 87250);
    EXPECT_EQ(d.Speed, 1250U);
    EXPECT_EQ(d.FixType, 3U);
    EXPECT_EQ(d.VelocityNorth, 150);
    EXPECT_EQ(d.VelocityEast, -225);
    // The input is the velocity up, the field the velocity down: 0.5 m/s up gives -50 cm/s.
    EXPECT_EQ(d.VelocityDown, -50);
    EXPECT_EQ(d.HDOP, 75U);
    EXPECT_EQ(d.VDOP, 125U);
    EXPECT_EQ(d.PDOP, 0U);
    EXPECT_EQ(d.TDOP, 0U);
    EXPECT_EQ(d.NumSVUsed, 9);
    EXPECT_EQ(d.NumSVVisible, 14);
    // Stays 0 since the value type was set above without a value.
    EXPECT_EQ(d.NumSVAvailable, 0);
    EXPECT_EQ(d.GNSSID, 1U);
    EXPECT_EQ(d.AccuracyHor, 1250U);
    EXPECT_EQ(d.AccuracyVer, 2500U);
    EXPECT_EQ(m.m_GNSSSatInfo.m_AntennaStatus, 1U);
    EXPECT_EQ(m.m_GNSSSatInfo.m_GNSSSource, 2U);
    EXPECT_EQ(m.m_SensorCommonData.SensorID, 1);
    EXPECT_TRUE(m.m_SensorCommonData.DataUpdated);
    // The time stamp is the receiver's time without the platform offset, low 31 bits.
    EXPECT_EQ(m.m_SensorCommonData.Timestamp, 1700000000000U & 0x7FFFFFFFU);
    EXPECT_EQ(m.m_SensorCommonData.ReceptionTimeStamp, m.m_SensorCommonData.Timestamp);
}

TEST_F(SensorBridgeTest, TimeFieldsOfTheReceiversTime)
{
    timeutils::getInstance()->setOffset(0);
    const sdk::GNSSData d = sendOne(gnssPosition()).m_GNSSData;
    EXPECT_EQ(d.UTCTimeMS, 1700000000000U);
    // From the GPS epoch, 315964800 s in Unix time, to 1700000000 s there are 1384035200 s, which
    // is 2288 weeks and 252800 s. The week is kept modulo 1024: 2288 - 2048 = 240.
    EXPECT_EQ(d.GPSWeek, 240);
    // The remaining 252800 s in milliseconds. No leap seconds are added; with them the value would
    // be larger.
    EXPECT_EQ(d.iTOW, 252800000U);
    EXPECT_EQ(d.Year, 2023);
    EXPECT_EQ(d.Month, 11);
    EXPECT_EQ(d.Day, 14);
    EXPECT_EQ(d.Hour, 22);
    EXPECT_EQ(d.Minute, 13);
    EXPECT_EQ(d.Second, 20);
    EXPECT_EQ(d.TimeValidity, 4);
    EXPECT_EQ(d.fTOW, 0);

    sdk::GNSSData later;
    // The argument is in microseconds. One week and 123.456 ms later the week is 241 and the time
    // of week 123 ms further on; the last 456 microseconds are cut off.
    gnssmessage::fillTimeFields(later, 1700000000000000ULL + 604800123456ULL);
    EXPECT_EQ(later.GPSWeek, 241);
    EXPECT_EQ(later.iTOW, 252800123U);
}

TEST_F(SensorBridgeTest, OutOfRangeCoordinatesAreClampedAndLoggedOnTheDefaultContext)
{
    struct Case {
        double latitude;
        double longitude;
        float altitude;
        std::int32_t latitudeDmd;
        std::int32_t longitudeDmd;
        std::int32_t height;
        std::string line;
    };
    // Each row puts one value outside its range and leaves the others valid, so that one line is
    // logged. For example, an altitude of -600 m is held at -500 m and sent as -500000 mm. The
    // scaled limit of 180°, 1800000000, still fits a signed 32-bit field.
    const Case cases[] = {
        {91.5, 11.2, 512.5f, 900000000, 112000000, 512500, "latitude clamped to value  90"},
        {-91.5, 11.2, 512.5f, -900000000, 112000000, 512500, "latitude clamped to value  -90"},
        {48.1, 180.5, 512.5f, 481000000, 1800000000, 512500, "longitude clamped to value  180"},
        {48.1, 11.2, 12000.0f, 481000000, 112000000, 10000000, "altitude clamped to value  10000"},
        {48.1, 11.2, -600.0f, 481000000, 112000000, -500000, "altitude clamped to value  -500"},
    };
    for (const Case& c : cases) {
        gnss::DT_positions_struct p = gnssPosition();
        p.latitude = c.latitude;
        p.longitude = c.longitude;
        p.altitudeWGS84 = c.altitude;
        // A sink for each row, so the count covers that row's messages alone.
        CaptureSink local;
        const sdk::GNSSData d = sendOne(p).m_GNSSData;
        EXPECT_EQ(d.LatitudeDMD, c.latitudeDmd);
        EXPECT_EQ(d.LongitudeDMD, c.longitudeDmd);
        EXPECT_EQ(d.Height, c.height);
        EXPECT_EQ(local.count("DFLT", LogLevel::kError, c.line), 1U) << c.line;
    }
}

TEST_F(SensorBridgeTest, IncompleteGnssInputsClearTheirBitsAndKeepTheirValues)
{
    // Fills the pending message with good values first; the checks below show which of them
    // survive incomplete input.
    sendOne(gnssPosition());
    gnss::DT_positions_struct p = gnssPosition();
    p.speed2D = -0.5f;
    // The field is unsigned, so a negative speed is sent as 0 and does not wrap to a huge number.
    EXPECT_EQ(sendOne(p).m_GNSSData.Speed, 0U);

    gnss::DT_positionsQuality_struct noFix = quality();
    noFix.statusFixType.reset();
    noFix.statusGNSSAntenna.reset();
    // Every change here spoils one input of a group in its own way: a value taken away, a value
    // type taken away, or a value type set to an error.
    gnss::DT_positions_struct moved = gnssPosition();
    moved.latitude = 50.0;
    moved.velocityNorth.reset();
    moved.velocityEast.reset();
    moved.velocityUpValueType = gnss::ValueType::Error;
    moved.preciseLocalTimeNanoseconds.reset();
    moved.verticalAccuracy = 9.0f;
    moved.horizontalAccuracyValueType.reset();
    const sdk::GNSSMessage m = sendOne(moved, noFix);
    // 0x4B and 0x14 together make up the full 0x5F: the spoiled groups lose their bits, the intact
    // ones keep theirs, and the message still goes out.
    EXPECT_EQ(m.m_SensorCommonData.MsgContentValidInfo & 0x4BU, 0U);
    EXPECT_EQ(m.m_SensorCommonData.MsgContentValidInfo & 0x14U, 0x14U);
    // The old 48.1° remains although the new 50° is itself valid: a group is taken over as a whole
    // or not at all.
    EXPECT_EQ(m.m_GNSSData.LatitudeDMD, 481000000);
    EXPECT_EQ(m.m_GNSSData.VelocityNorth, 150);
    // Likewise the new vertical accuracy of 9 m is not used, because the horizontal one has lost
    // its value type.
    EXPECT_EQ(m.m_GNSSData.AccuracyVer, 2500U);
    EXPECT_EQ(m.m_GNSSData.UTCTimeMS, 1700000000000U);
    EXPECT_EQ(m.m_GNSSSatInfo.m_AntennaStatus, 1U);
}

TEST(GnssMessageTables, FixTypeAntennaAndConstellations)
{
    // Pairs of input and expected output. The mapping is not the identity, as 4 gives 5, and the
    // unknown code 5 falls back to 0.
    const std::uint32_t fixes[][2] = {{0, 0}, {1, 0}, {2, 2}, {3, 3}, {4, 5}, {5, 0}};
    for (const auto& f : fixes) {
        EXPECT_EQ(gnssmessage::fixType(f[0]), f[1]) << f[0];
    }
    const std::uint32_t antennas[][2] = {{0, 4}, {1, 1}, {2, 3}, {3, 2}, {4, 0}, {5, 0}};
    for (const auto& a : antennas) {
        EXPECT_EQ(gnssmessage::antennaStatus(a[0]), a[1]) << a[0];
    }
    // Indexed by system number. The entry -32768 is bit 0x8000 in a signed 16-bit field; 8, 11 and
    // 12 have no bit.
    const std::int16_t bits[] = {1, 4, 2, 8, 2048, 1024, 1024, 1024, 0, -32768, 1024, 0, 0};
    for (std::uint32_t system = 0; system < 13; ++system) {
        EXPECT_EQ(gnssmessage::satelliteConstellationBit(system), bits[system]) << system;
    }
    using Q = gnss::DT_positionsQuality_struct;
    // Pointers to members let one loop set each flag by itself. Four of the flags share bit
    // 0x0400.
    const std::pair<zu::com::optional<bool> Q::*, std::uint32_t> flags[] = {
        {&Q::qualityFlag23, 0x0008}, {&Q::qualityFlag24, 0x0400}, {&Q::qualityFlag25, 0x0002},
        {&Q::qualityFlag26, 0x0004}, {&Q::qualityFlag27, 0x0001}, {&Q::qualityFlag28, 0x0400},
        {&Q::qualityFlag29, 0x0800}, {&Q::qualityFlag30, 0x0400}, {&Q::qualityFlag31, 0x8000},
        {&Q::qualityFlag32, 0x0400},
    };
    Q all;
    for (const auto& [flag, bit] : flags) {
        Q q;
        q.*flag = true;
        EXPECT_EQ(gnssmessage::constellationMask(q), bit);
        q.*flag = false;
        EXPECT_EQ(gnssmessage::constellationMask(q), 0U);
        all.*flag = true;
    }
    // The bits are combined with OR: adding them up would count the shared 0x0400 four times and
    // give 0x980F instead of 0x8C0F.
    EXPECT_EQ(gnssmessage::constellationMask(all), 0x8C0FU);
}

TEST_F(SensorBridgeTest, SatellitesArePackedFromTheFirstSixtyFour)
{
    std::vector<gnss::DT_posGnssSatInfos_struct> satellites;
    // Seventy records, six more than the bridge takes. A satellite whose system has no
    // constellation bit, such as number 8, is still packed, as the count of 64 shows.
    for (std::uint32_t i = 0; i < 70; ++i) {
        satellites.push_back(satellite(i, i % 11));
    }
    EXPECT_TRUE(bridge.onGnssSatInfos(satellites));
    EXPECT_EQ(bridge.pendingGnssMessage().m_GNSSSatInfo.NumberOfSatInfos, 64U);

    // Number 1 loses a valid value type and number 2 its id. Both are skipped and later ones move
    // up: 64 - 2 = 62 entries.
    satellites[1].satInfoValue4ValueType = gnss::ValueType::Init;
    satellites[2].satInfoValue6.reset();
    EXPECT_TRUE(bridge.onGnssSatInfos(satellites));
    const sdk::GNSSSatInfo& info = bridge.pendingGnssMessage().m_GNSSSatInfo;
    EXPECT_EQ(info.NumberOfSatInfos, 62U);
    // Entry 0 is satellite 0; with 1 and 2 skipped, entry 1 is satellite 3, whose system 3 has
    // constellation bit 8.
    const sdk::GNSSSatEntry& third = info.m_GNSSSatEntries[1];
    EXPECT_EQ(third.satelliteId, 3U);
    EXPECT_EQ(third.signalValue, 38U);
    EXPECT_EQ(third.elevationDeg, 45);
    EXPECT_EQ(third.azimuthDeg, 271);
    std::int16_t constellation = 0;
    // The constellation occupies the first two bytes of a byte array, so it is copied out; reading
    // it through a cast pointer could break alignment and aliasing rules.
    std::memcpy(&constellation, third.reserved2, sizeof constellation);
    EXPECT_EQ(constellation, 8);
    EXPECT_EQ(third.reserved2[2], 1U);
    EXPECT_EQ(third.reserved2[3], 1U);
    EXPECT_EQ(third.used, 1U);
    // The last entry is satellite 63. Gaps are not refilled from numbers 64 to 69: the limit
    // applies to the input, not to the packed result.
    EXPECT_EQ(info.m_GNSSSatEntries[61].satelliteId, 63U);

    const sdk::GNSSMessage m = sendOne(gnssPosition());
    // Satellites wait in the pending message and go out with the next position, marked by bit
    // 0x20.
    EXPECT_EQ(m.m_SensorCommonData.MsgContentValidInfo & 0x20U, 0x20U);
    // A list without one usable record is refused and clears the bit, so the next message does not
    // present the earlier satellites as current.
    EXPECT_FALSE(bridge.onGnssSatInfos({gnss::DT_posGnssSatInfos_struct{}}));
    EXPECT_EQ(bridge.pendingGnssMessage().m_SensorCommonData.MsgContentValidInfo & 0x20U, 0U);
}

/// A full pose-graph estimate driving north-east at 10 m/s.
TEgoData estimate(std::int64_t timeUs)
{
    TEgoData e;
    e.timeStamp = timeUs;
    e.values.altitude = 480.0;
    e.values.LAT = 48.123456789;
    e.values.LON = 11.5;
    // The speed is the length of (6, 8), which is 10 m/s. The yaw is given separately, and the
    // velocity components sent follow it, not the ratio of x to y.
    e.values.velocityX = 6.0;
    e.values.velocityY = 8.0;
    e.values.velocityZ = 0.25;
    e.values.Yaw = M_PI / 4;
    // A value counts when its mask is set; tests clear single masks to take values away.
    for (EgoMask mask : {kAltitudeMask, kLatMask, kLonMask, kVelocityXMask, kVelocityYMask, kVelocityZMask, kYawMask}) {
        e.validityMasks[mask] = kValueSet;
    }
    return e;
}

TEST_F(SensorBridgeTest, APoseGraphEstimateGivesItsFixedValues)
{
    bridge.setZavDrAsPositionSource(true);
    // Estimates carry microseconds, hence the factor 1000 on the start time. No quality sample is
    // needed on this path.
    EXPECT_TRUE(bridge.onZavPosition(estimate(kBridgeStartMs * 1000)));
    ASSERT_EQ(sdkListener.gnssMessages.size(), 1U);
    const sdk::GNSSMessage& m = sdkListener.gnssMessages[0];
    const sdk::GNSSData& d = m.m_GNSSData;
    EXPECT_EQ(m.m_SensorCommonData.MsgContentValidInfo, 0x5FU);
    // 48.123456789 times 1e7 is 481234567.89; the fraction is cut off, not rounded.
    EXPECT_EQ(d.LatitudeDMD, 481234567);
    EXPECT_EQ(d.LongitudeDMD, 115000000);
    EXPECT_EQ(d.Height, 480000);
    EXPECT_EQ(d.Heading, 45000);
    EXPECT_EQ(d.Speed, 1000U);
    // The speed of 1000 cm/s is split along the yaw: 1000 times 0.7071 gives 707 after truncation.
    // At 45° the north and east parts are equal.
    EXPECT_EQ(d.VelocityNorth, static_cast<std::int32_t>(1000 * std::cos(M_PI / 4)));
    EXPECT_EQ(d.VelocityEast, static_cast<std::int32_t>(1000 * std::sin(M_PI / 4)));
    EXPECT_EQ(d.VelocityDown, 25);
    for (const std::uint16_t dop : {d.HDOP, d.VDOP, d.PDOP, d.GDOP, d.TDOP}) {
        // An estimate has no satellites behind it, so the dilution values and satellite counts are
        // constants that do not depend on the input.
        EXPECT_EQ(dop, 110U);
    }
    EXPECT_EQ(d.NumSVUsed, 15);
    EXPECT_EQ(d.NumSVVisible, 15);
    EXPECT_EQ(d.NumSVAvailable, 15);
    EXPECT_EQ(d.GNSSID, 5U);
    EXPECT_EQ(d.FixType, 3U);
    EXPECT_EQ(d.UTCTimeMS, 1700000000000U);
    EXPECT_EQ(m.m_GNSSSatInfo.m_AntennaStatus, 1U);
    EXPECT_EQ(m.m_GNSSSatInfo.m_GNSSSource, 2U);
    EXPECT_EQ(m.m_SensorCommonData.Timestamp, 1700000000000U & 0x7FFFFFFFU);

    // Heading east (yaw 0): north ≈ 0, east = speed; without y velocity the speed is |vx|.
    TEgoData east = estimate(kBridgeStartMs * 1000);
    east.values.Yaw = 0.0;
    east.values.velocityX = -3.0;
    east.validityMasks[kVelocityYMask] = 0;
    east.validityMasks[kVelocityZMask] = 0;
    east.validityMasks[kAltitudeMask] = 0;
    // With the interval equal to the one-second GNSS interval the throttle is off, so the next
    // estimates go out although the clock stands still.
    bridge.setZavPositionInterval(1000);
    EXPECT_TRUE(bridge.onZavPosition(east));
    const sdk::GNSSMessage& second = sdkListener.gnssMessages.back();
    // Without altitude and vertical velocity the bits 0x01 and 0x02 are gone from 0x5F.
    EXPECT_EQ(second.m_SensorCommonData.MsgContentValidInfo, 0x5CU);
    // Still the first estimate's 10 m/s and not 3: without the altitude the whole group, speed
    // included, keeps its old values.
    EXPECT_EQ(second.m_GNSSData.Speed, 1000U);
    EXPECT_EQ(second.m_SensorCommonData.MsgSeqCount, 1U);

    east.validityMasks[kAltitudeMask] = kValueSet;
    EXPECT_TRUE(bridge.onZavPosition(east));
    // With the altitude back the group is taken over: |-3| m/s is 300 cm/s. Bit 0x01 returns,
    // while 0x02 stays off for want of the vertical velocity.
    EXPECT_EQ(sdkListener.gnssMessages.back().m_GNSSData.Speed, 300U);
    EXPECT_EQ(sdkListener.gnssMessages.back().m_SensorCommonData.MsgContentValidInfo, 0x5DU);
}

// With fresh odometry the pose-graph road sends the velocity driven since the last estimate: the
// mean of the odometry's at the two, against the heading while reversing; without it (none yet, or
// none for more than half a second) the estimate's own. The estimate's velocity, the difference of
// two graph vertices moments apart (20 to 80 m/s on the bundled drive while it went at 14), drove
// the engine's map matching up to 100 m ahead of the vehicle.
TEST_F(SensorBridgeTest, WithOdometryThePoseGraphRoadSendsTheVelocityDrivenSinceTheLastEstimate)
{
    bridge.setZavDrAsPositionSource(true);
    bridge.setZavPositionInterval(1000);
    TEgoData jumpy = estimate(kBridgeStartMs * 1000);
    jumpy.values.Yaw = 0.0;
    // A velocity far from the odometry's, so the result shows which of the two was used: 6000 cm/s
    // is the estimate's own.
    jumpy.values.velocityX = 60.0;
    jumpy.values.velocityY = 0.0;
    const struct {
        const char* name;
        std::optional<float> odometry;  // none: no odometry sample since the last estimate
        std::uint32_t speed;            // cm/s
        std::int32_t east;
    } steps[] = {
        {"no odometry yet", std::nullopt, 6000, 6000},
        {"the first odometry alone", 14.0f, 1400, 1400},
        {"braking", 10.0f, 1200, 1200},
        {"stopped", 0.0f, 500, 500},
        {"standing", 0.0f, 0, 0},
        {"reversing", -1.5f, 75, -75},
        {"backing up", -1.5f, 150, -150},
        {"odometry lost", std::nullopt, 6000, 6000},
        {"odometry back", 14.0f, 1400, 1400},
    };
    // Steps build on each other, as the mean needs the odometry of the previous estimate. Braking
    // gives (14 + 10) / 2 = 12 m/s and reversing (0 - 1.5) / 2 = -0.75 m/s. The speed field holds
    // the magnitude, 75, and the east component keeps the sign, -75.
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        // One second without a sample is past the half-second limit, so the "odometry lost" step
        // falls back to the estimate. After that gap 14 m/s counts alone, without a mean.
        advanceMs(1000);
        if (step.odometry) {
            bridge.onOdometryVelocity(*step.odometry);
        }
        ASSERT_TRUE(bridge.onZavPosition(jumpy));
        const sdk::GNSSData& d = sdkListener.gnssMessages.back().m_GNSSData;
        EXPECT_EQ(d.Speed, step.speed);
        EXPECT_EQ(d.VelocityEast, step.east);
        EXPECT_EQ(d.VelocityNorth, 0);
    }
}

TEST_F(SensorBridgeTest, ThePoseGraphRoadIsThrottledOnlyWhenTheIntervalsDiffer)
{
    struct Case {
        std::uint32_t poseGraphInterval;
        std::size_t sent;
    };
    // An interval of 1000 equals the GNSS interval, and all 20 estimates pass. With 200 the
    // throttle works, but at one message a second: of the estimates from 0 to 1900 ms those at 0
    // and 1000 go out.
    const Case cases[] = {{1000, 20}, {200, 2}};
    for (const Case& c : cases) {
        RecordingSdkListener sdk;
        // A bridge of its own for each row, so no throttle time or count carries over.
        KIROSensorMessageListener poseGraphBridge(nullptr, &sdk);
        poseGraphBridge.setZavDrAsPositionSource(true);
        poseGraphBridge.setZavPositionInterval(c.poseGraphInterval);
        for (int i = 0; i < 20; ++i) {
            poseGraphBridge.onZavPosition(estimate(kBridgeStartMs * 1000));
            // While the pose graph is the source, GNSS positions are refused, and so are
            // satellites below.
            EXPECT_FALSE(poseGraphBridge.onGnssPosition(gnssPosition()));
            advanceMs(100);
        }
        EXPECT_FALSE(poseGraphBridge.onGnssSatInfos({satellite(1)}));
        EXPECT_EQ(sdk.gnssMessages.size(), c.sent) << c.poseGraphInterval;
    }
    // The fixture's bridge has not been switched to the pose graph, so it refuses the estimate:
    // one source is heard at a time.
    EXPECT_FALSE(bridge.onZavPosition(estimate(kBridgeStartMs * 1000)));
}

lanes::DT_lines_struct laneLine()
{
    lanes::DT_lines_struct l;
    l.value1 = 1.5f;
    // Qualifier 4 marks a value as usable; a value with qualifier 3 is left out in the test below.
    l.value1Qualifier = lanes::DT_lines_value1Qualifier_enum{4};
    l.value5 = -0.25f;
    l.value5Qualifier = lanes::DT_lines_value5Qualifier_enum{4};
    l.category2 = lanes::DT_lines_category2_enum{5};
    l.value6 = 12.75f;
    l.value6Qualifier = lanes::DT_lines_value6Qualifier_enum{4};
    l.value7 = 0.5;
    l.value7Qualifier = lanes::DT_lines_value7Qualifier_enum{4};
    l.value8 = 0.001;
    l.value8Qualifier = lanes::DT_lines_value8Qualifier_enum{4};
    l.value9 = 7u;
    l.category3 = lanes::DT_lines_category3_enum{4};
    l.value4 = -2.5f;
    l.value4Qualifier = lanes::DT_lines_value4Qualifier_enum{4};
    return l;
}

TEST_F(SensorBridgeTest, ALaneMarkingLineIsSentAtOnceAndForgotten)
{
    EXPECT_TRUE(bridge.onLaneMarkingLines(laneLine()));
    lanes::DT_lines_struct onlyFine;
    onlyFine.value8 = 0.002;
    onlyFine.value8Qualifier = lanes::DT_lines_value8Qualifier_enum{4};
    // Has a value but the wrong qualifier, so it must not set a bit in the second message.
    onlyFine.value7 = 0.5;
    onlyFine.value7Qualifier = lanes::DT_lines_value7Qualifier_enum{3};
    EXPECT_TRUE(bridge.onLaneMarkingLines(onlyFine));
    ASSERT_EQ(sdkListener.laneMessages.size(), 2U);
    const sdk::OpticalLaneMarkingData& first = sdkListener.laneMessages[0];
    EXPECT_EQ(first.m_SensorCommonData.MsgContentValidInfo, 0x1FFU);
    // Metres become millimetres, 1.5 to 1500. The field is unsigned, so negative values such as
    // -250 show after a cast to the signed type of the same width.
    EXPECT_EQ(static_cast<std::int16_t>(first.L1), 1500);
    EXPECT_EQ(static_cast<std::int16_t>(first.L2), -250);
    EXPECT_EQ(first.L3, 4U);
    // 12.75 loses its fraction, while value8 is scaled by a million: 0.001 gives 1000.
    EXPECT_EQ(first.L4, 12U);
    EXPECT_EQ(first.L5, 1000U);
    EXPECT_EQ(first.L7, 7U);
    // Category 4 goes through the class table and comes out as 5; L3 above comes from the kind
    // table in the same way, 5 to 4.
    EXPECT_EQ(first.L8, 5);
    EXPECT_EQ(static_cast<std::int32_t>(first.L9), -2500);
    EXPECT_EQ(first.m_SensorCommonData.SensorID, 2);
    EXPECT_EQ(first.m_SensorCommonData.MsgSeqCount, 0U);
    EXPECT_TRUE(first.m_SensorCommonData.DataUpdated);
    EXPECT_EQ(first.m_SensorCommonData.Timestamp, static_cast<std::uint64_t>(kBridgeStartMs & 0x7FFFFFFF));

    const sdk::OpticalLaneMarkingData& second = sdkListener.laneMessages[1];
    // Only the bit of value8 is set. The zeros below show that nothing of the first line is left
    // over, though the sequence count goes on.
    EXPECT_EQ(second.m_SensorCommonData.MsgContentValidInfo, 0x020U);
    EXPECT_EQ(second.L5, 2000U);
    EXPECT_EQ(second.L1, 0U);
    EXPECT_EQ(second.L8, 0);
    EXPECT_EQ(second.m_SensorCommonData.MsgSeqCount, 1U);
    EXPECT_EQ(sink.texts(KIROSensorMessageListener::kContextId),
              (std::vector<std::string>{"OpticalLaneMarkingData sent", "OpticalLaneMarkingData sent"}));
}

// A camera frame's lines go as one message, each line in its own slot under the frame's header,
// so that lane matching sees them side by side; one line alone would fill all four slots.
TEST_F(SensorBridgeTest, ACameraFrameGoesAsOneMessageOfItsLines)
{
    lanes::DT_lines_struct right = laneLine();
    // Side and number differ from the first line, so a slot filled with the wrong line would show.
    right.value1 = -1.75f;
    right.value9 = 8u;
    EXPECT_TRUE(bridge.onLaneMarkingFrame({laneLine(), right}));
    // A frame without lines is refused and sends nothing; the single frame counted below is the
    // first one.
    EXPECT_FALSE(bridge.onLaneMarkingFrame({}));
    ASSERT_EQ(sdkListener.laneFrames.size(), 1U);
    const sdk::OpticalLaneMarkingDataArr& frame = sdkListener.laneFrames[0];
    ASSERT_EQ(frame.size(), 2U);
    EXPECT_EQ(static_cast<std::int16_t>(frame[0].L1), 1500);
    EXPECT_EQ(frame[0].L7, 7U);
    EXPECT_EQ(static_cast<std::int16_t>(frame[1].L1), -1750);
    EXPECT_EQ(frame[1].L7, 8U);
    for (const sdk::OpticalLaneMarkingData& line : frame) {
        EXPECT_EQ(line.m_SensorCommonData.MsgContentValidInfo, 0x1FFU);
        EXPECT_EQ(line.m_SensorCommonData.SensorID, 2);
        // The lines share one sequence count, since it counts messages and not lines.
        EXPECT_EQ(line.m_SensorCommonData.MsgSeqCount, 0U);
        EXPECT_TRUE(line.m_SensorCommonData.DataUpdated);
    }
    EXPECT_TRUE(sdkListener.laneMessages.empty());
    EXPECT_EQ(sink.texts(KIROSensorMessageListener::kContextId),
              (std::vector<std::string>{"OpticalLaneMarkingData vec sent"}));
}

TEST(LaneMarkingTables, KindsAndClasses)
{
    // Indexed by category: 4, 5 and 6 fall together as kind 4, and 7 and 8 are unknown, giving 0.
    const std::uint32_t kinds[] = {0, 1, 2, 3, 4, 4, 4, 0, 0};
    for (std::uint32_t c = 0; c < 9; ++c) {
        EXPECT_EQ(lanemessage::lineKind(c), kinds[c]) << c;
    }
    // From 4 on the class is no longer the category itself: 4 gives 5, and the larger ones listed
    // give 6, except 31, which gives 255.
    const std::pair<std::uint32_t, std::uint8_t> classes[] = {{0, 0},  {1, 1},  {2, 2},   {3, 3},  {4, 5},
                                                              {5, 6},  {17, 6}, {30, 6},  {31, 255}, {32, 6},
                                                              {1000, 6}};
    for (const auto& [category, value] : classes) {
        EXPECT_EQ(lanemessage::lineClass(category), value) << category;
    }
}

TEST_F(SensorBridgeTest, OnlyGnssAndLaneMarkingMessagesReachTheSdk)
{
    // The bridge is reached through two base types with overloads of the same name; a reference to
    // each base selects the overloads meant here.
    compatibility::ZELSensorMessageListener& primary = bridge;
    primary.onNewMessage(sdk::DWSSensorData{});
    sdk::ISensorMessageListener& second = bridge;
    // An empty array passes on this route, unlike an empty camera frame: the message is handed on
    // as it is.
    second.onNewMessage(sdk::OpticalLaneMarkingDataArr{});
    second.onNewMessage(sdk::DigitalBarometerData{});
    second.onNewMessage(sdk::GNSSMessage{});
    EXPECT_EQ(sdkListener.calls, (std::vector<std::string>{"lanes"}));
    // This message went out without a quality sample, since messages handed in ready-made do not
    // go through the position path.
    EXPECT_EQ(sdkListener.gnssMessages.size(), 1U);
    EXPECT_EQ(sink.texts(KIROSensorMessageListener::kContextId).at(0), "OpticalLaneMarkingData vec sent");
}

TEST_F(SensorBridgeTest, EverySentGnssMessageIsTracedInThreeLines)
{
    const sdk::GNSSMessage m = sendOne(gnssPosition());
    const auto texts = sink.texts(KIROSensorMessageListener::kContextId);
    ASSERT_EQ(texts.size(), 3U);
    // Both time stamps are the same value, and the content bits are printed in hexadecimal.
    EXPECT_EQ(texts[0], "GNSSMessage before sending to SDK PART1: m_SensorCommonData: Timestamp = " +
                            std::to_string(m.m_SensorCommonData.Timestamp) + ", ReceptionTimeStamp = " +
                            std::to_string(m.m_SensorCommonData.Timestamp) +
                            ", MsgContentValidInfo = 0x5f, MsgSeqCount = 0, SensorID = 1, DataUpdated = true");
    // Fields without input are still printed, as PDOP = 0 shows, so the line has the same shape
    // for each message.
    EXPECT_EQ(texts[1],
              "GNSSMessage before sending to SDK PART2: m_GNSSData: FixType = 3, LongitudeDMD = 112000000, "
              "LatitudeDMD = 481000000, Height = 512500, Heading = 87250, Speed = 1250, VelocityNorth = 150, "
              "VelocityEast = -225, VelocityDown = -50, HDOP = 75, VDOP = 125, PDOP = 0, GDOP = 0, iTOW = 252800000, "
              "fTOW = 0, GPSWeek = 240, TimeValidity = 0x4, Year = 2023, Month = 11, Day = 14, Hour = 22, "
              "Minute = 13, Second = 20, UTCTimeMS = 1700000000000, NumSVUsed = 9, NumSVVisible = 14, "
              "NumSVAvailable = 0, GNSSID = 1, AccuracyHor = 1250, AccuracyVer = 2500");
    // No satellites were given, yet antenna and source are set, because they come with the quality
    // sample and the position.
    EXPECT_EQ(texts[2], "GNSSMessage before sending to SDK PART3: m_GNSSSatInfo: NumberOfSatInfos = 0; "
                        "m_AntennaStatus = 1; m_GNSSSource = 2; m_Age = 0");
}

}  // namespace
}  // namespace hybridmap
