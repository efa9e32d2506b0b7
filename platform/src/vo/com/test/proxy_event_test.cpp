/*
 * Checks how a proxy's fields receive, buffer and fetch samples and run their handlers, with a
 * Fake_service sending the payloads. connect() subscribes alpha with a cache of one and installs a
 * handler that fetches and records the newest value in runs, which seen() copies under the mutex.
 * With a single worker, a test can hold back the handlers by blocking that worker, or let
 * everything finish with idle() between steps. The runtime starts first and is released last,
 * after the proxy and the service.
 */
#include "binding_fixture.h"
#include "probe_service.h"

#include "vo/com/testing/fake_service.h"

#include <atomic>
#include <future>
#include <mutex>

namespace binding_test {
namespace {

using probe::ProbeProxy;
using probe::Values;
using vo::com::testing::Fake_service;

constexpr std::uint16_t kAlpha = probe::Probe::alpha::Notify::kIndex;
constexpr std::uint16_t kBeta = probe::Probe::beta::Notify::kIndex;

class ProxyEventTest : public Binding_fixture {
protected:
    void SetUp() override
    {
        Binding_fixture::SetUp();
        service = std::make_unique<Fake_service>(probe::Probe::kName);
        service->offer("1");
    }
    void TearDown() override
    {
        // Goes first, since destroying the proxy waits for a running handler, and that handler
        // uses the proxy, the mutex and runs.
        proxy.reset();
        service.reset();
        Binding_fixture::TearDown();
    }

    zu::com::runtime::Service_handle handle() const
    {
        return zu::com::runtime::Service_handle(probe::Probe::kName, "1", runtime->core()->transport);
    }

    /// A proxy whose alpha handler fetches and records the first value of the newest sample.
    void connect(std::function<void()> extra = {})
    {
        proxy = std::make_unique<ProbeProxy>(handle());
        proxy->alpha.Subscribe(ara::com::EventCacheUpdatePolicy::kNewestN, 1);
        proxy->alpha.SetReceiveHandler([this, extra] {
            proxy->alpha.GetNewSamples();
            auto cache = proxy->alpha.GetCachedSamples();
            {
                std::lock_guard<std::mutex> lock(mutex);
                // An empty cache is recorded as an empty list, so that a run without a sample
                // still shows up in runs.
                runs.push_back(cache.empty() ? Values{} : *cache.front());
            }
            // Comes last and outside the lock, because it may destroy the proxy or wait; nothing
            // after it touches the proxy.
            if (extra) {
                extra();
            }
        });
    }

    void send(std::uint32_t value, std::uint16_t event = kAlpha, std::uint32_t status = 0)
    {
        service->send("1", event, probe::encode({value}), status);
    }

    std::vector<Values> seen()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return runs;
    }

