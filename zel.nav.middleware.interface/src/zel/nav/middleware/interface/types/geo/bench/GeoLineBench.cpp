// Line lookups by distance and the two distance searches on long lines.
#include "zel/nav/middleware/interface/types/geo/GeoLine.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace zel { namespace nav { namespace middleware { namespace interface { namespace types {
namespace geo { namespace bench {
namespace {

using Distance = GeoLine::Distance;

/// A gently winding line of `points` shape points about 10 m apart.
GeoLine windingLine(std::int64_t points) {
    GeoLine line;
    line.reserve(static_cast<std::size_t>(points));
    for (std::int64_t i = 0; i < points; ++i) {
        const double t = static_cast<double>(i);
        line.append(GeoPosition(48.0 + 0.00005 * std::sin(t / 15.0), 11.0 + 0.00013 * t));
    }
    return line;
}

void BM_PositionAtDistance(benchmark::State& state) {
    const GeoLine line = windingLine(state.range(0));
    const std::int32_t total = line.getDistance(-1).getCount();
    std::int32_t d = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(line.getGeoPositionAtDistance(Distance(d)));
        d = (d + 7919) % total;
    }
}
BENCHMARK(BM_PositionAtDistance)->Arg(16)->Arg(1024);

using Search = Distance (GeoLine::*)(const GeoPosition&, Distance*) const;

/// One distance search from a position beside the first third of the line.
void BM_DistanceSearch(benchmark::State& state, Search search) {
    const GeoLine line = windingLine(state.range(0));
    const GeoPosition p(48.0003, 11.0 + 0.00013 * static_cast<double>(state.range(0)) / 3);
    for (auto _ : state) {
        Distance along(0);
        benchmark::DoNotOptimize((line.*search)(p, &along));
    }
}
BENCHMARK_CAPTURE(BM_DistanceSearch, scan, &GeoLine::getDistanceTo)->Arg(16)->Arg(1024);
BENCHMARK_CAPTURE(BM_DistanceSearch, bestFirst, &GeoLine::getNearestDistance)->Arg(16)->Arg(1024);

}  // namespace
}}  // namespace geo::bench
}}}}}  // namespace zel::nav::middleware::interface::types
