// Speed and heading derived from positions and times: as close to the driven ones as a receiver's
// Doppler at 1 and at 10 fixes a second under metres of scatter, turning with the road, unknown
// while the vehicle stands.
#include "hybridmap/match/DerivedMotion.h"

#include "hybridmap/match/Degrees.h"
#include "hybridmap/match/MatchNetwork.h"
#include "hybridmap/match/QuietLogs.h"
#include "hybridmap/match/RoadDirections.h"
#include "hybridmap/match/RoadPath.h"
#include "hybridmap/match/TraceReader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

namespace hybridmap::match {
namespace {

constexpr double kMetresPerDegreeOfLat = 111195.08;
constexpr double kLat = 43.7;
constexpr double kLon = 7.4;

/// A drive through local metres (east, north) at the given times, scattered by `sigmaM`.
struct ScatteredDrive {
    explicit ScatteredDrive(double scatterM) : sigmaM(scatterM) {}

    double sigmaM;
    std::mt19937 random{7};
    Trace trace;

    void at(double t, double east, double north)
    {
        std::normal_distribution<double> scatter(0.0, sigmaM);
        TraceFix fix;
        fix.drive = 1;
        fix.timestampS = t;
        fix.latDeg = kLat + (north + scatter(random)) / kMetresPerDegreeOfLat;
        fix.lonDeg = kLon + (east + scatter(random)) / (kMetresPerDegreeOfLat * std::cos(kLat * kRadiansPerDegree));
        fix.line = trace.fixes.size() + 2;
        trace.fixes.push_back(fix);
    }
};

double headingDifference(double a, double b) { return std::fabs(std::remainder(a - b, 360.0)); }

struct Straight {
    double rateHz;
    double speedMps;
    double sigmaM;
};

class DerivedMotionStraight : public ::testing::TestWithParam<Straight> {};

TEST_P(DerivedMotionStraight, HeadingAndSpeedComeCloseToTheDrivenOnes)
{
    // North-east at 45 degrees for a minute.
    const Straight s = GetParam();
    ScatteredDrive drive(s.sigmaM);
    const int fixes = static_cast<int>(60 * s.rateHz);
    for (int i = 0; i < fixes; ++i) {
        const double t = i / s.rateHz;
        drive.at(t, s.speedMps * t * M_SQRT1_2, s.speedMps * t * M_SQRT1_2);
    }
    deriveMotion(drive.trace);
    EXPECT_TRUE(drive.trace.speedDerived);
    EXPECT_TRUE(drive.trace.headingDerived);
    double squares = 0;
    double worst = 0;
    double speedSquares = 0;
    for (const TraceFix& fix : drive.trace.fixes) {
        ASSERT_GE(fix.headingDeg, 0.0) << fix.line;
        const double error = headingDifference(fix.headingDeg, 45.0);
        squares += error * error;
        worst = std::max(worst, error);
        speedSquares += (fix.speedMps - s.speedMps) * (fix.speedMps - s.speedMps);
    }
    EXPECT_LT(std::sqrt(squares / fixes), 12.0);
    EXPECT_LT(worst, 45.0);
    EXPECT_LT(std::sqrt(speedSquares / fixes), 0.35 * s.speedMps);
}

INSTANTIATE_TEST_SUITE_P(Rates, DerivedMotionStraight,
                         ::testing::Values(Straight{1, 12, 5}, Straight{1, 20, 8}, Straight{1, 8, 3},
                                           Straight{10, 12, 5}, Straight{10, 20, 8}, Straight{10, 8, 3}));

TEST(DerivedMotion, TheHeadingTurnsWithTheRoadWithinAFewFixes)
{
    // East for 30 s, then north, 10 fixes a second at 12 m/s, scattered by 5 m.
    ScatteredDrive drive(5);
    for (int i = 0; i < 600; ++i) {
        const double t = i / 10.0;
        drive.at(t, 12 * std::min(t, 30.0), 12 * std::max(t - 30.0, 0.0));
    }
    deriveMotion(drive.trace);
    for (std::size_t i = 0; i < drive.trace.fixes.size(); ++i) {
        const double t = drive.trace.fixes[i].timestampS;
        if (std::fabs(t - 30.0) < 2.5) {
            continue;  // within 30 m of the corner
        }
        EXPECT_LT(headingDifference(drive.trace.fixes[i].headingDeg, t < 30 ? 90.0 : 0.0), 30.0) << t;
    }
}

TEST(DerivedMotion, TheHeadingFollowsLegsBetweenCornersTwoFixesApartAtOneFixASecond)
{
    // A staircase of 40 legs of 8 s, east and north in turn, one fix a second at 20 m/s scattered
    // by 8 m: from the second fix after a corner to the second before the next, the heading is the
    // leg's. The track smoothed over the drive bends at the corners and averages the scatter over
    // more fixes than a window that must keep clear of them (about 10 degrees).
    constexpr double kSpeed = 20;
    constexpr int kLegS = 8;
    constexpr int kLegs = 40;
    ScatteredDrive drive(8);
    for (int i = 0; i <= kLegs * kLegS; ++i) {
        const int leg = i / kLegS;
        const double into = i - leg * kLegS;
        const double done = leg / 2 * kLegS * kSpeed;
        const double east = done + (leg % 2 == 0 ? into * kSpeed : kLegS * kSpeed);
        const double north = done + (leg % 2 == 0 ? 0.0 : into * kSpeed);
        drive.at(i, east, north);
    }
    deriveMotion(drive.trace);
    double squares = 0;
    int counted = 0;
    for (int leg = 1; leg + 1 < kLegs; ++leg) {
        for (int into = 2; into <= kLegS - 2; ++into) {
            const TraceFix& fix = drive.trace.fixes[static_cast<std::size_t>(leg * kLegS + into)];
            ASSERT_GE(fix.headingDeg, 0.0) << fix.line;
            const double error = headingDifference(fix.headingDeg, leg % 2 == 0 ? 90.0 : 0.0);
            squares += error * error;
            ++counted;
        }
    }
    EXPECT_LT(std::sqrt(squares / counted), 8.0);
}

TEST(DerivedMotion, AJumpNoVehicleMakesSplitsTheTrack)
{
    // East at 20 m/s for a minute, one fix a second scattered by 8 m; then, a second later, 4 km
    // away, north at 20 m/s for a minute (a receiver's jump, or two logs run together). The fixes
    // on each side keep the heading and speed of their own leg up to the jump.
    ScatteredDrive drive(8);
    for (int i = 0; i < 60; ++i) {
        drive.at(i, 20.0 * i, 0);
    }
    for (int i = 0; i < 60; ++i) {
        drive.at(60 + i, 4000, 3000 + 20.0 * i);
    }
    deriveMotion(drive.trace);
    for (std::size_t i = 50; i < 70; ++i) {
        const TraceFix& fix = drive.trace.fixes[i];
        ASSERT_GE(fix.headingDeg, 0.0) << fix.line;
        EXPECT_LT(headingDifference(fix.headingDeg, i < 60 ? 90.0 : 0.0), 30.0) << fix.line;
        EXPECT_NEAR(fix.speedMps, 20.0, 8.0) << fix.line;
    }
}

/// A staircase of legs of `legS` seconds, east and north in turn, at `speedMps`, one fix a second
/// scattered by `scatterM`; `roads` gets a two-way link per leg when given.
ScatteredDrive staircase(int legs, int legS, double speedMps, double scatterM, osm::RoadNetwork* roads = nullptr)
{
    ScatteredDrive drive(scatterM);
    const auto corner = [&](int leg) {
        const double done = leg / 2 * legS * speedMps;
        return std::make_pair(done + (leg % 2 == 0 ? 0.0 : legS * speedMps), done);
    };
    const auto lonLat = [](std::pair<double, double> metres) {
        return std::make_pair(kLon + metres.first / (kMetresPerDegreeOfLat * std::cos(kLat * kRadiansPerDegree)),
                              kLat + metres.second / kMetresPerDegreeOfLat);
    };
    for (int i = 0; i <= legs * legS; ++i) {
        const int leg = i / legS;
        const double into = (i - leg * legS) * speedMps;
        const auto [east, north] = corner(leg);
        drive.at(i, east + (leg % 2 == 0 ? into : 0.0), north + (leg % 2 == 0 ? 0.0 : into));
    }
    for (int leg = 0; roads != nullptr && leg <= legs; ++leg) {
        osm::NetworkLink link;
        link.wayId = leg + 1;
        link.sourceNode = leg + 1;
        link.targetNode = leg + 2;
        link.points = {lonLat(corner(leg)), lonLat(corner(leg + 1))};
        roads->links.push_back(link);
    }
    return drive;
}

TEST(DerivedMotion, TheSpeedKeepsToTheDrivenOneThroughTheCorners)
{
    // The smoothed velocity at a corner of the staircase averages the two legs' directions: at the
    // fixes beside the corners it gave 15.5 m/s on average for the driven 20, and 9.9 at the
    // slowest.
    constexpr double kSpeed = 20;
    constexpr int kLegS = 8;
    constexpr int kLegs = 40;
    ScatteredDrive drive = staircase(kLegs, kLegS, kSpeed, 8);
    deriveMotion(drive.trace);
    double sum = 0;
    double slowest = kSpeed;
    int counted = 0;
    for (int leg = 1; leg < kLegs; ++leg) {
        for (int offset = -1; offset <= 1; ++offset) {
            const double speed = drive.trace.fixes[static_cast<std::size_t>(leg * kLegS + offset)].speedMps;
            sum += speed;
            slowest = std::min(slowest, speed);
            ++counted;
        }
    }
    EXPECT_GT(sum / counted, 0.9 * kSpeed);
    EXPECT_GT(slowest, 0.65 * kSpeed);
}

TEST(DerivedMotion, TheHeadingTakesTheDirectionOfTheRoadItRunsAlong)
{
    // The staircase of 20 m/s under 8 m of scatter with a road per leg, and a road crossing all
    // legs at 45 degrees: between the fixes beside the corners the heading is the leg's within a
    // degree or two (without the roads about 8 degrees), and the crossing road never takes it.
    constexpr int kLegS = 8;
    constexpr int kLegs = 40;
    osm::RoadNetwork roads;
    ScatteredDrive drive = staircase(kLegs, kLegS, 20, 8, &roads);
    osm::NetworkLink crossing;
    crossing.points = {{kLon - 0.01, kLat - 0.01 * std::cos(kLat * kRadiansPerDegree)},
                       {kLon + 0.05, kLat + 0.05 * std::cos(kLat * kRadiansPerDegree)}};
    roads.links.push_back(crossing);
    const RoadDirections directions(roads);
    deriveMotion(drive.trace, &directions);
    double squares = 0;
    int counted = 0;
    for (int leg = 1; leg + 1 < kLegs; ++leg) {
        for (int into = 2; into <= kLegS - 2; ++into) {
            const TraceFix& fix = drive.trace.fixes[static_cast<std::size_t>(leg * kLegS + into)];
            const double error = headingDifference(fix.headingDeg, leg % 2 == 0 ? 90.0 : 0.0);
            EXPECT_LT(error, 20.0) << fix.line;
            squares += error * error;
            ++counted;
        }
    }
    EXPECT_LT(std::sqrt(squares / counted), 2.0);
}

TEST(DerivedMotion, OnTheRoadsThePathKeepsHeadingAndSpeedThroughTheCorners)
{
    // The staircase of 20 m/s under 8 m of scatter with a road per leg: on the drive's way through
    // the roads the heading turns at the corner itself, and the speed keeps to the driven one
    // there (the track smoothed without the roads cuts the corner and turns over two fixes).
    constexpr double kSpeed = 20;
    constexpr int kLegS = 8;
    constexpr int kLegs = 40;
    osm::RoadNetwork roads;
    ScatteredDrive drive = staircase(kLegs, kLegS, kSpeed, 8, &roads);
    const RoadDirections directions(roads);
    const RoadPath path(directions);
    deriveMotion(drive.trace, &directions, &path);
    int wrong = 0;
    double slowest = kSpeed;
    double fastest = kSpeed;
    for (int leg = 1; leg + 1 < kLegs; ++leg) {
        for (int into = 1; into < kLegS; ++into) {
            const TraceFix& fix = drive.trace.fixes[static_cast<std::size_t>(leg * kLegS + into)];
            wrong += headingDifference(fix.headingDeg, leg % 2 == 0 ? 90.0 : 0.0) > 10.0 ? 1 : 0;
            slowest = std::min(slowest, fix.speedMps);
            fastest = std::max(fastest, fix.speedMps);
        }
    }
    EXPECT_LE(wrong, 2);
    EXPECT_GT(slowest, 0.8 * kSpeed);
    EXPECT_LT(fastest, 1.3 * kSpeed);
}

/// A two-way link along the origin's parallel from `fromM` to `toM` east of the origin.
osm::NetworkLink eastLink(double fromM, double toM, std::int64_t source, std::int64_t target)
{
    const auto lonLat = [](double east) {
        return std::make_pair(kLon + east / (kMetresPerDegreeOfLat * std::cos(kLat * kRadiansPerDegree)), kLat);
    };
    osm::NetworkLink link;
    link.sourceNode = source;
    link.targetNode = target;
    link.points = {lonLat(fromM), lonLat(toM)};
    return link;
}

TEST(DerivedMotion, OnTheRoadsThePathTurnsBackAtADeadEnd)
{
    // East along a two-way road to its dead end 400 m on at 20 m/s, then straight back, one fix a
    // second scattered by 8 m (a road goes on west of the start, so only the far end is dead).
    // The way through the roads turns back at the dead end, and turns there only: the heading
    // flips at the end itself and the speed keeps to the driven one.
    constexpr double kSpeed = 20;
    ScatteredDrive drive(8);
    for (int i = 0; i <= 40; ++i) {
        const double x = kSpeed * i;
        drive.at(i, x <= 400 ? x : 800 - x, 0);
    }
    osm::RoadNetwork roads;
    roads.links.push_back(eastLink(0, 400, 1, 2));
    roads.links.push_back(eastLink(-300, 0, 3, 1));
    const RoadDirections directions(roads);
    const RoadPath path(directions);
    deriveMotion(drive.trace, &directions, &path);
    for (int i = 2; i <= 38; ++i) {
        const TraceFix& fix = drive.trace.fixes[static_cast<std::size_t>(i)];
        if (i == 20) {
            continue;  // at the end itself
        }
        EXPECT_LT(headingDifference(fix.headingDeg, i < 20 ? 90.0 : 270.0), 10.0) << i;
        EXPECT_NEAR(fix.speedMps, kSpeed, 5.0) << i;
    }
}

TEST(DerivedMotion, ADriveWhoseTimesGoBackGetsNumbersOrNothing)
{
    // The first five fixes of the staircase on its roads over and over, each run from time 0, as
    // runs of one drive joined (times 0 to 4, 0 to 4, ...): whatever the derivation makes of it,
    // the engine gets no value that is not a number. The way through the roads had speeds that
    // were not.
    osm::RoadNetwork roads;
    ScatteredDrive drive = staircase(6, 4, 15, 3, &roads);
    constexpr std::size_t kRun = 5;
    for (std::size_t i = kRun; i < drive.trace.fixes.size(); ++i) {
        drive.trace.fixes[i] = drive.trace.fixes[i % kRun];
    }
    const RoadDirections directions(roads);
    const RoadPath path(directions);
    deriveMotion(drive.trace, &directions, &path);
    for (const TraceFix& fix : drive.trace.fixes) {
        EXPECT_TRUE(std::isfinite(fix.speedMps)) << fix.line;
        EXPECT_TRUE(std::isfinite(fix.headingDeg)) << fix.line;
    }
}

TEST(DerivedMotion, TheHeadingIsUnknownWhileTheVehicleStandsWithinTheScatter)
{
    // 20 s standing, then 20 s east at 10 m/s.
    ScatteredDrive drive(4);
    for (int i = 0; i < 40; ++i) {
        drive.at(i, i < 20 ? 0.0 : 10.0 * (i - 20), 0.0);
    }
    deriveMotion(drive.trace);
    for (int i = 0; i < 10; ++i) {
        EXPECT_LT(drive.trace.fixes[i].headingDeg, 0.0) << i;
        EXPECT_LT(drive.trace.fixes[i].speedMps, 2.0) << i;
    }
    for (int i = 25; i < 40; ++i) {
        EXPECT_LT(headingDifference(drive.trace.fixes[i].headingDeg, 90.0), 30.0) << i;
    }
}

TEST(DerivedMotion, OnTheRoadsAStandingVehicleFacesAlongItsRoad)
{
    // 20 s standing 100 m along a two-way road east, then 20 s east along it at 10 m/s. On the
    // roads the standing fixes take the road's direction (the engine holds no candidate for a fix
    // without one) and keep a creeping speed; the moving ones head east.
    ScatteredDrive drive(4);
    for (int i = 0; i < 40; ++i) {
        drive.at(i, i < 20 ? 100.0 : 100.0 + 10.0 * (i - 20), 0.0);
    }
    osm::RoadNetwork roads;
    roads.links.push_back(eastLink(0, 600, 1, 2));
    const RoadDirections directions(roads);
    const RoadPath path(directions);
    deriveMotion(drive.trace, &directions, &path);
    for (int i = 0; i < 10; ++i) {
        const double heading = drive.trace.fixes[i].headingDeg;
        ASSERT_GE(heading, 0.0) << i;
        EXPECT_LT(std::min(headingDifference(heading, 90.0), headingDifference(heading, 270.0)), 10.0) << i;
        EXPECT_LT(drive.trace.fixes[i].speedMps, 2.0) << i;
    }
    for (int i = 25; i < 40; ++i) {
        EXPECT_LT(headingDifference(drive.trace.fixes[i].headingDeg, 90.0), 30.0) << i;
    }
}

TEST(DerivedMotion, GivenValuesStayAndADriveOfOneFixHasNoHeading)
{
    ScatteredDrive drive(0.001);
    for (int i = 0; i < 6; ++i) {
        drive.at(i, 10.0 * i, 0.0);
        drive.trace.fixes.back().speedMps = 3.0;
    }
    drive.trace.fixes.back().drive = 2;
    deriveMotion(drive.trace);
    EXPECT_FALSE(drive.trace.speedDerived);
    EXPECT_TRUE(drive.trace.headingDerived);
    for (int i = 0; i < 5; ++i) {
        EXPECT_DOUBLE_EQ(drive.trace.fixes[i].speedMps, 3.0);
        EXPECT_NEAR(drive.trace.fixes[i].headingDeg, 90.0, 0.01);
    }
    EXPECT_LT(drive.trace.fixes[5].headingDeg, 0.0);
    EXPECT_DOUBLE_EQ(drive.trace.fixes[5].speedMps, 3.0);

    Trace full = drive.trace;
    for (TraceFix& fix : full.fixes) {
        fix.headingDeg = 12.0;
    }
    deriveMotion(full);
    EXPECT_FALSE(full.speedDerived || full.headingDerived);
    EXPECT_DOUBLE_EQ(full.fixes[0].headingDeg, 12.0);
}

TEST(DerivedMotion, TheScatterOfADriveIsMeasuredFromItsFixes)
{
    for (const double sigma : {1.0, 5.0}) {
        ScatteredDrive drive(sigma);
        for (int i = 0; i < 2000; ++i) {
            drive.at(i / 10.0, 1.2 * i, 0.0);
        }
        EXPECT_NEAR(positionScatterM(drive.trace.fixes, {0, drive.trace.fixes.size()}), sigma, 0.1 * sigma);
    }
}

TEST(DerivedMotion, ABendBetweenTwoFixesIsNoScatter)
{
    // Round a bend of 300 m radius at 15 m/s. A fix every 10 s: between two fixes the road turns by
    // 29 degrees, and the third fix of three lies 73 m off the line through the first two; measured
    // on both axes, the scatter came out at 30 to 32 m. A fix a second: the bend moves the third
    // fix by 0.75 m, within the scatter.
    constexpr double kRadiusM = 300;
    constexpr double kSpeedMps = 15;
    for (const double stepS : {10.0, 1.0}) {
        for (const double sigma : {1.0, 5.0}) {
            SCOPED_TRACE(testing::Message() << "a fix every " << stepS << " s, sigma " << sigma << " m");
            ScatteredDrive drive(sigma);
            for (int i = 0; i < 300; ++i) {
                const double angle = i * stepS * kSpeedMps / kRadiusM;
                drive.at(stepS * i, kRadiusM * std::sin(angle), kRadiusM * std::cos(angle));
            }
            EXPECT_NEAR(positionScatterM(drive.trace.fixes, {0, drive.trace.fixes.size()}), sigma, 0.15 * sigma);
        }
    }
}

/// The fixes of a drive a fix a second at whole multiples of `stepS` seconds.
Trace everyFix(const Trace& dense, double stepS)
{
    Trace sparse;
    for (const TraceFix& fix : dense.fixes) {
        if (std::fmod(fix.timestampS, stepS) == 0) {
            sparse.fixes.push_back(fix);
        }
    }
    return sparse;
}

TEST(DerivedMotion, TheScatterOfSparseFixesIsTakenAboutTheirWayThroughTheRoads)
{
    // The staircase of 120 m legs at 15 m/s under 5 m of scatter, a fix every 10 s: a corner lies
    // between most two fixes, and their second differences count the corners as scatter (along
    // the direction of travel too). About the way through the roads the fixes scatter by their own.
    osm::RoadNetwork roads;
    const ScatteredDrive dense = staircase(200, 8, 15, 5, &roads);
    const Trace sparse = everyFix(dense.trace, 10.0);
    const RoadDirections directions(roads);
    const RoadPath path(directions);
    const DriveRange all{0, sparse.fixes.size()};
    EXPECT_GT(positionScatterM(sparse.fixes, all), 7.5);
    EXPECT_NEAR(driveScatterM(sparse.fixes, all, &path), 5.0, 1.5);
    EXPECT_DOUBLE_EQ(driveScatterM(sparse.fixes, all, nullptr), positionScatterM(sparse.fixes, all));
}

TEST(DerivedMotion, TheScatterOfFixesAMinuteApartInATownIsTheirOwn)
{
    // A drive of the generator through Monaco at 15 m/s, its fixes scattered by 5 m, one a minute
    // (seed 2): the town's roads lie a few metres to a few tens apart. Found under the scatter of
    // the second differences, the first way strays to roads beside the driven ones, and the fixes
    // lie farther from it than from their own roads (10.5 m); measured again about the way found
    // under the scatter measured, nearer their own.
    QuietLogs quiet;
    const MatchNetwork network(POS_MATCH_MONACO_EXTRACT);
    const RoadDirections roads(network.network());
    const RoadPath path(roads);
    const Trace trace = readTraceFile(POS_TEST_SOURCE_DIR "/data/monaco_minutes.csv");
    const double scatterM = driveScatterM(trace.fixes, {0, trace.fixes.size()}, &path);
    EXPECT_LT(scatterM, 8.0);
    EXPECT_GT(scatterM, 4.0);
}

TEST(DerivedMotion, FixesTooFarApartForAWindowTakeTheSpeedOfTheirWay)
{
    // The staircase of 64 m legs at 8 m/s under 5 m of scatter, a fix every 20 s: no fix has
    // another within the window's reach, and a window of the fix alone tells nothing of the
    // movement. Taken as standing, a fix whose way's speed lay within three of its standard errors
    // (about 3.5 m/s between fixes this far apart) got the speed 0.
    constexpr double kSpeed = 8;
    osm::RoadNetwork roads;
    const ScatteredDrive dense = staircase(300, 8, kSpeed, 5, &roads);
    Trace sparse = everyFix(dense.trace, 20.0);
    const RoadDirections directions(roads);
    const RoadPath path(directions);
    deriveMotion(sparse, &directions, &path);
    int slow = 0;
    for (std::size_t i = 2; i + 2 < sparse.fixes.size(); ++i) {
        slow += sparse.fixes[i].speedMps < 0.7 * kSpeed ? 1 : 0;
        EXPECT_GE(sparse.fixes[i].headingDeg, 0) << sparse.fixes[i].line;
    }
    EXPECT_LE(slow, 2) << "of " << sparse.fixes.size();
}

/// The fixes on a square loop of one-way links (local metres, counterclockwise: east, north,
/// west, south) where the heading derived at them lies within 45 degrees of the driven one.
struct LoopDrive {
    static constexpr double kSideM = 27.5;
    static constexpr double kSpeed = 20;
    static constexpr int kLeadS = 15;
    static constexpr int kLoopS = 120;