    std::unique_ptr<Fake_service> service;
    std::unique_ptr<ProbeProxy> proxy;
    std::mutex mutex;
    std::vector<Values> runs;
};

TEST_F(ProxyEventTest, ThreePayloadsBeforeTheHandlerRunsGiveOneRunWithTheThird)
{
    // The only worker is held, so all three arrive before the handler can run.
    std::promise<void> release;
    // Shared because the lambda holding it goes into a std::function, which must be copyable; a
    // plain future is not.
    auto released = release.get_future().share();
    connect();
    idle();
    auto pool = runtime->get_thread_pool_factory()->get(0);
    pool->execute([released] { released.wait(); });
    send(1);
    send(2);
    send(3);
    // Waits for the transport alone: the worker cannot become idle before the release below.
    runtime->core()->transport->wait_until_idle();
    release.set_value();
    idle();
    EXPECT_EQ(seen(), (std::vector<Values>{{3}}));
}

// A cache of one takes one sample per run, so a burst of three passes over two. The first burst is
// reported at once; the two of the second burst are kept back within the period and added to the
// one of the third, which gives 3.
TEST_F(ProxyEventTest, SamplesPassedOverAreReportedOnceAPeriodWithTheirCount)
{
    TearDown();
    auto settings = vo::com::testing::one_worker_settings();
    auto now_ms = std::make_shared<std::atomic<std::int64_t>>(0);
    // The clock stands still until the test moves it, so the periods do not depend on how fast the
    // test runs. The shared pointer keeps the counter alive for as long as the runtime holds the
    // clock.
    settings.clock = [now_ms] { return std::chrono::steady_clock::time_point(std::chrono::milliseconds(now_ms->load())); };
    start(settings);
    service = std::make_unique<Fake_service>(probe::Probe::kName);
    service->offer("1");
    connect();
    idle();
    // The only worker is held while the payloads come, so that the handler runs once for all.
    const auto behind = [&](std::vector<std::uint32_t> values) {
        std::promise<void> release;
        auto released = release.get_future().share();
        runtime->get_thread_pool_factory()->get(0)->execute([released] { released.wait(); });
        for (std::uint32_t v : values) {
            send(v);
        }
        runtime->core()->transport->wait_until_idle();
        release.set_value();
        idle();
    };
    const auto reports = [&] {
        std::vector<std::string> found;
        for (const auto& r : sink.records()) {
            const auto at = r.text.find(vo::com::cpp_binding::proxy::Event_impl_base::kPassedOverText);
            if (r.level == ara::log::LogLevel::kWarn && at != std::string::npos) {
                found.push_back(r.text);
            }
        }
        return found;
    };
    const std::string field = std::string(probe::Probe::kName) + " instance 1 event " + std::to_string(kAlpha) + ": ";
    const std::string text = vo::com::cpp_binding::proxy::Event_impl_base::kPassedOverText;

    behind({1, 2, 3});
    EXPECT_EQ(seen(), (std::vector<Values>{{3}}));
    EXPECT_EQ(reports(), std::vector<std::string>{field + text + "2 (cache size 1)"});
    behind({4, 5, 6});
    EXPECT_EQ(reports().size(), 1u) << "one report a period";
    // Far enough for the next burst to fall into a new period.
    now_ms->store(10000);
    behind({7, 8});
    ASSERT_EQ(reports().size(), 2u);
    EXPECT_EQ(reports()[1], field + text + "3 (cache size 1)");
    behind({9});
    EXPECT_EQ(reports().size(), 2u) << "nothing passed over";
    EXPECT_EQ(seen().back(), (Values{9}));
    // What the period has passed over when the subscription ends is reported then.
    behind({10, 11, 12});
    EXPECT_EQ(reports().size(), 2u);
    // The two samples passed over in the last burst are still unreported; ending the subscription
    // must not lose them.
    proxy->alpha.Unsubscribe();
    ASSERT_EQ(reports().size(), 3u);
    EXPECT_EQ(reports()[2], field + text + "2 (cache size 1)");
}

TEST_F(ProxyEventTest, APayloadDuringARunGivesOneMoreRun)
{
    std::atomic<int> calls{0};
    connect([&] {
        // Only the first run sends; otherwise each run would cause another without end.
        if (calls.fetch_add(1) == 0) {
            send(2);
            // Makes sure the second payload has arrived while this run is still going on. It must
            // then lead to one further run, neither lost nor merged into the current one.
            runtime->core()->transport->wait_until_idle();
        }
    });
    idle();
    send(1);
    idle();
    EXPECT_EQ(seen(), (std::vector<Values>{{1}, {2}}));
}

// The buffer holds 100 samples. Of the values 0 to 100, the first is dropped and counted as lost,
// which leaves 1 to 100. The handler has fetched meanwhile, so fetching does not take samples out
// of this buffer.
TEST_F(ProxyEventTest, TheHundredAndFirstSampleDropsTheOldestAndIsCounted)
{
    connect();
    idle();
    auto event = proxy->alpha.notifier().shared();
    for (std::uint32_t i = 0; i < 101; ++i) {
        send(i);
    }
    idle();
    EXPECT_EQ(event->lost_count(), 1u);
    EXPECT_EQ(event->received_count(), 101u);
    const auto samples = event->samples();
    ASSERT_EQ(samples.size(), 100u);
    EXPECT_EQ(*samples.front(), (Values{1}));
    EXPECT_EQ(*samples.back(), (Values{100}));
}

TEST_F(ProxyEventTest, NonZeroStatusAndUndecodablePayloadsAreDropped)
{
    connect();
    idle();
    send(5, kAlpha, 1);
    // Two bytes are too short for the 4-byte count, so decoding fails and leaves the one incident.
    // The payload before it was well formed and was dropped for its status alone, without a trace.
    service->send("1", kAlpha, {0, 0});
    idle();
    EXPECT_TRUE(seen().empty());
    EXPECT_EQ(proxy->alpha.notifier().shared()->received_count(), 0u);
    EXPECT_EQ(incidents("Event_deserialize_exception").size(), 1u);
}

TEST_F(ProxyEventTest, TheNewestBufferedSampleCountsAsNewForANewSubscriber)
{
    connect();
    idle();
    send(1);
    send(2);
    idle();
    ProbeProxy second(handle());
    // Proxies of the same instance share one event object and thus its buffer, while each keeps
    // its own fetch position and cache.
    EXPECT_EQ(second.alpha.notifier().shared(), proxy->alpha.notifier().shared());
    second.alpha.Subscribe(ara::com::EventCacheUpdatePolicy::kNewestN, 5);
    // Just the newest buffered sample is new to the second proxy, although its cache has room for
    // five and the value 1 is buffered too.
    EXPECT_EQ(second.alpha.GetNewSamples(), 1u);
    EXPECT_EQ(*second.alpha.GetCachedSamples().front(), (Values{2}));
    // A fetch that finds nothing new also empties the cache of the previous one.
    EXPECT_EQ(second.alpha.GetNewSamples(), 0u);
    EXPECT_TRUE(second.alpha.GetCachedSamples().empty());
}

TEST_F(ProxyEventTest, AFetchTakesTheNewestUpToTheCacheSize)
{
    proxy = std::make_unique<ProbeProxy>(handle());
    proxy->beta.Subscribe(ara::com::EventCacheUpdatePolicy::kNewestN, 2);
    idle();
    for (std::uint32_t i = 1; i <= 3; ++i) {
        send(i, kBeta);
    }
    idle();
    std::vector<Values> taken;
    // Of three samples, a cache of two takes the newest two and hands them over oldest first.
    EXPECT_EQ(proxy->beta.GetNewSamples([&](auto sample) { taken.push_back(*sample); }), 2u);
    EXPECT_EQ(taken, (std::vector<Values>{{2}, {3}}));
}

// Sample 2 arrives while nothing is subscribed and is not seen, not even after subscribing again.
// Sample 3 then reaches the handler without it being set a second time.
TEST_F(ProxyEventTest, UnsubscribedFieldsFetchNothingAndKeepTheirHandler)
{
    connect();
    idle();
    send(1);
    idle();
    proxy->alpha.Unsubscribe();
    EXPECT_EQ(proxy->alpha.GetNewSamples(), 0u);
    EXPECT_EQ(incidents("Event_update_when_not_subscribed").size(), 1u);
    EXPECT_EQ(incidents("Field_unsubscribe").size(), 1u);
    send(2);
    idle();
    proxy->alpha.Subscribe(ara::com::EventCacheUpdatePolicy::kNewestN, 1);
    idle();
    send(3);
    idle();
    EXPECT_EQ(seen(), (std::vector<Values>{{1}, {3}}));
}

// Both handlers run on the same single worker, so beta's second run shows that the worker outlived
// alpha's exceptions. The idle() between the two rounds gives each payload a run of its own, hence
// two incidents.
TEST_F(ProxyEventTest, AThrowingHandlerIsTracedAndOtherStrandsGoOn)
{
    proxy = std::make_unique<ProbeProxy>(handle());
    std::atomic<int> betaRuns{0};
    proxy->alpha.Subscribe(ara::com::EventCacheUpdatePolicy::kNewestN, 1);
    proxy->alpha.SetReceiveHandler([this] {
        proxy->alpha.GetNewSamples();
        throw std::runtime_error("consumer failed");
    });
    proxy->beta.Subscribe(ara::com::EventCacheUpdatePolicy::kNewestN, 1);
    proxy->beta.SetReceiveHandler([&] {
        proxy->beta.GetNewSamples();
        ++betaRuns;
    });
    idle();
    send(1, kAlpha);
    send(1, kBeta);
    idle();
    send(2, kAlpha);
    send(2, kBeta);
    idle();
    EXPECT_EQ(betaRuns.load(), 2);
    const auto traces = incidents("Event_receive_handler_exception");
    ASSERT_EQ(traces.size(), 2u);
    EXPECT_NE(traces[0].find("consumer failed"), std::string::npos);
    EXPECT_NE(traces[0].find("\"4_event_id\":0"), std::string::npos);
}

TEST_F(ProxyEventTest, AProxyDestroyedInItsOwnHandlerRunsNoHandlerLater)
{
    // The reset happens on the strand that runs the handler, so it cannot wait for that handler
    // without blocking itself for good.
    connect([this] { proxy.reset(); });
    idle();
    send(1);
    idle();
    EXPECT_FALSE(proxy);
    send(2);
    idle();
    EXPECT_EQ(seen().size(), 1u);
}

TEST_F(ProxyEventTest, DestroyingAProxyWaitsForItsRunningHandler)
{
    std::promise<void> entered;
    std::promise<void> release;
    auto released = release.get_future().share();
    std::atomic<bool> handlerDone{false};
    proxy = std::make_unique<ProbeProxy>(handle());
    proxy->alpha.Subscribe(ara::com::EventCacheUpdatePolicy::kNewestN, 1);
    proxy->alpha.SetReceiveHandler([&] {
        entered.set_value();
        released.wait();
        handlerDone = true;
    });
    idle();
    send(1);
    entered.get_future().wait();
    auto destroyer = std::async(std::launch::async, [&] { proxy.reset(); });
    // Still waiting after 100 ms shows that the reset is blocked by the handler; after the
    // release, handlerDone must be set before the reset returns.
    EXPECT_EQ(destroyer.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
    release.set_value();
    destroyer.get();
    EXPECT_TRUE(handlerDone.load());
}

TEST_F(ProxyEventTest, AnOverrunningHandlerIsTraced)
{
    TearDown();
    auto settings = vo::com::testing::one_worker_settings();
    auto fake = std::make_shared<std::atomic<std::int64_t>>(0);
    // Each reading moves the clock on by 300 ms, so two readings in a row, before and after the
    // handler, make it seem to take 300 ms without any real delay.
    settings.clock = [fake] { return std::chrono::steady_clock::time_point(std::chrono::milliseconds(fake->fetch_add(300))); };
    start(settings);
    service = std::make_unique<Fake_service>(probe::Probe::kName);
    service->offer("1");
    connect();
    idle();
    send(1);
    idle();
    const auto traces = incidents("Event_receive_handler_performance");
    ASSERT_EQ(traces.size(), 1u);
    EXPECT_NE(traces[0].find("\"1_uint64\":300"), std::string::npos);
}

}  // namespace
}  // namespace binding_test
