// The fixes the engine is given: within the extract and within the time a drive can span; and an
// epoch beyond that span refused instead of overflowing the engine's clock.
#include "hybridmap/match/FixScreen.h"
#include "hybridmap/match/MatchNetwork.h"
#include "hybridmap/match/MatchSession.h"

#include "hybridmap/match/QuietLogs.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace hybridmap::match {
namespace {

/// Six ways around 48.000 to 48.002 north, 11.000 to 11.006 east.
constexpr const char* kExtract = POS_TEST_SOURCE_DIR "/../../../../../osm/src/hybridmap/osm/test/data/six_ways.osm";

TraceFix fixAt(std::int64_t drive, double lon, double lat, double t, std::size_t line)
{
    TraceFix fix;
    fix.drive = drive;
    fix.lonDeg = lon;
    fix.latDeg = lat;
    fix.timestampS = t;
    fix.line = line;
    return fix;
}

class MatchOnSixWays : public ::testing::Test {
protected:
    QuietLogs quiet;
    MatchNetwork network{kExtract};
};

TEST_F(MatchOnSixWays, FixesOutsideTheExtractOrBeyondTheSpanOfADriveAreSkippedWithTheirLines)
{
    Trace trace;
    trace.fixes = {
        fixAt(1, 11.001, 48.0, 0, 2),
        fixAt(1, 11.001, 90.0, 1, 3),
        fixAt(1, 11.001, -90.0, 2, 4),
        fixAt(1, 0.0, 0.0, 3, 5),
        fixAt(1, 11.001, 48.0, 8e9, 6),
        fixAt(1, 11.012, 48.0, 9, 7),  // 800 m east of the last node: within the margin
        fixAt(2, 11.001, 48.0, 8e9, 8),
        fixAt(2, 11.001, 48.0, 8e9 + 1, 9),
    };
    screenFixes(trace, network, "t.csv");
    ASSERT_EQ(trace.fixes.size(), 4u);
    EXPECT_EQ(trace.fixes[0].line, 2u);
    EXPECT_EQ(trace.fixes[1].line, 7u);
    EXPECT_EQ(trace.fixes[2].line, 8u);
    EXPECT_EQ(trace.fixes[3].line, 9u);
    const std::vector<std::string> skipped = {
        "t.csv:3: lon 11.001, lat 90 lies outside the extract",
        "t.csv:4: lon 11.001, lat -90 lies outside the extract",
        "t.csv:5: lon 0, lat 0 lies outside the extract",
        "t.csv:6: stamped more than 2147483 s after the first fix of its drive",
    };
    EXPECT_EQ(trace.skipped, skipped);
    EXPECT_FALSE(network.covers(11.02, 48.0));
    EXPECT_TRUE(network.covers(11.0, 47.992));
}

TEST_F(MatchOnSixWays, AFixSkippedBetweenTwoRunsOfADriveKeepsTheJoinedDriveInTimeOrderAndSpan)
{
    // Drive 1, a fix of drive 2 outside the extract, drive 1 again from time 0: without the fix
    // between them the two runs are one drive, which must not go back in time.
    Trace trace;
    trace.fixes = {
        fixAt(1, 11.0005, 48.0, 0, 2), fixAt(1, 11.0006, 48.0, 1, 3), fixAt(1, 11.0007, 48.0, 2, 4),
        fixAt(2, 0.0, 0.0, 0, 5),      fixAt(1, 11.0005, 48.0, 0, 6), fixAt(1, 11.0006, 48.0, 2, 7),
        fixAt(1, 11.0008, 48.0, 3, 8), fixAt(2, 0.0, 0.0, 4, 9),      fixAt(1, 11.0009, 48.0, 3e6, 10),
    };
    screenFixes(trace, network, "t.csv");
    std::vector<std::size_t> lines;
    for (const TraceFix& fix : trace.fixes) {
        lines.push_back(fix.line);
    }
    EXPECT_EQ(lines, (std::vector<std::size_t>{2, 3, 4, 8}));
    const std::vector<std::string> skipped = {
        "t.csv:5: lon 0, lat 0 lies outside the extract",
        "t.csv:6: stamped 0 s, not after the fix before it (2 s, line 4)",
        "t.csv:7: stamped 2 s, not after the fix before it (2 s, line 4)",
        "t.csv:9: lon 0, lat 0 lies outside the extract",
        "t.csv:10: stamped more than 2147483 s after the first fix of its drive",
    };
    EXPECT_EQ(trace.skipped, skipped);
    EXPECT_EQ(trace.outOfOrder, 2u);
    ASSERT_EQ(drivesOf(trace.fixes).size(), 1u);
}

TEST_F(MatchOnSixWays, AnEpochBeyondTheSpanOfADriveIsRefused)
{
    MatchSession session(network, POS_MATCH_SYSTEM_FILE);
    const EpochResult first = session.epoch(fixAt(1, 11.0005, 48.0, 100, 2));
    EXPECT_TRUE(first.published);
    EXPECT_THROW(session.epoch(fixAt(1, 11.0006, 48.0, 100 + 8e9, 3)), std::out_of_range);
    EXPECT_THROW(session.epoch(fixAt(1, 11.0006, 48.0, 99, 4)), std::out_of_range);
    const EpochResult later = session.epoch(fixAt(1, 11.0007, 48.0, 101, 5));
    EXPECT_TRUE(later.published);
    if (later.hasCandidate) {
        EXPECT_NE(later.lonDeg, 0.0);
    }
}

}  // namespace
}  // namespace hybridmap::match
