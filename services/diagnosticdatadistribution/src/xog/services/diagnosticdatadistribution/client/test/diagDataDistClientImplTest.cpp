// The data-distribution client on a fake DiagnosticDataDistribution service: records read on
// every notification, applied only when valid and new, failures passed on, the service lost and
// found again, and the locks under the application's handler pattern.
#include "xog/services/diagnosticdatadistribution/client/diagDataDistClientImpl.h"
#include "xog/services/diagnosticdatadistribution/datatypes/test/ReplyBytes.h"

#include "xog/services/common/client/test/ClientTestBench.h"

#include "vo/com/exceptions.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace diagDataDistClient {
namespace {

using namespace tlvtest;
using vo::com::testing::Fake_service;

constexpr std::uint16_t kValuesMethod = DiagnosticDataDistribution::getDiagnosticDataValues::kIndex;
constexpr std::uint16_t kHashEvent = DiagnosticDataDistribution::dataValuesHash::Notify::kIndex;

// Decodes to an axle distance of 1.0 m, z 2.0 m, y 3.0 m and x 0.1 m.
const RawData kAntenna{0x00, 0x64, 0x00, 0xC8, 0x01, 0x2C, 0x00, 0x0A};
// Decodes to 50 vertices (00 00 32), an interval of 20000 (4E 20) and a sigma of 4.0 (01 90), with
// GNSS, lane markings and camera odometry on and the other inputs off.
const RawData kRepliedConfiguration{0x00, 0x00, 0x32, 0x4E, 0x20, 0x01, 0x01, 0x90, 0x00, 0x01,
                             0x00, 0x00, 0x01, 0x01, 0x00, 0x0A, 0x00, 0x00, 0x01, 0x01};

const Bytes kNotification = payload({element(m32(0x2001, 1))});

/// The last identifier of a getDiagnosticDataValues request.
std::uint64_t requestedId(const Bytes& request)
{
    std::uint64_t id = 0;
    // A request shorter than eight bytes is read from its start, because the unsigned subtraction
    // would wrap.
    for (std::size_t i = request.size() >= 8 ? request.size() - 8 : 0; i < request.size(); ++i) {
        id = (id << 8) | request[i];
    }
    return id;
}

// Runs the client against a fake service that picks its reply by the requested identifier. `mutex`
// guards the replies and the recorded handler calls, which threads other than the test's also
// touch.
class DiagDataDistClient : public ::testing::Test {
protected:
    // The reply for one identifier; with a code other than 0 the call fails.
    struct Served {
        std::uint8_t code = 0;
        Bytes payload;
    };

    DiagDataDistClient()
    {
        serve(kAntennaOffsetId, dddtest::reply(kAntenna));
        serve(kZavConfigurationId, dddtest::reply(kRepliedConfiguration));
        // The reply is looked up at each request, so a later serve() takes effect from the next
        // call on.
        bench.service.answer(kValuesMethod, [this](const Bytes& request) {
            std::lock_guard<std::mutex> lock(mutex);
            const Served& s = served[requestedId(request)];
            return std::make_pair(s.code, s.payload);
        });
    }

    void serve(std::uint64_t id, Bytes payload, std::uint8_t code = 0)
    {
        std::lock_guard<std::mutex> lock(mutex);
        served[id] = Served{code, std::move(payload)};
    }

    /// The application's pattern: an update on a thread of its own, waited for.
    void start(bool withConfiguration = true)
    {
        if (withConfiguration) {
            client.setZavConfigurationHandler([this](const ZavConfiguration& c) {
                // Read before `mutex` is taken. The call would hang if the client still held its
                // value mutex while running the handler, so each test that gets here checks that
                // too.
                const SensorSetup setup = client.getSensorSetup();  // as the application reads it
                std::lock_guard<std::mutex> lock(mutex);
                configurations.push_back(c);
                setups.push_back(setup);
            });
        }
        client.setDataValuesHashHandler([this](datatypes::DT_dataValuesHash_struct element) {
            {
                std::lock_guard<std::mutex> lock(mutex);
                elements.push_back(element);
            }
            // `task` goes out of scope at the end of the handler; when it runs on a thread of its
            // own, its destructor waits for the update. Its result is never fetched, so an
            // exception from the update does not leave the handler.
            auto task = std::async(std::launch::async | std::launch::deferred,
                                   [this] { client.updateAdaptationValues(); });
        });
        // Both handlers are in place by now, as the client requires before init().
        bench.service.offer("A");
        client.init();
        bench.idle();
    }

    void notify(const Bytes& bytes = kNotification)
    {
        // Waits for the delivery and the update it starts, so that a test can check the results
        // right after notify().
        bench.service.send("A", kHashEvent, bytes);
        bench.idle();
    }

