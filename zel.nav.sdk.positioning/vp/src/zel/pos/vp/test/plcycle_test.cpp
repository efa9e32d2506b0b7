// Map-matcher calculation cycle over a scripted fusion layer: the step errors and resumption,
// the driven-distance limit, the standstill hold and refresh, the search without a position,
// the out word, the timings log and a drive along the test network.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "messagesink.h"
#include "utlist.h"
#include "vpdrive/drivegenerator.h"
#include "vpdrive/roadnetwork.h"
#include "vptestcontext.h"
#include "zel/common/logging/LogBackEnd.h"
#include "zel/common/logging/Logger.h"
#include "zel/nav/sdk/positioning/LaneMatchingType.h"
#include "zel/pos/vp/vperrorhandling.h"
#include "zel/pos/vp/vppl.h"
#include "zel/pos/vp/vpplcycle.h"
#include "zel/pos/vp/vpplout.h"
#include "zel/pos/vp/vpplpool.h"
#include "zel/pos/vp/vpplsegment.h"

using namespace vp_test;
using vpdrive::RoadNetwork;

namespace {

// What the scripted fusion layer answers in the next step.
struct Script {
    FLPositionInfo dr{0, 0, {-1.0, -1.0, -1.0, -1.0}};
    int32_t dist = 0;
    // A variance of -1 is how the script says that a value is missing, so the defaults offer
    // nothing until a test sets them.
    double distVar = -1.0;
    int32_t speed = 0;
    double speedVar = -1.0;
    int32_t hdg = 0;
    double hdgVar = -1.0;
    GPSOnlyInfo gpsOnly{};
    int startResult = 0;
    int starts = 0;
    int ends = 0;
};
// The callbacks are plain functions without access to the test object, so their answers pass
// through this global. SetUp resets it for each test.
Script g_script;

int start(FL*, uint32_t)
{
    ++g_script.starts;
    return g_script.startResult;
}
int end(FL*, const void*)
{
    ++g_script.ends;
    return 0;
}
int distance(FL*, int32_t* d, double* v, int32_t)
{
    *d = g_script.dist;
    *v = g_script.distVar;
    return 0;
}
int speed(FL*, int32_t* s, double* v)
{
    *s = g_script.speed;
    *v = g_script.speedVar;
    return 0;
}
int drPosition(FL*, FLPositionInfo* p, int32_t* reset)
{
    *p = g_script.dr;
    *reset = 0;
    return 0;
}
// Reports no GPS position, as gpsHeading does for the heading, so the cycles here run on the DR
// values alone.
int gpsPosition(FL*, FLPositionInfo* p, int32_t* t)
{
    *p = FLPositionInfo{0, 0, {-1.0, -1.0, -1.0, -1.0}};
    *t = 0;
    return 0;
}
int drHeading(FL*, int32_t* h, double* v)
{
    *h = g_script.hdg;
    *v = g_script.hdgVar;
    return 0;
}
int gpsHeading(FL*, int32_t* h, double* v)
{
    *h = 0;
    *v = -1.0;
    return 0;
}
int gpsConfig(FL*, GPSOnlyInfo* g)
{
    *g = g_script.gpsOnly;
    return 0;
}

// Equal variances on the diagonal and no cross terms: the default 25 is a standard deviation of 5
// in every direction.
FLPositionInfo at(int32_t lon, int32_t lat, double var = 25.0)
{
    return FLPositionInfo{lon, lat, {var, 0.0, 0.0, var}};
}

class Cycle : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_script = Script();
        network.setSegmentAdder(vpPLPoolAddPLSeg);
        network.install();
        ASSERT_EQ(0, vpPLCreate(&pl, &ctx.utilities, nullptr, nullptr));
        FLCallBacks& cb = pl.flCallBacks;
        // The callbacks go in after vpPLCreate, and the table is reset first so that no entry from
        // the creation is left beside the scripted ones.
        cb = FLCallBacks{};
        cb.pfStartPositioning = start;
        cb.pfEndPositioning = end;
        cb.pfGetDistance = distance;
        cb.pfGetSpeed = speed;
        cb.pfGetDRPosition = drPosition;
        cb.pfGetGPSPosition = gpsPosition;
        cb.pfGetDRHeading = drHeading;
        cb.pfGetGPSHeading = gpsHeading;
        cb.pfGetGPSConfig = gpsConfig;
    }
    void TearDown() override
    {
        EXPECT_EQ(0, vpPLDestroy(&pl));
        // This value is global and outlives the PL, so it is set back for the next test.
        zel::nav::sdk::positioning::LaneMatchingType.store(0);
    }

    // One step moving `d` cm east at the position.
    void drive(int32_t lon, int32_t lat, int32_t d)
    {
        // d serves as distance and as speed, which takes a step as one second: 1000 means 10 m
        // driven at 10 m/s. The heading variance of 1.0e8 is a standard deviation of 10000, or 10
        // degrees.
        g_script.dr = at(lon, lat);
        g_script.dist = d;
        g_script.distVar = 100.0;
        g_script.speed = d;
        g_script.speedVar = 100.0;
        g_script.hdg = 90000;
        g_script.hdgVar = 1.0e8;
    }
    int calc(uint32_t t, uint32_t* out = nullptr)
    {
        // A negative code adds the texts of the error record to the test output as failures. A
        // test that expects an error therefore calls CalcCurrentPosition directly.
        const int code = CalcCurrentPosition(&pl, 0, t, out);
        if (code < 0) {
            for (const std::string& text : texts(code)) {
                ADD_FAILURE() << text;
            }
        }
        return code;
    }
    PLOutCandidate* candidate(int32_t i)
    {
        void* p = nullptr;
        utListGetItem(pl.hPOCandidates, i, &p);
        return static_cast<PLOutCandidate*>(p);
    }
    // Collects the record's message and then its traces, which count from 1. A missing text
    // becomes an empty string, and without a record the result is empty.
    std::vector<std::string> texts(int code)
    {
        std::vector<std::string> out;
        utErrRecord_t* r = nullptr;
        if (utErrGetRecord(ctx.hErr, code, &r) < 0 || r == nullptr) {
            return out;
        }
        out.emplace_back(r->pszMessage != nullptr ? r->pszMessage : "");
        for (int32_t i = 1; r->hTraces != nullptr && i <= utListSize(r->hTraces); ++i) {
            void* p = nullptr;
            utListGetItem(r->hTraces, i, &p);
            const char* m = static_cast<utErrTraceEntry_t*>(p)->pszMessage;
            out.emplace_back(m != nullptr ? m : "");
        }
        return out;
    }

    VPTestContext ctx;
    RoadNetwork network;
    PL pl{nullptr};
};

