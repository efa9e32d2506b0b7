// Costs of the GPS object per fix: storing the five messages of a fix into the byte ring,
// closing and consuming the window, writing its frame, and reading a recorded frame back.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "../fuzz/fuzzcontext.h"
#include "zel/pos/vp/vpgps.h"

namespace {

// Each benchmark builds one GpsEngine, which owns the memory context, the diagnosis object and the
// VPGPS being timed. Messages enter through StoreFix, CreateVesk closes the window, and the window
// is then drained by Consume or turned into a frame by WriteVeskToBuffer. The reading benchmark
// feeds such a frame back, closes the window again and drains it.
struct GpsEngine {
    GpsEngine()
    {
        (void)diag.Create(&context.utilities, nullptr);
        if (gps.Create(&context.utilities, &diag, nullptr, nullptr) < 0) {
            std::abort();
        }
    }
    // Runs before the members go, so gps is destroyed while diag and context, whose addresses it
    // was given, still exist.
    ~GpsEngine() { (void)gps.Destroy(); }

    void StoreFix(uint32_t t)
    {
        dop.ui32TimeStamp = position.ui32TimeStamp = velocity.ui32TimeStamp = sat.ui32TimeStamp =
            time.ui32TimeStamp = t;
        sat.ui8SatelliteCount = 12;
        (void)gps.vpGPSNewDOP(&dop);
        (void)gps.vpGPSNewPosition(&position);
        (void)gps.vpGPSNewVelocity(&velocity);
        (void)gps.vpGPSNewSat(&sat);
        (void)gps.vpGPSNewTime(&time);
    }
    size_t Consume()
    {
        size_t n = 0;
        // Ends on a nonzero return as well as on a null record, so the count covers the records
        // handed out before either.
        for (GPSMsg_t* record = nullptr; gps.vpGPSBufferVeskGetNext(&record, 1) == 0 && record != nullptr;) {
            ++n;
        }
        return n;
    }

    vp_fuzz::Utilities context;
    VPDiag diag;
    VPGPS gps;
    GPSDOPMsg_t dop;
    GPSPositionMsg_t position;
    GPSVelocityMsg_t velocity;
    GPSSatMsg_t sat;
    GPSTimeMsg_t time;
};

void BM_GpsStoreAndConsumeFix(benchmark::State& state)
{
    GpsEngine engine;
    uint32_t t = 0;
    for (auto _ : state) {
        engine.StoreFix(++t);
        (void)engine.gps.CreateVesk(t);
        benchmark::DoNotOptimize(engine.Consume());
    }
}
BENCHMARK(BM_GpsStoreAndConsumeFix);

void BM_GpsWriteFixFrame(benchmark::State& state)
{
    GpsEngine engine;
    // Stored and closed once outside the loop, so the timing covers writing and freeing the frame
    // but not storing the fix.
    engine.StoreFix(1);
    (void)engine.gps.CreateVesk(1);
    for (auto _ : state) {
        uint16_t bytes = 0;
        uint8_t* frame = nullptr;
        (void)engine.gps.WriteVeskToBuffer(engine.context.hMem, &bytes, &frame, 257);
        benchmark::DoNotOptimize(bytes);
        (void)utMemFree(engine.context.hMem, frame);
    }
}
BENCHMARK(BM_GpsWriteFixFrame);

void BM_GpsReadFixFrame(benchmark::State& state)
{
    GpsEngine engine;
    engine.StoreFix(1);
    (void)engine.gps.CreateVesk(1);
    uint16_t bytes = 0;
    uint8_t* frame = nullptr;
    (void)engine.gps.WriteVeskToBuffer(engine.context.hMem, &bytes, &frame, 257);
    // Copied so that the engine's allocation can be freed before the loop while the recorded bytes
    // stay available to every pass.
    const std::vector<uint8_t> recorded(frame, frame + bytes);
    (void)utMemFree(engine.context.hMem, frame);
    // Must match the 257 passed to WriteVeskToBuffer above.
    const uint16_t version = 257;
    for (auto _ : state) {
        (void)engine.gps.ReadVeskFromBuffer(recorded.data(), bytes, 0, &version);
        (void)engine.gps.CreateVesk(0);
        benchmark::DoNotOptimize(engine.Consume());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * bytes);
}
BENCHMARK(BM_GpsReadFixFrame);

}  // namespace
