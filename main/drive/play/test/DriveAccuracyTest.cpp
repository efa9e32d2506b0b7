#include "drive/play/DriveAccuracy.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pos::drive {
namespace {

/// A drive east along latitude 48 at 10 m/s for 10 s: link 1 up to 5 s, then link 2 in lane 1.
std::vector<TruthState> eastwards()
{
    std::vector<TruthState> states;
    for (std::uint32_t t = 0; t <= 10000; t += kTruthPeriodMs) {
        TruthState s;
        s.timeMs = t;
        s.latitude = 48.0;
        s.longitude = 11.0 + t / 1000.0 * 10.0 / (111319.49 * 0.66913);
        s.headingDeg = 90;
        s.speed = 10;
        s.link = t < 5000 ? 1 : 2;
        s.lane = t < 5000 ? 0 : 1;
        states.push_back(s);
    }
    return states;
}

/// The truth's position at `ms`, `north` metres north of it.
ReceivedPosition at(std::uint32_t type, double ms, double north)
{
    const auto s = *truthAt(eastwards(), ms);
    return {type, ms, s.latitude + north / 111319.49, s.longitude};
}

TEST(DriveAccuracy, FiguresAreMedianNearestRankPercentileAndMaximum)
{
    struct Case {
        std::vector<double> distances;
        double median;
        double p95;
        double max;
    };
    const std::vector<Case> cases{
        {{}, 0, 0, 0},
        {{4}, 4, 4, 4},
        {{3, 1, 2}, 2, 3, 3},
        {{1, 2, 3, 4}, 2.5, 4, 4},
    };
    for (const Case& c : cases) {
        const DistanceFigures f = figuresOf(c.distances);
        EXPECT_EQ(f.count, c.distances.size());
        EXPECT_DOUBLE_EQ(f.median, c.median);
        EXPECT_DOUBLE_EQ(f.p95, c.p95);
        EXPECT_DOUBLE_EQ(f.max, c.max);
    }
    std::vector<double> hundred;
    for (int i = 1; i <= 100; ++i) {
        hundred.push_back(i);
    }
    EXPECT_DOUBLE_EQ(figuresOf(hundred).p95, 95.0);
}

TEST(DriveAccuracy, ComparesEachRecordWithTheTruthAtItsOwnDriveTime)
{
    std::vector<ReceivedPosition> positions{at(1, 1000, 1.0), at(1, 2550, 2.0), at(1, 4000, 3.0), at(2, 3000, 10.0)};
    positions.push_back({2, std::nullopt, 0.0, 0.0});  // no time: not compared, but counted at 0,0
    positions.push_back({3, 60000, 48.0, 11.0});        // outside the truth's span: not compared
    const std::vector<std::string> lines = accuracyLines(eastwards(), positions, {});
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0], "accuracy type 1: median 2.0 m, p95 3.0 m, max 3.0 m (3 records)");
    EXPECT_EQ(lines[1], "accuracy type 2: median 10.0 m, p95 10.0 m, max 10.0 m (1 records)");
    EXPECT_EQ(lines[2], "accuracy type 3: median 0.0 m, p95 0.0 m, max 0.0 m (0 records)");
    EXPECT_EQ(lines[5], "records at 0,0: 1");
}

TEST(DriveAccuracy, CountsTheBestCandidatesOnTheTrueLinkAndInTheTrueLane)
{
    const std::vector<ReceivedMapInfo> mapInfo{
        {1000, 1, 0},            // on link 1 in lane 0
        {4000, 2, std::nullopt},  // the next link a second early, no lane
        {6000, 2, 1},            // link 2, lane 1
        {7000, 2, 0},            // link 2, wrong lane
        {8000, std::nullopt, std::nullopt},  // a placeholder: not counted
        {std::nullopt, 1, 0},                // no time: not counted
    };
    const std::vector<std::string> lines = accuracyLines(eastwards(), {}, mapInfo);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "best-candidate link agreement: 75.0 % (4 records)");
    EXPECT_EQ(lines[1], "lane agreement: 66.7 % (3 records)");
    EXPECT_EQ(lines[2], "records at 0,0: 0");
}

// With map matching off every map record is a placeholder: there is no agreement to give.
TEST(DriveAccuracy, WithoutMapMatchedRecordsTheAgreementLinesSaySo)
{
    struct Case {
        std::vector<ReceivedMapInfo> mapInfo;
        const char* link;
        const char* lane;
    };
    const Case cases[] = {
        {{}, "best-candidate link agreement: no map-matched records",
         "lane agreement: no map-matched records with a lane"},
        {{{1000, std::nullopt, std::nullopt}, {2000, std::nullopt, std::nullopt}},
         "best-candidate link agreement: no map-matched records", "lane agreement: no map-matched records with a lane"},
        {{{1000, 1, std::nullopt}}, "best-candidate link agreement: 100.0 % (1 records)",
         "lane agreement: no map-matched records with a lane"},
    };
    for (const Case& c : cases) {
        const std::vector<std::string> lines = accuracyLines(eastwards(), {at(1, 1000, 1.0)}, c.mapInfo);
        ASSERT_EQ(lines.size(), 4u);
        EXPECT_EQ(lines[1], c.link);
        EXPECT_EQ(lines[2], c.lane);
    }
}

}  // namespace
}  // namespace pos::drive
