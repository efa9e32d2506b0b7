// The conversion of calculation results into the SDK records, the position provider and the
// GNSS-time provider.
#include <gtest/gtest.h>

#include "ara/time/manual_time.h"
#include "veskcore/positioning/Candidate.h"
#include "vesktools/PositioningData.h"
#include "zel/common/system/Clock.h"
#include "zel/common/system/TickTime.h"
#include "zel/nav/sdk/positioning/frontend/GnssTimeProvider.h"
#include "zel/nav/sdk/positioning/frontend/PositionProvider.h"
#include "zel/nav/sdk/positioning/frontend/ResultConversion.h"
#include "zel/pos/vp/vpgps.h"
#include "zel/nav/sdk/positioning/frontend/test/CountingListener.h"
#include "zel/nav/sdk/positioning/frontend/test/SdkLogCapture.h"

namespace {

using namespace zel::nav::sdk::positioning;

// The engine's marker for a missing value, which the conversions turn into 0.
constexpr std::int32_t kNone = veskcore::Candidate::kNoValue;

/// An on-road candidate with a valid position on a valid link.
VPCandidate engineCandidate()
{
    // Values chosen so that each conversion step shows in the result: 11.3 degrees longitude and
    // 48.1 latitude, a heading of 90 degrees in thousandths, and 1389 cm/s, which is about 50
    // km/h. Tests change single fields from here.
    VPCandidate c;
    c.position[0] = 113000000;  // 1e-7 degree
    c.position[1] = 481000000;
    c.state = 1;
    c.HeadingFromFL = 90000;
    c.speedFromFL = 1389;
    c.Probability = 80;
    c.DistFromLeftNode = 1234;
    c.Direction = 0;
    c.HeadingFromSegment = 45678;
    c.bGeoPositionValid = 1;
    c.segmentFlagA = 1;
    c.segmentFlagB = 9;
    zel::nav::middleware::interface::types::routing::GlobalLinkId id;
    id.domainId = zel::nav::middleware::interface::types::DomainId({1, 2, 3, 4, 5, 6, 7, 8, 1});
    c.segmentID = VPDBId(id);
    return c;
}

/// Sensor data whose altitude (cm) is taken with fix type 3.
vesktools::PositioningSensorData sensorData(std::int32_t altitude, std::uint32_t fixType)
{
    vesktools::PositioningSensorData data;
    GPSDOPMsg dop;
    // The fix type is fed in before the position, so it is already known when the altitude
    // arrives.
    dop.m_msg.ui32FixType = fixType;
    data.update(dop);
    GPSPositionMsg position;
    position.m_msg.i32Altitude = altitude;
    data.update(position);
    return data;
}

// Converts single candidates and keeps lastAltitude between the calls, as the conversion both
// reads and updates it. A test can therefore show that an earlier valid altitude is used again
// later.
class ConversionTest : public ::testing::Test {
protected:
    PositionCandidate convert(const VPCandidate& engine, const vesktools::PositioningSensorData* pSensor = nullptr)
    {
        // A new record for each call, so a field that the conversion does not reach shows its
        // default.
        PositionCandidate record;
        convertVeskCandidate(veskcore::Candidate(engine), pSensor, lastAltitude, record);
        return record;
    }

