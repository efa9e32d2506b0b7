// The epochs the engine is fed for one drive: its fixes, placed on the drive's track smoothed over
// all of them, and epochs between fixes far apart.
#pragma once

#include "hybridmap/match/Trace.h"

#include <vector>

namespace hybridmap::match {

class RoadPath;

/// Fixes farther apart than this (seconds) get epochs between them: the engine takes no cycle of
/// 10 s or more for a distance travelled, and in the car its sensors go on between fixes.
constexpr double kFillBeyondS = 1.5;
/// The epochs between two fixes lie evenly, at most this far (seconds) apart.
constexpr double kFillStepS = 1.0;
/// Fixes farther apart than this (seconds) are an outage of the receiver, not a sparse trace:
/// nothing is put between them.
constexpr double kFillAtMostS = 60.0;
/// A drive whose scatter over a second of its fixes (its scatter over the square root of its fixes
/// a second) is within this (metres) is fed its fixes with the receiver's speed and heading where
/// they stand: at 10 fixes a second under 3 m the engine's own filter settles the place as well,
/// and a smoothed track moved its switch to the next link at a junction by a few tenths of a second.
constexpr double kSettledScatterM = 1.25;
/// How closely a receiver's own speed (m/s) and heading (degrees) are taken to be known.
constexpr double kReceiverSpeedErrorMps = 0.5;
constexpr double kReceiverHeadingErrorDeg = 5.0;
/// How closely a speed and heading derived from the positions are taken to be known.
constexpr double kDerivedSpeedErrorMps = 1.0;
constexpr double kDerivedHeadingErrorDeg = 10.0;

/// The drive's epochs in time order. Its track is smoothed forward and back over the drive
/// (`smoothMeasuredAxis` with `kAccelerationDensity`) from the fixes' places under the drive's
/// scatter (`driveScatterM`, with `path`) and their speeds and headings, where known, under the errors
/// above (a fix without heading but with a speed counts as standing within that speed); a jump
/// farther than a vehicle gets (`farthestMoveM`) starts the track afresh. Every fix is one epoch,
/// at its place on the track with the track's standard error there as accuracy (a place that is
/// not a number, or a fix with the receiver's motion in a drive settled within `kSettledScatterM`:
/// the fix's own, with the scatter). Between two fixes of one track more than `kFillBeyondS` and at most
/// `kFillAtMostS` apart, epochs (`TraceFix::between`) every `kFillStepS` at most take the place,
/// speed and heading at their times on the drive's way through the roads (`RoadPath::points`
/// through the fixes, with their speeds) where `path` gives it one, else on the track.
std::vector<TraceFix> feedEpochs(const std::vector<TraceFix>& fixes, const DriveRange& drive,
                                 const RoadPath* path = nullptr);

}  // namespace hybridmap::match
