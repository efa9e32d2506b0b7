// Map-matcher on/off-road state: the state setter, the initial values and the DR monitor.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vptestcontext.h"
#include "zel/pos/vp/vpplonroad.h"

using namespace vp_test;

namespace {

std::vector<std::string> monitorTexts(size_t from)
{
    std::vector<std::string> out;
    const auto& entries = UnlistedErrors::entries();
    for (size_t i = from; i < entries.size(); ++i) {
        out.push_back(entries[i].text);
    }
    return out;
}

TEST(OnOffRoadState, TheSetterKeepsThePreviousStateAndTheOnRoadFlag)
{
    OnOffRoad s;
    s.distanceSums[0] = 55;
    struct Case {
        int32_t state;
        uint8_t onRoad;
        int32_t previous;
    };
    for (const Case& c : {Case{PL_ROAD_LEAVING_OFF, 0, PL_ROAD_OFF}, Case{PL_ROAD_ON, 1, PL_ROAD_LEAVING_OFF},
                          Case{PL_ROAD_ON_CHECK, 1, PL_ROAD_ON}, Case{PL_ROAD_ON_CHECK, 1, PL_ROAD_ON}}) {
        vpplSetOnOffRoadState(&s, c.state);
        EXPECT_EQ(c.onRoad, s.IsOnRoad);
        EXPECT_EQ(c.previous, s.previousState);
    }
    EXPECT_EQ(55, s.distanceSums[0]);
    EXPECT_EQ(PL_ROAD_ON_CHECK, vpplSetOnOffRoadState(&s, PL_ROAD_OFF));
    EXPECT_EQ(0, s.distanceSums[0]);
    s.totalDistance = 900;
    s.DRPosStart[0] = 7;
    s.DistanceOnRoad = 300;
    vpplOnOffRoadInit(&s);
    EXPECT_EQ(0, s.DistanceOnRoad);
    EXPECT_EQ(900, s.totalDistance);
    EXPECT_EQ(7, s.DRPosStart[0]);
}

TEST(OnOffRoadState, TheDRMonitorComesOnRoadWithAConfidentFitAndLeavesBeyondTwiceTheThreshold)
{
    UnlistedErrors errors;
    OnOffRoad s;
    s.drOnRoad = 0;
    const int32_t t = 1000;
    const int32_t p95 = 973;  // 0.95
    size_t seen = UnlistedErrors::entries().size();
    vpplDRMonitor(&s, t, 500, p95);
    EXPECT_EQ((std::vector<std::string>{"DR NEW POTENTIAL OFFROAD  -> ONROAD", "DR NEW FINAL OFFROAD  -> ONROAD"}),
              monitorTexts(seen));
    EXPECT_EQ(1, s.drOnRoad);
    EXPECT_EQ(1, s.drPosFit);
    EXPECT_EQ(1, s.drPosFit2);
    EXPECT_EQ(1, s.drHdgFit);
    seen = UnlistedErrors::entries().size();
    vpplDRMonitor(&s, t, 1800, p95);
    EXPECT_TRUE(monitorTexts(seen).empty());
    EXPECT_EQ(1, s.drOnRoad);
    EXPECT_EQ(0, s.drPosFit);  // beyond 1.2 times the threshold
    vpplDRMonitor(&s, t, 2100, p95);
    EXPECT_EQ((std::vector<std::string>{"DR NEW ONROAD  -> OFFROAD"}), monitorTexts(seen));
    EXPECT_EQ(0, s.drOnRoad);
    // A weak candidate never confirms: only the potential entry, and no heading fit.
    seen = UnlistedErrors::entries().size();
    vpplDRMonitor(&s, t, 200, 600);
    EXPECT_EQ((std::vector<std::string>{"DR NEW POTENTIAL OFFROAD  -> ONROAD"}), monitorTexts(seen));
    EXPECT_EQ(0, s.drOnRoad);
    EXPECT_EQ(0, s.drHdgFit);
}

}  // namespace
