// The odometry client on a fake Odometry service: subscriptions, acceptance of the four parts,
// the merge by time stamp and the "Odometry info: " line.
#include "xog/services/odometry/client/odometryClientImpl.h"

#include "xog/services/common/client/test/ClientTestBench.h"
#include "xog/services/common/tlv/TlvSerialize.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace odometryClient {
namespace {

namespace tlv = xog::services::common::tlv;
using namespace datatypes;
using xog::services::odometry::Odometry;

// Equal to kLogInterval. As lastLogTime starts at 0, a first record stamped T already reaches the
// interval and writes a line.
constexpr std::uint64_t T = 5000000;

// The values 0.75 and 0.125 are exact in binary, so the tests can compare them with EXPECT_EQ.
DT_additionalVehicleMotionInformations_struct info(std::uint64_t t, std::uint32_t dirConfidence = 0,
                                                   std::uint32_t standingConfidence = 1)
{
    DT_additionalVehicleMotionInformations_struct e;
    e.timestamp = t;
    e.drivDirProb = 0.75f;
    e.drivDirProbConfidence = DT_additionalVehicleMotionInformations_drivDirProbConfidence_enum(dirConfidence);
    e.standingProb = 0.125f;
    e.standingProbConfidence = DT_additionalVehicleMotionInformations_standingProbConfidence_enum(standingConfidence);
    return e;
}

DT_angularRates_struct rate(std::uint64_t t, float value = 0.5f)
{
    DT_angularRates_struct e;
    e.angularRateType = DT_angularRates_angularRateType_enum(0);
    e.timestamp = t;
    e.angularRate = value;
    e.confidence = DT_angularRates_confidence_enum(0);
    return e;
}

// Confidence 1 is the highest one accepted; a type other than 0 makes an element that the client
// passes over.
DT_velocities_struct velocity(std::uint64_t t, std::uint32_t type = 0, float value = 12.5f)
{
    DT_velocities_struct e;
    e.velocityType = DT_velocities_velocityType_enum(type);
    e.timestamp = t;
    e.velocity = value;
    e.confidence = DT_velocities_confidence_enum(1);
    return e;
}

DT_pose2D_struct pose(std::uint64_t t, double x = 1.0)
{
    DT_pose2D_struct e;
    e.timestamp = t;
    e.positionX = x;
    e.positionY = 2.0;
    e.heading = 45.0f;
    e.confidence = DT_pose2D_confidence_enum(0);
    return e;
}

class OdometryClient : public ::testing::Test {
public:
    // Going idle after each send lets the assertions that follow see what the client made of the
    // sample.
    template <typename S> void send(std::uint16_t event, const std::vector<S>& elements)
    {
        bench.service.send("A", event, tlv::encodeVector(elements));
        bench.idle();
    }
    // The numbers here and in the next three overloads are the event indexes of the fields in
    // alphabetical order, counted from 0: accelerations is 0, and speeds, which the client does
    // not subscribe, is 4.
    void send(const DT_additionalVehicleMotionInformations_struct& e) { send(1, std::vector{e}); }
    void send(const DT_angularRates_struct& e) { send(2, std::vector{e}); }
    void send(const DT_pose2D_struct& e) { send(3, std::vector{e}); }
    void send(const DT_velocities_struct& e) { send(5, std::vector{e}); }
    // For a new stamp only the closing pose completes the set, which gives one record. Repeating a
    // stamp that is already complete would give one record per part, four in all.
    void sendAll(std::uint64_t t)
    {
        send(info(t));
        send(rate(t));
        send(velocity(t));
        send(pose(t));
    }

    void start(bool consumer = true)
    {
        // The consumer has to be in place before init(). It appends under the mutex that records()
        // also takes, so the test reads a consistent copy.
        if (consumer) {
            client.setMotionCallback([this](MotionStruct m) {
                std::lock_guard<std::mutex> lock(mutex);
                merged.push_back(m);
            });
        }
        bench.service.offer("A");
        client.init();
        bench.idle();
    }
    std::vector<MotionStruct> records()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return merged;
    }
    std::vector<ara::log::testing::Record> infoLines() const
    {
        std::vector<ara::log::testing::Record> lines;
        for (const auto& r : bench.records("ODMC")) {
            if (!r.arguments.empty() && r.arguments[0] == "Odometry info: ") {
                lines.push_back(r);
            }
        }
        return lines;
    }

    xog::services::common::testing::ClientTestBench bench{Odometry::kName};
    std::mutex mutex;
    std::vector<MotionStruct> merged;
    // Declared last and therefore destroyed first, while the bench, the mutex and the vector used
    // by its callback still exist.
    odometryClientImpl client;
};

