// Speed and heading of fixes that a trace gives without them (a logger's positions and times):
// the drive's track smoothed over all its fixes, the speed along it, its heading (aligned with the
// one road it runs along where a network is given) known where a straight-line fit of position over
// time through the fixes around a fix moves beyond the scatter.
#pragma once

#include "hybridmap/match/MotionOptions.h"
#include "hybridmap/match/Trace.h"

namespace hybridmap::match {

class RoadDirections;
class RoadPath;

/// Gives every fix without speed or heading those of the velocity of its drive's track there,
/// smoothed forward and back over the whole drive under the drive's scatter (`smoothAxis` with
/// `DerivedMotionOptions::accelerationDensity`): unlike a fit over a window, the track bends at a corner within a fix or
/// two. A jump farther than a vehicle gets between two fixes (`farthestMoveM`) splits the track:
/// each piece is smoothed on its own. The heading stays unknown (negative) where the least-squares
/// line of position over time through the fixes around the fix moves within three standard
/// errors: the vehicle stands or creeps within the noise. That window grows by a fix on each side
/// until the line moves `spanScatters` times the scatter of the drive's fixes (near the
/// ends of the drive on the side left) with a speed of three standard errors at least, or until it
/// would reach beyond `maxReachS` either way. A moving fix's speed is the larger of the smoothed velocity's and
/// the speed along the smoothed track (the median over `speedWindowS` of the chords over
/// `chordSpanS`): at a turn the smoothed velocity averages directions and falls short of the speed.
/// With `roads`, a derived heading becomes the direction of the one road that the smoothed track
/// runs along there (`RoadDirections::alignedHeading`, within `alignSignificance` standard errors
/// of the smoothed position and heading): it moves only within the heading's own error, and only
/// where no road of another direction fits as well. With `path`, a moving fix's derived speed and
/// heading are rather those at the fix on the drive's most likely way through the network
/// (`RoadPath::points`) wherever it has one whose direction does not go against the track's
/// (`wayAgainstTrackDeg`), and so are those of a fix the window takes as standing where the way
/// moves beyond three standard errors of its speed; elsewhere on the way such a fix keeps the
/// window's speed and takes the way's direction (it stands facing along its road). The way is found under the scatter of the
/// fixes about a first way where that is clearly below the second differences' (the movement
/// between sparse fixes counts in those), and through the smoothed track where the scatter exceeds
/// `smoothedWayBeyondM`. Found through the fixes themselves, the way is found again under the
/// drive's speed likeliest for it (`driveSpeedFactors` of the first way's median speed, each with
/// `driveSpeedSpreads`; `RoadPath::points`), and each fix of the drive keeps that speed and the
/// drive's scatter (`TraceFix::driveSpeed`, `driveScatterM`) for the epochs it is fed with. A
/// derived value that would not be a number is left unknown (negative).
/// The settings named are those of `DerivedMotionOptions::derivation`. Sets the trace's derived
/// flags. Throws `std::invalid_argument` for options that cannot be used
/// (`checkDerivedMotionOptions`).
void deriveMotion(Trace& trace, const RoadDirections* roads = nullptr, const RoadPath* path = nullptr,
                  const DerivedMotionOptions& options = {});

/// The scatter (metres, one axis) of a drive's fixes about a smooth track, from the median of
/// their second differences on both axes, or along the direction of travel alone where they miss
/// across it clearly more (a bend between two fixes far apart, which would count as scatter);
/// 0 for fewer than three fixes.
double positionScatterM(const std::vector<TraceFix>& fixes, const DriveRange& drive);

/// The scatter (metres, one axis) of a drive's fixes: `positionScatterM`, or, given `path`, that
/// of the fixes about the drive's way through the roads found under it (from the median of their
/// distances from it) where that is clearly below, beyond three standard errors of the two (the
/// vehicle's movement between fixes far apart counts in the second differences as scatter), and
/// then again about the way found under the scatter measured while it falls (at most
/// `DerivationOptions::scatterPasses` times: under a scatter too large the way strays to roads
/// beside the driven ones); at least `DerivationOptions::leastScatterM`.
double driveScatterM(const std::vector<TraceFix>& fixes, const DriveRange& drive, const RoadPath* path,
                     const DerivationOptions& options = {});

}  // namespace hybridmap::match
