// The tool's rows and summary figures.
#include "hybridmap/match/MatchOutput.h"

#include <gtest/gtest.h>

#include <sstream>

namespace hybridmap::match {
namespace {

TEST(MatchOutput, RowsCarryTheCandidateOrLeaveItsColumnsEmpty)
{
    TraceFix fix;
    fix.drive = 4;
    fix.timestampS = 17.5;
    EpochResult matched;
    matched.published = matched.hasCandidate = matched.hasPosition = true;
    matched.lonDeg = 7.41234567;
    matched.latDeg = 43.7;
    matched.wayId = 4097352712;
    matched.direction = -1;
    matched.offsetM = 12.346;
    matched.cpuUs = 812.4;
    EpochResult dr = matched;
    dr.hasCandidate = false;
    EpochResult offNetwork = matched;
    offNetwork.wayId = 0;
    EpochResult none;
    none.cpuUs = 10000.6;
    // The first epoch of a drive: published before the engine has a position, at 0,0.
    EpochResult noPosition;
    noPosition.published = true;
    noPosition.cpuUs = 3;
    const struct {
        const EpochResult& result;
        const char* row;
    } cases[] = {
        {matched, "4;17.5;7.4123457;43.7000000;4097352712;-1;12.35;812\n"},
        {dr, "4;17.5;7.4123457;43.7000000;;;;812\n"},
        {offNetwork, "4;17.5;7.4123457;43.7000000;;;;812\n"},
        {none, "4;17.5;;;;;;10001\n"},
        {noPosition, "4;17.5;;;;;;3\n"},
    };
    for (const auto& c : cases) {
        std::ostringstream out;
        writeRow(out, fix, c.result);
        writeRow(out, fix, c.result);  // the stream's format is left as found
        EXPECT_EQ(out.str(), std::string(c.row) + c.row);
    }
    // The summary counts the rows with a way.
    EXPECT_TRUE(hasRoad(matched));
    EXPECT_FALSE(hasRoad(dr));
    EXPECT_FALSE(hasRoad(offNetwork));
    EXPECT_FALSE(hasRoad(none));
}

TEST(MatchOutput, TimestampsSinceNineteenSeventyKeepTheirMilliseconds)
{
    TraceFix fix;
    fix.drive = 1;
    fix.timestampS = 1700000000.125;
    std::ostringstream out;
    writeRow(out, fix, EpochResult{});
    EXPECT_EQ(out.str(), "1;1700000000.125;;;;;;0\n");
}

}  // namespace
}  // namespace hybridmap::match
