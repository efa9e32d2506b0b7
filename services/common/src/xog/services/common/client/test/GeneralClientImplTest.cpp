// The client frame on a test service: connections per find-service result, the common receive
// step and the common stop.
#include "../../tlv/test/TlvTestTypes.h"

#include "xog/services/common/client/GeneralClientImpl.h"
#include "xog/services/common/event/EventDecoder.h"
#include "xog/services/common/tlv/TlvSerialize.h"

#include "ara/com/internal/proxy/field.h"
#include "ara/com/internal/proxy/proxy.h"
#include "ara/log/capture.h"
#include "vo/com/runtime/component_singleton.h"
#include "vo/com/testing/fake_service.h"
#include "vo/com/testing/idle.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>

namespace tlvtest {
namespace {

namespace common = xog::services::common;
using vo::com::cpp_binding::proxy::Event;
using vo::com::cpp_binding::proxy::Received_message;
using zu::com::runtime::Serialized_payload;

// Event and method indices are counted separately, so the notifier and the getter can both be 0. A
// notification goes through decodeEvent into the event's buffer, while a getter reply is decoded
// straight into the return value.
struct TestService {
    static constexpr const char* kName = "xog::services::test::Test";
    static constexpr std::uint16_t kEventCount = 1;
    static constexpr std::uint16_t kMethodCount = 1;
    struct samples {
        using value_type = std::vector<AllKinds>;
        struct Notify {
            using value_type = std::vector<AllKinds>;
            static constexpr std::uint16_t kIndex = 0;
            static void event_data_received(Event<Notify>& event, const Received_message& message)
            {
                common::decodeEvent(event, message);
            }
        };
        struct Get {
            using Output = value_type;
            static constexpr std::uint16_t kIndex = 0;
            static Output deserialize_reply(const Serialized_payload& payload)
            {
                // A malformed reply raises out of this function, whereas decodeEvent catches the
                // same exceptions and counts them as failures.
                return tlv::decodeVector<AllKinds>(payload.bytes());
            }
        };
    };
};

class TestProxy : public ara::com::internal::proxy::Proxy<TestService> {
public:
    explicit TestProxy(const Handle_type& handle) : Proxy(handle), samples(port()) {}
    ara::com::internal::proxy::Field<TestService::samples> samples;
};

/// A client of the common form: the frame first, then its consumer.
class testClientImpl {
public:
    // Members are destroyed in reverse order, so `connects` and `consumer` would go before the
    // frame, although its callbacks use both. Shutting down in the destructor body ends those
    // callbacks while both still exist. The frame must bear a second call, because one test has
    // already shut it down by then.
    ~testClientImpl() { frame.shutdown(); }

    void init()
    {
        frame.init([this] {
            // The pointer is used unchecked, so the frame must already hold the new proxy when it
            // runs this callback.
            const auto proxy = frame.proxy();
            // The cache keeps one sample, so of several that arrive between two receive runs only
            // the newest remains.
            proxy->samples.Subscribe(ara::com::EventCacheUpdatePolicy::kNewestN, 1);
            proxy->samples.SetReceiveHandler([this] {
                frame.receive(&TestProxy::samples, consumer,
                              [](const std::vector<AllKinds>& sample) -> const AllKinds& { return sample.front(); });
            });
            // Counted last, so a test that reads 1 knows that the subscription and the handler of
            // that connection are in place.
            connects.fetch_add(1);
        });
    }
    void deinit()
    {
        frame.deinit([](TestProxy& proxy) { proxy.samples.Unsubscribe(); });
    }

    common::GeneralClientImpl<TestProxy> frame;
    std::function<void(AllKinds)> consumer;
    std::atomic<int> connects{0};
};

class GeneralClient : public ::testing::Test {
protected:
    void idle() { vo::com::testing::wait_until_idle(); }