bool contains(const std::vector<std::string>& v, const std::string& text)
{
    for (const std::string& s : v) {
        if (s == text) {
            return true;
        }
    }
    return false;
}

TEST_F(Cycle, AFailedStepReportsItsTextsAndTheNextCallResumesWithTheFollowingStep)
{
    drive(1100200, 4800000, 1000);
    g_script.startResult = VP_ERR_FAIL(ctx.hErr, VP_ERR_SIG_FL, "start refused");
    const int code = CalcCurrentPosition(&pl, 0, 1000, nullptr);
    ASSERT_LT(code, 0);
    const std::vector<std::string> t = texts(code);
    EXPECT_TRUE(contains(t, "vpFLStartPositioning failed"));
    EXPECT_TRUE(contains(t, "vpplCalcStep0 ErrorExit"));
    EXPECT_TRUE(contains(t, "vpplCalcNextStep ErrorExit"));
    // The counter has already moved past the failed step 0, which is why the next call goes on
    // with step 1 and does not start positioning again.
    EXPECT_EQ(1, pl.stepCounter);
    g_script.startResult = 0;
    EXPECT_EQ(0, calc(2000));
    EXPECT_EQ(1, g_script.starts);  // steps 1 to 4 only, then the cycle ends
    EXPECT_EQ(1, g_script.ends);
    // The completed cycle sets the counter back to 0, so the third call starts positioning again.
    EXPECT_EQ(0, pl.stepCounter);
    EXPECT_EQ(0, calc(3000));
    EXPECT_EQ(2, g_script.starts);
}

