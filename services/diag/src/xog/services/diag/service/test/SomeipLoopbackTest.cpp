// End to end over SOME/IP on the loopback interface: the skeletons offer on one SOME/IP transport,
// the diagnostic tester calls and subscribes through a second one, so every request, reply and
// event crosses UDP.
#include "DiagnosisFixture.h"

#include "vo/com/someip/someip_transport.h"

#include <condition_variable>
#include <mutex>

using pos::timeutils::timeutils;

namespace diagnosis_test {

namespace {

namespace someip = vo::com::someip;
namespace transport = vo::com::transport;

someip::Deployment deployment(std::uint16_t peerSdPort)
{
    someip::Deployment d;
    d.offer_ttl = 3;  // the default: a subscription outlives a receive thread held up on a loaded machine
    if (peerSdPort != 0) {
        d.sd_peers.push_back({"127.0.0.1", peerSdPort});
    }
    const std::uint16_t dids[] = {0x14A0, 0x14A1, 0x14A2, 0x14A3, 0x1190, 0x1191, 0x1192};
    for (const std::uint16_t did : dids) {
        someip::Service_deployment s;
        s.interface = vo::dm::testing::didServiceName(did);
        s.instance = "1";
        s.service_id = did;
        s.instance_id = 1;
        s.major = 1;
        s.method_ids = {0x0001, 0x0002};
        s.reply_time_limit = std::chrono::seconds(10);
        d.services.push_back(s);
    }
    std::uint16_t instanceId = 1;
    for (const DFCCId id : kDfccIds) {
        someip::Service_deployment s;
        s.interface = vo::dm::dem::DiagnosticMonitor::kName;
        s.instance = std::to_string(id);
        s.service_id = 0x0D01;
        s.instance_id = instanceId++;
        s.major = 1;
        s.event_ids = {0x8001};
        s.eventgroup = 1;
        s.method_ids = {0x0001};
        s.reply_time_limit = std::chrono::seconds(10);
        d.services.push_back(s);
    }
    return d;
}

/// Counts the subscriptions that reached the offered instances: an event goes only to subscribers
/// whose subscription the provider has taken, so a test waits for them before it sends one.
class Subscriptions {
public:
    void add()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_count;
        m_changed.notify_all();
    }
    bool waitFor(std::size_t count, std::chrono::milliseconds limit)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, limit, [&] { return m_count >= count; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::size_t m_count = 0;
};

/// An offered instance's provider that reports each new subscriber to the count.
class CountingProvider : public transport::Provider {
public:
    CountingProvider(std::shared_ptr<transport::Provider> inner, std::shared_ptr<Subscriptions> count)
        : m_inner(std::move(inner)), m_count(std::move(count))
    {
    }
    void on_request(std::uint16_t method, std::uint16_t callId, const transport::Bytes& request,
                    transport::Reply_function reply) override
    {
        m_inner->on_request(method, callId, request, std::move(reply));
    }
    void on_subscribe(std::uint16_t event, transport::Subscriber_id subscriber) override
    {
        m_inner->on_subscribe(event, subscriber);
        m_count->add();
    }

private:
    std::shared_ptr<transport::Provider> m_inner;
    std::shared_ptr<Subscriptions> m_count;
};

/// Offers go out on the provider transport, everything a consumer does on the other one.
class SplitTransport : public transport::Transport {
public:
    SplitTransport()
        : provider(std::make_shared<someip::Someip_transport>(deployment(0))),
          consumer(std::make_shared<someip::Someip_transport>(deployment(provider->sd_endpoint().port)))
    {
    }

