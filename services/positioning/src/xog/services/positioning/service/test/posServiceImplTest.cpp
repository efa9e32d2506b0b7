#include "ServiceFixture.h"

#include "xog/services/positioning/skeleton/PositioningSkeleton.h"

#include "vo/com/exceptions.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace positioning_test {
namespace {

using namespace xog::services::positioning::datatypes;

constexpr const char* kDrAsMmText = "DR position is being sent as MM, time from last MM sent pos: ";
constexpr const char* kDrAsMmSdkText = "DR position is being sent as MM, time from last MM pos is longer than 3s.";

using PosServiceTest = ServiceFixture;

TEST_F(PosServiceTest, GetRightAfterInitAnswersThePlaceholders)
{
    offerAndSubscribe();
    subscriber->call(xog::services::positioning::Positioning::positions::Get::kIndex, {});
    subscriber->call(xog::services::positioning::Positioning::posMapInfo::Get::kIndex, {});
    idle();
    const auto replies = subscriber->replies();
    ASSERT_EQ(replies.size(), 2u);
    EXPECT_EQ(replies[0].code, 0);
    EXPECT_EQ(replies[0].payload, (std::vector<std::uint8_t>{0x00, 0x00, 0x00, 0x00}))
        << "no position yet: no record, none without a type";
    EXPECT_EQ(replies[1].code, 0);
    EXPECT_EQ(replies[1].payload, (std::vector<std::uint8_t>{0x00, 0x00, 0x00, 0x0A, 0x00, 0x00, 0x00, 0x06, 0x20,
                                                             0x04, 0x00, 0x00, 0x00, 0x00}));
    const auto log = serviceLog();
    EXPECT_EQ(log.at(0), "enter posServiceImpl::init(), setting dummy values for all fields");
    EXPECT_EQ(log.at(1), "Invalid latitude, longitude values.");
    EXPECT_EQ(log.at(2), "POS Service update map info");
}

TEST_F(PosServiceTest, AFieldNeverUpdatedFailsTheOffer)
{
    using xog::services::positioning::skeleton::PositioningSkeleton;
    const auto mode = vo::com::cpp_binding::Method_call_processing_mode::kNoDispatch;
    struct Case {
        bool updateMapInfo;
        bool updatePositions;
        const char* text;
    };
    const Case cases[] = {
        {true, false, "Get handler enabled but not configured and Update not called; Method_id=1"},
        {false, true, "Get handler enabled but not configured and Update not called; Method_id=0"},
    };
    for (const Case& c : cases) {
        PositioningSkeleton skeleton("1", mode);
        if (c.updateMapInfo) {
            skeleton.posMapInfo.Update({});
        }
        if (c.updatePositions) {
            skeleton.positions.Update({});
        }
        try {
            skeleton.OfferService();
            ADD_FAILURE() << "offered without " << c.text;
        } catch (const vo::com::Illegal_state_exception& e) {
            EXPECT_EQ(std::string(e.what()), c.text);
        }
    }
}

TEST_F(PosServiceTest, CoordinatePlaceholderCountsAndCarriesItsMapRecord)
{
    offerAndSubscribe();
    service->updatePosition(52.5, 13.25);
    service->updatePosition(52.5, std::nullopt);
    const auto positions = newPositions();
    const auto mapInfo = newMapInfo();
    ASSERT_EQ(positions.size(), 2u);
    ASSERT_EQ(mapInfo.size(), 1u);
    const DT_positions_struct& p = positions[0].at(0);
    EXPECT_EQ(static_cast<std::uint32_t>(p.positionType.value()), 2u);
    EXPECT_EQ(p.messageCounter.value(), 0u);
    EXPECT_EQ(p.altitudeMeanSeaLevel.value(), 120.0f);
    EXPECT_EQ(static_cast<std::uint32_t>(p.positionStatus32.value()), 1u);
    EXPECT_EQ(p.latency.value(), 0u);
    EXPECT_FALSE(p.course.has_value());
    EXPECT_EQ(p.preciseLocalTimeSeconds.value(), 1700000000u);
    EXPECT_TRUE(positions[1].empty()) << "without both coordinates no record goes out";
    const DT_posMapInfo_struct& m = mapInfo[0].at(0);
    EXPECT_EQ(static_cast<std::uint32_t>(m.mapInfoStatus25.value()), 1u);
    EXPECT_EQ(m.preciseLocalTimeNanoseconds.value(), p.preciseLocalTimeNanoseconds.value());
    const auto log = serviceLog();
    EXPECT_NE(std::find(log.begin(), log.end(),
                        "POS Service update positions with latitude=  52.5 , longitude =  13.25"),
              log.end());
}

TEST_F(PosServiceTest, BeforeInitNothingIsPublishedAndMapInfoOnlyKeepsTheTime)
{
    service->setSdkPositioningEnabled(true);
    DT_positions_struct d = record(1, 0);
    advanceMs(2500);
    service->updateMapInfo({DT_posMapInfo_struct{}});
    advanceMs(1000);
    service->sendDR(d);  // 1000 ms after the kept time: not due
    EXPECT_TRUE(diagnosis.calls().empty());
    service->updatePositions({d});
    advanceMs(2001);
    service->sendDR(d);  // 3001 ms: due, but nothing is offered
    EXPECT_EQ(diagnosis.calls(), std::vector<std::string>{"setMmPosition"});
    vo::com::testing::Raw_requester probe(xog::services::positioning::Positioning::kName, posServiceImpl::kInstance);
    probe.call(1, {});
    idle();
    ASSERT_EQ(probe.replies().size(), 1u);
    EXPECT_NE(probe.replies()[0].code, 0);
}

TEST_F(PosServiceTest, DeinitTwiceAndPublishingAfterwardsDoNothing)
{
    offerAndSubscribe();
    service->deinit();
    service->deinit();
    service->updatePositions({record(2, 1)});
    EXPECT_TRUE(newPositions().empty());
    service->init();
    service->deinit();
}

class HistoryTest : public ServiceFixture {
protected:
    void SetUp() override
    {
        ServiceFixture::SetUp();
        service->setAlwaysSendAllValidPositions(true);
        offerAndSubscribe();
    }
};

TEST_F(HistoryTest, KindsAreMergedAndEarlierMapMatchedRecordsReplaced)
{
    service->updatePositions({record(2, 0), record(4, 0), record(5, 0)});
    advanceMs(2000);
    service->updatePositions({record(1, 0)});
    service->updatePositions({record(3, 0), record(1, 1), record(1, 2)});
    service->updatePositions({record(4, 9)});
    const auto sent = newPositions();
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_EQ(typesOf(sent[0]), (std::vector<std::uint32_t>{2, 4, 5}));
    EXPECT_EQ(typesOf(sent[1]), (std::vector<std::uint32_t>{2, 4, 5, 1}));
    EXPECT_EQ(typesOf(sent[2]), (std::vector<std::uint32_t>{2, 4, 5, 1, 3}));
    EXPECT_EQ(sent[2][3].messageCounter.value(), 1u);  // the first of two type-1 records
    EXPECT_EQ(typesOf(sent[3]), (std::vector<std::uint32_t>{1, 3, 4}));
    service->removeHistoryType3();
    service->updatePositions({});
    EXPECT_EQ(typesOf(newPositions().at(0)), (std::vector<std::uint32_t>{1, 4}));
}

TEST_F(HistoryTest, AnEntryIsSentFiveWholeSecondsAndGoneInTheSixth)
{
    // Start at a whole second t.
    advanceMs(1000 - nowMs % 1000);
    const std::uint64_t t = static_cast<std::uint64_t>(nowMs / 1000);
    service->updatePositions({record(2, 0)});
    advanceMs(5999);
    service->updatePositions({DT_positions_struct{}});  // second t + 5, no kind: pruned history
    advanceMs(1);
    service->updatePositions({DT_positions_struct{}});  // second t + 6
    const auto sent = newPositions();
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[1].size(), 1u);
    EXPECT_TRUE(sent[2].empty());
    EXPECT_EQ(static_cast<std::uint64_t>(nowMs / 1000), t + 6);
    EXPECT_TRUE(service->historyEntries().empty());
}