    std::vector<std::string> frameLines() const
    {
        std::vector<std::string> lines;
        for (const auto& r : sink.records()) {
            // rfind with position 0 can match only at the start, which makes this a plain prefix
            // test.
            if (r.text.rfind("generalClientImpl:", 0) == 0) {
                lines.push_back(r.text);
            }
        }
        return lines;
    }
    std::size_t incidents(const std::string& id) const
    {
        std::size_t n = 0;
        for (const auto& r : sink.records()) {
            // The search text includes the key and both quotes, so an id matches only as a whole:
            // Field_subscribe does not count a longer id that begins with it.
            n += r.text.find("\"1_id\":\"" + id + "\"") != std::string::npos ? 1 : 0;
        }
        return n;
    }
    void send(const std::string& instance, std::uint32_t value)
    {
        AllKinds v;
        v.u32 = value;
        service.send(instance, 0, tlv::encodeVector(std::vector<AllKinds>{v}));
    }
    std::vector<std::uint32_t> delivered()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return values;
    }
    // The consumer runs on another thread than the test body, hence the lock here and in
    // delivered(). An element without u32 is recorded as 0. Until a test calls this, the consumer
    // is an empty function.
    void record()
    {
        client.consumer = [this](AllKinds v) {
            std::lock_guard<std::mutex> lock(mutex);
            values.push_back(v.u32.value_or(0));
        };
    }

    // The order of these members matters. The client comes last and is destroyed first, so its
    // shutdown still finds the service, the runtime, the mutex and the values its consumer writes
    // to. The sink comes first and captures until everything else is gone.
    ara::log::testing::CaptureSink sink{ara::log::LogLevel::kDebug};
    std::unique_ptr<vo::com::runtime::Component_singleton> runtime = std::make_unique<vo::com::runtime::Component_singleton>(
        "", false, vo::com::testing::one_worker_settings());
    vo::com::testing::Fake_service service{TestService::kName};
    std::mutex mutex;
    std::vector<std::uint32_t> values;
    testClientImpl client;
};

TEST_F(GeneralClient, ResultOfTwoLogsBothAndConnectsToTheFirst)
{
    // Both instances are offered before the search starts, so that one result lists them together.
    service.offer("A");
    service.offer("B");
    client.init();
    idle();
    EXPECT_EQ(frameLines(), (std::vector<std::string>{"generalClientImpl: Instance A is available",
                                                      "generalClientImpl: Instance B is available",
                                                      "generalClientImpl: connected to instance A"}));
    ASSERT_TRUE(client.frame.proxy());
    EXPECT_EQ(client.connects.load(), 1);
}

TEST_F(GeneralClient, EmptyResultChangesNothing)
{
    client.init();
    idle();
    EXPECT_FALSE(client.frame.proxy());
    EXPECT_TRUE(frameLines().empty());

    service.offer("A");
    idle();
    const auto proxy = client.frame.proxy();
    // Withdrawing the only instance gives an empty result, which must neither drop the proxy nor
    // connect again. The two lines expected below are the availability of A and the connection to
    // it.
    service.stop_offer("A");
    idle();
    EXPECT_EQ(client.frame.proxy(), proxy);
    EXPECT_EQ(client.connects.load(), 1);
    EXPECT_EQ(frameLines().size(), 2u);
}

TEST_F(GeneralClient, SameInstanceAgainMakesANewProxySubscribedAgain)
{
    record();
    service.offer("A");
    client.init();
    idle();
    const auto first = client.frame.proxy();
    service.offer("C");  // the next result lists A first again
    idle();
    const auto second = client.frame.proxy();
    ASSERT_TRUE(second);
    EXPECT_NE(second, first);
    EXPECT_EQ(client.connects.load(), 2);
    EXPECT_EQ(frameLines().back(), "generalClientImpl: connected to instance A");
    // One subscription per proxy: the first from init, the second from the result that followed
    // the offer of C.
    EXPECT_EQ(incidents("Field_subscribe"), 2u);

    send("A", 5);
    idle();
    // Exactly one 5 is expected. Were the replaced proxy still delivering, the value would appear
    // twice.
    EXPECT_EQ(delivered(), (std::vector<std::uint32_t>{5}));
}

TEST_F(GeneralClient, SamplesArrivingDuringAHandlerRunGiveOneMoreCallWithTheNewest)
{
    std::mutex gate;
    std::condition_variable changed;
    bool release = false;
    int calls = 0;
    // This consumer stays inside its first call until released and so holds the only worker. It
    // guards `values` with `gate`, not with the fixture's mutex, and the final check takes the
    // same lock.
    client.consumer = [&](AllKinds v) {
        std::unique_lock<std::mutex> lock(gate);
        values.push_back(v.u32.value_or(0));
        ++calls;
        changed.notify_all();
        // Waiting gives up the lock, so the test can see the call and set `release`. The flag
        // stays true, so the later call for 4 passes straight through.
        changed.wait(lock, [&] { return release; });
    };
    service.offer("A");
    client.init();
    idle();
    send("A", 1);
    {
        std::unique_lock<std::mutex> lock(gate);
        ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(20), [&] { return calls == 1; }));
    }
    send("A", 2);
    send("A", 3);
    send("A", 4);
    vo::com::testing::wait_until_delivered();  // 2, 3 and 4 are stored while the worker is held
    {
        std::lock_guard<std::mutex> lock(gate);
        release = true;
        changed.notify_all();
    }
    idle();
    std::lock_guard<std::mutex> lock(gate);
    // 1 was taken before the hold. Of 2, 3 and 4 the cache of one kept only 4, and the three
    // notifications led to a single further call.
    EXPECT_EQ(values, (std::vector<std::uint32_t>{1, 4}));
}

