// The GNSS pass-through of one sample: pose-graph record, ring, output position.
#include "output/GnssToPositions.h"

#include "ara/time/manual_time.h"
#include "egoconversions/GnssToEgoData.h"
#include "rings/SampleRing.h"
#include "timeutils/timeutils.h"

#include <benchmark/benchmark.h>

using pos::egoconversions::convertGnssToEgoData;
using pos::output::GnssOutputContext;
using pos::output::convertGnssToPositions;

namespace {

using xog::services::gnss::datatypes::ValueType;

// Walks the member table so that each listed member is present. A number gets its row id plus 1,
// so row 0 holds 1 rather than 0.
xog::services::gnss::datatypes::DT_positions_struct fullGnss()
{
    xog::services::gnss::datatypes::DT_positions_struct g;
    xog::services::common::tlv::forEachMember<xog::services::gnss::datatypes::DT_positions_struct>(
        [&g](const auto& row, std::size_t id) {
            auto& member = g.*(row.pointer);
            using T = typename std::decay_t<decltype(member)>::value_type;
            // The member's own type picks the branch at compile time. A companion must say
            // PhysicalValue, since the pass-through leaves out a value marked LogicalValue.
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
        // At most 50 samples are pushed between two takes, so the cost of `takeAll` is spread over
        // 50 iterations.
        if (++n % 50 == 0) {
            benchmark::DoNotOptimize(ring.takeAll());
        }
    }
}
BENCHMARK(BM_GnssPassThrough);

}  // namespace
