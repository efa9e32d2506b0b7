// The GNSS pass-through of one sample (pose-graph record, ring, output position) and the two
// records of one map-matched candidate.
#include "output/GnssToPositions.h"
#include "output/MapInfoConversion.h"
#include "output/PositionConversions.h"

#include "egodata/GnssToEgoData.h"
#include "hybridmap/test/HybridMapFixture.h"
#include "rings/SampleRing.h"
#include "timeutils/timeutils.h"

#include <benchmark/benchmark.h>

namespace {

using xog::services::gnss::datatypes::ValueType;

xog::services::gnss::datatypes::DT_positions_struct fullGnss()
{
    xog::services::gnss::datatypes::DT_positions_struct g;
    xog::services::common::tlv::forEachMember<xog::services::gnss::datatypes::DT_positions_struct>(
        [&g](const auto& row, std::size_t id) {
            auto& member = g.*(row.pointer);
            using T = typename std::decay_t<decltype(member)>::value_type;
            if constexpr (std::is_same_v<T, ValueType>) {
                member = ValueType::PhysicalValue;
            } else {
                member = static_cast<T>(id + 1);
            }
        });
    return g;
}

void BM_GnssPassThrough(benchmark::State& state)
{
    ara::time::testing::ManualTime clock{1700000000000000000};
    GnssOutputContext context;
    context.reset();
    SampleRing ring;
    const auto g = fullGnss();
    std::size_t n = 0;
    for (auto _ : state) {
        ring.push(convertGnssToEgoData(g));
        benchmark::DoNotOptimize(convertGnssToPositions(g, context));
        if (++n % 50 == 0) {
            benchmark::DoNotOptimize(ring.takeAll());
        }
    }
}
BENCHMARK(BM_GnssPassThrough);

/// The hybrid map's link side in the application's order, with one stored link.
struct LinkSide {
    LinkSide()
    {
        lifetime.setLinkDataFilter(&filter);
        laneConverter.setLifetime(&lifetime);
        auto layer = hybridmap::testing::lvt::linkLayer({hybridmap::testing::eastLink(1, 0, 0)});
        filter.storeLinks(layer);
    }
    hybridmap::GlobalLinkId idOf(std::uint64_t number) const
    {
        return hybridmap::getLinkId(hybridmap::testing::eastLink(number, 0, 0), {hybridmap::testing::defaultBase()});
    }

    hybridmap::LinkObjectPool linkPool;
    hybridmap::LaneInfoPool lanePool;
    hybridmap::LinkDatabase database{100, 100};
    hybridmap::LinkDatabaseAccessor accessor{&database};
    hybridmap::LaneConverter laneConverter;
    hybridmap::DatabaseWriter writer{&database, &linkPool, &lanePool, &laneConverter};
    hybridmap::LaneLayerStore laneLayerStore{&accessor, &writer};
    hybridmap::Lifetime lifetime{&accessor, &laneLayerStore, 1024, 10, 1};
    hybridmap::SpatialIndex spatialIndex{&writer, &accessor, &lifetime};
    hybridmap::LinkDataFilter filter{&spatialIndex};
};

void BM_CandidatePositionAndMapInfo(benchmark::State& state)
{
    LinkSide side;
    timeutils::getInstance()->refreshLastTimeMs();
    zel::nav::sdk::positioning::PositionCandidate c;
    c.linkId = side.idOf(1);
    c.onRoad = 1;
    c.speed = zel::common::units::Speed(1234);
    c.heading = zel::common::units::Angle(45000);
    c.laneData.laneDataValid = 1;
    c.timeStamp = static_cast<std::uint32_t>(timeutils::getInstance()->getTimeMs() & 0x7FFFFFFF);
    for (auto _ : state) {
        benchmark::DoNotOptimize(convertMapMatchedPosition(c));
        benchmark::DoNotOptimize(convertMapInfo(c, side.lifetime));
    }
}
BENCHMARK(BM_CandidatePositionAndMapInfo);

}  // namespace