    osm::RoadNetwork roads;
    ScatteredDrive drive{15};

    LoopDrive()
    {
        // Along a road from the west onto the loop's south-west corner, then two minutes round
        // the loop at 20 m/s: 5.5 s a lap.
        const auto lonLat = [](double east, double north) {
            return std::make_pair(kLon + east / (kMetresPerDegreeOfLat * std::cos(kLat * kRadiansPerDegree)),
                                  kLat + north / kMetresPerDegreeOfLat);
        };
        const double corners[5][2] = {{0, 0}, {kSideM, 0}, {kSideM, kSideM}, {0, kSideM}, {0, 0}};
        for (int side = 0; side < 4; ++side) {
            osm::NetworkLink link;
            link.wayId = side + 1;
            link.sourceNode = side + 1;
            link.targetNode = side == 3 ? 1 : side + 2;
            link.direction = osm::LinkDirection::Along;
            link.points = {lonLat(corners[side][0], corners[side][1]), lonLat(corners[side + 1][0], corners[side + 1][1])};
            roads.links.push_back(link);
        }
        osm::NetworkLink lead;
        lead.wayId = 5;
        lead.sourceNode = 5;
        lead.targetNode = 1;
        lead.points = {lonLat(-kLeadS * kSpeed, 0), lonLat(0, 0)};
        roads.links.push_back(lead);
        for (int i = 0; i <= kLeadS + kLoopS; ++i) {
            const double on = (i - kLeadS) * kSpeed;
            if (on <= 0) {
                drive.at(i, on, 0);
                continue;
            }
            const double around = std::fmod(on, 4 * kSideM);
            const int side = static_cast<int>(around / kSideM);
            const double into = around - side * kSideM;
            const double east = side == 0 ? into : side == 1 ? kSideM : side == 2 ? kSideM - into : 0.0;
            const double north = side == 0 ? 0.0 : side == 1 ? into : side == 2 ? kSideM : kSideM - into;
            drive.at(i, east, north);
        }
    }