TEST_F(Cycle, TheStepCounterRejectsAnUnknownStep)
{
    pl.stepCounter = 7;
    EXPECT_LT(vpplCalcNextStep(&pl, 1000), 0);
}

TEST_F(Cycle, ADrivenDistanceIsValidUpTo89MetresASecondOfTheCycle)
{
    struct Case {
        uint32_t dt;
        int32_t dist;
        bool valid;
    };
    // At 89 m/s a cycle of 2000 ms allows 17800 cm: exactly that passes and 17801 fails, while
    // 1000 ms allows 8900, so 9000 fails. The sign does not count, as -8900 passes. The last case
    // is refused although its speed is far below 89 m/s, so the length of the cycle can rule out a
    // distance too.
    for (const Case& c : {Case{1000, 9000, false}, Case{2000, 9000, true}, Case{2000, 17800, true},
                          Case{2000, 17801, false}, Case{1000, -8900, true}, Case{10000, 9000, false}}) {
        drive(1100200, 4800000, c.dist);
        pl.prevCycleTime = 50000;
        pl.cycleTime = 50000 + c.dt;
        PLFLData r;
        ASSERT_EQ(0, vpPLReadFLData(&pl, &r));
        EXPECT_EQ(c.valid ? 1 : 0, r.distValid) << c.dt << " " << c.dist;
        EXPECT_EQ(c.valid ? c.dist : 0, r.dist);
    }
}

// A DR covariance far beyond any filter's (as a damaged runtime image restored it) gives the
// largest search radius instead of a 32-bit cast out of range.
TEST_F(Cycle, AHugeDRCovarianceGivesTheLargestSearchRadius)
{
    struct Case {
        double dVariance;
        int32_t i32Low;
        int32_t i32High;
    };
    // The radius is capped at 10000. A variance of 4.0e6, a standard deviation of 2000, already
    // reaches the cap, as do 1e49 and infinity; 400, a deviation of 20, stays below it, and a
    // vanishing variance gives 0.
    for (const Case& c : {Case{1e49, 10000, 10000}, Case{HUGE_VAL, 10000, 10000}, Case{4.0e6, 10000, 10000},
                          Case{400.0, 5000, 6000}, Case{1e-150, 0, 0}}) {
        drive(1100200, 4800000, 0);
        g_script.dr.adCovariance[0] = g_script.dr.adCovariance[3] = c.dVariance;
        g_script.dr.adCovariance[1] = g_script.dr.adCovariance[2] = 0.0;
        PLFLData r;
        ASSERT_EQ(0, vpPLReadFLData(&pl, &r));
        EXPECT_EQ(1, r.drPosValid) << c.dVariance;
        EXPECT_GE(r.searchRadius, c.i32Low) << c.dVariance;
        EXPECT_LE(r.searchRadius, c.i32High) << c.dVariance;
    }
}

TEST_F(Cycle, TheOutWordPacksTheGpsQualityAndTheTwoStatusBytes)
{
    drive(1100200, 4800000, 0);
    // 0x1234 goes into the low 16 bits, 0x56 into bits 16 to 23 and 0x78 into the top byte.
    g_script.gpsOnly = GPSOnlyInfo{1, 0x1234, 0x56, 0x78};
    uint32_t out = 0;
    ASSERT_EQ(0, calc(1000, &out));
    EXPECT_EQ(0x78561234u, out);
}

