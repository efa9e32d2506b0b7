// Cost of one GNSS epoch of the whole engine on the test network: the epoch's sensor messages
// through vpFLProcessMessage, CalcCurrentPosition and the gyro processor's cycle after it; the
// size of the system object and the engine memory object's bytes in use and peak after 1000
// epochs; and the gyro processor's cycle alone.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "utlist.h"
#include "utmemory.h"
#include "vptest/enginedrive.h"
#include "zel/pos/vp/VPSystem.h"
#include "zel/pos/vp/vpangvelproc.h"
#include "zel/pos/vp/vpplout.h"

namespace {

vpdrive::DriveConfig benchConfig()
{
    vpdrive::DriveConfig config;
    config.durationMs = 1000000;  // 1000 epochs of one second
    config.route = {1, 2, 3, 5, 9, 8, 10, 1, 2, 3, 5, 9, 8, 10, 1, 2, 3, 5, 9, 8, 10, 1, 2, 3, 5, 9, 8, 10,
                    1, 2, 3, 5, 9, 8, 10, 1, 2, 3, 5, 9, 8, 10, 1, 2, 3, 5, 9, 8, 10, 1, 2, 3, 5, 9, 8, 10};
    config.stopAtDistance = 1e9;
    config.reverseDurationMs = 0;
    config.outageStartMs = 2000000;
    config.outageEndMs = 2000000;
    return config;
}

void BM_EngineEpoch(benchmark::State& state)
{
    vptest::EngineDrive engine(benchConfig());
    if (engine.build() < 0) {
        state.SkipWithError("engine build failed");
        return;
    }
    ZEL::CGyroProcessor gyro;
    int epochs = 0;
    int onRoadEpochs = 0;
    for (auto _ : state) {
        if (engine.finished()) {
            state.PauseTiming();
            state.SkipWithError("drive exhausted");
            break;
        }
        if (engine.step() < 0) {
            state.SkipWithError("calculation failed");
            break;
        }
        if (vpSysAttachGyroProcessor(&engine.system(), &gyro) < 0) {
            state.SkipWithError("gyro processor failed");
            break;
        }
        ++epochs;
        onRoadEpochs += engine.system().pl.onOffRoad.IsOnRoad;
    }
    utMemStats_t stats{};
    (void)utMemGetStats(engine.host().utilities().hMem, &stats);
    state.counters["epochs"] = epochs;
    state.counters["sizeof_VPSystem"] = static_cast<double>(sizeof(VPSystem));
    state.counters["mem_in_use"] = static_cast<double>(stats.ui32BytesInUse);
    state.counters["mem_peak"] = static_cast<double>(stats.ui32MaxInUse);
    state.counters["pool_segments"] = utListSize(engine.system().pl.lPool);
    const PLOutCandidate* pBest = engine.best();
    state.counters["best_prob"] = pBest != nullptr ? pBest->Probability : -1;
    state.counters["on_road"] = engine.system().pl.onOffRoad.IsOnRoad;
    state.counters["on_road_epochs"] = onRoadEpochs;
}
BENCHMARK(BM_EngineEpoch)->Iterations(1000)->Unit(benchmark::kMicrosecond);

// The gyro processor's cycle after each of 1000 epochs; the epochs themselves are not timed.
void BM_GyroProcessorCycle(benchmark::State& state)
{
    vptest::EngineDrive engine(benchConfig());
    if (engine.build() < 0) {
        state.SkipWithError("engine build failed");
        return;
    }
    ZEL::CGyroProcessor gyro;
    for (auto _ : state) {
        state.PauseTiming();
        const bool bFailed = engine.finished() || engine.step() < 0;
        state.ResumeTiming();
        if (bFailed) {
            state.SkipWithError("drive exhausted or calculation failed");
            break;
        }
        if (vpSysAttachGyroProcessor(&engine.system(), &gyro) < 0) {
            state.SkipWithError("gyro processor failed");
            break;
        }
    }
    state.counters["bound_gyro"] = gyro.pAngVel != nullptr ? 1 : 0;
    state.counters["bound_pl"] = gyro.pPL != nullptr ? 1 : 0;
    state.counters["av_window"] = static_cast<double>(gyro.window.size());
}
BENCHMARK(BM_GyroProcessorCycle)->Iterations(1000)->Unit(benchmark::kMicrosecond);

}  // namespace