    // Also checks that each request went to getDiagnosticDataValues, so it does not suit a test
    // that calls the other method.
    std::vector<std::uint64_t> requestedIds() const
    {
        std::vector<std::uint64_t> ids;
        for (const auto& r : bench.service.requests()) {
            EXPECT_EQ(r.method, kValuesMethod);
            ids.push_back(requestedId(r.payload));
        }
        return ids;
    }

    std::size_t newRecordTexts() const
    {
        std::size_t n = 0;
        for (const auto& r : bench.records("DDDC")) {
            // Searching backwards from position 0 can match only at the start of the text. Both
            // record titles begin this way, so an update with two new records adds 2.
            n += r.text.rfind("Got new adaptation values", 0) == 0 ? 1 : 0;
        }
        return n;
    }

    std::size_t configurationCalls()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return configurations.size();
    }

    xog::services::common::testing::ClientTestBench bench{DiagnosticDataDistribution::kName};
    std::mutex mutex;
    std::map<std::uint64_t, Served> served;
    std::vector<ZavConfiguration> configurations;
    std::vector<SensorSetup> setups;
    std::vector<datatypes::DT_dataValuesHash_struct> elements;
    // The last member and so the first destroyed: its destructor stops the handlers while the
    // mutex, the vectors and the bench still exist.
    diagDataDistClientImpl client;
};

TEST_F(DiagDataDistClient, FirstValidRecordsAreAppliedAndTheSameAgainChangesNothing)
{
    start();
    EXPECT_EQ(bench.records("DDDC").at(0).text, "enter DaigDataDistClientImpl::init()");
    EXPECT_EQ(bench.incidentEvents("Field_subscribe"), (std::vector<int>{0}));
    notify();

    const AntennaOffset offset = client.getAntennaOffset();
    EXPECT_DOUBLE_EQ(offset.x, 0.1);
    EXPECT_DOUBLE_EQ(offset.axleDistance, 1.0);
    // Entries 1 and 7 fall from their default 1 to 0, 2 and 10 both come from the camera odometry
    // byte, and 8 keeps its default.
    const SensorSetup expected{1, 0, 1, 0, 0, 0, 0, 0, 1, 1, 1};
    EXPECT_EQ(client.getSensorSetup(), expected);
    ASSERT_EQ(configurationCalls(), 1u);
    EXPECT_EQ(configurations[0].maxNumOptimizableVertices, 50u);
    EXPECT_EQ(configurations[0].intervalLengthOptimizableVertices, 20000u);
    EXPECT_EQ(setups[0], expected);  // the handler sees the new setup
    EXPECT_EQ(newRecordTexts(), 2u);
    EXPECT_EQ(bench.service.requests().at(0).payload,
              (Bytes{0, 0, 0, 0, 0, 0, 0, 0x0C, 0, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0x05, 0xDC}));

    notify();
    // Both records are requested again, since only a comparison with the kept bytes shows that
    // nothing is new.
    EXPECT_EQ(requestedIds(), (std::vector<std::uint64_t>{1500, 1501, 1500, 1501}));
    EXPECT_EQ(newRecordTexts(), 2u);
    EXPECT_EQ(configurationCalls(), 1u);
    EXPECT_EQ(client.getSensorSetup(), expected);
}

TEST_F(DiagDataDistClient, AConfigurationDifferingOnlyInUnreadBytesCountsAsNew)
{
    start();
    notify();
    RawData changed = kRepliedConfiguration;
    // Byte 16 is read into no field, but the comparison works on raw bytes, so the handler is
    // called a second time and one more text is logged.
    changed[16] = 0x12;
    serve(kZavConfigurationId, dddtest::reply(changed));
    notify();
    EXPECT_EQ(configurationCalls(), 2u);
    EXPECT_EQ(newRecordTexts(), 3u);
}

TEST_F(DiagDataDistClient, InvalidRepliesChangeNothing)
{
    start();
    // Three reasons to refuse a reply: status 1, one byte too few (7 and 19) and one byte too many
    // (9 and 21).
    const std::vector<std::pair<Bytes, Bytes>> replies{
        {dddtest::reply(kAntenna, 1), dddtest::reply(kRepliedConfiguration, 1)},
        {dddtest::reply(RawData(kAntenna.begin(), kAntenna.end() - 1)), dddtest::reply(RawData(19, 1))},
        {dddtest::reply(cat({kAntenna, Bytes{0}})), dddtest::reply(cat({kRepliedConfiguration, Bytes{0}}))},
    };
    for (const auto& [antenna, configuration] : replies) {
        serve(kAntennaOffsetId, antenna);
        serve(kZavConfigurationId, configuration);
        notify();
    }
    // Three rounds of two requests: a refused antenna record does not keep the configuration from
    // being requested.
    EXPECT_EQ(requestedIds().size(), 6u);
    EXPECT_DOUBLE_EQ(client.getAntennaOffset().x, 0.0);
    EXPECT_EQ(client.getSensorSetup(), kDefaultSensorSetup);
    EXPECT_EQ(configurationCalls(), 0u);
    EXPECT_EQ(newRecordTexts(), 0u);
}

