// The two records of one map-matched candidate: its values with the link looked up, then the
// position and the map information.
#include "hybridmap/engine/MapMatchedValues.h"

#include "hybridmap/test/HybridMapFixture.h"
#include "output/MapInfoConversion.h"
#include "output/PositionConversions.h"
#include "timeutils/timeutils.h"

#include <benchmark/benchmark.h>

using pos::output::convertMapInfo;
using pos::output::MapMatchedCandidate;
using pos::output::convertMapMatchedPosition;
using pos::timeutils::timeutils;

namespace {

/// The hybrid map's link side with one stored link.
struct OneLinkSide : hybridmap::LinkSide {
    OneLinkSide() : LinkSide(1024)
    {
        auto layer = hybridmap::testing::lvt::linkLayer({hybridmap::testing::eastLink(1, 0, 0)});
        filter.storeLinks(layer);
    }
    // Builds the link with the same arguments as the constructor, so that number 1 gives the id of
    // the stored link.
    hybridmap::GlobalLinkId idOf(std::uint64_t number) const
    {
        return hybridmap::getLinkId(hybridmap::testing::eastLink(number, 0, 0), {hybridmap::testing::defaultBase()});
    }
};

// Setup stays outside the timed loop, which covers the value extraction with its link lookup and
// both conversions.
void BM_CandidatePositionAndMapInfo(benchmark::State& state)
{
    OneLinkSide side;
    timeutils::getInstance()->refreshLastTimeMs();
    zel::nav::sdk::positioning::PositionCandidate c;
    c.linkId = side.idOf(1);
    c.onRoad = 1;
    c.speed = zel::common::units::Speed(1234);
    c.heading = zel::common::units::Angle(45000);
    // Any value but 0 makes `mapMatchedValues` fill the lane as well.
    c.laneData.laneDataValid = 1;
    // Keeps the low 31 bits, so that the time fits the 32-bit field: 1700000000000 becomes
    // 1340434432.
    c.timeStamp = static_cast<std::uint32_t>(timeutils::getInstance()->getTimeMs() & 0x7FFFFFFF);
    for (auto _ : state) {
        const MapMatchedCandidate values = hybridmap::mapMatchedValues(c, side.lifetime);
        // Keeps the compiler from dropping a conversion whose result nobody reads.
        benchmark::DoNotOptimize(convertMapMatchedPosition(values));
        benchmark::DoNotOptimize(convertMapInfo(values));
    }
}
BENCHMARK(BM_CandidatePositionAndMapInfo);

}  // namespace
