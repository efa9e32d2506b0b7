/*
 * Checks the truth file's text format, its refusals, the interpolation between states, the file
 * naming and the distance formula. Most of the state tests share one pair of states 100 ms apart
 * whose headings lie on either side of north and whose link, direction and lane differ. That makes
 * a wrong turn or a wrongly chosen neighbour visible in the result.
 */
#include "drive/truth/DriveTruth.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pos::drive {
namespace {

// The values fit the written decimals, so the exact comparison after a round trip holds. The times
// rise, as the reader and the interpolation require.
std::vector<TruthState> twoStates()
{
    TruthState a;
    a.timeMs = 1000;
    a.latitude = 48.0;
    a.longitude = 11.0;
    a.headingDeg = 350.0;
    a.speed = 10.0;
    a.link = 1;
    a.direction = 1;
    a.lane = 0;
    TruthState b = a;
    b.timeMs = 1100;
    b.longitude = 11.00002;
    b.headingDeg = 10.0;
    b.speed = 12.0;
    b.link = 2;
    b.direction = 2;
    b.lane = 1;
    return {a, b};
}

TEST(DriveTruth, WritesAndReadsBackEveryColumn)
{
    const std::vector<TruthState> states = twoStates();
    const std::string text = writeTruth(states);
    // A search limited to position 0 tests that the text starts with the header and the first
    // state.
    EXPECT_EQ(text.rfind(std::string(kTruthHeader) + "\n1000,48.00000000,11.00000000,350.000,10.000,1,1,0\n", 0), 0u)
        << text;
    EXPECT_EQ(readTruth(text), states);
}

TEST(DriveTruth, RefusesADamagedFileNamingTheLine)
{
    const std::string header = std::string(kTruthHeader) + "\n";
    const std::string good = "0,48,11,90,1,1,1,0\n";
    struct Case {
        const char* what;
        std::string text;
        const char* message;
    };
    // Each line changes one thing about a good file, and the expected text is a part of the
    // message, with the line number where that matters.
    const std::vector<Case> cases{
        {"empty", "", "first line"},
        {"foreign header", "time,lat\n" + good, "first line"},
        {"no state", header, "no state"},
        {"too few columns", header + "0,48,11,90\n", "line 2: too few columns"},
        {"too many columns", header + "0,48,11,90,1,1,1,0,5\n", "line 2: text after the last column"},
        {"not a number", header + "0,north,11,90,1,1,1,0\n", "line 2: no number for latitude"},
        {"latitude out of range", header + "0,91,11,90,1,1,1,0\n", "latitude out of range"},
        {"fractional link", header + "0,48,11,90,1,1.5,1,0\n", "link out of range"},
        {"direction 3", header + "0,48,11,90,1,1,3,0\n", "direction out of range"},
        {"not finite", header + "0,nan,11,90,1,1,1,0\n", "no number for latitude"},
        {"time not rising", header + good + good, "line 3: time does not rise"},
        {"negative time", header + "-100,48,11,90,1,1,1,0\n", "timeMs out of range"},
    };
    for (const Case& c : cases) {
        try {
            readTruth(c.text);
            ADD_FAILURE() << c.what << " was read";
        } catch (const TruthError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.what << ": " << e.what();
        }
    }
}

TEST(DriveTruth, TheStateBetweenTwoKeptStatesIsInterpolated)
{
    const std::vector<TruthState> states = twoStates();
    // A quarter of the way: longitude 11 + 0.00002 * 0.25, speed 10 + 2 * 0.25, heading 350 + 20 *
    // 0.25.
    const auto quarter = truthAt(states, 1025);
    ASSERT_TRUE(quarter);
    EXPECT_NEAR(quarter->longitude, 11.000005, 1e-9);
    EXPECT_NEAR(quarter->speed, 10.5, 1e-9);
    EXPECT_NEAR(quarter->headingDeg, 355.0, 1e-9) << "through north, not the long way round";
    EXPECT_EQ(quarter->link, 1) << "the nearer state's link";
    // Three quarters of the way is nearer to the second state, so link and lane switch to its
    // values.
    const auto late = truthAt(states, 1075);
    ASSERT_TRUE(late);
    EXPECT_NEAR(late->headingDeg, 5.0, 1e-9);
    EXPECT_EQ(late->link, 2);
    EXPECT_EQ(late->lane, 1);
    EXPECT_EQ(truthAt(states, 1000)->longitude, 11.0);
    // Exact equality holds at the end: the fraction is 1, and the difference of two such close
    // doubles is exact.
    EXPECT_EQ(truthAt(states, 1100)->longitude, 11.00002);
    for (const double outside : {999.0, 1100.5, -5.0}) {
        EXPECT_FALSE(truthAt(states, outside)) << outside;
    }
    EXPECT_FALSE(truthAt({}, 0));
}

TEST(DriveTruth, LivesBesideItsRecording)
{
    EXPECT_EQ(truthPathOf("/data/drive.rec"), "/data/drive-truth.csv");
    EXPECT_EQ(truthPathOf("other"), "other-truth.csv");
}

TEST(DriveTruth, MeasuresMetresInTheLocalFrame)
{
    EXPECT_NEAR(distanceMetres(48.0, 11.0, 48.001, 11.0), 111.319, 0.01);
    // 0.66913 is the cosine of 48 degrees, by which the same step shrinks when it goes east.
    EXPECT_NEAR(distanceMetres(48.0, 11.0, 48.0, 11.001), 111.319 * 0.66913, 0.01);
}

}  // namespace
}  // namespace pos::drive
