// The map-matching output: candidates of one result into the Positioning service's two fields,
// through the real service on the in-process transport, with a recording diagnosis service.
#include "hybridmap/engine/KIROMapMatching.h"
#include "hybridmap/engine/KIROMapMatchingPositionListener.h"

#include "hybridmap/test/HybridMapFixture.h"

#include "conversions/doubleToString.h"
#include "output/GnssOutputContext.h"
#include "timeutils/timeutils.h"
#include "vo/com/runtime/component_singleton.h"
#include "vo/com/testing/idle.h"
#include "vo/com/testing/raw_requester.h"
#include "xog/services/common/tlv/TlvDeserialize.h"
#include "xog/services/diag/testsupport/RecordingDiagnosis.h"
#include "xog/services/positioning/Positioning.h"
#include "xog/services/positioning/service/posServiceImpl.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using pos::conversions::doubleToString;
using pos::output::GnssOutputValues;
using pos::output::GnssOutputContext;
using pos::timeutils::timeutils;

namespace hybridmap {
namespace {

using namespace xog::services::positioning::datatypes;
using Candidate = zel::nav::sdk::positioning::PositionCandidate;
using Positions = std::vector<DT_positions_struct>;
using MapInfos = std::vector<DT_posMapInfo_struct>;

// Drives candidate lists through the map-matching listener and checks what subscribers, the
// diagnosis double and the log receive. The listener writes into a real service, which publishes
// on two events; a raw requester collects the payloads, and the fixture decodes those that arrived
// since the last look. Each look moves the fixture's counters on, so a result can be read once.
// Clock, service, subscriber and listener must be set up in that order, because later ones use the
// earlier ones. Tests steer the outcome through the candidates, the shared output context and the
// listener's fix flag.
constexpr std::uint16_t kMapInfoEvent = 0;
constexpr std::uint16_t kPositionsEvent = 1;
constexpr std::int64_t kStartMs = 1700000000123;

// Turns the enum of an optional field into its number, so that tests can compare fields of
// different enum types with plain integers. The field must hold a value.
template <typename E>
std::uint32_t code(const zu::com::optional<E>& value)
{
    return static_cast<std::uint32_t>(value.value());
}

class MapMatchingOutputTest : public testing::HybridMapFixture {
protected:
    void SetUp() override
    {
        // The clock counts nanoseconds: 1700000000123 ms plus 456000 ns is 1700000000 s and
        // 123456000 ns. The digits below the millisecond let a test tell the current time from a
        // candidate's time stamp. It is set first because refreshing the time utilities reads the
        // clock.
        clock.set(kStartMs * 1000000 + 456000);
        timeutils::getInstance()->setOffset(0);
        timeutils::getInstance()->refreshLastTimeMs();
        // The runtime must exist before the service and the subscriber that communicate through
        // it, and it goes last in TearDown.
        runtime = std::make_unique<vo::com::runtime::Component_singleton>("", false,
                                                                          vo::com::testing::one_worker_settings());
        service = std::make_unique<posServiceImpl>(&diagnosis);
        service->init();
        subscriber = std::make_unique<vo::com::testing::Raw_requester>(xog::services::positioning::Positioning::kName,
                                                                       posServiceImpl::kInstance);
        subscriber->subscribe(kMapInfoEvent);
        subscriber->subscribe(kPositionsEvent);
        vo::com::testing::wait_until_idle();
        // Whatever arrived while the service started is counted here as already seen, so a test
        // meets the payloads of its own results alone. The wait before it is needed, or a late
        // start-up payload would pass for a new one.
        positionsSeen = subscriber->payloads(kPositionsEvent).size();
        mapInfoSeen = subscriber->payloads(kMapInfoEvent).size();
        // Drops reports made during start-up, since tests compare the whole call list.
        diagnosis.clearCalls();
        listener = std::make_unique<KIROMapMatchingPositionListener>(service.get(), &diagnosis, &lifetime, &context);
    }

    void TearDown() override
    {
        // Taken down in reverse order of creation: the users of the runtime go before the runtime
        // itself.
        subscriber.reset();
        service.reset();
        runtime.reset();
    }

