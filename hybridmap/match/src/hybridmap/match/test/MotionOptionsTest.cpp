// The derived-motion settings: the defaults pass, each value the tool cannot use is refused with
// its option's name and value, by the check and by the functions that take the settings.
#include "hybridmap/match/MotionOptions.h"

#include "hybridmap/match/DerivedMotion.h"
#include "hybridmap/match/EpochFeed.h"
#include "hybridmap/match/RoadDirections.h"
#include "hybridmap/match/RoadPath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>

namespace hybridmap::match {
namespace {

struct Refused {
    const char* option;
    const char* value;
    std::function<void(DerivedMotionOptions&)> set;
};

std::string refusalOf(const DerivedMotionOptions& options)
{
    try {
        checkDerivedMotionOptions(options);
    } catch (const std::invalid_argument& error) {
        return error.what();
    }
    return {};
}

TEST(MotionOptions, TheDefaultsAndTheirBoundsPass)
{
    EXPECT_NO_THROW(checkDerivedMotionOptions(DerivedMotionOptions{}));
    DerivedMotionOptions edges;
    edges.derivation.speedWindowS = 0;
    edges.derivation.leastToleranceDeg = edges.derivation.mostToleranceDeg = 180;
    edges.derivation.wayAgainstTrackDeg = 0;
    edges.derivation.wayPasses = 0;
    edges.derivation.scatterPasses = 0;
    edges.derivation.wayTrackDensities.clear();
    edges.derivation.wayTrackSignificance = 0;
    edges.feed.fillStepS = edges.feed.fillBeyondS;
    edges.feed.fillAtMostS = edges.feed.fillBeyondS;
    edges.feed.followAtMostS = edges.feed.runInS = edges.feed.fillBeyondS;
    edges.way.headingSlackDeg = 0;
    edges.feed.settledScatterM = 0;
    edges.way.stepS = 0;
    edges.way.candidates = 1;
    edges.way.routeSlackM = edges.way.acrossRoadM = 0;
    EXPECT_NO_THROW(checkDerivedMotionOptions(edges));
}

TEST(MotionOptions, AValueThatCannotBeUsedIsRefusedWithItsNameAndValue)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<Refused> cases = {
        {"accelerationDensity", "0", [](auto& o) { o.accelerationDensity = 0; }},
        {"accelerationDensity", "nan", [=](auto& o) { o.accelerationDensity = nan; }},
        {"derivation.knownSignificance", "-1", [](auto& o) { o.derivation.knownSignificance = -1; }},
        {"derivation.leastScatterM", "0", [](auto& o) { o.derivation.leastScatterM = 0; }},
        {"derivation.maxReachS", "inf", [](auto& o) { o.derivation.maxReachS = HUGE_VAL; }},
        {"derivation.speedWindowS", "-0.5", [](auto& o) { o.derivation.speedWindowS = -0.5; }},
        {"derivation.mostToleranceDeg", "5", [](auto& o) { o.derivation.mostToleranceDeg = 5; }},
        {"derivation.mostToleranceDeg", "181", [](auto& o) { o.derivation.mostToleranceDeg = 181; }},
        {"derivation.wayAgainstTrackDeg", "200", [](auto& o) { o.derivation.wayAgainstTrackDeg = 200; }},
        {"derivation.wayPasses", "-1", [](auto& o) { o.derivation.wayPasses = -1; }},
        {"derivation.wayPasses", "11", [](auto& o) { o.derivation.wayPasses = 11; }},
        {"derivation.scatterPasses", "-1", [](auto& o) { o.derivation.scatterPasses = -1; }},
        {"derivation.scatterPasses", "11", [](auto& o) { o.derivation.scatterPasses = 11; }},
        {"derivation.wayTrackDensities", "0", [](auto& o) { o.derivation.wayTrackDensities = {16, 0}; }},
        {"derivation.wayTrackDensities", "nan", [=](auto& o) { o.derivation.wayTrackDensities = {nan}; }},
        {"derivation.wayTrackSignificance", "-1", [](auto& o) { o.derivation.wayTrackSignificance = -1; }},
        {"feed.fillBeyondS", "0", [](auto& o) { o.feed.fillBeyondS = 0; }},
        {"feed.fillStepS", "0", [](auto& o) { o.feed.fillStepS = 0; }},
        {"feed.fillStepS", "0.0001", [](auto& o) { o.feed.fillStepS = 0.0001; }},
        {"feed.fillStepS", "2", [](auto& o) { o.feed.fillStepS = 2; }},
        {"feed.fillAtMostS", "1", [](auto& o) { o.feed.fillAtMostS = 1; }},
        {"feed.followAtMostS", "1", [](auto& o) { o.feed.followAtMostS = 1; }},
        {"feed.runInS", "0.5", [](auto& o) { o.feed.runInS = 0.5; }},
        {"feed.runInS", "30", [](auto& o) { o.feed.runInS = 30; }},
        {"feed.settledScatterM", "nan", [=](auto& o) { o.feed.settledScatterM = nan; }},
        {"feed.derivedHeadingErrorDeg", "0", [](auto& o) { o.feed.derivedHeadingErrorDeg = 0; }},
        {"way.accelerationDensity", "-4", [](auto& o) { o.way.accelerationDensity = -4; }},
        {"way.candidates", "0", [](auto& o) { o.way.candidates = 0; }},
        {"way.routeSlackM", "-30", [](auto& o) { o.way.routeSlackM = -30; }},
        {"way.headingSlackDeg", "-1", [](auto& o) { o.way.headingSlackDeg = -1; }},
        {"way.mostHeadingErrors", "0", [](auto& o) { o.way.mostHeadingErrors = 0; }},
    };
    for (const Refused& c : cases) {
        SCOPED_TRACE(std::string(c.option) + " = " + c.value);
        DerivedMotionOptions options;
        c.set(options);
        const std::string refusal = refusalOf(options);
        EXPECT_EQ(refusal.rfind(std::string("match option ") + c.option + " = " + c.value + ": ", 0), 0U) << refusal;
    }
}

TEST(MotionOptions, TheFunctionsThatTakeThemRefuseThemBeforeTheyStart)
{
    DerivedMotionOptions options;
    options.feed.fillStepS = 0;
    Trace trace;
    trace.fixes.push_back(TraceFix{});
    EXPECT_THROW(deriveMotion(trace, nullptr, nullptr, options), std::invalid_argument);
    EXPECT_THROW(feedEpochs(trace.fixes, DriveRange{0, 1}, nullptr, options), std::invalid_argument);
    const osm::RoadNetwork network;
    const RoadDirections roads(network);
    WayOptions way;
    way.candidates = 0;
    EXPECT_THROW(RoadPath(roads, way), std::invalid_argument);
}

}  // namespace
}  // namespace hybridmap::match