    /// The driven heading at fix `i` on the loop (degrees clockwise from north).
    static double drivenHeading(int i)
    {
        const double around = std::fmod((i - kLeadS) * kSpeed, 4 * kSideM);
        const double headings[4] = {90, 0, 270, 180};
        return headings[static_cast<int>(around / kSideM)];
    }

    /// The share of the loop's fixes, but those within 2 m of a corner, whose derived heading lies
    /// within 45 degrees of the driven one.
    double headingAgreement(const DerivationOptions& derivation)
    {
        Trace trace = drive.trace;
        const RoadDirections directions(roads);
        const RoadPath path(directions);
        DerivedMotionOptions options;
        options.derivation = derivation;
        deriveMotion(trace, &directions, &path, options);
        int agreeing = 0;
        int counted = 0;
        for (int i = kLeadS + 1; i <= kLeadS + kLoopS; ++i) {
            const double into = std::fmod((i - kLeadS) * kSpeed, kSideM);
            if (into < 2 || into > kSideM - 2) {
                continue;
            }
            ++counted;
            agreeing += headingDifference(trace.fixes[static_cast<std::size_t>(i)].headingDeg, drivenHeading(i)) < 45 ? 1 : 0;
        }
        return static_cast<double>(agreeing) / counted;
    }
};

TEST(DerivedMotion, OnATightLoopUnderHeavyScatterTheWayKeepsUpWithTheVehicle)
{
    // 20 m/s round a loop of 110 m for two minutes under 15 m of scatter at one fix a second: the
    // track smoothed under the firm model shrinks the loop to a point, and the way through it ran
    // behind the vehicle (the heading agreed at about a third of the fixes on the loop, about
    // what chance gives). The way through the track of a looser model lies closer to the fixes,
    // by far more than chance, and is taken.
    LoopDrive loop;
    DerivationOptions firmOnly;
    firmOnly.wayTrackDensities.clear();
    EXPECT_LT(loop.headingAgreement(firmOnly), 0.5);
    EXPECT_GT(loop.headingAgreement({}), 0.8);
}

TEST(DerivedMotion, OnOrdinaryRoadsUnderHeavyScatterTheWayStaysTheFirmModels)
{
    // The staircase of 20 m/s under 15 m of scatter with a road per leg: no looser track's way
    // lies significantly closer to the fixes, and every fix keeps what the firm model's way gave.
    osm::RoadNetwork roads;
    const ScatteredDrive drive = staircase(40, 8, 20, 15, &roads);
    const RoadDirections directions(roads);
    const RoadPath path(directions);
    Trace firm = drive.trace;
    DerivedMotionOptions firmOnly;
    firmOnly.derivation.wayTrackDensities.clear();
    deriveMotion(firm, &directions, &path, firmOnly);
    Trace chosen = drive.trace;
    deriveMotion(chosen, &directions, &path);
    ASSERT_EQ(chosen.fixes.size(), firm.fixes.size());
    for (std::size_t i = 0; i < firm.fixes.size(); ++i) {
        EXPECT_EQ(chosen.fixes[i].headingDeg, firm.fixes[i].headingDeg) << i;
        EXPECT_EQ(chosen.fixes[i].speedMps, firm.fixes[i].speedMps) << i;
    }
}

}  // namespace
}  // namespace hybridmap::match
