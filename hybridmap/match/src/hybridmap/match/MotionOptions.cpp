#include "hybridmap/match/MotionOptions.h"

#include <cmath>
#include <sstream>
#include <stdexcept>
#include <string>

namespace hybridmap::match {

namespace {

/// The engine's clock counts milliseconds: epochs closer than that would share a time.
constexpr double kLeastFillStepS = 0.001;
constexpr double kHalfTurnDeg = 180.0;
/// Each pass finds the drive's way once more.
constexpr int kMostPasses = 10;

[[noreturn]] void refuse(const char* name, double value, const char* rule)
{
    std::ostringstream message;
    message << "match option " << name << " = " << value << ": " << rule;
    throw std::invalid_argument(message.str());
}

void requireAbove(const char* name, double value, double bound, const char* rule)
{
    if (!(std::isfinite(value) && value > bound)) {
        refuse(name, value, rule);
    }
}

void requireWithin(const char* name, double value, double least, double most, const char* rule)
{
    if (!(std::isfinite(value) && value >= least && value <= most)) {
        refuse(name, value, rule);
    }
}

void requirePositive(const char* name, double value)
{
    requireAbove(name, value, 0.0, "must be a number above 0");
}

void requireNotNegative(const char* name, double value)
{
    requireWithin(name, value, 0.0, HUGE_VAL, "must be a number of 0 or more");
}

void checkDerivation(const DerivationOptions& o)
{
    requirePositive("derivation.knownSignificance", o.knownSignificance);
    requirePositive("derivation.leastScatterM", o.leastScatterM);
    requireWithin("derivation.scatterPasses", o.scatterPasses, 0, kMostPasses, "must lie within 0 and 10");
    requirePositive("derivation.spanScatters", o.spanScatters);
    requirePositive("derivation.maxReachS", o.maxReachS);
    requirePositive("derivation.chordSpanS", o.chordSpanS);
    requireNotNegative("derivation.speedWindowS", o.speedWindowS);
    requirePositive("derivation.alignSignificance", o.alignSignificance);
    requirePositive("derivation.leastToleranceDeg", o.leastToleranceDeg);
    requireWithin("derivation.mostToleranceDeg", o.mostToleranceDeg, o.leastToleranceDeg, kHalfTurnDeg,
                  "must lie within derivation.leastToleranceDeg and 180 degrees");
    requireNotNegative("derivation.smoothedWayBeyondM", o.smoothedWayBeyondM);
    for (double density : o.wayTrackDensities) {
        requirePositive("derivation.wayTrackDensities", density);
    }
    requireNotNegative("derivation.wayTrackSignificance", o.wayTrackSignificance);
    for (double factor : o.driveSpeedFactors) {
        requirePositive("derivation.driveSpeedFactors", factor);
    }
    for (double spread : o.driveSpeedSpreads) {
        requirePositive("derivation.driveSpeedSpreads", spread);
    }
    requirePositive("derivation.leastDriveSpeedMps", o.leastDriveSpeedMps);
    requireWithin("derivation.wayAgainstTrackDeg", o.wayAgainstTrackDeg, 0.0, kHalfTurnDeg,
                  "must lie within 0 and 180 degrees");
    requireWithin("derivation.wayPasses", o.wayPasses, 0, kMostPasses, "must lie within 0 and 10");
}

void checkFeed(const FeedOptions& o)
{
    requireAbove("feed.fillBeyondS", o.fillBeyondS, 0.0, "must be a number above 0");
    requireWithin("feed.fillStepS", o.fillStepS, kLeastFillStepS, o.fillBeyondS,
                  "must lie within 1 ms and feed.fillBeyondS");
    requireWithin("feed.fillAtMostS", o.fillAtMostS, o.fillBeyondS, HUGE_VAL, "must be feed.fillBeyondS or more");
    requireWithin("feed.followAtMostS", o.followAtMostS, o.fillBeyondS, HUGE_VAL, "must be feed.fillBeyondS or more");
    requireWithin("feed.runInS", o.runInS, o.fillStepS, o.followAtMostS,
                  "must lie within feed.fillStepS and feed.followAtMostS");
    requireNotNegative("feed.settledScatterM", o.settledScatterM);
    requirePositive("feed.receiverSpeedErrorMps", o.receiverSpeedErrorMps);
    requirePositive("feed.receiverHeadingErrorDeg", o.receiverHeadingErrorDeg);
    requirePositive("feed.derivedSpeedErrorMps", o.derivedSpeedErrorMps);
    requirePositive("feed.derivedHeadingErrorDeg", o.derivedHeadingErrorDeg);
}

}  // namespace

void checkWayOptions(const WayOptions& o)
{
    requirePositive("way.accelerationDensity", o.accelerationDensity);
    requireNotNegative("way.stepS", o.stepS);
    requirePositive("way.reachScatters", o.reachScatters);
    requireAbove("way.candidates", static_cast<double>(o.candidates), 0.0, "must be 1 or more");
    requireNotNegative("way.routeSlackM", o.routeSlackM);
    requireNotNegative("way.acrossRoadM", o.acrossRoadM);
    requireNotNegative("way.headingSlackDeg", o.headingSlackDeg);
    requirePositive("way.mostHeadingErrors", o.mostHeadingErrors);
}

void checkDerivedMotionOptions(const DerivedMotionOptions& o)
{
    requirePositive("accelerationDensity", o.accelerationDensity);
    checkDerivation(o.derivation);
    checkFeed(o.feed);
    checkWayOptions(o.way);
}

}  // namespace hybridmap::match
