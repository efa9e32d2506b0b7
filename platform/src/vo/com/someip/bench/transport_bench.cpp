// Round trips at the transport interface, in-process and over loopback UDP and TCP: a method call to its
// reply, and a notification until every subscriber has it (one and four subscribers).
#include "ara/log/logging.h"
#include "vo/com/someip/someip_transport.h"
#include "vo/com/transport/in_process_transport.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace {

using namespace vo::com::transport;
using namespace std::chrono_literals;
namespace someip = vo::com::someip;

const char* const kInterface = "bench::Echo";
const Instance_address kAddress{kInterface, "1"};

// Sends the request bytes back unchanged with code 0, so a method round trip carries the payload
// in both directions. The subscriber count is atomic because Setup polls it while the transport
// may be announcing subscriptions on another thread.
struct Echo_provider : Provider {
    void on_request(std::uint16_t, std::uint16_t, const Bytes& request, Reply_function reply) override
    {
        reply(0, request);
    }
    void on_subscribe(std::uint16_t, Subscriber_id) override { ++subscribers; }
    std::atomic<int> subscribers{0};
};

// The three pointers lead into the Setup, so its consumers add to one common count and wake one
// common condition. They must be set before the consumer is subscribed, since on_event uses them
// unchecked.
struct Counting_consumer : Consumer {
    void on_event(std::uint32_t, const Bytes&) override
    {
        std::lock_guard<std::mutex> lock(*mutex);
        ++*received;
        changed->notify_all();
    }
    std::mutex* mutex;
    std::condition_variable* changed;
    int* received;
};

enum class Kind { kInProcess, kUdp, kTcp };

// Describes the one benchmark service for either side. A peer port of 0 gives a deployment without
// discovery peers, as the provider uses; a consumer passes the provider's port and gets it as its
// loopback peer.
someip::Deployment deployment(std::uint16_t peer, Kind kind)
{
    someip::Deployment d;
    if (peer != 0) {
        d.sd_peers.push_back({"127.0.0.1", peer});
    }
    someip::Service_deployment s;
    s.interface = kInterface;
    s.instance = "1";
    s.service_id = 0x6001;
    s.instance_id = 1;
    s.major = 1;
    s.protocol = kind == Kind::kTcp ? someip::Protocol::kTcp : someip::Protocol::kUdp;
    // The benchmarks address the event and the method as 0 at the transport interface, not by the
    // ids given here.
    s.event_ids = {0x8001};
    s.method_ids = {0x0001};
    d.services.push_back(s);
    return d;
}

/// A provider transport and `consumers` consumer transports (the same one in-process).
struct Setup {
    Setup(Kind kind, int consumers)
    {
        ara::log::InitLogging("BNCH", "SOME/IP benchmark", ara::log::LogLevel::kWarn, ara::log::LogMode::kConsole, "");
        if (kind == Kind::kInProcess) {
            provider_side = std::make_shared<In_process_transport>(5000ms);
            for (int i = 0; i < consumers; ++i) {
                // Each entry is the same transport, so four in-process consumers are four
                // subscriptions on one object.
                consumer_sides.push_back(provider_side);
            }
        } else {
            auto p = std::make_shared<someip::Someip_transport>(deployment(0, kind));
            for (int i = 0; i < consumers; ++i) {
                // The provider's transport must exist already, because its discovery port is read
                // from the running object and not fixed in advance.
                consumer_sides.push_back(std::make_shared<someip::Someip_transport>(deployment(p->sd_endpoint().port, kind)));
            }
            provider_side = p;
        }
        provider = std::make_shared<Echo_provider>();
        provider_side->offer(kAddress, provider);
        for (auto& c : consumer_sides) {
            const auto deadline = std::chrono::steady_clock::now() + 10s;
            // The callback is empty because the loop below polls is_available() instead. The wait
            // is bounded to 10 s, so an instance that never appears cannot hang the benchmark.
            c->watch(kInterface, "*", [](const std::vector<std::string>&) {});
            while (!c->is_available(kAddress) && std::chrono::steady_clock::now() < deadline) {
                std::this_thread::sleep_for(1ms);
            }
            auto consumer = std::make_shared<Counting_consumer>();
            consumer->mutex = &mutex;
            consumer->changed = &changed;
            consumer->received = &received;
            consumers_held.push_back(consumer);
            c->subscribe(kAddress, 0, consumer);
        }
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        // A subscription may reach the provider after subscribe() has returned. A notification
        // sent before that would miss the subscriber, and the benchmark would wait for a count
        // that is not reached.
        while (provider->subscribers < consumers && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(1ms);
        }
    }
    // Closes the transports before the members go, since the consumers point to this object's
    // mutex, condition and count. In-process this closes the same transport repeatedly, five times
    // with four consumers, so close() has to accept further calls.
    ~Setup()
    {
        for (auto& c : consumer_sides) {
            c->close();
        }
        provider_side->close();
    }