    std::int32_t lastAltitude = 0;
    sdktest::SdkLogCapture log{{"zel.nav.sdk.positioning"}};
};

TEST_F(ConversionTest, HeadingInWholeDegreesAndMissingValuesAsZero)
{
    struct Case {
        std::int32_t heading;
        std::int32_t speed;
        std::int32_t expectedHeading;
        std::int32_t expectedSpeed;
    };
    // Headings are cut to whole degrees towards zero: 123456 becomes 123000, and -123999 becomes
    // -123000, not -124000. A value of -1000000 counts as missing and gives 0 for heading and
    // speed alike, while the far lower speed -50000000 is a real value and passes unchanged.
    for (const Case& c : {Case{123456, -1000000, 123000, 0}, Case{-1000000, 2000, 0, 2000},
                          Case{-123999, -50000000, -123000, -50000000}}) {
        VPCandidate engine = engineCandidate();
        engine.HeadingFromFL = c.heading;
        engine.speedFromFL = c.speed;
        const PositionCandidate record = convert(engine);
        EXPECT_EQ(c.expectedHeading, record.heading.getCount()) << c.heading;
        EXPECT_EQ(c.expectedSpeed, record.speed.getCount()) << c.speed;
    }
}

TEST_F(ConversionTest, FieldsOfAnOnRoadCandidate)
{
    const PositionCandidate record = convert(engineCandidate());
    EXPECT_EQ(1, record.onRoad);
    EXPECT_EQ(9, record.linkAttribute);
    EXPECT_EQ(45000, record.linkHeading.getCount());
    EXPECT_EQ(0, record.positionValid);
    // The factor 1.193046471 is 2^32 / 360 scaled to units of 1e-7 degree, so a full circle covers
    // 32 bits. 48.1 degrees give 573855352, with the fraction dropped. The product is about 5.7e17
    // and needs the 64-bit literal.
    EXPECT_EQ(481000000LL * 1193046471 / 1000000000, record.position.getLatitude());
    EXPECT_EQ(113000000LL * 1193046471 / 1000000000, record.position.getLongitude());
    EXPECT_EQ(80, record.probability);
    EXPECT_EQ(1, record.probabilityValid);
    EXPECT_EQ(1234, record.distFromStartOfLink.getCount());
    EXPECT_EQ(0, record.altitude.getCount());
    EXPECT_EQ(veskcore::Candidate(engineCandidate()).getGlobalLinkId(), record.linkId);

    // Several inputs are made invalid at once. The engine candidate still carries a heading of
    // 90000 and a link attribute of 9, yet both come out as 0.
    VPCandidate offRoad = engineCandidate();
    offRoad.state = 2;
    offRoad.Probability = 0;
    offRoad.bGeoPositionValid = 0;
    offRoad.DistFromLeftNode = kNone;
    const PositionCandidate off = convert(offRoad);
    EXPECT_EQ(0, off.onRoad);
    EXPECT_EQ(0, off.linkAttribute);
    EXPECT_EQ(0, off.probabilityValid);
    EXPECT_EQ(0, off.position.getLatitude());
    EXPECT_EQ(0, off.heading.getCount());
    EXPECT_EQ(0, off.distFromStartOfLink.getCount());
}

TEST_F(ConversionTest, StartToEndByDirectionModifier)
{
    struct Case {
        std::int32_t modifier;
        std::uint8_t flag;
        std::uint8_t expected;
    };
    // Modifier 0 copies the segment flag and 1 inverts it. Any other value, here 7, gives 1
    // whatever the flag is.
    for (const Case& c : {Case{0, 1, 1}, Case{0, 0, 0}, Case{1, 1, 0}, Case{1, 0, 1}, Case{7, 0, 1}, Case{7, 1, 1}}) {
        VPCandidate engine = engineCandidate();
        engine.Direction = c.modifier;
        engine.segmentFlagA = c.flag;
        // The flag is widened to int for the message, because a stream would print a uint8_t as a
        // character.
        EXPECT_EQ(c.expected, convert(engine).startToEnd) << c.modifier << " " << int{c.flag};
    }
}

TEST_F(ConversionTest, ASpeedOutOfRangeLeavesTheRecordAsItWas)
{
    VPCandidate engine = engineCandidate();
    // Beyond the range the record's speed type accepts. The error is caught inside the conversion
    // and logged, so the caller sees no exception.
    engine.speedFromFL = 60000000;
    const PositionCandidate record = convert(engine);
    const std::string line = log.find("convertVeskCandidate failed  with error: ");
    ASSERT_FALSE(line.empty());
    // 7 is the length of "error: ", so the line must go on after that prefix.
    EXPECT_GT(line.size(), line.find("error: ") + 7) << "the range error's text follows";
    // The candidate is on road with a heading of 90000, but none of it shows: a failed conversion
    // leaves no half-filled record. The 1 in startToEnd is the record's default.
    EXPECT_EQ(0, record.onRoad);
    EXPECT_EQ(0u, record.timeStamp);
    EXPECT_EQ(0, record.heading.getCount());
    EXPECT_EQ(1, record.startToEnd);
}

TEST_F(ConversionTest, AltitudeOfAThreeDimensionalFixOrTheLastValidOne)
{
    // 25000 cm is 250 m. It is used for this record and also remembered as the last valid
    // altitude.
    const vesktools::PositioningSensorData good = sensorData(25000, 3);
    EXPECT_EQ(25000, convert(engineCandidate(), &good).altitude.getCount());
    EXPECT_EQ(25000, lastAltitude);

    // -500000 cm, or -500 m, is rejected and logged. The record gets the remembered 250 m, and the
    // remembered value itself is not overwritten.
    const vesktools::PositioningSensorData low = sensorData(-500000, 3);
    EXPECT_EQ(25000, convert(engineCandidate(), &low).altitude.getCount());
    EXPECT_EQ(1u, log.count("convertVeskCandidate detected invalid altitude [-500 m]"));
    EXPECT_EQ(25000, lastAltitude);

    const vesktools::PositioningSensorData none;  // no GNSS altitude yet
    // Sensor data without an altitude reads as -1000 m and takes the same path as an invalid one.
    EXPECT_EQ(25000, convert(engineCandidate(), &none).altitude.getCount());
    EXPECT_EQ(1u, log.count("convertVeskCandidate detected invalid altitude [-1000 m]"));
    // A null pointer is a different case from data without an altitude: the result is 0 and the
    // remembered 250 m is not used.
    EXPECT_EQ(0, convert(engineCandidate()).altitude.getCount()) << "no sensor data";
}

/// A result with the given candidates.
vesktools::PositioningData resultWith(const std::vector<VPCandidate>& candidates)
{
    vesktools::PositioningData data;
    auto* pStore = new vesktools::CandidateStore();
    for (const VPCandidate& c : candidates) {
        veskcore::Candidate candidate(c);
        // A time stamp that no default has, so a converted record (4711) can be told from a failed
        // one (0).
        candidate.setTimeStamp(4711);
        pStore->add(candidate);
    }
    data.setCandidates(pStore);
    return data;
}

TEST_F(ConversionTest, TheBestCandidateLineGivesTheSpeedInKilometresPerHour)
{
    for (const std::int32_t speed : {1389, -1389}) {
        // Each pass checks for exactly one line, so what the previous pass logged has to go first.
        log.clear();
        VPCandidate engine = engineCandidate();
        engine.speedFromFL = speed;
        const std::vector<PositionCandidate> list = convertCandidates(resultWith({engine, engineCandidate()}), lastAltitude);
        ASSERT_EQ(2u, list.size());
        EXPECT_EQ(4711u, list[0].timeStamp);
        const std::string line = log.find("BestMapMatchedCandidate BeforePublish: ((lat, lon :");
        // 1389 cm/s times 0.036 is 50.004, printed as 50; the sign is kept for the reverse
        // direction.
        EXPECT_NE(std::string::npos, line.find(speed > 0 ? "(Speed: 50 kmph)" : "(Speed: -50 kmph)")) << line;
        EXPECT_NE(std::string::npos, line.find("| (OnRoad: 1) | (Prob: 80).")) << line;
        // Two candidates were converted, but only the first of the list is logged as the best.
        EXPECT_EQ(1u, log.count("BestMapMatchedCandidate"));
        EXPECT_EQ(0u, log.count("BestLaneCandidate")) << "no lane result";
    }
}

TEST_F(ConversionTest, AFailedCandidateKeepsDefaultsNotThePreviousValues)
{
    VPCandidate bad = engineCandidate();
    // The failing candidate comes second on purpose. If one record were reused for the whole list,
    // the first one's values would show up in it.
    bad.speedFromFL = 60000000;
    const std::vector<PositionCandidate> list =
        convertCandidates(resultWith({engineCandidate(), bad}), lastAltitude);
    // A failed candidate keeps its place in the list, so the indices still match those of the
    // engine's candidates.
    ASSERT_EQ(2u, list.size());
    EXPECT_EQ(1, list[0].onRoad);
    EXPECT_EQ(0, list[1].onRoad);
    EXPECT_EQ(0u, list[1].timeStamp);
    // A result without a candidate store gives an empty list.
    EXPECT_TRUE(convertCandidates(vesktools::PositioningData(), lastAltitude).empty());
}

TEST_F(ConversionTest, BestLaneLineWhenTheLaneResultIsValid)
{
    VPCandidate engine = engineCandidate();
    vesktools::PositioningData data;
    auto* pStore = new vesktools::CandidateStore();
    veskcore::Candidate candidate(engine);
    CandidateLaneData lane;
    // This flag makes the lane line appear; the tests above, which set no lane data, expect none.
    lane.laneDataValid = 1;
    lane.LaneIndex = 2;
    lane.LaneGroupId = 17;
    lane.StartToEnd = 1;
    candidate.setLaneData(lane);
    pStore->add(candidate);
    data.setCandidates(pStore);
    const std::vector<PositionCandidate> list = convertCandidates(data, lastAltitude);
    ASSERT_EQ(1u, list.size());
    EXPECT_EQ(17, list[0].laneData.LaneGroupId);
    const std::string line = log.find("BestLaneCandidate BeforePublish: ((lat, lon :");
    EXPECT_NE(std::string::npos, line.find("| (LaneGroupId: 17) | (StartToEnd: 1) | ( LaneIndex: 2 )")) << line;
}

class DRConversionTest : public ConversionTest {
protected:
    // The result has no candidates, so the record is filled from the block itself. The accuracy
    // 321 is set on the result and not on the block.
    DRData convertBlock(const vesktools::DRData& block, IGNSSTimeProvider* pProvider = nullptr)
    {
        vesktools::PositioningData data;
        data.setDRData(block);
        data.setPositionAccuracy(321);
        DRData record;
        convertDRData(data, pProvider, record);
        return record;
    }
};

TEST_F(DRConversionTest, SpeedOfTheBlockInCentimetresPerSecondOrZero)
{
    struct Case {
        float speed;
        std::int32_t expected;
    };
    // The block's speed is in metres per second: 500 becomes 50000 cm/s and -999 becomes -99900.
    // Values above 1000 give 0 and are not cut to the limit, as 1000.01 shows.
    for (const Case& c : {Case{1200.5f, 0}, Case{500.0f, 50000}, Case{-999.0f, -99900}, Case{1000.01f, 0}}) {
        vesktools::DRData block;
        block.speed = c.speed;
        EXPECT_EQ(c.expected, convertBlock(block).speed.getCount()) << c.speed;
    }
}

TEST_F(DRConversionTest, BlockValuesWithoutACandidate)
{
    vesktools::DRData block;
    // The block counts in 1e-5 degree, a hundred times coarser than the candidate, so the factor
    // below is a hundred times larger. 4810000 is again 48.1 degrees.
    block.longitude = 1130000;
    block.latitude = 4810000;
    block.altitude = 512;
    block.heading = kNone;
    // The cosine part becomes the north component and the sine part the east one, both in cm/s:
    // 3.5 gives 350 and -1.25 gives -125.
    block.velocityCos = 3.5f;
    block.velocitySin = -1.25f;
    block.velocityUp = 0.5f;
    block.speedStdDev = 0.75f;
    block.headingStdDev = 2.5f;
    block.reservedDistances[0] = 1.5f;
    // The record's latency is unsigned, so -1 arrives as 0xFFFFFFFF and is not treated as missing.
    block.latency = -1;
    block.source = 2;
    const DRData record = convertBlock(block);
    EXPECT_EQ(4810000LL * 119304647111 / 1000000000, record.position.getLatitude());
    EXPECT_EQ(1130000LL * 119304647111 / 1000000000, record.position.getLongitude());
    EXPECT_EQ(51200, record.altitude.getCount());
    EXPECT_EQ(0, record.heading.getCount());
    EXPECT_EQ(350, record.velocityNorth.getCount());
    EXPECT_EQ(-125, record.velocityEast.getCount());
    EXPECT_EQ(50, record.velocityUp.getCount());
    EXPECT_EQ(75, record.speedDeviation.getCount());
    EXPECT_EQ(2500, record.headingDeviation.getCount());
    EXPECT_EQ(150, record.reservedDistance1.getCount());
    EXPECT_EQ(321, record.positionAccuracy);
    EXPECT_EQ(0xFFFFFFFFu, record.latency);
    EXPECT_EQ(2, record.source);
}

TEST_F(DRConversionTest, TheBestCandidateGivesPositionHeadingAndSpeed)
{
    VPCandidate engine = engineCandidate();
    engine.HeadingFromFL = 123456;
    // With a candidate present, position, heading and speed come from it. The block's source 7 and
    // altitude 100 are set only to show that they are not used; both are 0 in the record.
    vesktools::PositioningData data = resultWith({engine});
    vesktools::DRData block;
    block.source = 7;
    block.altitude = 100;
    data.setDRData(block);
    DRData record;
    convertDRData(data, nullptr, record);
    EXPECT_EQ(veskcore::Candidate(engine).getGeoPosition(), record.position);
    EXPECT_EQ(0, record.altitude.getCount());
    EXPECT_EQ(123000, record.heading.getCount());
    EXPECT_EQ(1389, record.speed.getCount());
    EXPECT_EQ(0, record.source);
}

TEST_F(DRConversionTest, ARangeErrorEndsTheConversion)
{
    vesktools::DRData block;
    // Out of range once converted to cm/s. The conversion stops there, so the time stamp and the
    // source, which is 1 in the block, keep their default 0.
    block.velocityCos = 1.0e9f;
    block.source = 1;
    const DRData record = convertBlock(block);
    EXPECT_EQ(1u, log.count("convert DR data failed  with error: "));
    EXPECT_EQ(0, record.timeStamp);
    EXPECT_EQ(0, record.source);

    vesktools::DRData far;
    // Distances are converted to centimetres, and 2.5e9 is more than a signed 32-bit number can
    // hold (about 2.1e9).
    far.reservedDistances[1] = 2.5e7f;
    convertBlock(far);
    // The capture is not cleared in between, so this is the second line in total.
    EXPECT_EQ(2u, log.count("convert DR data failed  with error: "));
}

TEST_F(DRConversionTest, TimeStampFromTheGnssTimeOrTheSystemClock)
{
    // Makes the clock stand still between explicit steps, so the time passed since an update is
    // known exactly.
    ara::time::testing::ManualTime clock;
    clock.setMilliseconds(5000);
    GnssTimeProvider provider;
    zel::common::system::TimeValue before;
    zel::common::system::getSystemTimeValue(before);
    const DRData system = convertBlock(vesktools::DRData(), &provider);
    // The provider has had no update, so the system clock is used. The upper limit of one minute
    // only allows for a slow machine.
    EXPECT_GE(system.timeStamp, before.toMilliseconds());
    EXPECT_LT(system.timeStamp, before.toMilliseconds() + 60000);

    GNSSData gnss;
    gnss.UTCTimeMS = 1600000000000ULL;
    gnss.TimeValidity = GNSSData::kUTCTimeValid;
    provider.update(gnss, zel::common::system::getCurrentTimeMs());
    clock.advanceMilliseconds(250);
    // The UTC time of the update plus the 250 ms that have passed since then.
    EXPECT_EQ(1600000000250LL, convertBlock(vesktools::DRData(), &provider).timeStamp);
}

TEST(GnssTimeProvider, NoTimeUntilAValidUTCAndAgainWithoutIt)
{
    ara::time::testing::ManualTime clock;
    clock.setMilliseconds(0x7FFFFF00LL);  // the 31-bit tick wraps between update and read
    GnssTimeProvider provider;
    // 42 is a marker: when there is no valid time, the output argument must be left untouched.
    std::int64_t time = 42;
    EXPECT_EQ(IGNSSTimeProvider::kNoTime, provider.getGNSSTime(time));
    EXPECT_EQ(42, time);

    GNSSData gnss;
    gnss.UTCTimeMS = 1000;
    gnss.TimeValidity = 0x7;
    provider.update(gnss, zel::common::system::getCurrentTimeMs());
    // 0x7FFFFF00 + 0x200 is 0x80000100, which a 31-bit tick shows as 0x100. The elapsed time must
    // still come out as 0x200, or 512 ms, and not as a large negative step.
    clock.advanceMilliseconds(0x200);
    EXPECT_EQ(IGNSSTimeProvider::kTimeValid, provider.getGNSSTime(time));
    EXPECT_EQ(1000 + 0x200, time);

    // 0x3 differs from the accepted 0x7 only in bit 0x4. An update without that bit also discards
    // the earlier valid time, so the provider does not go on extrapolating from it.
    gnss.TimeValidity = 0x3;
    provider.update(gnss, zel::common::system::getCurrentTimeMs());
    time = 42;
    EXPECT_EQ(IGNSSTimeProvider::kNoTime, provider.getGNSSTime(time));
    EXPECT_EQ(42, time);
}

TEST(ConvertStatus, WheelStatesAndCalculationValues)
{
    vesktools::PositioningData data;
    vesktools::WheelSensorStatus status;
    status.header[0] = 3;
    status.header[2] = -7;
    // The last entry of each table is an unknown value: unit code 5 is mapped to 0 and state -1 to
    // 2.
    const std::int32_t codes[4] = {1, 2, 0, 5};
    const std::int32_t states[4] = {0, 1, 2, -1};
    for (int i = 0; i < 4; ++i) {
        // The counter is cut to its low 16 bits, so 0x10000 + i arrives as i.
        status.wheels[i].calibrationCounter = 0x10000 + i;
        status.wheels[i].calibrationValue = 1.5 + i;
        status.wheels[i].unitCode = codes[i];
        status.wheels[i].state = states[i];
    }
    data.setSensorStatus(status);
    data.setDistPerPulse(12345);
    data.setLearnLevel(3);

    SensorStatusData out;
    // 2 is also the record's default, so an unknown state looks the same as a wheel that was never
    // filled in.
    EXPECT_EQ(2, out.wheels[0].processorState);
    convertSensorStatus(data, out);
    EXPECT_FLOAT_EQ(3.0f, out.header[0]);
    EXPECT_FLOAT_EQ(-7.0f, out.header[2]);
    const std::int32_t unitStates[4] = {1, 2, 0, 0};
    const std::int32_t processorStates[4] = {0, 1, 2, 2};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(i, out.wheels[i].calibrationCounter);
        EXPECT_FLOAT_EQ(1.5f + i, out.wheels[i].calibrationValue);
        EXPECT_EQ(unitStates[i], out.wheels[i].unitState) << i;
        EXPECT_EQ(processorStates[i], out.wheels[i].processorState) << i;
    }
    CalculationInfo info;
    convertCalculationInfo(data, info);
    EXPECT_EQ(12345, info.distancePerPulse);
    EXPECT_EQ(3, info.learnLevel);
}