TEST_F(DiagDataDistClient, WithoutAConfigurationHandlerOnlyTheAntennaOffsetIsAsked)
{
    start(false);
    notify();
    EXPECT_EQ(requestedIds(), (std::vector<std::uint64_t>{1500}));
    EXPECT_DOUBLE_EQ(client.getAntennaOffset().z, 2.0);
    // Without a handler record 1501 is never applied, so the setup stays at its default.
    EXPECT_EQ(client.getSensorSetup(), kDefaultSensorSetup);
}

TEST_F(DiagDataDistClient, EmptyOrRefusedNotificationsStartNoUpdate)
{
    start();
    // An empty list has no first element to hand on, so the application's handler is not called.
    notify(be32(0));
    notify(payload({element(m64(0x3001, 7))}));  // data id 1 with wire type 3
    EXPECT_TRUE(requestedIds().empty());
    EXPECT_TRUE(elements.empty());
    EXPECT_EQ(bench.incidentEvents("Event_deserialize_exception"), (std::vector<int>{0}));

    notify(payload({element(m32(0x2002, 5))}));
    notify(payload({element(m64(0x3001, 7))}));  // the refused one leaves the cached sample alone
    // Only the sample with the value 5 arrives. The refused one after it neither calls the handler
    // again nor starts an update, which leaves one element and two requests.
    ASSERT_EQ(elements.size(), 1u);
    EXPECT_EQ(elements[0].value2, 5u);
    EXPECT_EQ(requestedIds().size(), 2u);
}

TEST_F(DiagDataDistClient, TheServiceGoneAndBackGivesANewProxySubscribedAgain)
{
    start();
    bench.service.stop_offer("A");
    bench.idle();
    // The client still has its old proxy here, so the call throws; the empty result is kept for
    // the time before any proxy exists.
    EXPECT_THROW(client.updateAdaptationValues(), vo::com::Service_not_available_exception);
    EXPECT_EQ(bench.sink.count("DDDC", ara::log::LogLevel::kError,
                               "updateAdaptationValues failed: Service not available exception"),
              1u);
    EXPECT_TRUE(requestedIds().empty());  // nothing was sent

    bench.service.offer("A");
    bench.idle();
    // The second entry is the subscription made on the new proxy.
    EXPECT_EQ(bench.incidentEvents("Field_subscribe"), (std::vector<int>{0, 0}));
    notify();
    EXPECT_EQ(requestedIds(), (std::vector<std::uint64_t>{1500, 1501}));
    EXPECT_EQ(configurationCalls(), 1u);
}

TEST_F(DiagDataDistClient, BeforeTheServiceIsFoundACallGivesAnEmptyResult)
{
    const auto result = client.requestDiagnosticDataValues(0, datatypes::DT_ListOfIds{{1500}});
    EXPECT_EQ(result, datatypes::DiagnosticDataResult{});
    // Must not throw without a proxy: the empty result fails the length check and the offset stays
    // 0.0.
    client.updateAdaptationValues();
    EXPECT_DOUBLE_EQ(client.getAntennaOffset().axleDistance, 0.0);
}

TEST_F(DiagDataDistClient, GetDiagnosticDataGoesOutWithItsTwoArguments)
{
    start();
    Bytes request;
    bench.service.answer(DiagnosticDataDistribution::getDiagnosticData::kIndex, [&request](const Bytes& r) {
        request = r;
        return std::make_pair(std::uint8_t{0}, dddtest::reply({0x01}, 2));
    });
    const auto result = client.requestDiagnosticData(3, 4);
    EXPECT_EQ(request, cat({be32(3), be32(4)}));
    EXPECT_EQ(result.rawData, (Bytes{0x01}));
    // The status comes back as received, because only fetchNew judges it.
    EXPECT_EQ(result.status, 2u);
}

TEST_F(DiagDataDistClient, AfterDeinitNotificationsStopAndTheValuesStayReadable)
{
    start();
    notify();
    client.deinit();
    EXPECT_EQ(bench.incidentEvents("Field_unsubscribe"), (std::vector<int>{0}));
    // A valid record that differs from the kept one, so a client that was still listening would
    // change y from 3.0 to 0.0.
    serve(kAntennaOffsetId, dddtest::reply(RawData(8, 0)));
    notify();
    EXPECT_EQ(requestedIds().size(), 2u);
    EXPECT_DOUBLE_EQ(client.getAntennaOffset().y, 3.0);
}

struct FailedReply {
    std::uint8_t code;
    Bytes payload;
    std::uint8_t transportCode;  // 0: Service_not_available_exception
};

