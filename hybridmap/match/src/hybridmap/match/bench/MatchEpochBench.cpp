// One epoch of the engine on the Monaco extract (POS_OSM_EXTRACT overrides it): a fix of the drive
// of the drive test handed to the SDK and its result published, a fresh engine at the end of the
// drive; CPU per epoch median and p99 of the whole process, the extract's load, and the derivation
// of the drive's speed and heading with the roads' directions (their index built once per run).
#include "hybridmap/match/DerivedMotion.h"
#include "hybridmap/match/MatchNetwork.h"
#include "hybridmap/match/MatchOutput.h"
#include "hybridmap/match/MatchSession.h"
#include "hybridmap/match/RoadDirections.h"
#include "hybridmap/match/RoadPath.h"
#include "hybridmap/match/TraceReader.h"
#include "statistics/Percentile.h"

#include "hybridmap/match/QuietLogs.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

namespace hybridmap::match {
namespace {

std::string extractPath()
{
    const char* path = std::getenv("POS_OSM_EXTRACT");
    return path != nullptr ? path : POS_MATCH_MONACO_EXTRACT;
}

void quiet() { static QuietLogs logs; }

MatchNetwork& network()
{
    static MatchNetwork loaded(extractPath());
    return loaded;
}

void BM_LoadExtract(benchmark::State& state)
{
    quiet();
    for (auto _ : state) {
        MatchNetwork loaded(extractPath());
        benchmark::DoNotOptimize(loaded.storedLinks());
    }
    state.counters["peak_rss_MB"] = static_cast<double>(peakRssKb()) / 1024.0;
}
BENCHMARK(BM_LoadExtract)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_IndexRoadDirections(benchmark::State& state)
{
    quiet();
    for (auto _ : state) {
        const RoadDirections roads(network().network());
        const RoadPath path(roads);
        benchmark::DoNotOptimize(&roads);
        benchmark::DoNotOptimize(&path);
    }
}
BENCHMARK(BM_IndexRoadDirections)->Unit(benchmark::kMillisecond);

void BM_DeriveMotionAlongRoads(benchmark::State& state)
{
    quiet();
    Trace bare = readTraceFile(POS_MATCH_DRIVE);
    for (TraceFix& fix : bare.fixes) {
        fix.speedMps = fix.headingDeg = -1;
    }
    const RoadDirections roads(network().network());
    const RoadPath path(roads);
    for (auto _ : state) {
        Trace trace = bare;
        deriveMotion(trace, &roads, &path);
        benchmark::DoNotOptimize(trace.fixes.data());
    }
    state.counters["fixes"] = static_cast<double>(bare.fixes.size());
}
BENCHMARK(BM_DeriveMotionAlongRoads)->Unit(benchmark::kMicrosecond);

void BM_MatchEpoch(benchmark::State& state)
{
    quiet();
    const Trace trace = readTraceFile(POS_MATCH_DRIVE);
    std::unique_ptr<MatchSession> session;
    std::size_t next = 0;
    std::vector<double> cpuUs;
    for (auto _ : state) {
        if (!session || next == trace.fixes.size()) {
            state.PauseTiming();
            session.reset();
            session = std::make_unique<MatchSession>(network(), POS_MATCH_SYSTEM_FILE);
            next = 0;
            state.ResumeTiming();
        }
        const EpochResult result = session->epoch(trace.fixes[next++]);
        cpuUs.push_back(result.cpuUs);
        benchmark::DoNotOptimize(result.wayId);
    }
    session.reset();
    state.counters["cpu_median_us"] = pos::statistics::median(cpuUs);
    state.counters["cpu_p99_us"] = pos::statistics::percentile(cpuUs, 0.99);
    state.counters["peak_rss_MB"] = static_cast<double>(peakRssKb()) / 1024.0;
}
BENCHMARK(BM_MatchEpoch)->Unit(benchmark::kMicrosecond)->Iterations(600)->UseRealTime();

}  // namespace
}  // namespace hybridmap::match
