/*
 * Plays small recordings through a DrivePlayer and checks what subscribers and callers receive,
 * when each notification is due and which time stamps the samples carry. Time is driven by hand:
 * ManualPlayClock collects the wait targets, and ManualTime fixes the time base from which the
 * stamps are counted. The sending tests keep one order: subscribe, offer, wait until idle, play,
 * wait until idle again, then read the payloads. Without the first wait the play could begin
 * before the subscriptions are in place, and without the second the payloads could be read too
 * early.
 */
#include "drive/play/DrivePlayer.h"

#include "DriveTestSupport.h"

#include "xog/services/diagnosticdatadistribution/DiagnosticDataDistribution.h"
#include "xog/services/lvm2/Lvm2.h"
#include "xog/services/odometry/Odometry.h"
#include "xog/services/odometry/datatypes/DT_pose2D_struct.h"
#include "xog/services/odometry/datatypes/DT_velocities_struct.h"
#include "xog/services/visualodometry/VisualOdometry.h"
#include "xog/services/visualodometry/datatypes/DT_visualPositions_struct.h"
#include "xog/services/common/tlv/TlvDeserialize.h"
#include "xog/services/common/tlv/TlvSerialize.h"

#include "ara/time/manual_time.h"

#include "vo/com/runtime/component_singleton.h"
#include "vo/com/testing/idle.h"
#include "vo/com/testing/raw_requester.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace pos::drive {
namespace {

using drive_testing::gnssRecord;
using drive_testing::ManualPlayClock;
using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;
using xog::services::diagnosticdatadistribution::DiagnosticDataDistribution;
using xog::services::gnss::GNSS;
using xog::services::lvm2::Lvm2;
using xog::services::odometry::Odometry;

constexpr std::uint16_t kPositions = GNSS::positions::Notify::kIndex;
constexpr std::uint16_t kLinkLayer = Lvm2::linkLayerShortRange::Notify::kIndex;
// The index of a method, not of a notification: records with this field are replies to calls and
// are not sent by play().
constexpr std::uint16_t kDataValues = DiagnosticDataDistribution::getDiagnosticDataValues::kIndex;

// The recording shared by most tests: two GNSS positions at 0 and 1000 ms, two link layer
// notifications at 0 and 2000 ms, and two recorded replies. Tests refer to the GNSS records by
// their places 0 and 4, so a change of order here must be carried over there.
std::vector<DriveRecord> drive()
{
    return {
        gnssRecord(0, 1, 48.0, 11.0),
        {0, RecordService::Lvm2, kLinkLayer, 0, Bytes{1, 2, 3}},
        {500, RecordService::DiagnosticDataDistribution, kDataValues, 0, Bytes{0xA}},
        {500, RecordService::DiagnosticDataDistribution, kDataValues, 0, Bytes{0xB}},
        gnssRecord(1000, 2, 48.1, 11.1),
        {2000, RecordService::Lvm2, kLinkLayer, 7, Bytes{4}},
    };
}

// The runtime belongs to the fixture, so it exists before any player or requester of a test and
// outlives them, as those are locals of the test body.
class DrivePlayerTest : public testing::Test {
protected:
    vo::com::runtime::Component_singleton runtime{"", false, vo::com::testing::one_worker_settings()};
    ManualPlayClock clock;
    std::atomic<bool> stop{false};
};

TEST_F(DrivePlayerTest, OffersTheSevenRequiredServices)
{
    std::vector<std::string> names;
    for (const PlayedService& s : playedServices()) {
        names.push_back(s.interface);
    }
    // Compares the order as well as the names, so reordering playedServices() fails here.
    EXPECT_EQ(names, (std::vector<std::string>{
                         "xog::services::gnss::GNSS", "xog::services::odometry::Odometry",
                         "xog::services::visualodometry::VisualOdometry", "xog::services::lanemarkings::LaneMarkings",
                         "xog::services::diagnosticdatadistribution::DiagnosticDataDistribution",
                         "xog::services::lvm2::Lvm2", "xog::services::time::Time"}));
    DrivePlayer player(drive(), {}, clock);
    player.offer();
    vo::com::testing::wait_until_idle();
    for (const PlayedService& s : playedServices()) {
        EXPECT_TRUE(runtime.core()->transport->is_available({s.interface, kPlayedInstance})) << s.interface;
    }
    player.withdraw();
    // The withdrawal has to be processed before availability is asked again.
    vo::com::testing::wait_until_idle();
    EXPECT_FALSE(runtime.core()->transport->is_available({GNSS::kName, kPlayedInstance}));
}

TEST_F(DrivePlayerTest, SendsEachNotificationAtItsOffsetOverTheSpeed)
{
    struct Case {
        PlayOptions options;
        std::vector<std::chrono::milliseconds> targets;
        std::size_t linkLayers;
    };
    // Each target is the record's offset divided by the speed: 1000 ms becomes 100 ms at 10x and
    // 20 ms at 50x. Two records at offset 0 give two targets of 0. The replies at 500 ms add none,
    // since they wait for a call.
    const Case cases[] = {
        {{1.0, true}, {0ms, 0ms, 1000ms, 2000ms}, 2},
        {{10.0, true}, {0ms, 0ms, 100ms, 200ms}, 2},
        {{50.0, false}, {0ms, 20ms}, 0},  // no map: the layers are not sent, nor waited for
    };
    for (const Case& c : cases) {
        // A clock of its own for each case, so that the targets compared below hold only the waits
        // of this case.
        ManualPlayClock caseClock;
        vo::com::testing::Raw_requester gnss(GNSS::kName, kPlayedInstance);
        vo::com::testing::Raw_requester lvm2(Lvm2::kName, kPlayedInstance);
        gnss.subscribe(kPositions);
        lvm2.subscribe(kLinkLayer);
        DrivePlayer player(drive(), c.options, caseClock);
        player.offer();
        vo::com::testing::wait_until_idle();
        // The two GNSS notifications always go out; the link layers add two more when the map is
        // played. The replies are not part of the count.
        EXPECT_EQ(player.play(stop), 2 + c.linkLayers);
        vo::com::testing::wait_until_idle();
        std::vector<std::chrono::milliseconds> targets;
        for (const auto& t : caseClock.targets) {
            targets.push_back(std::chrono::duration_cast<std::chrono::milliseconds>(t));
        }
        EXPECT_EQ(targets, c.targets) << c.options.speed;
        // GNSS payloads must arrive byte for byte as recorded, as only odometry and visual
        // odometry samples are restamped.
        EXPECT_EQ(gnss.payloads(kPositions), (std::vector<Bytes>{drive()[0].payload, drive()[4].payload}));
        EXPECT_EQ(lvm2.payloads(kLinkLayer).size(), c.linkLayers);
        EXPECT_EQ(player.sent()[RecordService::Gnss], 2u);
    }
}

// The recording's odometry carries the time base of the drive it was made from; played, each
// sample carries the replay's time at which it is due, at any speed.
TEST_F(DrivePlayerTest, OdometrySamplesCarryTheReplayTimeBase)
{
    namespace odt = xog::services::odometry::datatypes;
    namespace tlv = xog::services::common::tlv;
    // Builds a record due at `t` ms whose single sample carries the recording's stamp `stamp`,
    // which must not show up in what is received.
    const auto velocity = [](std::uint32_t t, std::uint64_t stamp) {
        odt::DT_velocities_struct v;
        v.velocityType = odt::DT_velocities_velocityType_enum{0};
        v.timestamp = stamp;
        v.velocity = 13.9f;
        return DriveRecord{t, RecordService::Odometry, odt::kVelocitiesEventIndex, 0,
                           tlv::encodeVector(std::vector<odt::DT_velocities_struct>{v})};
    };
    odt::DT_pose2D_struct pose;
    // Differs from the stamp of the velocity that is due at the same 1000 ms; once played, both
    // must carry the same time.
    pose.timestamp = 10020000u;
    pose.positionX = 1.5;
    // Does not decode, so withSampleTime hands it back unchanged. It still has to be sent and is
    // one of the four notifications counted below.
    const DriveRecord truncated{2000, RecordService::Odometry, odt::kVelocitiesEventIndex, 0, Bytes{0, 0, 0, 9, 1}};
    const std::vector<DriveRecord> records{
        velocity(0, 10000000u), velocity(1000, 11000000u),
        {1000, RecordService::Odometry, odt::kPose2DEventIndex, 0,
         tlv::encodeVector(std::vector<odt::DT_pose2D_struct>{pose})},
        truncated};

    // The time base stands at 5000000000 ns, that is 5000000 microseconds, and every expected
    // stamp counts from there.
    ara::time::testing::ManualTime time(5'000'000'000);
    vo::com::testing::Raw_requester odometry(Odometry::kName, kPlayedInstance);
    odometry.subscribe(odt::kVelocitiesEventIndex);
    odometry.subscribe(odt::kPose2DEventIndex);
    // The time base rate is left at its default of 1, so the 1000 ms offset at 10x adds 100 ms:
    // 5000000 + 100000 = 5100000.
    DrivePlayer player(records, {10.0, true}, clock);
    player.offer();
    vo::com::testing::wait_until_idle();
    EXPECT_EQ(player.play(stop), 4u);
    vo::com::testing::wait_until_idle();

    const auto velocities = odometry.payloads(odt::kVelocitiesEventIndex);
    ASSERT_EQ(velocities.size(), 3u);
    EXPECT_EQ(tlv::decodeVector<odt::DT_velocities_struct>(velocities[0]).at(0).timestamp, 5000000u);
    const auto second = tlv::decodeVector<odt::DT_velocities_struct>(velocities[1]).at(0);
    EXPECT_EQ(second.timestamp, 5100000u);
    // Only the stamp may change; the other members have to survive decoding and encoding.
    EXPECT_EQ(second.velocity, 13.9f);
    EXPECT_EQ(velocities[2], truncated.payload) << "an undecodable payload goes as recorded";
    const auto poses = odometry.payloads(odt::kPose2DEventIndex);
    ASSERT_EQ(poses.size(), 1u);
    const auto played = tlv::decodeVector<odt::DT_pose2D_struct>(poses[0]).at(0);
    EXPECT_EQ(played.timestamp, 5100000u);
    // The pose goes through a different row of the restamping table than the velocities, so its
    // members are checked as well.
    EXPECT_EQ(played.positionX, 1.5);
}

// With the time base running as fast as the play, the stamps keep the recording's intervals: the
// speeds and rates of the samples then agree with the time between them, as at 1x.
TEST_F(DrivePlayerTest, OdometryStampsAdvanceAtTheTimeBaseRate)
{
    namespace odt = xog::services::odometry::datatypes;
    namespace tlv = xog::services::common::tlv;
    odt::DT_velocities_struct v;
    v.velocityType = odt::DT_velocities_velocityType_enum{0};
    // Must be present, because a sample without a stamp gets none; its value does not matter, as
    // it is replaced.
    v.timestamp = 1u;
    v.velocity = 13.9f;
    const Bytes payload = tlv::encodeVector(std::vector<odt::DT_velocities_struct>{v});
    // One payload at three offsets: the differences between the received stamps come from the
    // offsets alone.
    const std::vector<DriveRecord> records{{0, RecordService::Odometry, odt::kVelocitiesEventIndex, 0, payload},
                                           {1000, RecordService::Odometry, odt::kVelocitiesEventIndex, 0, payload},
                                           {2500, RecordService::Odometry, odt::kVelocitiesEventIndex, 0, payload}};
    struct Case {
        double speed;
        double rate;
        std::vector<std::uint64_t> stamps;
    };
    // A stamp is 5000000 plus offset / speed * rate. At speed 4 and rate 2 the offset 2500 ms
    // gives 2500 / 4 * 2 = 1250 ms, so 6250000. When speed and rate are equal they cancel out, and
    // the intervals are those of the recording.
    const Case cases[] = {
        {1.0, 1.0, {5000000u, 6000000u, 7500000u}},
        {10.0, 10.0, {5000000u, 6000000u, 7500000u}},  // faithful: as at 1x
        {50.0, 50.0, {5000000u, 6000000u, 7500000u}},
        {10.0, 1.0, {5000000u, 5100000u, 5250000u}},  // a time base at real time: the play's time
        {4.0, 2.0, {5000000u, 5500000u, 6250000u}},
    };
    for (const Case& c : cases) {
        // Set anew for each case, so that each starts from the same 5000000 microseconds.
        ara::time::testing::ManualTime time(5'000'000'000);
        vo::com::testing::Raw_requester odometry(Odometry::kName, kPlayedInstance);
        odometry.subscribe(odt::kVelocitiesEventIndex);
        PlayOptions options;
        options.speed = c.speed;
        options.timeBaseRate = c.rate;
        // The fixture's clock can serve all cases here, because its targets are not compared.
        DrivePlayer player(records, options, clock);
        player.offer();
        vo::com::testing::wait_until_idle();
        EXPECT_EQ(player.play(stop), 3u);
        vo::com::testing::wait_until_idle();
        std::vector<std::uint64_t> stamps;
        for (const Bytes& p : odometry.payloads(odt::kVelocitiesEventIndex)) {
            stamps.push_back(*tlv::decodeVector<odt::DT_velocities_struct>(p).at(0).timestamp);
        }
        EXPECT_EQ(stamps, c.stamps) << "speed " << c.speed << ", rate " << c.rate;
    }
}

// The camera's visual positions carry a time stamp of the recording's time base too: played, each
// carries the replay's, as odometry does.
TEST_F(DrivePlayerTest, VisualPositionsCarryTheReplayTimeBase)
{
    namespace vdt = xog::services::visualodometry::datatypes;
    namespace tlv = xog::services::common::tlv;
    using xog::services::visualodometry::VisualOdometry;
    vdt::DT_visualPositions_struct position;
    position.timestamp = 10500000u;
    position.latitude = 48.0;
    const std::vector<DriveRecord> records{
        {500, RecordService::VisualOdometry, vdt::kVisualPositionsEventIndex, 0,
         tlv::encodeVector(std::vector<vdt::DT_visualPositions_struct>{position})}};

    ara::time::testing::ManualTime time(5'000'000'000);
    vo::com::testing::Raw_requester camera(VisualOdometry::kName, kPlayedInstance);
    camera.subscribe(vdt::kVisualPositionsEventIndex);
    // Speed and rate are both 10, so the offset of 500 ms is kept in full and the stamp becomes
    // 5000000 + 500000 = 5500000.
    DrivePlayer player(records, {10.0, true, 10.0}, clock);
    player.offer();
    vo::com::testing::wait_until_idle();
    EXPECT_EQ(player.play(stop), 1u);
    vo::com::testing::wait_until_idle();

    const auto payloads = camera.payloads(vdt::kVisualPositionsEventIndex);
    ASSERT_EQ(payloads.size(), 1u);
    const auto played = tlv::decodeVector<vdt::DT_visualPositions_struct>(payloads[0]).at(0);
    EXPECT_EQ(played.timestamp, 5500000u);
    // The position itself must come through the restamping unchanged.
    EXPECT_EQ(played.latitude, 48.0);
}

// Offering is enough for calls to be answered; play() is not needed. The two recorded replies are
// used in their recorded order and start over when they run out, so the third call gets the first
// reply again.
TEST_F(DrivePlayerTest, RecordedRepliesAnswerTheCallsInTurn)
{
    DrivePlayer player(drive(), {}, clock);
    player.offer();
    vo::com::testing::Raw_requester ddd(DiagnosticDataDistribution::kName, kPlayedInstance);
    for (int i = 0; i < 3; ++i) {
        // The requests are empty and identical, so the replies can differ only by the turn of the
        // call.
        ddd.call(kDataValues, Bytes{});
    }
    vo::com::testing::wait_until_idle();
    const auto replies = ddd.replies();
    ASSERT_EQ(replies.size(), 3u);
    EXPECT_EQ(replies[0].payload, Bytes{0xA});
    EXPECT_EQ(replies[1].payload, Bytes{0xB});
    EXPECT_EQ(replies[2].payload, Bytes{0xA});
    EXPECT_EQ(replies[2].code, 0);
}

// A stop flag that is already set makes play() return 0 instead of playing the recording. With the
// flag cleared but no offer made, the result is 0 again and sent() has no entry for any service.
TEST_F(DrivePlayerTest, StopEndsThePlayingAndNothingIsSentWithoutAnOffer)
{
    DrivePlayer player(drive(), {}, clock);
    stop = true;
    EXPECT_EQ(player.play(stop), 0u);
    stop = false;
    EXPECT_EQ(player.play(stop), 0u);  // not offered: nothing goes out
    EXPECT_TRUE(player.sent().empty());
}

// Readiness hangs on the GNSS positions field alone: it is false before the offer, and a
// subscriber of another field of the same service does not change that.
TEST_F(DrivePlayerTest, ConsumerReadyOnceGnssPositionsAreSubscribed)
{
    DrivePlayer player(drive(), {}, clock);
    EXPECT_FALSE(player.consumerReady());
    player.offer();
    vo::com::testing::Raw_requester gnss(GNSS::kName, kPlayedInstance);
    gnss.subscribe(GNSS::positionsQuality::Notify::kIndex);
    // The subscription has to be processed first, otherwise the following check would hold merely
    // because nothing had arrived yet.
    vo::com::testing::wait_until_idle();
    EXPECT_FALSE(player.consumerReady());
    gnss.subscribe(kPositions);
    vo::com::testing::wait_until_idle();
    EXPECT_TRUE(player.consumerReady());
}

// The constructor itself does the refusing, so a player with such options or records never comes
// into being. The third option value is the time base rate, which has to pass the check just as
// the speed does.
TEST_F(DrivePlayerTest, RefusesASpeedOrRateOutsideTheReplayRangeAndAnUnknownService)
{
    EXPECT_THROW(DrivePlayer(drive(), {0.0, true}, clock), std::invalid_argument);
    EXPECT_THROW(DrivePlayer(drive(), {-1.0, true}, clock), std::invalid_argument);
    EXPECT_THROW(DrivePlayer(drive(), {10.0, true, 0.0}, clock), std::invalid_argument);
    // Their sample stamps and waits would leave 64 bits.
    EXPECT_THROW(DrivePlayer(drive(), {1e-20, true}, clock), std::invalid_argument);
    EXPECT_THROW(DrivePlayer(drive(), {1001.0, true}, clock), std::invalid_argument);
    EXPECT_THROW(DrivePlayer(drive(), {1.0, true, 1e-20}, clock), std::invalid_argument);
    // The number 9 belongs to none of the played services, so the record could not be sent
    // anywhere.
    std::vector<DriveRecord> foreign{{0, static_cast<RecordService>(9), 0, 0, {}}};
    EXPECT_THROW(DrivePlayer(foreign, {}, clock), std::invalid_argument);
}

}  // namespace
}  // namespace pos::drive
