// The epochs the engine is fed for one drive: its fixes, placed on the drive's track smoothed over
// all of them, and epochs between fixes far apart.
#pragma once

#include "hybridmap/match/MotionOptions.h"
#include "hybridmap/match/Trace.h"

#include <vector>

namespace hybridmap::match {

class RoadPath;

/// The drive's epochs in time order. Its track is smoothed forward and back over the drive
/// (`smoothMeasuredAxis` with `DerivedMotionOptions::accelerationDensity`) from the fixes' places
/// under the drive's scatter (the one deriving its motion found, `TraceFix::driveScatterM`, else
/// `driveScatterM` with `path`) and their speeds and headings, where
/// known, under the errors of `FeedOptions` (a fix without heading but with a speed counts as
/// standing within that speed); a jump farther than a vehicle gets (`farthestMoveM`) starts the
/// track afresh. Every fix is one epoch, at its place on the track with the track's standard error
/// there as accuracy (a place that is not a number, or a fix with the receiver's motion in a drive
/// settled within `settledScatterM`: the fix's own, with the scatter). Between two fixes of one
/// track more than `fillBeyondS` apart, epochs (`TraceFix::between`) every `fillStepS` at most
/// take the place, speed and heading at their times on the drive's way through the roads
/// (`RoadPath::points` through the fixes, with their speeds, a derived one known within
/// `derivedSpeedErrorMps`, or where the derivation found the way under a drive's speed
/// (`TraceFix::driveSpeed`) under that speed instead of the derived ones, and the receiver's
/// headings), else on the track: across the whole gap
/// up to `followAtMostS`; across a longer one over its last `runInS`, on the way only, and where
/// the way does not join the fixes the gap is an outage with nothing between them. The fix after
/// epochs on the way takes its place on it (unless it keeps its own, as above), and a derived
/// motion there the way's speed and heading; on a way found under a drive's speed a vehicle that
/// moves is fed at that speed at least (the way's shortest routes fall short of what it drove). Without `path`, epochs on the track fill gaps up to
/// `fillAtMostS`, and a longer gap is an outage.
/// Throws `std::invalid_argument` for options that cannot be used (`checkDerivedMotionOptions`).
std::vector<TraceFix> feedEpochs(const std::vector<TraceFix>& fixes, const DriveRange& drive,
                                 const RoadPath* path = nullptr, const DerivedMotionOptions& options = {});

}  // namespace hybridmap::match