TEST_F(OdometryClient, InitLogsAndSubscribesTheFourFields)
{
    start();
    const auto lines = bench.records("ODMC");
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0].text, "enter odometryClientImpl::init()");
    // The order is that of the calls in connect(), where velocities (5) comes before pose2D (3).
    EXPECT_EQ(bench.incidentEvents("Field_subscribe"), (std::vector<int>{1, 2, 5, 3}));

    client.deinit();
    bench.idle();
    EXPECT_EQ(bench.incidentEvents("Field_unsubscribe"), (std::vector<int>{1, 2, 5, 3}));
}

TEST_F(OdometryClient, DeinitBeforeTheServiceIsFoundDoesNothing)
{
    // No service has been offered, so connect() has not run and there is nothing to unsubscribe.
    client.init();
    bench.idle();
    client.deinit();
    EXPECT_TRUE(bench.incidentEvents("Field_unsubscribe").empty());
}

TEST_F(OdometryClient, FourPartsWithOneStampInAnyOrderMakeOneRecordAfterTheFourth)
{
    const std::vector<std::function<void(OdometryClient&, std::uint64_t)>> parts = {
        [](OdometryClient& c, std::uint64_t t) { c.send(info(t)); },
        [](OdometryClient& c, std::uint64_t t) { c.send(rate(t)); },
        [](OdometryClient& c, std::uint64_t t) { c.send(velocity(t)); },
        [](OdometryClient& c, std::uint64_t t) { c.send(pose(t)); },
    };
    start();
    // next_permutation() has to start from the sorted order to reach all 24 permutations.
    std::array<std::size_t, 4> order = {0, 1, 2, 3};
    std::uint64_t t = T;
    std::size_t expected = 0;
    do {  // every order, each with its own stamp
        // The new stamp makes the four parts kept from the previous round mismatch, so the first
        // three sends give no record.
        t += 20000;
        for (std::size_t i = 0; i < order.size(); ++i) {
            parts[order[i]](*this, t);
            ASSERT_EQ(records().size(), expected + (i == 3 ? 1 : 0));
        }
        ++expected;
        const MotionStruct m = records().back();
        EXPECT_EQ(m.timestamp, t);
        EXPECT_EQ(*m.velocities.timestamp, t);
        EXPECT_EQ(*m.angularRates.timestamp, t);
        EXPECT_EQ(*m.pose2D.timestamp, t);
        EXPECT_EQ(*m.additionalVehicleMotionInformations.timestamp, t);
        EXPECT_EQ(*m.velocities.velocity, 12.5f);
    } while (std::next_permutation(order.begin(), order.end()));
}

TEST_F(OdometryClient, AnotherPoseWithTheSameStampGoesOutAgain)
{
    start();
    sendAll(T);
    // The other three parts are still kept with stamp T, so the new pose alone completes a second
    // record.
    send(pose(T, 7.0));
    ASSERT_EQ(records().size(), 2u);
    EXPECT_EQ(records()[1].timestamp, T);
    EXPECT_EQ(*records()[1].pose2D.positionX, 7.0);
}

TEST_F(OdometryClient, APartWithAnotherStampHoldsTheOutput)
{
    start();
    send(pose(T));
    send(info(T + 20000));
    send(rate(T + 20000));
    send(velocity(T + 20000));
    // Three parts agree on the later stamp, but the kept pose still has T, and the pose is what
    // the others are compared with.
    EXPECT_TRUE(records().empty());
    send(pose(T + 20000));
    ASSERT_EQ(records().size(), 1u);
    EXPECT_EQ(records()[0].timestamp, T + 20000);
}

TEST_F(OdometryClient, VelocitiesTakeTheFirstElementOfType0)
{
    start();
    send(info(T));
    send(rate(T));
    send(pose(T));
    // The type 1 element stands first, so taking the first element blindly would give 99 or
    // nothing instead of 3.5.
    send(5, std::vector{velocity(T, 1, 99.0f), velocity(T, 0, 3.5f)});
    ASSERT_EQ(records().size(), 1u);
    EXPECT_EQ(*records()[0].velocities.velocity, 3.5f);
}