TEST_F(Cycle, AtStandstillAJumpBelow15MetresKeepsThePreviousDRPosition)
{
    drive(1100200, 4800000, 0);
    ASSERT_EQ(0, calc(1000));
    drive(1100200, 4800009, 0);  // 10 m north
    ASSERT_EQ(0, calc(2000));
    EXPECT_EQ(4800000, pl.flData.dr.i32Lat);
    EXPECT_EQ(4800000, pl.flData.drPosCopy[1]);
    // The jump is measured from the held 4800000, not from the 4800009 scripted last: 18 units of
    // about 1.11 m are 20 m and pass the bound, where 9 would be 10 m and be held again.
    drive(1100200, 4800018, 0);  // 20 m from the kept position
    ASSERT_EQ(0, calc(3000));
    EXPECT_EQ(4800018, pl.flData.dr.i32Lat);
}

TEST_F(Cycle, WithoutPositionOrSearchCentreNothingIsSearched)
{
    drive(1100200, 4800000, 800);
    // Overwrites the position drive has just scripted and leaves distance, speed and heading
    // valid, so the cycle has motion but no place to search around.
    g_script.dr = FLPositionInfo{0, 0, {-1.0, -1.0, -1.0, -1.0}};
    pl.bColdStart = 0;
    pl.prevRectUpdated = 0;
    pl.rectUpdated = 0;
    ASSERT_EQ(0, calc(1000));
    EXPECT_EQ(0, utListSize(pl.lPool));
    EXPECT_EQ(0, pl.rectUpdated);
    EXPECT_EQ(0, pl.searchCentre.ui8Valid);
}

TEST_F(Cycle, AStandstillCycleMovesNoProbabilityAndRefreshesTheCandidates)
{
    // Drive two cycles on link 1 to fill the pool and the slots.
    drive(1100100, 4800000, 1000);
    ASSERT_EQ(0, calc(1000));
    drive(1100110, 4800000, 1000);
    ASSERT_EQ(0, calc(2000));
    // Without a filled pool and some probability the comparison below would hold for an empty
    // matcher as well.
    ASSERT_GT(pl.totalProb, 0);
    ASSERT_GT(utListSize(pl.lPool), 0);
    struct Snapshot {
        // The segment is kept by address, so a replaced one shows. The slots of both directions
        // are copied as values, since pointers to them would show the changed contents in both
        // snapshots.
        PLSegment* s;
        std::vector<std::pair<int32_t, int32_t>> slots[2];
    };
    auto snapshot = [&] {
        std::vector<Snapshot> v;
        for (int32_t i = 1; i <= utListSize(pl.lPool); ++i) {
            void* p = nullptr;
            utListGetItem(pl.lPool, i, &p);
            Snapshot sn{static_cast<PLSegment*>(p), {}};
            for (int d = 0; d < 2; ++d) {
                for (int32_t j = 1; j <= utListSize(sn.s->slotList[d]); ++j) {
                    void* q = nullptr;
                    utListGetItem(sn.s->slotList[d], j, &q);
                    sn.slots[d].emplace_back(static_cast<PLSlot*>(q)->distance, static_cast<PLSlot*>(q)->probability);
                }
            }
            v.push_back(sn);
        }
        return v;
    };
    const std::vector<Snapshot> before = snapshot();
    const int32_t total = pl.totalProb;
    const uint16_t counter = pl.cycleCounter;
    pl.onOffRoad.IsOnRoad = 1;  // on road: no padding either
    drive(1100110, 4800000, 0);
    ASSERT_EQ(0, calc(3000));
    const std::vector<Snapshot> after = snapshot();
    ASSERT_EQ(before.size(), after.size());
    for (size_t i = 0; i < before.size(); ++i) {
        EXPECT_EQ(before[i].s, after[i].s);
        EXPECT_EQ(before[i].slots[0], after[i].slots[0]);
        EXPECT_EQ(before[i].slots[1], after[i].slots[1]);
    }
    EXPECT_EQ(total, pl.totalProb);
    EXPECT_EQ(counter, pl.cycleCounter);
    // Values of 0 where drive gave 1000 before show that the candidates are still refreshed,
    // although no probability moved and the cycle was not counted.
    for (int32_t i = 1; i <= PL_CANDIDATE_COUNT; ++i) {
        EXPECT_EQ(0, candidate(i)->speedFromFL);
        EXPECT_EQ(0, candidate(i)->DistanceFromFL);
    }
}