    std::shared_ptr<Transport> provider_side;
    std::vector<std::shared_ptr<Transport>> consumer_sides;
    std::shared_ptr<Echo_provider> provider;
    std::vector<std::shared_ptr<Counting_consumer>> consumers_held;
    std::mutex mutex;
    std::condition_variable changed;
    int received = 0;
};

// Measures one call at a time: each iteration sends a request and sleeps until its reply callback
// has run. The first benchmark argument is the payload size in bytes.
void method_round_trip(benchmark::State& state, Kind kind)
{
    Setup setup(kind, 1);
    const Bytes payload(static_cast<std::size_t>(state.range(0)), 0x5A);
    std::mutex mutex;
    std::condition_variable done;
    for (auto _ : state) {
        bool replied = false;
        setup.consumer_sides[0]->request(kAddress, 0, payload, [&](std::uint8_t, Bytes) {
            // The flag changes under the mutex, so the reply cannot slip in between the waiter's
            // check and its sleep and leave the wake-up unnoticed.
            std::lock_guard<std::mutex> lock(mutex);
            replied = true;
            done.notify_all();
        });
        // Taken after the request is sent, so a reply delivered during the request() call itself
        // can still lock the mutex. The predicate then finds the flag set and does not wait.
        std::unique_lock<std::mutex> lock(mutex);
        if (!done.wait_for(lock, 5s, [&] { return replied; })) {
            state.SkipWithError("no reply");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
}

// Measures one notification at a time until the consumers together have received it once per
// subscriber. With the arguments 64 and 4, a 64-byte payload goes out once and the count has to
// rise from 0 to 4.
void notification_round_trip(benchmark::State& state, Kind kind)
{
    const int subscribers = static_cast<int>(state.range(1));
    Setup setup(kind, subscribers);
    const Bytes payload(static_cast<std::size_t>(state.range(0)), 0xA5);
    for (auto _ : state) {
        std::unique_lock<std::mutex> lock(setup.mutex);
        setup.received = 0;
        // on_event takes the same mutex, so holding it during notify() would block the deliveries,
        // and would deadlock if one ran on this thread.
        lock.unlock();
        setup.provider_side->notify(kAddress, 0, 0, payload);
        lock.lock();
        if (!setup.changed.wait_for(lock, 5s, [&] { return setup.received >= subscribers; })) {
            state.SkipWithError("notification lost");
            break;
        }
    }
    // One item is one notification, whatever the number of subscribers, so the rates for one and
    // four subscribers compare whole fan-outs.
    state.SetItemsProcessed(state.iterations());
}

// Real time is used because much of the work can run on transport threads while this one sleeps;
// its CPU time would leave that out.
BENCHMARK_CAPTURE(method_round_trip, in_process, Kind::kInProcess)->Arg(64)->Arg(1024)->UseRealTime();
BENCHMARK_CAPTURE(method_round_trip, udp, Kind::kUdp)->Arg(64)->Arg(1024)->UseRealTime();
// The 65536-byte payload is run over TCP only; it is larger than a single UDP datagram can carry.
BENCHMARK_CAPTURE(method_round_trip, tcp, Kind::kTcp)->Arg(64)->Arg(1024)->Arg(65536)->UseRealTime();
// Each pair is the payload size in bytes followed by the number of subscribers.
BENCHMARK_CAPTURE(notification_round_trip, in_process, Kind::kInProcess)
    ->Args({64, 1})->Args({1024, 1})->Args({64, 4})->Args({1024, 4})->UseRealTime();
BENCHMARK_CAPTURE(notification_round_trip, udp, Kind::kUdp)
    ->Args({64, 1})->Args({1024, 1})->Args({64, 4})->Args({1024, 4})->UseRealTime();
BENCHMARK_CAPTURE(notification_round_trip, tcp, Kind::kTcp)
    ->Args({64, 1})->Args({1024, 1})->Args({65536, 1})->Args({64, 4})->Args({1024, 4})->Args({65536, 4})->UseRealTime();

}  // namespace
