// Data-processor throughput over the engine double: sensor messages through the sensor manager
// into the processor and engine, and one whole pass of calculation, result record and publication.
#include <benchmark/benchmark.h>

#include <thread>

#include "veskcore/positioning/DatabaseEvent.h"
#include "vesktools/test/EngineDouble.h"
#include "zel/pos/vp/vpgps.h"

namespace {

using vesktools::testing::eventually;
using vesktools::testing::Pipeline;

/// A started pipeline with its map open, so that nothing is held.
bool startWithMap(Pipeline& p)
{
    const veskcore::DatabaseEvent open(veskcore::DatabaseEvent::kOpen, nullptr, nullptr, nullptr, nullptr, "", false);
    return p.start() && p.post(open) && eventually([&] { return p.processor().isReplayDone(); });
}

/// GNSS position messages handed to the sensor manager: its monitor, the processor's monitor and
/// the engine's intake.
void BM_SensorManagerHandleMessage(benchmark::State& state)
{
    Pipeline p;
    if (!startWithMap(p)) {
        state.SkipWithError("pipeline did not start");
        return;
    }
    GPSPositionMsg position;
    position.m_msg.i32Latitude = 4800000;
    position.m_msg.i32Longitude = 1100000;
    for (auto _ : state) {
        ++position.m_msg.ui32TimeStamp;
        p.sensors.handleMessage(&position);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SensorManagerHandleMessage);

/// One request at a time: the calculation, the record with two candidates, the queue and the
/// listener, until the listener has it.
void BM_CalculateAndPublish(benchmark::State& state)
{
    Pipeline p;
    if (!startWithMap(p)) {
        state.SkipWithError("pipeline did not start");
        return;
    }
    std::size_t published = p.listener.count();
    for (auto _ : state) {
        p.processor().triggerPositionCalculation();
        ++published;
        while (p.listener.count() < published) {
            std::this_thread::yield();
        }
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CalculateAndPublish);

}  // namespace
