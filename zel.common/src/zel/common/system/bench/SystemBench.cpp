// Costs of the clocks, counters and locks that the timer thread and the engine use in every pass.
#include <benchmark/benchmark.h>

#include "zel/common/system/Atomic.h"
#include "zel/common/system/Clock.h"
#include "zel/common/system/Mutex.h"
#include "zel/common/system/MutexGuard.h"
#include "zel/common/system/OnceInit.h"
#include "zel/common/system/Semaphore.h"
#include "zel/common/system/TickTime.h"

namespace zel::common::system {
namespace {

void BM_GetCurrentTimeMs(benchmark::State& state)
{
    for (auto _ : state) {
        // DoNotOptimize keeps the compiler from dropping a call whose result nobody uses.
        benchmark::DoNotOptimize(getCurrentTimeMs());
    }
}
BENCHMARK(BM_GetCurrentTimeMs);

void BM_GetPerfCounterNs(benchmark::State& state)
{
    for (auto _ : state) {
        benchmark::DoNotOptimize(getPerfCounterNs());
    }
}
BENCHMARK(BM_GetPerfCounterNs);

void BM_GetSystemTimeValue(benchmark::State& state)
{
    TimeValue now;
    for (auto _ : state) {
        getSystemTimeValue(now);
        benchmark::DoNotOptimize(now);
    }
}
BENCHMARK(BM_GetSystemTimeValue);

void BM_AtomicAdd(benchmark::State& state)
{
    // The counter is touched by this thread alone, so the figure is the cost without contention.
    AtomicCounter counter{0};
    for (auto _ : state) {
        benchmark::DoNotOptimize(atomicAdd(counter, 1));
    }
}
BENCHMARK(BM_AtomicAdd);

void BM_MutexGuard(benchmark::State& state)
{
    Mutex mutex;
    for (auto _ : state) {
        // The guard ends with each pass, so one iteration is a lock plus an unlock of a free
        // mutex.
        MutexGuard guard(mutex);
    }
}
BENCHMARK(BM_MutexGuard);

void BM_SemaphorePostTryWait(benchmark::State& state)
{
    Semaphore semaphore(0);
    for (auto _ : state) {
        // Posting first gives tryWait a unit to take, so the count returns to 0 in each pass and
        // does not pile up.
        semaphore.post();
        benchmark::DoNotOptimize(semaphore.tryWait());
    }
}
BENCHMARK(BM_SemaphorePostTryWait);

class NoOp : public Runnable {
public:
    // Empty, so that the creator adds no work of its own to the first run.
    void run() override {}
};

void BM_OnceInitDone(benchmark::State& state)
{
    OnceInit once;
    NoOp creator;
    // The first run happens before timing starts; the loop then measures only calls that find the
    // work already done.
    once.run(creator);
    for (auto _ : state) {
        once.run(creator);
    }
}
BENCHMARK(BM_OnceInitDone);

}  // namespace
}  // namespace zel::common::system
