// One cycle of each height evaluator over 30 candidates on ten roads with full rings.
#include <benchmark/benchmark.h>

#include "vptest/heightevaldouble.h"
#include "zel/pos/vp/pl/elevatedroadeval.h"
#include "zel/pos/vp/pl/slopedataeval.h"

namespace {

using heighttest::ScriptedContext;

constexpr int kRoads = 10;
constexpr int kPerRoad = 3;

// Ten roads of link type 1 with slope data, each with an elevated and a ground link ahead;
// three candidates on each road, best first.
struct TenRoads {
    TenRoads()
    {
        for (int r = 0; r < kRoads; ++r) {
            const int n = 10 * r;
            ctx.pool.add({n + 1, n + 1, n + 2, r % 2 == 0, true});
            ctx.pool.add({n + 2, n + 2, n + 3, true});
            ctx.pool.add({n + 3, n + 2, n + 4});
            ctx.pool.segment(n + 1).hasSlopeData = 1;
        }
        ctx.pool.connect();
        for (int k = 0; k < kPerRoad; ++k) {
            for (int r = 0; r < kRoads; ++r) {
                candidates.push_back(&ctx.addCandidate(10 * r + 1, 30000 - 100 * (k * kRoads + r)));
            }
        }
        ctx.record.valid = 1;
        ctx.record.heightChange = 45.0;
        ctx.step = 1500.0;
    }

    // The next cycle: road r climbs 10 r cm per cycle on its link.
    void advance()
    {
        ++cycle;
        for (size_t i = 0; i < candidates.size(); ++i) {
            const int r = static_cast<int>(i) % kRoads;
            candidates[i]->slot.mapRelativeHeight = (10 * r * cycle) % 100000;
        }
        ctx.exchanged = false;
    }

    ScriptedContext ctx;
    std::vector<PLOutCandidate*> candidates;
    int cycle = 0;
};

// Warms the rings up, then times one cycle.
template <class Evaluator>
void BM_EvaluatorCycle(benchmark::State& state)
{
    TenRoads roads;
    Evaluator eval;
    for (int i = 0; i < 40; ++i) {
        roads.advance();
        (void)eval.evaluate(roads.ctx);
    }
    for (auto _ : state) {
        roads.advance();
        benchmark::DoNotOptimize(eval.evaluate(roads.ctx));
    }
}
BENCHMARK_TEMPLATE(BM_EvaluatorCycle, SlopeDataEval);
BENCHMARK_TEMPLATE(BM_EvaluatorCycle, ElevatedRoadEval);

}  // namespace
