// Two transports in one process, over UDP and over TCP: discovery, notifications, method calls with
// their codes, withdrawal, subscription renewal and expiry, TCP resets, a StopOffer that the next
// Offer takes back; every wait has a generous limit.
#include "vo/com/someip/someip_transport.h"
#include "vo/com/someip/someip_transport_hooks.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace {

using namespace vo::com::someip;
using namespace vo::com::transport;
using namespace std::chrono_literals;

constexpr auto kLimit = 10s;
const char* const kInterface = "test::Probe";

/// Everything the transports hand to the test, with bounded waits for it.
struct Recorder {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::vector<std::string>> lists;
    std::vector<Bytes> events;
    std::vector<std::pair<std::uint16_t, Subscriber_id>> subscriptions;
    std::vector<std::pair<std::uint8_t, Bytes>> replies;

    template <typename F>
    void change(F f)
    {
        std::lock_guard<std::mutex> lock(mutex);
        f();
        changed.notify_all();
    }
    bool wait(const std::function<bool()>& done)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, kLimit, done);
    }
};

struct Probe_provider : Provider {
    explicit Probe_provider(Recorder& r) : recorder(r) {}
    void on_request(std::uint16_t method, std::uint16_t, const Bytes& request, Reply_function reply) override
    {
        if (!reply) {
            return;
        }
        Bytes answer = request;
        answer.push_back(static_cast<std::uint8_t>(method));
        reply(method == 1 ? 0x21 : 0, answer);
        reply(0, {0xEE});  // only the first reply counts
    }
    void on_subscribe(std::uint16_t event, Subscriber_id subscriber) override
    {
        recorder.change([&] { recorder.subscriptions.emplace_back(event, subscriber); });
    }
    Recorder& recorder;
};

struct Probe_consumer : Consumer {
    explicit Probe_consumer(Recorder& r) : recorder(r) {}
    void on_event(std::uint32_t, const Bytes& payload) override
    {
        recorder.change([&] { recorder.events.push_back(payload); });
    }
    Recorder& recorder;
};

Deployment deployment(std::uint16_t peer_sd_port, Protocol protocol = Protocol::kUdp)
{
    Deployment d;
    if (peer_sd_port != 0) {
        d.sd_peers.push_back({"127.0.0.1", peer_sd_port});
    }
    Service_deployment s;
    s.interface = kInterface;
    s.instance = "1";
    s.service_id = 0x4242;
    s.instance_id = 1;
    s.major = 2;
    s.protocol = protocol;
    s.event_ids = {0x8001, 0x8002};
    s.eventgroup = 1;
    s.method_ids = {0x0001, 0x0002};
    s.reply_time_limit = 10s;
    s.peers = {"127.0.0.1"};
    d.services.push_back(s);
    return d;
}

class Someip_transport_over : public ::testing::TestWithParam<Protocol> {};

