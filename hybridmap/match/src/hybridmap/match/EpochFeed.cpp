#include "hybridmap/match/EpochFeed.h"

#include "hybridmap/match/Degrees.h"
#include "hybridmap/match/DerivedMotion.h"
#include "hybridmap/match/MotionOptions.h"
#include "hybridmap/match/RoadPath.h"
#include "hybridmap/match/TrackSmoother.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace hybridmap::match {

namespace {

/// One moment of a track: a fix (`fix` its index in the drive) or a moment between two, of the
/// whole gap followed or of the run-in along the way before the later fix.
struct Moment {
    double t = 0;
    std::size_t fix = 0;
    bool between = false;
    bool runIn = false;
};

/// The measured velocity of a fix on the east and north axes, from its speed and heading; a fix
/// with a speed but no heading stands within that speed; none without a speed, or with one no vehicle
/// reaches (`kMostSpeedMps`).
void measureVelocity(const TraceFix& fix, const FeedOptions& options, AxisMeasurement& east, AxisMeasurement& north)
{
    if (!(fix.speedMps >= 0 && fix.speedMps <= kMostSpeedMps)) {
        return;
    }
    const double speedError = fix.motionDerived ? options.derivedSpeedErrorMps : options.receiverSpeedErrorMps;
    if (!(fix.headingDeg >= 0) || !std::isfinite(fix.headingDeg)) {
        const double variance = fix.speedMps * fix.speedMps + speedError * speedError;
        east.velocityMps = north.velocityMps = 0;
        east.velocityVariance = north.velocityVariance = variance;
        return;
    }
    const double heading = fix.headingDeg * kRadiansPerDegree;
    const double across = fix.speedMps * (fix.motionDerived ? options.derivedHeadingErrorDeg : options.receiverHeadingErrorDeg) *
                          kRadiansPerDegree;
    const double s = std::sin(heading);
    const double c = std::cos(heading);
    const double along2 = speedError * speedError;
    const double across2 = across * across;
    east.velocityMps = fix.speedMps * s;
    north.velocityMps = fix.speedMps * c;
    east.velocityVariance = along2 * s * s + across2 * c * c;
    north.velocityVariance = along2 * c * c + across2 * s * s;
}

/// The moments of one track of the drive, fixes [from, to) of `fixes`: each fix, and the moments
/// between two fixes far apart: every `FeedOptions::fillStepS` at most across a gap the engine
/// follows (up to `followAtMostS`, or up to `fillAtMostS` without a way through the roads), else,
/// given a way, over the last `runInS` of the gap.
std::vector<Moment> momentsOf(const std::vector<TraceFix>& fixes, std::size_t from, std::size_t to, bool withWay,
                              const FeedOptions& options)
{
    std::vector<Moment> moments;
    const auto fill = [&](double fromS, double toS, std::size_t fix, bool runIn) {
        const double span = toS - fromS;
        const auto steps = static_cast<std::size_t>(std::ceil(span / options.fillStepS));
        for (std::size_t k = runIn ? 0 : 1; k < steps; ++k) {
            moments.push_back({fromS + span * static_cast<double>(k) / static_cast<double>(steps), fix, true, runIn});
        }
    };
    for (std::size_t i = from; i < to; ++i) {
        if (i > from) {
            const double before = fixes[i - 1].timestampS;
            const double gap = fixes[i].timestampS - before;
            const double followed = withWay ? options.followAtMostS : options.fillAtMostS;
            if (gap > options.fillBeyondS && gap <= followed) {
                fill(before, fixes[i].timestampS, i, false);
            } else if (gap > followed && withWay) {
                fill(fixes[i].timestampS - options.runInS, fixes[i].timestampS, i, true);
            }
        }
        moments.push_back({fixes[i].timestampS, i, false, false});
    }
    return moments;
}

/// The drive's way through the roads at each moment of a track: through its fixes, under their
/// scatter and with their speeds, the receiver's or derived (along the way found for them).
std::vector<std::optional<PathPoint>> wayAt(const std::vector<TraceFix>& fixes, const std::vector<Moment>& moments,
                                            double scatterM, const RoadPath& path, const FeedOptions& options)
{
    // A drive whose motion was derived under a drive speed has its way found again under it: the
    // speeds derived along that way would only repeat its routes' lengths.
    const DriveSpeed& driveSpeed = fixes[moments.front().fix].driveSpeed;
    const bool bySpeed = driveSpeed.speedMps > 0;
    std::vector<PathFix> pathFixes;
    pathFixes.reserve(moments.size());
    for (const Moment& moment : moments) {
        const TraceFix& fix = fixes[moment.fix];
        const double given = std::isfinite(fix.speedMps) && !(bySpeed && fix.motionDerived) ? fix.speedMps : -1.0;
        const double error = fix.motionDerived ? options.derivedSpeedErrorMps : 0.0;
        PathFix pathFix{fix.lonDeg, fix.latDeg, moment.t, given, moment.between, error};
        if (!fix.motionDerived && !moment.between) {
            pathFix.headingDeg = fix.headingDeg;
            pathFix.headingErrorDeg = options.receiverHeadingErrorDeg;
        }
        pathFixes.push_back(pathFix);
    }
    return path.points(pathFixes, scatterM, bySpeed ? std::vector<DriveSpeed>{driveSpeed} : std::vector<DriveSpeed>{});
}

/// The speed an epoch on the way is fed with: the way's, or, in the run-in before a fix after a long
/// gap (and at that fix) of a vehicle that moves on a way found under its drive's speed, at least
/// that speed. Across such a gap the way joins the fixes by the shortest routes, and a vehicle that
/// went round a block or turned back at a dead end covered more than they do: one that came back
/// near where it was moves along them hardly at all, and would be fed as if it stood. Where the
/// engine follows the whole gap, the way's own speed goes with its places.
double fedSpeedOnWay(const TraceFix& fix, const PathPoint& onWay, bool movingInRunIn)
{
    return movingInRunIn ? std::max(onWay.speedMps, fix.driveSpeed.speedMps) : onWay.speedMps;
}

/// Appends the epochs of one track, fixes [from, to) of `fixes`, to `epochs`.
void feedTrack(const std::vector<TraceFix>& fixes, std::size_t from, std::size_t to, double scatterM,
               bool settled, const RoadPath* path, const DerivedMotionOptions& options, std::vector<TraceFix>& epochs)
{
    const TraceFix& origin = fixes[from];
    const double eastPerDegree = metresPerDegreeEast(origin.latDeg);
    const double northPerDegree = kMetresPerDegreeOnTheMeanSphere;
    const std::vector<Moment> moments = momentsOf(fixes, from, to, path != nullptr, options.feed);
    std::vector<double> times;
    std::vector<AxisMeasurement> east(moments.size());
    std::vector<AxisMeasurement> north(moments.size());
    times.reserve(moments.size());
    for (std::size_t m = 0; m < moments.size(); ++m) {
        times.push_back(moments[m].t - origin.timestampS);
        if (moments[m].between) {
            continue;
        }
        const TraceFix& fix = fixes[moments[m].fix];
        east[m].positionM = (fix.lonDeg - origin.lonDeg) * eastPerDegree;
        north[m].positionM = (fix.latDeg - origin.latDeg) * northPerDegree;
        east[m].positionVariance = north[m].positionVariance = scatterM * scatterM;
        measureVelocity(fix, options.feed, east[m], north[m]);
    }
    const bool filled = moments.size() > to - from;
    const std::vector<SmoothedAxis> e = smoothMeasuredAxis(times, east, options.accelerationDensity);
    const std::vector<SmoothedAxis> n = smoothMeasuredAxis(times, north, options.accelerationDensity);
    const std::vector<std::optional<PathPoint>> onWay =
        filled && path != nullptr ? wayAt(fixes, moments, scatterM, *path, options.feed) : std::vector<std::optional<PathPoint>>{};
    for (std::size_t m = 0; m < moments.size(); ++m) {
        TraceFix epoch = fixes[moments[m].fix];
        const bool onTheWay = !onWay.empty() && onWay[m].has_value();
        epoch.lonDeg = origin.lonDeg + e[m].positionM / eastPerDegree;
        epoch.latDeg = origin.latDeg + n[m].positionM / northPerDegree;
        epoch.accuracyM = std::sqrt(0.5 * (e[m].positionVariance + n[m].positionVariance));
        if (moments[m].between) {
            epoch.between = true;
            epoch.timestampS = moments[m].t;
            epoch.speedMps = std::hypot(e[m].velocityMps, n[m].velocityMps);
            // Between two fixes that move the vehicle moves; else it stands or creeps: no heading.
            const bool moving = fixes[moments[m].fix - 1].headingDeg >= 0 && fixes[moments[m].fix].headingDeg >= 0;
            epoch.headingDeg = moving ? headingOf(e[m].velocityMps, n[m].velocityMps) : -1.0;
            epoch.motionDerived = true;
            if (onTheWay) {
                epoch.lonDeg = onWay[m]->lonDeg;
                epoch.latDeg = onWay[m]->latDeg;
                epoch.speedMps = fedSpeedOnWay(epoch, *onWay[m], moving && moments[m].runIn);
                epoch.headingDeg = onWay[m]->headingDeg;
            }
        } else if (onTheWay && m > 0 && moments[m - 1].between) {
            // The engine is fed the way into the fix: the fix takes its place on it, and a derived
            // motion the way's.
            epoch.lonDeg = onWay[m]->lonDeg;
            epoch.latDeg = onWay[m]->latDeg;
            if (epoch.motionDerived) {
                epoch.speedMps = fedSpeedOnWay(epoch, *onWay[m], epoch.headingDeg >= 0 && moments[m - 1].runIn);
                epoch.headingDeg = onWay[m]->headingDeg;
            }
        } else if (epoch.motionDerived && onTheWay && epoch.headingDeg >= 0) {
            // A derived motion rather takes that of the way found here with the fixes' speeds.
            epoch.speedMps = onWay[m]->speedMps;
            epoch.headingDeg = onWay[m]->headingDeg;
        }
        const bool placed =
            std::isfinite(epoch.lonDeg) && std::isfinite(epoch.latDeg) && std::isfinite(epoch.accuracyM);
        // A run-in goes only along a way that joins the fixes: elsewhere the gap is an outage.
        if (epoch.between && (!placed || (moments[m].runIn && !onTheWay))) {
            continue;
        }
        if (!epoch.between && (!placed || (settled && !epoch.motionDerived))) {
            // A fix of a settled drive with the receiver's motion keeps its own place (a motion
            // derived from the positions goes with the smoothed track it was derived along); where
            // the track gives a place that is not a number, the fix is fed as it stands.
            if (!placed) {
                epoch = fixes[moments[m].fix];
            }
            epoch.lonDeg = fixes[moments[m].fix].lonDeg;
            epoch.latDeg = fixes[moments[m].fix].latDeg;
            epoch.accuracyM = scatterM;
        }
        if (!std::isfinite(epoch.speedMps) || !std::isfinite(epoch.headingDeg)) {
            epoch.speedMps = epoch.headingDeg = -1;
        }
        epochs.push_back(epoch);
    }
}

}  // namespace