    /// A candidate 5 ms old, heading 30°, 10 m/s.
    static Candidate candidate(double latitude, bool onRoad = true)
    {
        Candidate c;
        c.position = zel::nav::middleware::interface::types::GeoPosition(latitude, 11.0);
        // Angles count thousandths of a degree and speeds hundredths of a metre per second, so
        // 30000 and 1000 give 30° and 10 m/s.
        c.heading = zel::common::units::Angle(30000);
        c.speed = zel::common::units::Speed(1000);
        c.onRoad = onRoad ? 1 : 0;
        // The stamp keeps the low 31 bits of the milliseconds. With the fixture's clock,
        // 1700000000118 becomes 1340434550, and the listener has to find the full time again from
        // that.
        c.timeStamp = static_cast<std::uint32_t>((timeutils::getInstance()->getTimeMs() - 5) & 0x7FFFFFFF);
        return c;
    }

    static std::vector<Candidate> candidates(std::size_t n)
    {
        std::vector<Candidate> list;
        for (std::size_t i = 0; i < n; ++i) {
            // Latitudes run 48, 49, 50 and so on, so a published latitude tells which candidate it
            // came from.
            list.push_back(candidate(48.0 + static_cast<double>(i)));
        }
        return list;
    }

    // Reading uses the payloads up: a second call without a new result in between returns an empty
    // list.
    std::vector<Positions> newPositions() { return decodeNew<DT_positions_struct>(kPositionsEvent, positionsSeen); }
    std::vector<MapInfos> newMapInfo() { return decodeNew<DT_posMapInfo_struct>(kMapInfoEvent, mapInfoSeen); }

    /// The one published pair of the last result.
    std::pair<Positions, MapInfos> published()
    {
        auto positions = newPositions();
        auto mapInfos = newMapInfo();
        // EXPECT and not ASSERT, because ASSERT needs a function that returns void. On a wrong
        // count the caller gets two empty lists, so it must check the size or use at(0) before it
        // reads a record.
        EXPECT_EQ(positions.size(), 1U);
        EXPECT_EQ(mapInfos.size(), 1U);
        if (positions.size() != 1 || mapInfos.size() != 1) {
            return {};
        }
        return {positions[0], mapInfos[0]};
    }

    // Being a member, the sink is in place before SetUp runs; tests therefore pick out the
    // listener's own context instead of comparing the whole log.
    ara::log::testing::CaptureSink sink;
    GnssOutputContext context;
    std::unique_ptr<vo::com::runtime::Component_singleton> runtime;
    diagnosisService::testing::RecordingDiagnosis diagnosis;
    std::unique_ptr<posServiceImpl> service;
    std::unique_ptr<vo::com::testing::Raw_requester> subscriber;
    std::unique_ptr<KIROMapMatchingPositionListener> listener;

private:
    // Decodes the payloads of one event from index seen onwards and then moves seen to the end.
    // The two events have their own counters, so reading one leaves the other untouched.
    template <typename S>
    std::vector<std::vector<S>> decodeNew(std::uint16_t event, std::size_t& seen)
    {
        // Delivery is asynchronous; without this wait a payload still on its way would be missed
        // now and turn up in the next reading.
        vo::com::testing::wait_until_idle();
        const auto payloads = subscriber->payloads(event);
        std::vector<std::vector<S>> values;
        for (std::size_t i = seen; i < payloads.size(); ++i) {
            values.push_back(xog::services::common::tlv::decodeVector<S>(payloads[i]));
        }
        seen = payloads.size();
        return values;
    }

