// Round trips through the binding and the in-process transport: a field update to the proxy's
// receive handler, and a method call to its reply.
#include "../test/probe_service.h"

#include "ara/log/logging.h"
#include "vo/com/testing/idle.h"

#include <benchmark/benchmark.h>

#include <condition_variable>
#include <mutex>

namespace {

using vo::com::cpp_binding::Method_call_processing_mode;

// One service with its client in a single process. The member order matters: the log is quietened
// before the runtime starts, the runtime exists before the skeleton, and echo is built on the
// skeleton's port.
struct Bench_setup {
    Bench_setup()
        : quiet(), runtime("", false),
          skeleton("1", Method_call_processing_mode::kParallel),
          echo(skeleton.impl().port(), probe::Probe::echo::kIndex,
               [](std::uint16_t, vo::com::cpp_binding::skeleton::Reply_function reply,
                  const zu::com::runtime::Serialized_payload& request) {
                   // Sends the request's own payload back, so the benchmark times the transport
                   // and binding rather than any work in the service.
                   vo::com::cpp_binding::skeleton::Method_impl_base::reply_method(reply, request, 0);
               })
    {
        skeleton.alpha.Update({0});
        skeleton.beta.Update({});
        skeleton.OfferService();
        proxy = std::make_unique<probe::ProbeProxy>(
            zu::com::runtime::Service_handle(probe::Probe::kName, "1", runtime.core()->transport));
        proxy->alpha.Subscribe(ara::com::EventCacheUpdatePolicy::kNewestN, 1);
        // Runs for each arriving update and publishes the first element of the newest sample. The
        // cache and the sample are both checked for emptiness, because front() on an empty
        // container is undefined.
        proxy->alpha.SetReceiveHandler([this] {
            proxy->alpha.GetNewSamples();
            auto cache = proxy->alpha.GetCachedSamples();
            std::lock_guard<std::mutex> lock(mutex);
            if (!cache.empty() && !cache.front()->empty()) {
                last = cache.front()->front();
            }
            arrived.notify_all();
        });
        // Lets the work started by offering and subscribing finish first, so it does not count
        // towards the measured iterations.
        vo::com::testing::wait_until_idle();
    }
    // The handler uses mutex, arrived and last, which are declared after proxy and would therefore
    // be destroyed before it. Resetting the proxy here ends it while they still exist.
    ~Bench_setup() { proxy.reset(); }

    /// Info records (one per fetch) would measure the log; warnings and errors still show.
    struct Quiet_log {
        Quiet_log() { ara::log::InitLogging("BNCH", "binding benchmark", ara::log::LogLevel::kWarn, ara::log::LogMode::kConsole, ""); }
    } quiet;
    vo::com::runtime::Component_singleton runtime;
    probe::ProbeSkeleton skeleton;
    vo::com::cpp_binding::skeleton::Method_impl<probe::Probe::echo> echo;
    std::unique_ptr<probe::ProbeProxy> proxy;
    std::mutex mutex;
    std::condition_variable arrived;
    std::uint32_t last = 0;
};

void BM_FieldUpdateToReceiveHandler(benchmark::State& state)
{
    Bench_setup setup;
    std::uint32_t value = 0;
    const probe::Values big(static_cast<std::size_t>(state.range(0)), 7u);
    for (auto _ : state) {
        probe::Values sample = big;
        // The counter goes in front of the filler, so a sample has one element more than the
        // argument: Arg(1000) sends 1001. Counting starts at 1 because last starts at 0, and a
        // first value of 0 would end the wait before anything had arrived.
        sample.insert(sample.begin(), ++value);
        setup.skeleton.alpha.Update(sample);
        std::unique_lock<std::mutex> lock(setup.mutex);
        // Waiting for equality works because the next update is sent only after this one has been
        // seen, so the one-sample cache cannot skip a value.
        setup.arrived.wait(lock, [&] { return setup.last == value; });
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FieldUpdateToReceiveHandler)->Arg(0)->Arg(1000);

void BM_MethodCallRoundTrip(benchmark::State& state)
{
    Bench_setup setup;
    // One byte is added so that Arg(0) still sends a payload that is not empty.
    const probe::Bytes request(static_cast<std::size_t>(state.range(0)) + 1, 1);
    for (auto _ : state) {
        // get() blocks until the reply is there, so one iteration is one full round trip and calls
        // never overlap.
        benchmark::DoNotOptimize(setup.proxy->echo(request).get());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MethodCallRoundTrip)->Arg(0)->Arg(4000);

}  // namespace