TEST(PositionProvider, AListenerAddedTwiceIsCalledTwiceAndRemovedAtOnce)
{
    PositionProvider provider;
    sdktest::CountingListener twice;
    sdktest::CountingListener once;
    EXPECT_TRUE(provider.addListener(&twice).isSuccess());
    provider.addListener(&once);
    provider.addListener(&twice);
    provider.addListener(nullptr);
    // The listener added twice is held twice, and the null pointer is not stored: 2 + 1 + 0.
    EXPECT_EQ(3u, provider.getListenerCount());

    provider.notifyCandidates({});
    provider.notifyDRData(DRData());
    provider.notifySensorStatus(SensorStatusData());
    provider.notifyCalculationInfo(CalculationInfo());
    EXPECT_EQ(2, twice.candidateLists);
    EXPECT_EQ(2, twice.drRecords);
    EXPECT_EQ(2, twice.statusRecords);
    EXPECT_EQ(2, twice.infoRecords);
    EXPECT_EQ(1, once.candidateLists);

    // One call removes both entries of this listener, so a single add of the other one is what
    // remains.
    EXPECT_TRUE(provider.removeListener(&twice).isSuccess());
    provider.removeListener(nullptr);
    EXPECT_EQ(1u, provider.getListenerCount());
    provider.notifyCandidates({});
    EXPECT_EQ(2, twice.candidateLists);
    EXPECT_EQ(2, once.candidateLists);
}

}  // namespace
