// Cost of one SD lane-matching cycle: a PL segment with one set of 5 lane groups under an
// on-road candidate and 15 camera messages with markings per step.
#include <benchmark/benchmark.h>

#include <vector>

#include "sdlm/SdLmController.h"
#include "zel/pos/vp/vpplsegment.h"

namespace {

constexpr int kLanes = 5;
constexpr int kMessages = 15;
constexpr int kLineOfPosition[4] = {2, 0, 1, 3};

SdLaneGroup lane(uint16_t id)
{
    SdLaneGroup g;
    g.init();
    g.setId(id);
    g.addConnectedId(id);
    SdLaneTypeRecord drivable{};
    g.setRangeType(drivable);
    SdLaneElement dashed;
    dashed.setType(1);
    g.setFirstElements({dashed});
    g.setSecondElements({dashed});
    return g;
}

void BM_SdLaneMatchingCycle(benchmark::State& state)
{
    PLSegment segment;
    segment.length = 10000;
    segment.node1IsLinkStart = 1;
    SegmentLaneGroup set;
    set.key = 700000;
    set.direction = 1;
    set.range.endDistance = zel::common::units::Distance(10000);
    for (int i = 0; i < kLanes; ++i) {
        set.lanes.push_back(lane(static_cast<uint16_t>(i + 1)));
    }
    set.mergedLanes = set.lanes;
    segment.laneGroupList = {set};

    SdLmController controller;
    PLOutCandidate candidate;
    candidate.state = 1;
    candidate.segment = &segment;
    candidate.DistFromLeftNode = 5000;
    candidate.Direction = 0;
    candidate.HeadingFromFL = 90;
    controller.setPOCandidate(candidate);

    // Dashed lines but the rightmost: three lanes seen, a further lane beyond the left one; the
    // first step detects lane 1, the following ones track it.
    const uint8_t types[4] = {2, 2, 2, 1};
    std::vector<zel::pos::vp::CameraSensorMessage> messages(kMessages);
    for (int m = 0; m < kMessages; ++m) {
        messages[m].m_msg.ui32TimeStamp = static_cast<uint32_t>(m);
        for (int p = 0; p < 4; ++p) {
            zel::pos::vp::CameraLine_t& line = messages[m].m_msg.aLines[kLineOfPosition[p]];
            line.ui8Code2 = types[p];
            line.ui8Code1 = 1;
            line.ui16Value2 = 1;
        }
    }
    uint32_t t = 0;
    for (auto _ : state) {
        controller.setTimestamp(t += 100);
        controller.setCameraLines(messages);
        controller.runCycle();
        benchmark::DoNotOptimize(controller.laneData);
    }
    state.counters["lane"] = controller.laneData.LaneIndex;
    state.counters["state"] = controller.state;
}
BENCHMARK(BM_SdLaneMatchingCycle)->Unit(benchmark::kMicrosecond);

}  // namespace