std::vector<TraceFix> feedEpochs(const std::vector<TraceFix>& fixes, const DriveRange& drive, const RoadPath* path,
                                 const DerivedMotionOptions& options)
{
    checkDerivedMotionOptions(options);
    std::vector<TraceFix> epochs;
    if (drive.begin >= drive.end) {
        return epochs;
    }
    // The scatter deriving the motion found, else the drive's own.
    const double derivedScatterM = fixes[drive.begin].driveScatterM;
    const double scatterM = derivedScatterM > 0 ? derivedScatterM : driveScatterM(fixes, drive, path, options.derivation);
    const double intervalS =
        drive.end - drive.begin > 1 ? (fixes[drive.end - 1].timestampS - fixes[drive.begin].timestampS) /
                                          static_cast<double>(drive.end - drive.begin - 1)
                                    : HUGE_VAL;
    const bool settled = scatterM * std::sqrt(intervalS) <= options.feed.settledScatterM;
    std::size_t start = drive.begin;
    for (std::size_t i = drive.begin + 1; i <= drive.end; ++i) {
        if (i == drive.end ||
            metresBetween({fixes[i - 1].lonDeg, fixes[i - 1].latDeg}, {fixes[i].lonDeg, fixes[i].latDeg}) >
                farthestMoveM(fixes[i].timestampS - fixes[i - 1].timestampS, scatterM)) {
            feedTrack(fixes, start, i, scatterM, settled, path, options, epochs);
            start = i;
        }
    }
    return epochs;
}

}  // namespace hybridmap::match