using vp_test::MessageSink;

TEST_F(Cycle, EveryCalculationWritesItsStartAndExecutionTimeOnTheTimingsLogger)
{
    zel::common::logging::Logger timings(VPPL_TIMINGS_LOGGER_NAME);
    auto sink = std::make_shared<MessageSink>();
    // The back ends are kept with their levels because clearBackEnds below removes them together
    // with the sink. They are put back before the messages are checked, so a failed check there
    // leaves the logger restored.
    const auto previous = timings.getWriter()->getBackEnds();
    timings.getWriter()->addBackEnd(sink, zel::common::logging::LogLevel::All);
    drive(1100200, 4800000, 0);
    ASSERT_EQ(0, calc(4242));
    timings.getWriter()->clearBackEnds();
    for (const auto& entry : previous) {
        timings.getWriter()->addBackEnd(entry.first, entry.second);
    }
    ASSERT_EQ(2u, sink->messages.size());
    EXPECT_NE(std::string::npos, sink->messages[0].find(" Postimings CalcCurrentPosition - StartTime: "));
    EXPECT_NE(std::string::npos, sink->messages[1].find(" Postimings CalcCurrentPosition - ExecTime: "));
    EXPECT_NE(std::string::npos, sink->messages[1].find("ms TimeStamp: 4242"));
}

TEST_F(Cycle, ADriveAlongAStraightLinkRanksThatLinkFirst)
{
    vpdrive::DriveConfig config;
    config.durationMs = 30000;
    config.route = {1, 2, 3};
    const vpdrive::Drive d = vpdrive::generateDrive(config);
    const int32_t length = RoadNetwork::lengthOf(1);
    const vpdrive::RoadNode& n1 = RoadNetwork::node(1);
    int epochs = 0;
    bool loaded = false;
    const vpdrive::DriveTruth* prev = nullptr;
    for (size_t i = 0; i < d.truth.size(); i += 10) {
        const vpdrive::DriveTruth& t = d.truth[i];
        // At 48 degrees latitude one unit is 0.7448 m in longitude and 1.1132 m in latitude; the
        // factor 100 gives centimetres, so 10 units east make 745 cm. The first cycle has no
        // predecessor and reports 0.
        const int32_t moved =
            prev != nullptr ? static_cast<int32_t>(std::lround(std::hypot((t.lon - prev->lon) * 0.7448, (t.lat - prev->lat) * 1.1132) * 100.0)) : 0;
        g_script.dr = at(t.lon, t.lat, 100.0);
        g_script.dist = moved;
        g_script.distVar = 100.0;
        g_script.speed = static_cast<int32_t>(t.speed * 100.0);
        g_script.speedVar = 100.0;
        g_script.hdg = t.heading;
        g_script.hdgVar = 4.0e6;
        ASSERT_EQ(0, calc(t.timeStamp)) << t.timeStamp;
        prev = &t;
        loaded = loaded || utListSize(pl.lPool) > 0;
        // Only the longitude is used, at 74.48 cm a unit, which gives the distance from node 1 on
        // a link running east.
        const int32_t along = static_cast<int32_t>((t.lon - n1.lon) * 74.48);
        // Cycles within 50 m of either end of the link are left out, as are those on other links,
        // at standstill or before the pool has been filled.
        if (!loaded || t.link != 1 || along < 5000 || along > length - 5000 || moved == 0) {
            continue;
        }
        const PLOutCandidate* best = candidate(1);
        ASSERT_GT(best->Probability, 0) << t.timeStamp;
        EXPECT_EQ(VPDBId(RoadNetwork::linkId(1)), best->segmentID) << t.timeStamp;
        ++epochs;
    }
    // Guards against a drive in which each cycle was skipped and nothing was compared.
    EXPECT_GE(epochs, 5);
}

}  // namespace
