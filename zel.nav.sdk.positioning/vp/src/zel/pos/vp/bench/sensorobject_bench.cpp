// Costs of the sensor ring (a put is one copy into a preallocated slot), of closing and consuming
// a window, of writing its frame, and of the table trigonometry.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "../test/testsensor.h"
#include "utmemory.h"
#include "zel/pos/vp/geometry/vpgeometry.h"

namespace {

struct Engine {
    Engine()
    {
        if (utMemCreate(&hMem, &utilities, nullptr, 'b', 0, utMemDefaultAlloc, utMemDefaultFree, nullptr, nullptr) < 0) {
            std::abort();
        }
        utilities.hMem = hMem;
        (void)diag.Create(&utilities, nullptr);
        if (sensor.Create(&utilities, &diag, nullptr, nullptr) < 0) {
            std::abort();
        }
    }
    ~Engine()
    {
        (void)sensor.Destroy();
        (void)utMemDestroy(hMem);
    }
    utMem_o* hMem = nullptr;
    utUtilities_t utilities{};
    VPDiag diag;
    vp_test::TestSensor sensor;
};

void BM_PutMessage(benchmark::State& state)
{
    Engine engine;
    uint32_t t = 0;
    for (auto _ : state) {
        engine.sensor.Put(++t, 1);
        if ((t & 63) == 0) {
            (void)engine.sensor.CreateVesk(t);
            benchmark::DoNotOptimize(engine.sensor.Consume());
        }
    }
}
BENCHMARK(BM_PutMessage);

// One calculation step of a gyro at 100 Hz and 1 Hz steps: 100 puts, close, consume, frame.
void BM_StepOf100Messages(benchmark::State& state)
{
    Engine engine;
    uint32_t t = 0;
    for (auto _ : state) {
        for (int i = 0; i < 100; ++i) {
            engine.sensor.Put(++t, i);
        }
        (void)engine.sensor.CreateVesk(t);
        benchmark::DoNotOptimize(engine.sensor.Consume());
        uint16_t bytes = 0;
        uint8_t* frame = nullptr;
        (void)engine.sensor.WriteVeskToBuffer(engine.hMem, &bytes, &frame, 0);
        (void)utMemFree(engine.hMem, frame);
    }
}
BENCHMARK(BM_StepOf100Messages);

void BM_TableTrigonometry(benchmark::State& state)
{
    float x = 0.0f;
    for (auto _ : state) {
        x += 0.001f;
        benchmark::DoNotOptimize(vpCos(x) + vpSin(x) + vpAtan2(x, 1.0f));
    }
}
BENCHMARK(BM_TableTrigonometry);

}  // namespace
