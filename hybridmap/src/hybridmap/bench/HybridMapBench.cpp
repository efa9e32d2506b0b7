// Benchmarks of the hybrid map: storing link layers, the box query with the read of the links
// found, and the conversion and write of a lane layer.
#include "hybridmap/lanes/LaneLayerBuilders.h"
#include "hybridmap/LinkSide.h"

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

/// Registrations before a purge: none of the benchmarks purges.
constexpr std::uint32_t kNoPurge = 1024;

using HybridMap = hybridmap::LinkSide;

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
        auto map = std::make_unique<HybridMap>(kNoPurge);
        auto copy = layer;
        state.ResumeTiming();
        map->filter.storeLinks(copy);
        benchmark::DoNotOptimize(map->spatialIndex.size());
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
    HybridMap map(kNoPurge);
    for (std::size_t first = 0; first < 1000; first += kLinksPerLayer) {
        auto layer = gridLayer(first);
        map.filter.storeLinks(layer);
    }
    const GeoBox box(3 * kLinkSpacing, 10 * kLinkSpacing, 5 * kLinkSpacing, 12 * kLinkSpacing);
    std::size_t found = 0;
    for (auto _ : state) {
        for (const GlobalLinkId& id : map.spatialIndex.locate(box)) {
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

constexpr std::size_t kLinkGroups = 50;
constexpr std::size_t kLanesPerGroup = 4;
constexpr std::size_t kPointsPerLane = 20;
constexpr std::int32_t kLaneSpacing = 400;

/// A lane layer of one link group on each of the grid's first links: its lanes side by side
/// along the link, and one link range over the whole link.
lvm2::DT_laneLayer_struct laneLayerOnGrid()
{
    std::vector<lvm2::DT_linkGroup_struct> groups;
    for (std::size_t i = 0; i < kLinkGroups; ++i) {
        const auto link = static_cast<std::uint16_t>(i);
        const auto column = static_cast<std::int32_t>(i % 100);
        const auto row = static_cast<std::int32_t>(i / 100);
        std::vector<lvm2::DT_lane_struct> lanes;
        for (std::size_t l = 0; l < kLanesPerGroup; ++l) {
            lanes.push_back(lanebuild::lane(i * kLanesPerGroup + l + 1, false, kPointsPerLane, column * kLinkSpacing,
                                            row * kLinkSpacing + static_cast<std::int32_t>(l) * kLaneSpacing));
        }
        groups.push_back(lanebuild::linkGroup(link, 1, std::move(lanes), {lanebuild::linkRange(link)}));
    }
    return lanebuild::laneLayer(std::move(groups));
}

/// One lane layer into a map that holds its links: the link-group checks, the lane conversion
/// and the write of the lane records, per layer.
void BM_AddLaneLayer(benchmark::State& state)
{
    quiet();
    const auto layer = laneLayerOnGrid();
    std::size_t converted = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto map = std::make_unique<HybridMap>(kNoPurge);
        auto links = gridLayer(0);
        map->filter.storeLinks(links);
        auto copy = layer;
        state.ResumeTiming();
        map->laneLayerStore.addLaneLayer(copy);
        state.PauseTiming();
        converted = map->laneLayerStore.convertedKeyCount();
        map.reset();
        state.ResumeTiming();
    }
    if (converted != kLinkGroups) {
        state.SkipWithError("not every link group was written");
    }
    state.counters["link_groups"] = static_cast<double>(converted);
}
BENCHMARK(BM_AddLaneLayer)->Unit(benchmark::kMicrosecond);

}  // namespace