    std::size_t positionsSeen = 0;
    std::size_t mapInfoSeen = 0;
};

TEST_F(MapMatchingOutputTest, AnEmptyResultIsOnlyLogged)
{
    listener->onNewCandidates({});
    EXPECT_EQ(sink.texts(KIROMapMatchingPositionListener::kContextId),
              (std::vector<std::string>{"MapMatching position received! Number of candidates 0"}));
    EXPECT_TRUE(diagnosis.calls().empty());
    EXPECT_TRUE(newPositions().empty());
    EXPECT_TRUE(newMapInfo().empty());
    // An empty result does not use up a counter value.
    EXPECT_EQ(listener->sequenceCounter(), 0U);
}

TEST_F(MapMatchingOutputTest, CandidatesAtAnUnsetPositionAreNotPublished)
{
    Candidate unset = candidate(0.0);
    // The helper sets longitude 11, so latitude 0 alone would not make the position unset; both
    // coordinates have to be zero.
    unset.position = zel::nav::middleware::interface::types::GeoPosition(0.0, 0.0);
    listener->onNewCandidates({unset, unset});
    EXPECT_TRUE(diagnosis.calls().empty());
    EXPECT_TRUE(newPositions().empty()) << "an engine without a position publishes nothing at 0,0";
    EXPECT_TRUE(newMapInfo().empty());

    // Types follow the order after the unset candidates are dropped: 48° is second in the list but
    // gets type 2, and 49°, fourth in the list, gets type 4.
    listener->onNewCandidates({unset, candidate(48.0), unset, candidate(49.0)});
    const auto [positions, mapInfos] = published();
    ASSERT_EQ(positions.size(), 2U);
    EXPECT_NEAR(positions[0].latitude.value(), 48.0, 1e-6);
    EXPECT_EQ(code(positions[0].positionType), 2U) << "the first real candidate is the best";
    EXPECT_NEAR(positions[1].latitude.value(), 49.0, 1e-6);
    EXPECT_EQ(code(positions[1].positionType), 4U);
}

TEST_F(MapMatchingOutputTest, AtMostThreeCandidatesWithTheirTypesAndNumbers)
{
    struct Case {
        std::size_t count;
        std::vector<std::uint32_t> types;
        std::vector<std::uint32_t> numbers;
    };
    // Each row gives the candidate count, then the expected types and numbers. Five candidates
    // yield three records with types 2, 4, 5 and numbers 1, 2, 3; the last two are dropped.
    const Case cases[] = {{1, {2}, {1}}, {2, {2, 4}, {1, 2}}, {5, {2, 4, 5}, {1, 2, 3}}};
    for (const Case& c : cases) {
        diagnosis.clearCalls();
        listener->onNewCandidates(candidates(c.count));
        const auto [positions, mapInfos] = published();
        std::vector<std::uint32_t> types;
        std::vector<std::uint32_t> numbers;
        for (std::size_t i = 0; i < positions.size(); ++i) {
            types.push_back(code(positions[i].positionType));
            // Record i of the map info belongs to record i of the positions; the number counts
            // from 1.
            numbers.push_back(mapInfos[i].mapInfoValue0.value());
            EXPECT_NEAR(positions[i].latitude.value(), 48.0 + static_cast<double>(i), 1e-6);
        }
        EXPECT_EQ(types, c.types) << c.count;
        EXPECT_EQ(numbers, c.numbers) << c.count;
        // Diagnosis is told once per result, however many candidates it has.
        EXPECT_EQ(diagnosis.calls(), (std::vector<std::string>{"setMmPosition"}));
    }
}

TEST(MapMatchingFixRule, AppliesOnlyToAFlaggedOffRoadFirstWithAnOnRoadSecond)
{
    struct Case {
        bool flag;
        std::size_t count;
        bool firstOnRoad;
        bool secondOnRoad;
        bool applies;
    };
    const Case cases[] = {
        {true, 2, false, true, true},   {true, 3, false, true, true},   {false, 2, false, true, false},
        {true, 1, false, true, false},  {true, 2, true, true, false},    {true, 2, false, false, false},
    };
    for (const Case& c : cases) {
        // The list is at least two long so that list[1] can be written even for a count of one;
        // the resize below then cuts it to the count. In the row with one candidate the on-road
        // second is therefore gone, and the rule must not apply.
        std::vector<Candidate> list(std::max<std::size_t>(c.count, 2));
        list[0].onRoad = c.firstOnRoad ? 1 : 0;
        list[1].onRoad = c.secondOnRoad ? 1 : 0;
        list.resize(c.count);
        EXPECT_EQ(KIROMapMatchingPositionListener::fixRuleApplies(c.flag, list, std::min<std::size_t>(c.count, 3)),
                  c.applies)
            << c.flag << c.count << c.firstOnRoad << c.secondOnRoad;
    }
}

TEST_F(MapMatchingOutputTest, TheFixRuleReportsTheFirstOnTheRoadWithItsOwnPosition)
{
    listener->setFixFirstMapMatchCandidate(true);
    // Off-road first and on-road second is the one combination that triggers the rule once the
    // flag is set.
    std::vector<Candidate> list{candidate(48.5, false), candidate(49.5, true)};
    listener->onNewCandidates(list);
    const auto [positions, mapInfos] = published();
    ASSERT_EQ(mapInfos.size(), 2U);
    EXPECT_EQ(code(mapInfos[0].roadStatus), 1U);
    EXPECT_EQ(code(mapInfos[1].roadStatus), 1U);
    // The rule changes the road status of the first record but not its place: it stays at 48.5°
    // and does not take the second candidate's 49.5°.
    EXPECT_NEAR(positions[0].latitude.value(), 48.5, 1e-6);
    const auto records = sink.records();
    std::vector<std::string> roads;
    for (const auto& r : records) {
        // Among the listener's records, those with 16 arguments are the pose lines, and argument
        // 13 is the road word. The log must show the corrected status, as the published record
        // does.
        if (r.contextId == KIROMapMatchingPositionListener::kContextId && r.arguments.size() == 16) {
            roads.push_back(r.arguments[13]);
        }
    }
    EXPECT_EQ(roads, (std::vector<std::string>{"onRoad", "onRoad"}));

    // The same list without the flag keeps the first candidate off the road, status 2, so the
    // change above came from the rule.
    listener->setFixFirstMapMatchCandidate(false);
    listener->onNewCandidates(list);
    EXPECT_EQ(code(published().second[0].roadStatus), 2U);
}

TEST_F(MapMatchingOutputTest, TheCounterRunsToNinetyNineAndIsOneValuePerResult)
{
    std::vector<std::uint32_t> counters;
    // 101 results are needed to see the wrap: they carry 0 to 99 and then 0 again. Reading each
    // result inside the loop keeps the payloads apart.
    for (int i = 0; i < 101; ++i) {
        listener->onNewCandidates(candidates(3));
        const Positions positions = published().first;
        ASSERT_EQ(positions.size(), 3U);
        EXPECT_EQ(positions[1].messageCounter.value(), positions[0].messageCounter.value());
        EXPECT_EQ(positions[2].messageCounter.value(), positions[0].messageCounter.value());
        counters.push_back(positions[0].messageCounter.value());
    }
    for (std::uint32_t i = 0; i < 100; ++i) {
        EXPECT_EQ(counters[i], i);
    }
    EXPECT_EQ(counters[100], 0U);
}

TEST_F(MapMatchingOutputTest, ReversingTurnsTheHeadingOfMotionFromFourKilometresAnHour)
{
    struct Case {
        float speed;
        float course;
    };
    // Speeds are km/h turned into m/s. At 10 km/h in reverse the course is 30° + 180° = 210°; at 3
    // km/h it stays at 30°. The heading remains 30° in both cases.
    const Case cases[] = {{10.0f / 3.6f, 210.0f}, {3.0f / 3.6f, 30.0f}};
    for (const Case& c : cases) {
        context.drivingDirectionCode = 2;
        context.vehicleDirection = -c.speed;
        context.vehicleSpeed = c.speed;
        listener->onNewCandidates(candidates(1));
        const DT_positions_struct p = published().first.at(0);
        EXPECT_EQ(p.heading.value(), 30.0f);
        EXPECT_FLOAT_EQ(p.course.value(), c.course) << c.speed;
        EXPECT_EQ(code(p.positionStatus26), 2U);
        EXPECT_EQ(p.velocityZ.value(), 0.0f);
    }
}

TEST_F(MapMatchingOutputTest, WithoutATimeStampBothRecordsCarryTheCurrentTime)
{
    std::vector<Candidate> list = candidates(1);
    // Zero means no time stamp here, so the listener falls back to the clock.
    list[0].timeStamp = 0;
    listener->onNewCandidates(list);
    auto [positions, mapInfos] = published();
    EXPECT_EQ(positions[0].preciseLocalTimeSeconds.value(), 1700000000U);
    // The full 123456000 ns of the clock appear, not a value rounded to milliseconds.
    EXPECT_EQ(positions[0].preciseLocalTimeNanoseconds.value(), 123456000U);
    EXPECT_EQ(mapInfos[0].preciseLocalTimeSeconds.value(), 1700000000U);
    EXPECT_EQ(mapInfos[0].preciseLocalTimeNanoseconds.value(), 123456000U);

    listener->onNewCandidates(candidates(1));
    std::tie(positions, mapInfos) = published();
    // With a stamp the time is 5 ms before the clock's 123 ms and has millisecond resolution:
    // 118000000 ns.
    EXPECT_EQ(positions[0].preciseLocalTimeNanoseconds.value(), 118000000U);
    EXPECT_EQ(mapInfos[0].preciseLocalTimeNanoseconds.value(), 118000000U);
}

TEST_F(MapMatchingOutputTest, TheKeptPoseGraphAccuracyReplacesTheMergedOneUnlessZero)
{
    struct Case {
        double poseGraph;
        float expected;
    };
    // The smallest positive double is not zero as a double but becomes zero as a float; it counts
    // as no accuracy too, so the merged 1.5 stays. 2.25 replaces it.
    const Case cases[] = {{0.0, 1.5f}, {std::numeric_limits<double>::denorm_min(), 1.5f}, {2.25, 2.25f}};
    for (const Case& c : cases) {
        context.update([&c](GnssOutputValues& kept) {
            kept.horizontalAccuracy = 1.5f;
            kept.lastPoseGraphAccuracy = c.poseGraph;
        });
        listener->onNewCandidates(candidates(1));
        EXPECT_EQ(published().first.at(0).horizontalAccuracy.value(), c.expected) << c.poseGraph;
    }
}

TEST_F(MapMatchingOutputTest, ANanOrInfinitePoseGraphAccuracyIsNoAccuracy)
{
    // Neither value equals zero, so a test for zero alone would let both through into the
    // published accuracy.
    for (const double poseGraph : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
        context.update([poseGraph](GnssOutputValues& kept) {
            kept.horizontalAccuracy = 1.5f;
            kept.lastPoseGraphAccuracy = poseGraph;
        });
        listener->onNewCandidates(candidates(1));
        EXPECT_EQ(published().first.at(0).horizontalAccuracy.value(), 1.5f) << poseGraph;
    }
}

TEST_F(MapMatchingOutputTest, DiagnosticsHearsTheFirstPairBeforeAnythingIsPublished)
{
    service->setAlwaysSendAllValidPositions(true);
    // Starts at a value the history cannot have at that moment: if the callback is not run, the
    // check for 0 below fails.
    std::size_t historyAtReport = 99;
    std::uint32_t reportedNumber = 0;
    // The callback runs inside onNewCandidates and captures locals by reference, so no further
    // result may be sent once the test body has ended.
    diagnosis.onMmPosition = [&](const DT_positions_struct& position, const DT_posMapInfo_struct& mapInfo) {
        historyAtReport = service->historyEntries().size();
        reportedNumber = mapInfo.mapInfoValue0.value();
        EXPECT_EQ(code(position.positionType), 2U);
    };
    listener->onNewCandidates(candidates(3));
    // The history is still empty when diagnosis is told and holds all three records afterwards,
    // which fixes the order of report and publication.
    EXPECT_EQ(historyAtReport, 0U);
    EXPECT_EQ(reportedNumber, 1U);
    EXPECT_EQ(service->historyEntries().size(), 3U);
    // Called for its checks: exactly one payload per event must have gone out.
    published();
}

TEST_F(MapMatchingOutputTest, ThePoseLineNamesEveryValue)
{
    listener->onNewCandidates(candidates(1));
    const DT_positions_struct p = published().first.at(0);
    const auto texts = sink.texts(KIROMapMatchingPositionListener::kContextId);
    // The first line is the candidate count, the second the pose.
    ASSERT_EQ(texts.size(), 2U);
    // The log counts candidates from 0, while the published number starts at 1. The original stamp
    // is printed as received, in its 31-bit form.
    EXPECT_EQ(texts[1], "MapMatched Pose to send: ( " + doubleToString(p.latitude.value()) + " ,  " +
                            doubleToString(p.longitude.value()) + " ) heading:  30  timestamp: seconds = 1700000000 "
                        " nanoseconds = 118000000 original timestamp in millis = " +
                            std::to_string((kStartMs - 5) & 0x7FFFFFFF) + " position is onRoad candidate number is 0");
}

TEST(KIROMapMatching, WithoutPositioningTheMissingProviderIsAnError)
{
    // The sink has to exist before the component, because the error is logged during construction.
    ara::log::testing::CaptureSink sink;
    KIROMapMatching matching(nullptr, nullptr, nullptr);
    EXPECT_EQ(sink.count(KIROMapMatchingPositionListener::kContextId, ara::log::LogLevel::kError,
                         "No position provider: the map-matching position listener is not registered"),
              1U);
    EXPECT_EQ(matching.getDatabaseClient(), nullptr);
}

}  // namespace
}  // namespace hybridmap