TEST_P(Someip_transport_over, two_transports_find_notify_call_and_withdraw)
{
    Recorder provider_side;
    Recorder consumer_side;
    auto provider_transport = std::make_unique<Someip_transport>(deployment(0, GetParam()));
    Someip_transport consumer_transport(deployment(provider_transport->sd_endpoint().port, GetParam()));
    const Instance_address address{kInterface, "1"};

    consumer_transport.watch(kInterface, "*", [&](const std::vector<std::string>& list) {
        consumer_side.change([&] { consumer_side.lists.push_back(list); });
    });
    ASSERT_TRUE(consumer_side.wait([&] { return !consumer_side.lists.empty(); }));
    consumer_side.change([&] { EXPECT_TRUE(consumer_side.lists[0].empty()); });
    provider_transport->offer(address, std::make_shared<Probe_provider>(provider_side));
    ASSERT_TRUE(consumer_side.wait([&] { return consumer_side.lists.back() == std::vector<std::string>{"1"}; }));
    EXPECT_TRUE(consumer_transport.is_available(address));

    auto consumer = std::make_shared<Probe_consumer>(consumer_side);
    consumer_transport.subscribe(address, 1, consumer);
    ASSERT_TRUE(provider_side.wait([&] { return provider_side.subscriptions.size() == 2; }));
    provider_transport->notify(address, 1, 0, Bytes{1, 2, 3});
    provider_transport->notify_one(address, 1, provider_side.subscriptions[1].second, 0, Bytes{4});
    provider_transport->notify(address, 0, 0, Bytes{9});  // no subscriber of event 0
    ASSERT_TRUE(consumer_side.wait([&] { return consumer_side.events.size() == 2; }));
    EXPECT_EQ(consumer_side.events[0], (Bytes{1, 2, 3}));
    EXPECT_EQ(consumer_side.events[1], (Bytes{4}));

    for (std::uint16_t method : {0, 1, 5}) {
        consumer_transport.request(address, method, Bytes{7}, [&](std::uint8_t code, Bytes payload) {
            consumer_side.change([&] { consumer_side.replies.emplace_back(code, payload); });
        });
    }
    ASSERT_TRUE(consumer_side.wait([&] { return consumer_side.replies.size() == 3; }));
    std::sort(consumer_side.replies.begin(), consumer_side.replies.end());
    EXPECT_EQ(consumer_side.replies[0], (std::pair<std::uint8_t, Bytes>{0x00, {7, 0}}));
    EXPECT_EQ(consumer_side.replies[1], (std::pair<std::uint8_t, Bytes>{0x21, {7, 1}}));
    EXPECT_EQ(consumer_side.replies[2].first, kUnknownMethod);

    provider_transport->stop_offer(address);
    ASSERT_TRUE(consumer_side.wait([&] { return consumer_side.lists.back().empty(); }));
    EXPECT_FALSE(consumer_transport.is_available(address));
    consumer_transport.request(address, 0, Bytes{}, [&](std::uint8_t code, Bytes) {
        consumer_side.change([&] { consumer_side.replies.emplace_back(code, Bytes{}); });
    });
    ASSERT_TRUE(consumer_side.wait([&] { return consumer_side.replies.size() == 4; }));
    EXPECT_EQ(consumer_side.replies[3].first, kServiceNotAvailable);
    EXPECT_EQ(consumer_transport.faults().total(), 0u);
    EXPECT_EQ(provider_transport->faults().total(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Protocols, Someip_transport_over, ::testing::Values(Protocol::kUdp, Protocol::kTcp),
                         [](const auto& info) { return info.param == Protocol::kUdp ? "udp" : "tcp"; });

/// Polls `done` until it holds or the generous limit has passed.
bool eventually(const std::function<bool()>& done)
{
    const auto deadline = std::chrono::steady_clock::now() + kLimit;
    while (!done() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(5ms);
    }
    return done();
}

/// A provider and a consumer transport with the consumer watching, the instance found.
struct Pair {
    explicit Pair(Deployment provider_deployment, Deployment consumer_deployment = deployment(0))
        : provider(std::move(provider_deployment))
    {
        consumer_deployment.sd_peers = {{"127.0.0.1", provider.sd_endpoint().port}};
        consumer = std::make_unique<Someip_transport>(consumer_deployment);
        consumer->watch(kInterface, "*", [](const std::vector<std::string>&) {});
        provider.offer(address, std::make_shared<Probe_provider>(provider_side));
    }
    bool found() { return eventually([&] { return consumer->is_available(address); }); }

    const Instance_address address{kInterface, "1"};
    Recorder provider_side;
    Someip_transport provider;
    std::unique_ptr<Someip_transport> consumer;
};

TEST(Someip_transport, a_tcp_message_over_the_limit_resets_the_connection_and_fails_the_call)
{
    Deployment limited = deployment(0, Protocol::kTcp);
    limited.services[0].message_limit = 64;
    Recorder consumer_side;
    Pair pair(limited, deployment(0, Protocol::kTcp));
    ASSERT_TRUE(pair.found());
    auto call = [&](Bytes payload) {
        const std::size_t before = consumer_side.replies.size();
        pair.consumer->request(pair.address, 0, std::move(payload), [&](std::uint8_t code, Bytes) {
            consumer_side.change([&] { consumer_side.replies.emplace_back(code, Bytes{}); });
        });
        EXPECT_TRUE(consumer_side.wait([&] { return consumer_side.replies.size() == before + 1; }));
        std::lock_guard<std::mutex> lock(consumer_side.mutex);
        return consumer_side.replies.back().first;
    };
    EXPECT_EQ(call(Bytes(100, 1)), kServiceNotAvailable);
    EXPECT_EQ(pair.provider.faults().count(Fault::kOverLimit), 1u);
    // A renewed offer connects again, and a call within the limit is answered.
    EXPECT_TRUE(eventually([&] { return call(Bytes{3}) == kOk; }));
    pair.consumer->close();
}

TEST(Someip_transport, an_eventgroup_is_subscribed_only_while_an_event_is_and_runs_out_without_renewal)
{
    Deployment quick = deployment(0);
    quick.offer_ttl = 1;
    Pair pair(quick, quick);
    ASSERT_TRUE(pair.found());
    Recorder consumer_side;
    auto consumer = std::make_shared<Probe_consumer>(consumer_side);
    const Subscriber_id first = pair.consumer->subscribe(pair.address, 0, consumer);
    const Subscriber_id second = pair.consumer->subscribe(pair.address, 1, consumer);
    ASSERT_TRUE(eventually([&] { return test_hooks(pair.provider).subscriber_count(pair.address) == 1; }));
    pair.consumer->unsubscribe(first);
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(test_hooks(pair.provider).subscriber_count(pair.address), 1u);
    pair.consumer->unsubscribe(second);
    ASSERT_TRUE(eventually([&] { return test_hooks(pair.provider).subscriber_count(pair.address) == 0; }));

    pair.consumer->subscribe(pair.address, 0, consumer);
    ASSERT_TRUE(eventually([&] { return test_hooks(pair.provider).subscriber_count(pair.address) == 1; }));
    std::this_thread::sleep_for(2500ms);  // more than twice the TTL: the renewals keep it
    EXPECT_EQ(test_hooks(pair.provider).subscriber_count(pair.address), 1u);
    pair.consumer->close();  // no unsubscription: the subscription runs out
    EXPECT_TRUE(eventually([&] { return test_hooks(pair.provider).subscriber_count(pair.address) == 0; }));
}

TEST(Someip_transport, a_subscription_from_an_unlisted_address_is_ignored_and_counted)
{
    Deployment listed_elsewhere = deployment(0);
    listed_elsewhere.services[0].peers = {"127.0.0.2"};
    Pair pair(listed_elsewhere);
    ASSERT_TRUE(pair.found());
    Recorder consumer_side;
    pair.consumer->subscribe(pair.address, 0, std::make_shared<Probe_consumer>(consumer_side));
    EXPECT_TRUE(eventually([&] { return pair.provider.faults().count(Fault::kUnlistedSender) > 0; }));
    EXPECT_EQ(test_hooks(pair.provider).subscriber_count(pair.address), 0u);
    EXPECT_TRUE(pair.provider_side.subscriptions.empty());
}

TEST(Someip_transport, an_offer_from_an_unlisted_address_is_ignored_and_counted)
{
    Deployment listed_elsewhere = deployment(0);
    listed_elsewhere.services[0].peers = {"127.0.0.2"};
    Someip_transport consumer_transport(listed_elsewhere);
    Someip_transport provider_transport(deployment(consumer_transport.sd_endpoint().port));
    Recorder provider_side;
    provider_transport.offer({kInterface, "1"}, std::make_shared<Probe_provider>(provider_side));
    // The counter rises once the offer has come in; polled with a generous limit.
    const auto deadline = std::chrono::steady_clock::now() + kLimit;
    while (consumer_transport.faults().count(Fault::kUnlistedSender) == 0 &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(5ms);
    }
    EXPECT_GT(consumer_transport.faults().count(Fault::kUnlistedSender), 0u);
    EXPECT_FALSE(consumer_transport.is_available({kInterface, "1"}));
}

TEST(Someip_transport, a_stop_offer_keeps_the_connection_and_subscription_for_the_providers_next_offer)
{
    Pair pair(deployment(0, Protocol::kTcp), deployment(0, Protocol::kTcp));
    ASSERT_TRUE(pair.found());
    Recorder consumer_side;
    auto consumer = std::make_shared<Probe_consumer>(consumer_side);
    pair.consumer->subscribe(pair.address, 0, consumer);
    ASSERT_TRUE(eventually([&] { return test_hooks(pair.provider).subscriber_count(pair.address) == 1; }));

    // A StopOffer from the provider's SD endpoint, as a spoofer on its address can send one.
    sd::Entry stop;
    stop.type = sd::kOfferService;
    stop.service = 0x4242;
    stop.instance = 1;
    stop.major = 2;
    stop.ttl = 0;
    sd::Message message;
    message.entries = {stop};
    test_hooks(*pair.consumer).receive_sd(pair.provider.sd_endpoint(), make_message(sd::header(1), sd::write(message)));
    EXPECT_FALSE(pair.consumer->is_available(pair.address));

    // The subscription still carries events, and the provider's next Offer lists the instance again
    // on the same connection.
    pair.provider.notify(pair.address, 0, 0, Bytes{8});
    ASSERT_TRUE(consumer_side.wait([&] { return consumer_side.events.size() == 1; }));
    EXPECT_TRUE(pair.found());
    EXPECT_EQ(test_hooks(pair.provider).connection_count(pair.address), 1u);
    EXPECT_EQ(test_hooks(pair.provider).subscriber_count(pair.address), 1u);
    pair.provider.notify(pair.address, 0, 0, Bytes{9});
    ASSERT_TRUE(consumer_side.wait([&] { return consumer_side.events.size() == 2; }));
    EXPECT_EQ(pair.provider.faults().total(), 0u);
    pair.consumer->close();
}

}  // namespace
