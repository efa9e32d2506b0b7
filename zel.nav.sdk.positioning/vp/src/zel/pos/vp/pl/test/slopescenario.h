// Two unconnected roads driven cycle by cycle for the slope evaluator: link 1 (nodes 1 to 2)
// and link 3 (nodes 5 to 6), one candidate on each, the map heights, elevation types and the
// measured height change of every cycle scripted.
#pragma once

#include <gtest/gtest.h>

#include "vptest/heightevaldouble.h"
#include "zel/pos/vp/pl/slopedataeval.h"

namespace heighttest {

class SlopeScenario : public ::testing::Test {
protected:
    void SetUp() override
    {
        ctx.pool.add({1, 1, 2, false, linkType1});
        ctx.pool.add({3, 5, 6, false, linkType1});
        ctx.pool.segment(1).hasSlopeData = 1;
        ctx.pool.segment(3).hasSlopeData = 1;
        ctx.pool.connect();
        a = &ctx.addCandidate(1, 5000);
        b = &ctx.addCandidate(3, 4000);
        ctx.step = 3000.0;
    }

    /// One cycle: heights (cm) and elevation types of the two candidates, the measured change.
    void cycle(int32_t i32HeightA, uint8_t ui8TypeA, int32_t i32HeightB, uint8_t ui8TypeB, double dMeasured)
    {
        a->slot.mapRelativeHeight = i32HeightA;
        a->slot.gradeType = ui8TypeA;
        b->slot.mapRelativeHeight = i32HeightB;
        b->slot.gradeType = ui8TypeB;
        ctx.record.heightChange = dMeasured;
        ctx.exchanged = false;
        ASSERT_EQ(0, eval.evaluate(ctx));
    }

    /// Three level cycles and five steep climbing ones (200 cm per 3000 cm) with road A of
    /// elevation type 1 and road B of `ui8TypeB`; true when the fifth climbing cycle is reached.
    void climbOnA(uint8_t ui8TypeB, int iClimbCycles = 5)
    {
        for (int i = 0; i < 3; ++i) {
            cycle(0, 1, 0, ui8TypeB, 0.0);
        }
        for (int i = 1; i <= iClimbCycles; ++i) {
            cycle(200 * i, 1, 0, ui8TypeB, 200.0);
        }
    }

    const SlopePath* pathOn(int link)
    {
        for (const SlopePath& p : eval.paths()) {
            const int32_t c = vpSlopeRingLatest(eval.cursor(), eval.sampleCount());
            if (c >= 0 && c < static_cast<int32_t>(p.samples.size()) &&
                p.samples[static_cast<size_t>(c)].candidate.segmentID == linkId(link)) {
                return &p;
            }
        }
        return nullptr;
    }

    bool linkType1 = false;
    ScriptedContext ctx;
    SlopeDataEval eval;
    PLOutCandidate* a = nullptr;
    PLOutCandidate* b = nullptr;
};

}  // namespace heighttest