class SendDrTest : public ServiceFixture {
protected:
    DT_positions_struct drRecord() const
    {
        DT_positions_struct d = record(1, 7);
        d.latitude = 48.1;
        d.preciseLocalTimeSeconds = static_cast<std::uint32_t>(nowMs / 1000);
        d.preciseLocalTimeNanoseconds = static_cast<std::uint32_t>(nowMs % 1000) * 1000000u;
        return d;
    }
    std::vector<DT_positions_struct> mmPositions;
    std::vector<DT_posMapInfo_struct> mmMapInfo;
    void SetUp() override
    {
        ServiceFixture::SetUp();
        diagnosis.onMmPosition = [this](const DT_positions_struct& p, const DT_posMapInfo_struct& m) {
            mmPositions.push_back(p);
            mmMapInfo.push_back(m);
        };
    }
};

TEST_F(SendDrTest, WithSdkOffEverySixthCallAt200MsIsAlsoSentAsMapMatched)
{
    service->setMmNewPositionCalculationIntervalMS(1000);
    service->setSdkPositioningEnabled(false);
    offerAndSubscribe();
    std::vector<std::size_t> dueCalls;
    for (std::size_t call = 1; call <= 12; ++call) {
        advanceMs(200);
        service->sendDR(drRecord());
        const auto mapInfo = newMapInfo();
        const auto positions = newPositions();
        ASSERT_EQ(positions.size(), 1u);
        if (mapInfo.empty()) {
            EXPECT_EQ(typesOf(positions[0]), std::vector<std::uint32_t>{1});
            continue;
        }
        dueCalls.push_back(call);
        ASSERT_EQ(mapInfo.size(), 1u);
        const DT_posMapInfo_struct& m = mapInfo[0].at(0);
        EXPECT_EQ(m.mapInfoValue0.value(), 1u);
        EXPECT_EQ(m.mapInfoFlag1.value(), false);
        EXPECT_EQ(static_cast<std::uint32_t>(m.roadStatus.value()), 2u);
        EXPECT_EQ(static_cast<std::uint32_t>(m.mapInfoStatus21.value()), 3u);
        EXPECT_EQ(static_cast<std::uint32_t>(m.mapInfoStatus25.value()), 4u);
        EXPECT_EQ(m.preciseLocalTimeSeconds.value(), drRecord().preciseLocalTimeSeconds.value());
        EXPECT_FALSE(m.linkIdUpper.has_value());
        EXPECT_EQ(typesOf(positions[0]), (std::vector<std::uint32_t>{2, 1}));
        EXPECT_EQ(positions[0][0].latitude.value(), positions[0][1].latitude.value());
    }
    EXPECT_EQ(dueCalls, (std::vector<std::size_t>{6, 12}));
    ASSERT_EQ(mmPositions.size(), 2u);
    EXPECT_EQ(static_cast<std::uint32_t>(mmPositions[0].positionType.value()), 1u);
    EXPECT_EQ(static_cast<std::uint32_t>(mmMapInfo[0].mapInfoStatus25.value()), 4u);
    std::size_t lines = 0;
    for (const auto& r : sink.records()) {
        if (r.contextId == posServiceImpl::kContextId && !r.arguments.empty() && r.arguments[0] == kDrAsMmText) {
            EXPECT_EQ(r.arguments, (std::vector<std::string>{kDrAsMmText, "1200", "ms"}));
            ++lines;
        }
    }
    EXPECT_EQ(lines, 2u);
}