TEST_F(DiagDataDistClient, FailedRepliesRaiseTheBindingsExceptions)
{
    start();
    Bytes pastEnd = dddtest::reply(kAntenna);
    pastEnd[3] = 0xF0;  // L beyond the payload
    // 0x81, 0x82 and 0x86 come through unchanged, and 0xFF becomes the service exception. The
    // unlisted code 0x05 ends as 0x8A, as does a reply with code 0 whose bytes cannot be decoded.
    const std::vector<FailedReply> cases{{0x81, {}, 0x81}, {0x82, {}, 0x82}, {0x86, {}, 0x86},
                                         {0xFF, {}, 0},    {0x05, {}, 0x8A}, {0x00, pastEnd, 0x8A}};
    for (const FailedReply& c : cases) {
        serve(kAntennaOffsetId, c.payload, c.code);
        try {
            client.requestDiagnosticDataValues(0, datatypes::DT_ListOfIds{{1500}});
            // Reports the failure without leaving the loop, so the remaining cases still run.
            ADD_FAILURE() << "no exception for code " << int(c.code);
        } catch (const vo::com::Transport_exception& e) {
            EXPECT_EQ(e.code(), c.transportCode);
        } catch (const vo::com::Service_not_available_exception&) {
            EXPECT_EQ(c.transportCode, 0);
        }
    }
}

TEST_F(DiagDataDistClient, AFailingAntennaCallSkipsTheConfiguration)
{
    start();
    serve(kAntennaOffsetId, {}, 0x82);
    EXPECT_THROW(client.updateAdaptationValues(), vo::com::Transport_exception);
    EXPECT_EQ(bench.sink.count("DDDC", ara::log::LogLevel::kError, "updateAdaptationValues failed: Transport exception"),
              1u);
    notify();  // the application's task keeps the exception
    // Two updates, one called directly and one by notification, each end after the failed request
    // for 1500.
    EXPECT_EQ(requestedIds(), (std::vector<std::uint64_t>{1500, 1500}));
    EXPECT_EQ(configurationCalls(), 0u);
}

TEST_F(DiagDataDistClient, UpdatesRunOneAtATime)
{
    start(false);
    // kLate holds the reply back until release_late(), which keeps the first update inside its
    // remote call with the update mutex taken.
    bench.service.answer(kValuesMethod, 0, dddtest::reply(kAntenna), Fake_service::Answer_mode::kLate);
    auto first = std::async(std::launch::async, [this] { client.updateAdaptationValues(); });
    // Waits for the first request, as otherwise the second task could take the update mutex first.
    while (bench.service.requests().empty()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    auto second = std::async(std::launch::async, [this] { client.updateAdaptationValues(); });
    EXPECT_EQ(second.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    EXPECT_EQ(bench.service.requests().size(), 1u);  // the second waits for the update mutex

    // Ends once a reply has been released and both requests are in; the second is sent only after
    // the first update is over.
    while (bench.service.release_late(kValuesMethod) == 0 || bench.service.requests().size() < 2) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    first.get();
    // The second reply may still be held back, so it keeps releasing; a plain get() could wait for
    // ever.
    while (second.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready) {
        bench.service.release_late(kValuesMethod);
    }
    second.get();
    // Both updates receive the same bytes, and the second finds them equal to the kept ones.
    EXPECT_EQ(newRecordTexts(), 1u);
}

TEST_F(DiagDataDistClient, NotificationsEveryTenMillisecondsWithReadersAlongside)
{
    start();
    std::atomic<bool> done{false};
    // Reads while updates run. The limits hold in any state: offsets stop at 10.0, and entry 0 is
    // 1 in the default as well as in the served record.
    std::thread reader([&] {
        while (!done) {
            const AntennaOffset o = client.getAntennaOffset();
            const SensorSetup s = client.getSensorSetup();
            EXPECT_LE(o.x, 10.0);
            EXPECT_LE(s[0], 1u);
        }
    });
    for (int i = 0; i < 20; ++i) {
        RawData configuration = kRepliedConfiguration;
        // Byte 17 reaches no field, but a new value each time makes the record differ from the one
        // before, so it is applied.
        configuration[17] = static_cast<std::uint8_t>(i);
        serve(kZavConfigurationId, dddtest::reply(configuration));
        // Sent without waiting for idle, so a notification can arrive while the previous update is
        // still running.
        bench.service.send("A", kHashEvent, kNotification);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (i == 10) {
            bench.service.offer("B");  // a second result: a new proxy on "A" while updates run
        }
    }
    bench.idle();
    done = true;
    reader.join();
    // Only a lower bound, because notifications that come close together can merge into one
    // update.
    EXPECT_GE(configurationCalls(), 1u);
    client.deinit();
}

}  // namespace
}  // namespace diagDataDistClient
