// The epochs fed to the engine: one per fix in time order, epochs about a second apart between
// fixes far apart (on the roads where the drive's way is found, through the corners between the
// fixes), none across an outage or a jump, and places smoothed closer to the driven ones than the
// fixes under heavy scatter, with an accuracy as large as their error, except where the fixes come
// so often under so little scatter that they stand settled.
#include "hybridmap/match/EpochFeed.h"

#include "hybridmap/match/Degrees.h"
#include "hybridmap/match/DerivedMotion.h"
#include "hybridmap/match/MatchNetwork.h"
#include "hybridmap/match/QuietLogs.h"
#include "hybridmap/match/RoadDirections.h"
#include "hybridmap/match/RoadPath.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

namespace hybridmap::match {
namespace {

const FeedOptions kFeed;

constexpr double kOriginLat = 43.7;
constexpr double kOriginLon = 7.4;

double eastPerDegree() { return metresPerDegreeEast(kOriginLat); }

LonLat lonLatOf(double east, double north)
{
    return {kOriginLon + east / eastPerDegree(), kOriginLat + north / kMetresPerDegreeOnTheMeanSphere};
}

std::pair<double, double> metresOf(const TraceFix& fix)
{
    return {(fix.lonDeg - kOriginLon) * eastPerDegree(), (fix.latDeg - kOriginLat) * kMetresPerDegreeOnTheMeanSphere};
}

/// Fixes at the given times along `place` (seconds to east and north metres), scattered by
/// `sigmaM`, with the driven speed and heading when `withMotion`.
template <typename Place>
std::vector<TraceFix> driveOf(const std::vector<double>& times, Place place, double sigmaM, bool withMotion)
{
    std::mt19937 random{11};
    std::normal_distribution<double> scatter(0.0, sigmaM > 0 ? sigmaM : 1.0);
    std::vector<TraceFix> fixes;
    for (const double t : times) {
        const auto [east, north] = place(t);
        const auto [eastLater, northLater] = place(t + 0.01);
        TraceFix fix;
        fix.drive = 1;
        fix.timestampS = t;
        const double dx = sigmaM > 0 ? scatter(random) : 0.0;
        const double dy = sigmaM > 0 ? scatter(random) : 0.0;
        std::tie(fix.lonDeg, fix.latDeg) = lonLatOf(east + dx, north + dy);
        if (withMotion) {
            fix.speedMps = std::hypot(eastLater - east, northLater - north) / 0.01;
            fix.headingDeg = headingOf(eastLater - east, northLater - north);
        }
        fix.line = fixes.size() + 2;
        fixes.push_back(fix);
    }
    return fixes;
}

std::vector<double> timesEvery(double stepS, double untilS)
{
    std::vector<double> times;
    for (double t = 0; t <= untilS + 1e-9; t += stepS) {
        times.push_back(t);
    }
    return times;
}

/// A staircase at 15 m/s: legs of 8 s east and north in turn, corners at whole multiples of 120 m.
std::pair<double, double> staircaseAt(double t)
{
    constexpr double kLegS = 8;
    constexpr double kSpeed = 15;
    const int leg = static_cast<int>(std::floor(t / kLegS));
    const double into = (t - leg * kLegS) * kSpeed;
    const double done = leg / 2 * kLegS * kSpeed;
    const double east = done + (leg % 2 == 0 ? into : kLegS * kSpeed);
    const double north = done + (leg % 2 == 0 ? 0.0 : into);
    return {east, north};
}

/// How far a point (metres) lies from the staircase's legs.
double offStaircaseM(double east, double north)
{
    double best = HUGE_VAL;
    for (int corner = 0; corner < 40; ++corner) {
        const double base = 120.0 * (corner / 2);
        // East legs run along north = base, north legs along east = base + 120.
        if (corner % 2 == 0 && east >= base - 1 && east <= base + 121) {
            best = std::min(best, std::fabs(north - base));
        }
        if (corner % 2 == 1 && north >= base - 1 && north <= base + 121) {
            best = std::min(best, std::fabs(east - (base + 120)));
        }
    }
    return best;
}

osm::RoadNetwork staircaseRoads(int legs)
{
    osm::RoadNetwork roads;
    for (int leg = 0; leg < legs; ++leg) {
        osm::NetworkLink link;
        link.wayId = leg + 1;
        link.sourceNode = leg + 1;
        link.targetNode = leg + 2;
        const auto [e0, n0] = staircaseAt(leg * 8.0);
        const auto [e1, n1] = staircaseAt(leg * 8.0 + 7.999999);
        link.points = {lonLatOf(e0, n0), lonLatOf(e1, n1)};
        roads.links.push_back(link);
    }
    return roads;
}

/// How far the fixes of a drive east from the origin at `speedMps`, and the epochs fed for them,
/// miss the driven places: the sums of their squared distances.
struct Misses {
    double fixSquares = 0;
    double fedSquares = 0;
};

Misses missesOfEastDrive(const std::vector<TraceFix>& fixes, const std::vector<TraceFix>& epochs, double speedMps)
{
    Misses misses;
    for (std::size_t i = 0; i < fixes.size() && i < epochs.size(); ++i) {
        const auto [fixEast, fixNorth] = metresOf(fixes[i]);
        const auto [east, north] = metresOf(epochs[i]);
        const double driven = speedMps * fixes[i].timestampS;
        misses.fixSquares += std::pow(fixEast - driven, 2) + fixNorth * fixNorth;
        misses.fedSquares += std::pow(east - driven, 2) + north * north;
    }
    return misses;
}

std::size_t betweenCount(const std::vector<TraceFix>& epochs)
{
    return static_cast<std::size_t>(
        std::count_if(epochs.begin(), epochs.end(), [](const TraceFix& e) { return e.between; }));
}

TEST(EpochFeed, SparseFixesGetEpochsASecondApartAndKeepTheirOwnTimes)
{
    const std::vector<TraceFix> fixes =
        driveOf(timesEvery(10.0, 200.0), [](double t) { return std::make_pair(15.0 * t, 0.0); }, 5.0, true);
    const std::vector<TraceFix> epochs = feedEpochs(fixes, {0, fixes.size()});
    ASSERT_EQ(epochs.size(), fixes.size() + 9 * (fixes.size() - 1));
    std::size_t fix = 0;
    for (std::size_t k = 0; k < epochs.size(); ++k) {
        if (k > 0) {
            const double step = epochs[k].timestampS - epochs[k - 1].timestampS;
            EXPECT_GT(step, 0.0);
            EXPECT_LE(step, kFeed.fillStepS + 1e-9);
        }
        if (!epochs[k].between) {
            EXPECT_DOUBLE_EQ(epochs[k].timestampS, fixes[fix].timestampS);
            EXPECT_EQ(epochs[k].line, fixes[fix].line);
            ++fix;
            continue;
        }
        // On the road between the fixes within their scatter, heading east at the driven speed.
        const auto [east, north] = metresOf(epochs[k]);
        EXPECT_NEAR(north, 0.0, 15.0);
        EXPECT_NEAR(east, 15.0 * epochs[k].timestampS, 20.0);
        EXPECT_NEAR(epochs[k].headingDeg, 90.0, 15.0);
        EXPECT_NEAR(epochs[k].speedMps, 15.0, 3.0);
    }
    EXPECT_EQ(fix, fixes.size());
}

TEST(EpochFeed, NothingBetweenFixesASecondApartAcrossAnOutageOrAJump)
{
    struct Case {
        const char* name;
        std::vector<double> times;
        double jumpAtS;
        std::size_t between;
    };
    const std::vector<Case> cases = {
        {"one a second", timesEvery(1.0, 60.0), -1, 0},
        {"an outage", {0, 1, 2, 2 + kFeed.fillAtMostS + 5, 3 + kFeed.fillAtMostS + 5}, -1, 0},
        {"a jump no vehicle makes", {0, 5, 10, 15, 20}, 12, 3 * 4},
        {"a gap within the step", {0, 1, 2, 2 + 0.9 * kFeed.fillBeyondS, 3 + kFeed.fillBeyondS}, -1, 0},
    };
    for (const Case& c : cases) {
        const std::vector<TraceFix> fixes = driveOf(
            c.times,
            [&](double t) { return std::make_pair(10.0 * t + (c.jumpAtS >= 0 && t > c.jumpAtS ? 5000.0 : 0.0), 0.0); },
            3.0, true);
        const std::vector<TraceFix> epochs = feedEpochs(fixes, {0, fixes.size()});
        EXPECT_EQ(betweenCount(epochs), c.between) << c.name;
        EXPECT_EQ(epochs.size() - betweenCount(epochs), fixes.size()) << c.name;
    }
}

TEST(EpochFeed, EpochsBetweenSparseFixesFollowTheRoadsThroughTheCorners)
{
    // Fixes every 10 s on a staircase of 120 m legs at 15 m/s, with speed and heading: a corner
    // lies between most two fixes. On the smoothed track alone the epochs between cut the corners;
    // on the way through the roads they keep to them.
    const std::vector<TraceFix> fixes = driveOf(timesEvery(10.0, 280.0), staircaseAt, 3.0, true);
    const osm::RoadNetwork roads = staircaseRoads(40);
    const RoadDirections directions(roads);
    const RoadPath path(directions);
    const auto farthest = [&](const std::vector<TraceFix>& epochs) {
        double most = 0;
        for (const TraceFix& epoch : epochs) {
            if (epoch.between) {
                const auto [east, north] = metresOf(epoch);
                most = std::max(most, offStaircaseM(east, north));
            }
        }
        return most;
    };
    const std::vector<TraceFix> onTrack = feedEpochs(fixes, {0, fixes.size()});
    const std::vector<TraceFix> onWay = feedEpochs(fixes, {0, fixes.size()}, &path);
    ASSERT_GT(betweenCount(onWay), 200U);
    EXPECT_GT(farthest(onTrack), 10.0);
    EXPECT_LT(farthest(onWay), 3.0);
}

TEST(EpochFeed, AcrossALongGapTheEngineRunsInAlongTheWayBeforeTheLaterFixWhichLiesOnItsRoad)
{
    // Fixes every 90 s on the staircase at 15 m/s, with speed and heading: beyond the gap the
    // engine follows, each fix gets epochs every second over the run-in before it, on the roads,
    // and lies on its road itself; none earlier in the gap.
    const std::vector<TraceFix> fixes = driveOf(timesEvery(90.0, 280.0), staircaseAt, 3.0, true);
    const osm::RoadNetwork roads = staircaseRoads(40);
    const RoadDirections directions(roads);
    const RoadPath path(directions);
    const std::vector<TraceFix> epochs = feedEpochs(fixes, {0, fixes.size()}, &path);
    ASSERT_EQ(epochs.size() - betweenCount(epochs), fixes.size());
    const auto runIn = static_cast<std::size_t>(kFeed.runInS / kFeed.fillStepS);
    EXPECT_EQ(betweenCount(epochs), runIn * (fixes.size() - 1));
    double before = -1;
    for (const TraceFix& epoch : epochs) {
        const auto [east, north] = metresOf(epoch);
        EXPECT_LT(offStaircaseM(east, north), 3.0) << epoch.timestampS;
        if (epoch.between) {
            EXPECT_GE(epoch.timestampS, fixes[static_cast<std::size_t>(epoch.line) - 2].timestampS - kFeed.runInS - 1e-9);
            EXPECT_GT(epoch.timestampS, before);
        }
        before = epoch.timestampS;
    }
}

TEST(EpochFeed, ALongGapNoWayThroughTheRoadsJoinsIsAnOutage)
{
    // Fixes every 40 s east along a road that ends halfway: beyond its end no road is within
    // reach, no way joins the fixes, and their gaps get nothing; before it the engine runs in.
    const std::vector<TraceFix> fixes =
        driveOf(timesEvery(40.0, 400.0), [](double t) { return std::make_pair(15.0 * t, 0.0); }, 3.0, true);
    osm::RoadNetwork roads;
    osm::NetworkLink link;
    link.wayId = 1;
    link.sourceNode = 1;
    link.targetNode = 2;
    link.points = {lonLatOf(-100, 0), lonLatOf(3000, 0)};
    roads.links.push_back(link);
    const RoadDirections directions(roads);
    const RoadPath path(directions);
    const std::vector<TraceFix> epochs = feedEpochs(fixes, {0, fixes.size()}, &path);
    std::size_t beyondTheEnd = 0;
    for (const TraceFix& epoch : epochs) {
        beyondTheEnd += epoch.between && epoch.timestampS > 200.0 ? 1 : 0;
    }
    EXPECT_EQ(beyondTheEnd, 0U);
    EXPECT_GT(betweenCount(epochs), 0U);
    EXPECT_EQ(epochs.size() - betweenCount(epochs), fixes.size());
}

/// A one-way block of four sides of `sideM` driven clockwise from its north-west corner: the place
/// `arcM` metres round it (east and north metres).
std::pair<double, double> roundTheBlockAt(double arcM, double sideM)
{
    const double at = std::fmod(arcM, 4 * sideM);
    const int side = static_cast<int>(at / sideM);
    const double into = at - side * sideM;
    switch (side) {
    case 0:
        return {into, 0.0};
    case 1:
        return {sideM, -into};
    case 2:
        return {sideM - into, -sideM};
    default:
        return {0.0, -sideM + into};
    }
}

osm::RoadNetwork blockRoads(double sideM)
{
    osm::RoadNetwork roads;
    for (int side = 0; side < 4; ++side) {
        osm::NetworkLink link;
        link.wayId = side + 1;
        link.sourceNode = side + 1;
        link.targetNode = (side + 1) % 4 + 1;
        link.direction = osm::LinkDirection::Along;
        const auto [e0, n0] = roundTheBlockAt(side * sideM, sideM);
        const auto [e1, n1] = roundTheBlockAt((side + 1) * sideM, sideM);
        link.points = {lonLatOf(e0, n0), lonLatOf(e1, n1)};
        roads.links.push_back(link);
    }
    return roads;
}

TEST(EpochFeed, AVehicleRoundABlockBetweenFixesIsRunInAtItsDrivesSpeedWhereTheWayHardlyMoves)
{
    // Round a one-way block of 870 m at 15 m/s, a fix every 60 s: each 30 m further round than
    // the last, the motion derived from the positions (0.5 m/s along the block), the drive's speed
    // 15 m/s. The way joins the fixes by the 30 m between them; the run-in before each fix and the
    // fix itself are fed as the vehicle that moves at its drive's speed, not as one that creeps.
    constexpr double kSideM = 217.5;
    constexpr double kSpeedMps = 15;
    std::vector<TraceFix> fixes = driveOf(
        timesEvery(60.0, 600.0), [&](double t) { return roundTheBlockAt(40.0 + kSpeedMps * t, kSideM); }, 2.0, true);
    for (TraceFix& fix : fixes) {
        fix.speedMps = 0.5;
        fix.motionDerived = true;
        fix.driveScatterM = 2.0;
        fix.driveSpeed = {kSpeedMps, 0.02};
    }
    const osm::RoadNetwork roads = blockRoads(kSideM);
    const RoadDirections directions(roads);
    const RoadPath path(directions);
    const std::vector<TraceFix> epochs = feedEpochs(fixes, {0, fixes.size()}, &path);
    ASSERT_GT(betweenCount(epochs), 0U);
    for (std::size_t e = 1; e < epochs.size(); ++e) {
        EXPECT_GE(epochs[e].speedMps, kSpeedMps) << epochs[e].timestampS;
        EXPECT_GE(epochs[e].headingDeg, 0.0) << epochs[e].timestampS;
    }
}

TEST(EpochFeed, FixesAMomentApartFarAwayGetNoSpeedOfNoVehicleAndNoEpochLiesFarFromItsFix)
{
    // On the six ways, three fixes of one drive without speed and heading: the second 111 m north
    // of the first and 0.1 ms after it, the third at the second's place 41 s later. The derived
    // speeds are those of a vehicle, and every epoch, as the tool feeds them along the way through
    // the roads, lies within a kilometre of its fix.
    QuietLogs quiet;
    const MatchNetwork network(POS_MATCH_SIX_WAYS);
    const RoadDirections roads(network.network());
    const RoadPath path(roads);
    Trace trace;
    for (const auto& [lat, t] : {std::pair{48.0, 8.0}, {48.001, 8.0001}, {48.001, 49.0}}) {
        TraceFix fix;
        fix.drive = 1;
        fix.lonDeg = 11.001;
        fix.latDeg = lat;
        fix.timestampS = t;
        fix.line = trace.fixes.size() + 2;
        trace.fixes.push_back(fix);
    }
    deriveMotion(trace, &roads, &path);
    for (const TraceFix& fix : trace.fixes) {
        EXPECT_LE(fix.speedMps, kMostSpeedMps) << fix.line;
    }
    const std::vector<TraceFix> epochs = feedEpochs(trace.fixes, {0, trace.fixes.size()}, &path);
    EXPECT_EQ(epochs.size() - betweenCount(epochs), trace.fixes.size());
    for (const TraceFix& epoch : epochs) {
        const TraceFix& fix = trace.fixes[epoch.line - 2];
        EXPECT_LT(metresBetween({epoch.lonDeg, epoch.latDeg}, {fix.lonDeg, fix.latDeg}), 1000.0) << epoch.timestampS;
    }
}

TEST(EpochFeed, HeavyScatterIsSmoothedWithAnAccuracyAsLargeAsTheError)
{
    // A straight drive at 12 m/s, one fix a second, scattered by 25 m on each axis; with the
    // receiver's speed and heading and without them.
    for (const bool withMotion : {true, false}) {
        std::vector<TraceFix> fixes =
            driveOf(timesEvery(1.0, 300.0), [](double t) { return std::make_pair(12.0 * t, 0.0); }, 25.0, withMotion);
        if (!withMotion) {
            for (TraceFix& fix : fixes) {
                fix.speedMps = 12;
                fix.headingDeg = 90;
                fix.motionDerived = true;
            }
        }
        const std::vector<TraceFix> epochs = feedEpochs(fixes, {0, fixes.size()});
        ASSERT_EQ(epochs.size(), fixes.size());
        const Misses misses = missesOfEastDrive(fixes, epochs, 12.0);
        double accuracySquares = 0;
        for (const TraceFix& epoch : epochs) {
            accuracySquares += 2 * epoch.accuracyM * epoch.accuracyM;
        }
        EXPECT_LT(misses.fedSquares, misses.fixSquares / 9) << withMotion;
        const double ratio = std::sqrt(misses.fedSquares / accuracySquares);
        EXPECT_GT(ratio, 0.5) << withMotion;
        EXPECT_LT(ratio, 2.0) << withMotion;
    }
}

TEST(EpochFeed, FixesSettledByTheirRateAreFedWhereTheyStand)
{
    // A straight drive at 8 m/s scattered by 3 m: at 10 fixes a second each fix is fed at its own
    // place with the scatter as accuracy; at one a second on the smoothed track, closer to the
    // driven place than the fixes.
    for (const double stepS : {0.1, 1.0}) {
        const std::vector<TraceFix> fixes =
            driveOf(timesEvery(stepS, 60.0), [](double t) { return std::make_pair(8.0 * t, 0.0); }, 3.0, true);
        const std::vector<TraceFix> epochs = feedEpochs(fixes, {0, fixes.size()});
        ASSERT_EQ(epochs.size(), fixes.size()) << stepS;
        std::size_t asTheyStand = 0;
        for (std::size_t i = 0; i < fixes.size(); ++i) {
            asTheyStand += epochs[i].lonDeg == fixes[i].lonDeg && epochs[i].latDeg == fixes[i].latDeg ? 1 : 0;
        }
        if (stepS < 0.5) {
            EXPECT_EQ(asTheyStand, fixes.size());
            EXPECT_NEAR(epochs[fixes.size() / 2].accuracyM, 3.0, 1.0);
        } else {
            EXPECT_EQ(asTheyStand, 0U);
            const Misses misses = missesOfEastDrive(fixes, epochs, 8.0);
            EXPECT_LT(misses.fedSquares, misses.fixSquares / 2);
        }
    }
}

}  // namespace
}  // namespace hybridmap::match