TEST_F(SendDrTest, WithSdkOnEveryCallIsDueWhileNoMapInfoCameFor3s)
{
    service->setSdkPositioningEnabled(true);
    offerAndSubscribe();
    advanceMs(3000);
    service->sendDR(drRecord());
    EXPECT_TRUE(newMapInfo().empty());
    for (int i = 0; i < 3; ++i) {
        advanceMs(1);
        service->sendDR(drRecord());
        EXPECT_EQ(newMapInfo().size(), 1u);
    }
    service->updateMapInfo({DT_posMapInfo_struct{}});
    advanceMs(100);
    service->sendDR(drRecord());
    EXPECT_EQ(newMapInfo().size(), 1u);  // only updateMapInfo's own record
    const auto log = serviceLog();
    EXPECT_EQ(std::count(log.begin(), log.end(), kDrAsMmSdkText), 3);
    EXPECT_EQ(mmPositions.size(), 3u);
}

TEST_F(SendDrTest, LatencyIsTheDistanceOfTheTimeStampFromNow)
{
    service->setSdkPositioningEnabled(true);
    offerAndSubscribe();
    advanceMs(20);
    const DT_positions_struct stamped = drRecord();
    advanceMs(-20);
    service->updateMapInfo({});
    service->sendDR(stamped);  // 20 ms ahead
    advanceMs(40);
    service->sendDR(stamped);  // 20 ms behind
    const auto sent = newPositions();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].at(0).latency.value(), 20000u);
    EXPECT_EQ(sent[1].at(0).latency.value(), 20000u);
}