TEST_F(OdometryClient, RefusedElementsLeaveTheKeptPart)
{
    struct RefusedCase {
        std::string name;
        std::function<void(OdometryClient&)> send;
    };
    // Wraps one change to an otherwise acceptable angular rate. Its value of 9.0 differs from the
    // 0.5 kept by sendAll(), so an element stored by mistake would show up in the record checked
    // below.
    auto bad = [](auto change) {
        return [change](OdometryClient& c) {
            auto e = rate(T, 9.0f);
            change(e);
            c.send(e);
        };
    };
    const std::vector<RefusedCase> cases = {
        {"angular rate of confidence 2",
         bad([](DT_angularRates_struct& e) { e.confidence = DT_angularRates_confidence_enum(2); })},
        {"angular rate of type 1",
         bad([](DT_angularRates_struct& e) { e.angularRateType = DT_angularRates_angularRateType_enum(1); })},
        {"angular rate of time stamp 0", bad([](DT_angularRates_struct& e) { e.timestamp = 0; })},
        {"angular rate without its value", bad([](DT_angularRates_struct& e) { e.angularRate.reset(); })},
        {"velocity of confidence 2",
         [](OdometryClient& c) {
             auto e = velocity(T, 0, 9.0f);
             e.confidence = DT_velocities_confidence_enum(2);
             c.send(e);
         }},
        {"pose without heading",
         [](OdometryClient& c) {
             auto e = pose(T, 9.0);
             e.heading.reset();
             c.send(e);
         }},
        {"information without standingProb",
         [](OdometryClient& c) {
             auto e = info(T);
             e.standingProb.reset();
             e.drivDirProb = 9.0f;
             c.send(e);
         }},
    };
    start();
    sendAll(T);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t before = records().size();
        c.send(*this);
        // The kept set is complete at T, so an accepted element with that stamp would send out a
        // record at once.
        EXPECT_EQ(records().size(), before);
        // For the case with time stamp 0 this is the telling step: had that element replaced the
        // kept rate, the stamps would differ and no record would follow.
        send(velocity(T));  // completes the set again with the kept parts
        ASSERT_EQ(records().size(), before + 1);
        const MotionStruct m = records().back();
        EXPECT_EQ(*m.angularRates.angularRate, 0.5f);
        EXPECT_EQ(*m.pose2D.positionX, 1.0);
        EXPECT_EQ(*m.additionalVehicleMotionInformations.drivDirProb, 0.75f);
        EXPECT_EQ(*m.velocities.velocity, 12.5f);
    }
}

TEST_F(OdometryClient, InfoLineNamesTheValuesAndConfidences)
{
    start();
    send(info(T, 3, 7));  // any confidence of the information is accepted
    send(rate(T));
    send(velocity(T));
    send(pose(T));
    ASSERT_EQ(records().size(), 1u);
    const auto lines = infoLines();
    ASSERT_EQ(lines.size(), 1u);
    const std::vector<std::string> expected = {"Odometry info: ", "velX =",         "12.5",  "confidence is",
                                               "bestGuess",       "yawRate =",      "0.5",   "confidence is",
                                               "valid",           "drivDirProb =",  "0.75",  "confidence is",
                                               "error",           "standingProb =", "0.125", "confidence is",
                                               "unknown",         "freq ="};
    // Five arguments up to the first confidence word, four for each of the other three values,
    // then the rate's label and number: 5 + 12 + 2 = 19.
    ASSERT_EQ(lines[0].arguments.size(), 19u);
    EXPECT_EQ(std::vector<std::string>(lines[0].arguments.begin(), lines[0].arguments.begin() + 18), expected);
    // The rate is compared as a number, so the test does not depend on how the logger formats it.
    EXPECT_EQ(std::stod(lines[0].arguments[18]), 0.0);
}

TEST_F(OdometryClient, InfoLineEveryFiveSecondsWithTheRate)
{
    start();
    // Stamps from 5000000 to 10000000 in steps of 20000 are 251 sets. The first and the last write
    // a line; the 249 between them are counted, and 249 / 5 s = 49.8.
    for (std::uint64_t t = T; t <= 2 * T; t += 20000) {
        sendAll(t);
    }
    EXPECT_EQ(records().size(), 251u);
    const auto lines = infoLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(std::stod(lines[0].arguments.at(18)), 0.0);
    EXPECT_NEAR(std::stod(lines[1].arguments.at(18)), 49.8, 1e-9);
}

TEST_F(OdometryClient, StampsGoingBackAreCountedWithoutALine)
{
    start();
    sendAll(2 * T);
    // Lower than the stamp of the last line, so it is only counted. Without the order test in the
    // client, the unsigned difference would wrap to a huge value and write a line.
    sendAll(T);
    // 4980000 after the line, one step short of the interval, so this is the second counted
    // record.
    sendAll(3 * T - 20000);
    EXPECT_EQ(infoLines().size(), 1u);
    // Exactly 5000000 after the line at 2 * T; the rate is 2 / 5 s = 0.4.
    sendAll(3 * T);  // two counted over the 5 s since the line
    const auto lines = infoLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NEAR(std::stod(lines[1].arguments.at(18)), 0.4, 1e-9);
}

TEST_F(OdometryClient, NoConsumerNoLine)
{
    // Both stamps would reach the log interval, but mergeAndForward() returns before that test
    // when no consumer is set.
    start(false);
    sendAll(T);
    sendAll(2 * T);
    EXPECT_TRUE(infoLines().empty());
}

}  // namespace
}  // namespace odometryClient
