// Benchmarks of the link store: storing link layers, the box query and the read of one link.
#include "hybridmap/index/LinkDataFilter.h"
#include "hybridmap/index/SpatialIndex.h"
#include "hybridmap/lanes/LaneConverter.h"
#include "hybridmap/lanes/LaneLayerStore.h"
#include "hybridmap/lifetime/Lifetime.h"
#include "hybridmap/writer/DatabaseWriter.h"

#include "ara/log/capture.h"
#include "xog/services/lvm2/testing/Lvm2TestData.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

using namespace hybridmap;
namespace lvt = xog::services::lvm2::testing;

constexpr std::size_t kLinksPerLayer = 200;
constexpr std::size_t kPointsPerLink = 20;
constexpr std::int32_t kLinkSpacing = 30000;

struct HybridMap {
    HybridMap() { lifetime.setLinkDataFilter(&filter); }

    LinkObjectPool linkPool;
    LaneInfoPool lanePool;
    LinkDatabase database{100, 100};
    LinkDatabaseAccessor accessor{&database};
    LaneConverter converter;
    DatabaseWriter writer{&database, &linkPool, &lanePool, &converter};
    LaneLayerStore laneStore{&accessor, &writer};
    Lifetime lifetime{&accessor, &laneStore, 1024, 10, 1};
    SpatialIndex index{&writer, &accessor, &lifetime};
    LinkDataFilter filter{&index};
};

/// A layer of links on a grid, each running east from its own point.
lvm2::DT_linkLayerShortRange_struct gridLayer(std::size_t first)
{
    std::vector<lvm2::DT_link_struct> links;
    for (std::size_t i = first; i < first + kLinksPerLayer; ++i) {
        const auto column = static_cast<std::int32_t>(i % 100);
        const auto row = static_cast<std::int32_t>(i / 100);
        links.push_back(lvt::link(i, kPointsPerLink, column * kLinkSpacing, row * kLinkSpacing));
    }
    return lvt::linkLayer(std::move(links));
}

ara::log::testing::CaptureSink& quiet()
{
    static ara::log::testing::CaptureSink sink(ara::log::LogLevel::kOff);
    return sink;
}

void BM_StoreLinkLayer(benchmark::State& state)
{
    quiet();
    const auto layer = gridLayer(0);
    for (auto _ : state) {
        state.PauseTiming();
        auto map = std::make_unique<HybridMap>();
        auto copy = layer;
        state.ResumeTiming();
        map->filter.storeLinks(copy);
        benchmark::DoNotOptimize(map->index.size());
        state.PauseTiming();
        map.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kLinksPerLayer));
}
BENCHMARK(BM_StoreLinkLayer)->Unit(benchmark::kMicrosecond);

/// A map of 1000 links; a box of about 3 by 3 links.
void BM_LocateAndCopy(benchmark::State& state)
{
    quiet();
    HybridMap map;
    for (std::size_t first = 0; first < 1000; first += kLinksPerLayer) {
        auto layer = gridLayer(first);
        map.filter.storeLinks(layer);
    }
    const GeoBox box(3 * kLinkSpacing, 10 * kLinkSpacing, 5 * kLinkSpacing, 12 * kLinkSpacing);
    std::size_t found = 0;
    for (auto _ : state) {
        for (const GlobalLinkId& id : map.index.locate(box)) {
            if (map.lifetime.touch(id)) {
                benchmark::DoNotOptimize(findBasicLink(map.accessor, id));
                benchmark::DoNotOptimize(map.database.readLink(id, &LinkDatabaseAccessor::getShapePoints));
                ++found;
            }
        }
    }
    state.counters["links"] = benchmark::Counter(static_cast<double>(found), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_LocateAndCopy)->Unit(benchmark::kMicrosecond);

}  // namespace