    std::uint8_t serialization_kind() const noexcept override { return 0; }
    transport::Watch_id watch(const std::string& service, const std::string& filter,
                              transport::Availability_handler handler) override
    {
        return consumer->watch(service, filter, std::move(handler));
    }
    void unwatch(transport::Watch_id id) override { consumer->unwatch(id); }
    bool is_available(const transport::Instance_address& address) const override
    {
        return consumer->is_available(address);
    }
    void offer(const transport::Instance_address& address, std::shared_ptr<transport::Provider> p) override
    {
        provider->offer(address, std::make_shared<CountingProvider>(std::move(p), subscriptions));
    }
    void stop_offer(const transport::Instance_address& address) override { provider->stop_offer(address); }
    void notify(const transport::Instance_address& address, std::uint16_t event, std::uint32_t status,
                transport::Bytes payload) override
    {
        provider->notify(address, event, status, std::move(payload));
    }
    void notify_one(const transport::Instance_address& address, std::uint16_t event, transport::Subscriber_id id,
                    std::uint32_t status, transport::Bytes payload) override
    {
        provider->notify_one(address, event, id, status, std::move(payload));
    }
    transport::Subscriber_id subscribe(const transport::Instance_address& address, std::uint16_t event,
                                       std::weak_ptr<transport::Consumer> c) override
    {
        return consumer->subscribe(address, event, std::move(c));
    }
    void unsubscribe(transport::Subscriber_id id) override { consumer->unsubscribe(id); }
    void request(const transport::Instance_address& address, std::uint16_t method, transport::Bytes payload,
                 transport::Reply_handler reply) override
    {
        consumer->request(address, method, std::move(payload), std::move(reply));
    }
    void close() override
    {
        consumer->close();
        provider->close();
    }
    std::uint64_t wait_until_idle() override { return consumer->wait_until_idle() + provider->wait_until_idle(); }

    const std::shared_ptr<Subscriptions> subscriptions = std::make_shared<Subscriptions>();

private:
    std::shared_ptr<someip::Someip_transport> provider;
    std::shared_ptr<someip::Someip_transport> consumer;
};

vo::com::runtime::Runtime_settings loopback(const std::shared_ptr<SplitTransport>& split)
{
    vo::com::runtime::Runtime_settings settings;
    settings.transport = split;
    return settings;
}

}  // namespace

TEST(SomeipLoopback, TheTesterReadsClearsAndReceivesTheEventsOverUdp)
{
    ara::log::testing::CaptureSink log(LogLevel::kInfo);
    ara::time::testing::ManualTime clock(static_cast<std::int64_t>(kStartUs) * 1000);
    timeutils::getInstance()->setOffset(0);
    const auto split = std::make_shared<SplitTransport>();
    vo::com::runtime::Component_singleton runtime("", false, loopback(split));
    vo::dm::testing::DiagnosticTester tester;
    diagnosisService::testing::ManualTickDiagnosis service;
    service.init(5000);
    service.startOfferingSkeletons();
    ASSERT_TRUE(tester.waitForMonitors(23, kLimit));
    ASSERT_TRUE(tester.waitForDid(0x1192, kLimit));
    EXPECT_EQ(tester.offeredDids().size(), 7u);

    service.setSensorSetup(service.getSensorSetup());
    const auto inputs = tester.read(0x14A0);
    ASSERT_TRUE(inputs);
    EXPECT_EQ(inputs->code, 0);
    EXPECT_EQ(inputs->payload, (std::vector<std::uint8_t>{2, 2, 3, 3, 3, 3, 3, 2, 2, 2, 3}));
    const auto bad = tester.read(0x14A0, {});
    ASSERT_TRUE(bad);
    EXPECT_EQ(bad->code, 0x80);

    ASSERT_TRUE(split->subscriptions->waitFor(23, kLimit)) << "the tester's subscriptions to the monitors";

    clock.set(static_cast<std::int64_t>(kStartUs + kTimeoutUs + 1) * 1000);
    service.checkMonitors();  // five silent inputs go to Error: five kFailed
    ASSERT_TRUE(tester.waitForMonitorActions(5, kLimit));
    const auto cleared = tester.initMonitor(kPosInputGnss, 0);
    ASSERT_TRUE(cleared);
    EXPECT_EQ(cleared->code, 0);
    ASSERT_TRUE(tester.waitForMonitorActions(6, kLimit));
    const auto last = tester.monitorActions().back();
    EXPECT_EQ(last.instance, "8638721");
    EXPECT_EQ(last.sample, std::vector<std::uint8_t>{0});
    service.deinit();
}

}  // namespace diagnosis_test