TEST_F(SendDrTest, WithoutItsTimeMembersOnlyThePlaceholderGoesOut)
{
    service->setSdkPositioningEnabled(true);
    offerAndSubscribe();
    advanceMs(3001);
    DT_positions_struct d = drRecord();
    d.preciseLocalTimeNanoseconds.reset();
    service->sendDR(d);
    EXPECT_TRUE(newPositions().empty());
    const auto mapInfo = newMapInfo();
    ASSERT_EQ(mapInfo.size(), 1u);
    EXPECT_TRUE(mapInfo[0].at(0).preciseLocalTimeSeconds.has_value());
    EXPECT_FALSE(mapInfo[0].at(0).preciseLocalTimeNanoseconds.has_value());
    EXPECT_EQ(mmPositions.size(), 1u);
}

TEST_F(SendDrTest, TheDifferenceIsTakenOn31BitsAcrossTheWrap)
{
    service->setSdkPositioningEnabled(false);
    service->setMmNewPositionCalculationIntervalMS(1000);
    // Just below a multiple of 2^31 ms, so the next low-31-bit value wraps.
    const std::int64_t period = std::int64_t{1} << 31;
    nowMs = (nowMs / period + 1) * period - 100;
    advanceMs(0);
    offerAndSubscribe();
    advanceMs(200);
    service->sendDR(drRecord());
    EXPECT_TRUE(newMapInfo().empty());
    EXPECT_TRUE(mmPositions.empty());
}

class TraceTest : public ServiceFixture {
protected:
    TraceTest() : ServiceFixture(ara::log::LogLevel::kVerbose) {}

    std::vector<nlohmann::json> sentTraces() const
    {
        std::vector<nlohmann::json> traces;
        for (const auto& r : sink.records()) {
            if (r.text.find("\"Event_update_tx\"") != std::string::npos) {
                traces.push_back(nlohmann::json::parse(r.text));
            }
        }
        return traces;
    }
};

TEST_F(TraceTest, SentValuesAreTracedAtDebugWithEveryMember)
{
    offerAndSubscribe();
    DT_positions_struct first = record(2, 5);
    first.latitude = 52.0;
    service->updatePositions({first, DT_positions_struct{}});
    idle();
    const auto traces = sentTraces();
    ASSERT_EQ(traces.size(), 3u);  // init's two placeholders, then the update
    EXPECT_EQ(traces[0]["1_incident"]["2_Event_id"], 1u);
    EXPECT_EQ(traces[1]["1_incident"]["2_Event_id"], 0u);
    const auto& trace = traces[2];
    EXPECT_EQ(trace["1_incident"]["1_id"], "Event_update_tx");
    EXPECT_EQ(trace["1_incident"]["2_Event_id"], 1u);
    const auto& elements = trace["2_data"]["1_vector"];
    ASSERT_EQ(elements.size(), 2u);
    for (const auto& element : elements) {
        EXPECT_EQ(element.size(), 3u * 36u);
    }
    EXPECT_EQ(elements[0]["1_3optional"], 2);
    EXPECT_EQ(elements[0]["2_3optional"], 5u);
    EXPECT_EQ(elements[0]["3_3optional"], 52.0);
    EXPECT_TRUE(elements[0]["4_3optional"].is_null());
    EXPECT_TRUE(elements[1]["1_3optional"].is_null());
    EXPECT_EQ(elements[1]["36_1WireType"], 2);
    EXPECT_EQ(elements[1]["36_2DataID"], 35u);
}

TEST_F(PosServiceTest, NoSentValueTraceAtInfo)
{
    offerAndSubscribe();
    service->updatePositions({record(2, 1)});
    idle();
    for (const auto& r : sink.records()) {
        EXPECT_EQ(r.text.find("Event_update_tx"), std::string::npos) << r.text;
    }
}

}  // namespace
}  // namespace positioning_test
