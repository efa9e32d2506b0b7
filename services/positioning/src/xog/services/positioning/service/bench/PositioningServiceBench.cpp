// Serialising and publishing a `positions` value of five full records through the service to one
// and to four in-process subscribers, each update waited for until every subscriber has it.
#include "xog/services/positioning/Positioning.h"
#include "xog/services/positioning/service/posServiceImpl.h"

#include "xog/services/diag/service/diagnosisServiceImpl.h"

#include "ara/com/internal/proxy/field.h"
#include "ara/com/internal/proxy/proxy.h"
#include "ara/log/logging.h"
#include "vo/com/runtime/component_singleton.h"
#include "vo/com/testing/idle.h"

#include <benchmark/benchmark.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

namespace {

using xog::services::positioning::Positioning;
using xog::services::positioning::datatypes::DT_positions_struct;

class PositioningProxy : public ara::com::internal::proxy::Proxy<Positioning> {
public:
    explicit PositioningProxy(const Handle_type& handle) : Proxy(handle), positions(port()) {}
    ara::com::internal::proxy::Field<Positioning::positions> positions;
};

DT_positions_struct fullRecord(std::uint32_t counter)
{
    DT_positions_struct r;
    xog::services::common::tlv::forEachMember<DT_positions_struct>([&r](const auto& row, std::size_t id) {
        auto& member = r.*(row.pointer);
        using T = typename std::decay_t<decltype(member)>::value_type;
        member = static_cast<T>(id + 1);
    });
    r.messageCounter = counter;
    return r;
}

struct Setup {
    explicit Setup(std::size_t subscribers) : quiet(), runtime("", false), service(&diagnosis)
    {
        service.init();
        for (std::size_t i = 0; i < subscribers; ++i) {
            auto proxy = std::make_unique<PositioningProxy>(
                zu::com::runtime::Service_handle(Positioning::kName, posServiceImpl::kInstance, runtime.core()->transport));
            proxy->positions.Subscribe(ara::com::EventCacheUpdatePolicy::kNewestN, 1);
            PositioningProxy* p = proxy.get();
            proxy->positions.SetReceiveHandler([this, p] {
                p->positions.GetNewSamples();
                std::lock_guard<std::mutex> lock(mutex);
                ++received;
                arrived.notify_all();
            });
            proxies.push_back(std::move(proxy));
        }
        vo::com::testing::wait_until_idle();
    }
    ~Setup()
    {
        proxies.clear();
        service.deinit();
    }

    struct QuietLog {
        QuietLog() { ara::log::InitLogging("BNCH", "positioning benchmark", ara::log::LogLevel::kWarn, ara::log::LogMode::kConsole, ""); }
    } quiet;
    vo::com::runtime::Component_singleton runtime;
    diagnosisService::diagnosisServiceImpl diagnosis;
    posServiceImpl service;
    std::vector<std::unique_ptr<PositioningProxy>> proxies;
    std::mutex mutex;
    std::condition_variable arrived;
    std::size_t received = 0;
};

void BM_PublishFivePositions(benchmark::State& state)
{
    const auto subscribers = static_cast<std::size_t>(state.range(0));
    Setup setup(subscribers);
    std::vector<DT_positions_struct> value;
    for (std::uint32_t i = 0; i < 5; ++i) {
        value.push_back(fullRecord(i));
    }
    std::size_t expected = 0;
    {
        std::lock_guard<std::mutex> lock(setup.mutex);
        expected = setup.received;
    }
    for (auto _ : state) {
        setup.service.updatePositions(value);
        expected += subscribers;
        std::unique_lock<std::mutex> lock(setup.mutex);
        setup.arrived.wait(lock, [&] { return setup.received >= expected; });
    }
    state.counters["updates/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PublishFivePositions)->Arg(1)->Arg(4)->UseRealTime();

void BM_SerializeFivePositions(benchmark::State& state)
{
    std::vector<DT_positions_struct> value;
    for (std::uint32_t i = 0; i < 5; ++i) {
        value.push_back(fullRecord(i));
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(xog::services::positioning::datatypes::serializeFieldValue({0}, value));
    }
}
BENCHMARK(BM_SerializeFivePositions);

}  // namespace