TEST_F(GeneralClient, EmptyConsumerOrEmptySampleDeliversNothing)
{
    service.offer("A");
    client.init();
    idle();
    // No consumer is set yet, and calling an empty std::function would throw. The sample must also
    // not turn up later, once record() has set one.
    send("A", 1);
    idle();
    record();
    // Four zero bytes are an array length of 0: a valid payload that decodes to an empty vector,
    // so it is stored and reaches the receive step instead of being refused.
    service.send("A", 0, Bytes{0, 0, 0, 0});
    idle();
    EXPECT_TRUE(delivered().empty());
    send("A", 2);
    idle();
    EXPECT_EQ(delivered(), (std::vector<std::uint32_t>{2}));
}

TEST_F(GeneralClient, DeinitStopsTheSearchAlsoWithoutProxy)
{
    client.init();
    idle();
    client.deinit();
    EXPECT_EQ(incidents("Field_unsubscribe"), 0u);
    EXPECT_EQ(incidents("Find_service_stop"), 1u);
    // An offer after deinit must find no search running, so neither a proxy nor a connect callback
    // may follow.
    service.offer("A");
    idle();
    EXPECT_FALSE(client.frame.proxy());
    EXPECT_EQ(client.connects.load(), 0);
}

TEST_F(GeneralClient, DeinitAfterConnectionUnsubscribesThenStopsTheSearch)
{
    record();
    service.offer("A");
    client.init();
    idle();
    client.deinit();
    // Ids are collected in log order, so the comparison checks the sequence and also that each
    // occurs once.
    std::vector<std::string> order;
    for (const auto& r : sink.records()) {
        for (const char* id : {"Field_unsubscribe", "Find_service_stop"}) {
            if (r.text.find(std::string("\"1_id\":\"") + id + "\"") != std::string::npos) {
                order.push_back(id);
            }
        }
    }
    EXPECT_EQ(order, (std::vector<std::string>{"Field_unsubscribe", "Find_service_stop"}));
    // deinit only ends the subscription and the search. Dropping the proxy is left to shutdown, as
    // the next test shows.
    EXPECT_TRUE(client.frame.proxy()) << "kept until the client goes";
    send("A", 3);
    idle();
    EXPECT_TRUE(delivered().empty());
}

TEST_F(GeneralClient, ShutdownWaitsForARunningReceiveHandler)
{
    std::promise<void> entered;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    client.consumer = [&](AllKinds) {
        // A promise can be set only once, so a second run of this consumer would throw. The send
        // after shutdown therefore relies on no further delivery.
        entered.set_value();
        released.wait();
    };
    service.offer("A");
    client.init();
    idle();
    send("A", 1);
    entered.get_future().wait();
    // shutdown blocks while the consumer is held, so it needs its own thread; called here
    // directly, it would never let the test reach the release.
    auto stopped = std::async(std::launch::async, [this] { client.frame.shutdown(); });
    // A timeout means shutdown is still waiting after 100 ms; had it ignored the running handler,
    // the future would be ready.
    EXPECT_EQ(stopped.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
    release.set_value();
    stopped.get();
    EXPECT_FALSE(client.frame.proxy());
    send("A", 2);
    idle();
}

}  // namespace
}  // namespace tlvtest
