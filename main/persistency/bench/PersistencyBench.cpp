// The cost of the application's storage writes: one typed write and one controlled save of an
// 8 KiB runtime image, each synced to the storage file.
#include "persistency/Persistency.h"
#include "persistency/testsupport/TempStorageFolder.h"

#include "ara/log/logging.h"

#include <benchmark/benchmark.h>

namespace {

constexpr const char* kStorage = "POS_Key_Value_Port";

/// A storage holding the 29 tuning keys' worth of small values, as a vehicle's does.
void fillTypical(Persistency& persistency)
{
    for (int key = 0; key < 29; ++key) {
        persistency.set<std::uint32_t>("tuningKey" + std::to_string(key), static_cast<std::uint32_t>(key));
    }
}

void quietLog()
{
    static const bool done = [] {
        ara::log::InitLogging("BNCH", "storage benchmark", ara::log::LogLevel::kOff, ara::log::LogMode::kConsole, "");
        return true;
    }();
    (void)done;
}

void BM_PersistencySet(benchmark::State& state)
{
    quietLog();
    persistency_testing::TempStorageFolder folder;
    Persistency persistency(kStorage, ara::log::CreateLogger("DBAC", "Persistency access"));
    fillTypical(persistency);
    std::uint32_t value = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(persistency.set<std::uint32_t>("gocNewPositionCalculationIntervalMS", ++value));
    }
}
BENCHMARK(BM_PersistencySet)->Unit(benchmark::kMicrosecond);

void BM_ControlledSave8KiB(benchmark::State& state)
{
    quietLog();
    persistency_testing::TempStorageFolder folder;
    Persistency persistency(kStorage, ara::log::CreateLogger("DBAC", "Persistency access"));
    fillTypical(persistency);
    Persistency::Bytes image(8192);
    for (auto _ : state) {
        image[0] = static_cast<std::uint8_t>(image[0] + 1);
        benchmark::DoNotOptimize(persistency.controlledSaveBinaryData(image, "rnfPayload"));
    }
}
BENCHMARK(BM_ControlledSave8KiB)->Unit(benchmark::kMicrosecond);

}  // namespace
