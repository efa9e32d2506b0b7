// Speed and heading of fixes that a trace gives without them (a logger's positions and times):
// the drive's track smoothed over all its fixes, the speed along it, its heading (aligned with the
// one road it runs along where a network is given) known where a straight-line fit of position over
// time through the fixes around a fix moves beyond the scatter.
#pragma once

#include "hybridmap/match/Trace.h"

namespace hybridmap::match {

class RoadDirections;
class RoadPath;

/// The heading is known once the speed is this many times its standard error: the heading's error
/// is then a third of a radian at most.
constexpr double kKnownSignificance = 3.0;
/// The scatter below which a drive counts as exact: rounding of the coordinates.
constexpr double kLeastScatterM = 0.01;
/// The window of a fix grows until its line moves this many times the scatter of the fixes: the
/// scatter of the two end fixes alone then turns the chord by about 0.3 rad, the fixes between by
/// less, and the window stays short beside the links between junctions.
constexpr double kDerivedSpanScatters = 5.0;
/// The window reaches at most this far before and after its fix.
constexpr double kDerivedMaxReachS = 10.0;
/// The speed along the track is measured over chords of the smoothed track this long (seconds)
/// before and after a fix.
constexpr double kPathSpanS = 1.0;
/// The speed at a fix is the median of the speeds along the track within this many seconds of it.
constexpr double kSpeedWindowS = 3.0;
/// A derived heading is aligned with a road that runs within this many standard errors of the
/// smoothed position and whose direction lies within as many of the smoothed heading.
constexpr double kAlignSignificance = 3.0;
/// The bounds of the alignment's heading tolerance (degrees): the direction of a way's piece is
/// not known more closely than the first, and one farther than the second is another road's.
constexpr double kLeastToleranceDeg = 10.0;
constexpr double kMostToleranceDeg = 45.0;
/// Fixes scattered by more than this (metres, a road's width) do not tell one road from the one
/// beside it: the drive's way through the roads is found through its track smoothed over them.
constexpr double kPathSmoothedBeyondM = 10.0;
/// A direction of the drive's way through the roads that lies farther than this (degrees) from
/// the smoothed track's heading at a moving fix goes against the fixes' own movement: the fix keeps
/// the track's heading instead.
constexpr double kPathAgainstTrackDeg = 90.0;

/// Gives every fix without speed or heading those of the velocity of its drive's track there,
/// smoothed forward and back over the whole drive under the drive's scatter (`smoothAxis` with
/// `kAccelerationDensity`): unlike a fit over a window, the track bends at a corner within a fix or
/// two. A jump farther than a vehicle gets between two fixes (`farthestMoveM`) splits the track:
/// each piece is smoothed on its own. The heading stays unknown (negative) where the least-squares
/// line of position over time through the fixes around the fix moves within three standard
/// errors: the vehicle stands or creeps within the noise. That window grows by a fix on each side
/// until the line moves `kDerivedSpanScatters` times the scatter of the drive's fixes (near the
/// ends of the drive on the side left) with a speed of three standard errors at least, or until it
/// would reach beyond `kDerivedMaxReachS` either way. A moving fix's speed is the larger of the smoothed velocity's and
/// the speed along the smoothed track (the median over `kSpeedWindowS` of the chords over
/// `kPathSpanS`): at a turn the smoothed velocity averages directions and falls short of the speed.
/// With `roads`, a derived heading becomes the direction of the one road that the smoothed track
/// runs along there (`RoadDirections::alignedHeading`, within `kAlignSignificance` standard errors
/// of the smoothed position and heading): it moves only within the heading's own error, and only
/// where no road of another direction fits as well. With `path`, a moving fix's derived speed and
/// heading are rather those at the fix on the drive's most likely way through the network
/// (`RoadPath::points`) wherever it has one whose direction does not go against the track's
/// (`kPathAgainstTrackDeg`), and so are those of a fix the window takes as standing where the way
/// moves beyond three standard errors of its speed; elsewhere on the way such a fix keeps the
/// window's speed and takes the way's direction (it stands facing along its road). The way is found under the scatter of the
/// fixes about a first way where that is clearly below the second differences' (the movement
/// between sparse fixes counts in those), and through the smoothed track where the scatter exceeds
/// `kPathSmoothedBeyondM`. A derived value that would not be a number is left unknown (negative).
/// Sets the trace's derived flags.
void deriveMotion(Trace& trace, const RoadDirections* roads = nullptr, const RoadPath* path = nullptr);

/// The scatter (metres, one axis) of a drive's fixes about a smooth track, from the median of
/// their second differences on both axes, or along the direction of travel alone where they miss
/// across it clearly more (a bend between two fixes far apart, which would count as scatter);
/// 0 for fewer than three fixes.
double positionScatterM(const std::vector<TraceFix>& fixes, const DriveRange& drive);

/// The scatter (metres, one axis) of a drive's fixes: `positionScatterM`, or, given `path`, that
/// of the fixes about the drive's way through the roads found under it (from the median of their
/// distances from it) where that is clearly below, beyond three standard errors of the two (the
/// vehicle's movement between fixes far apart counts in the second differences as scatter).
double driveScatterM(const std::vector<TraceFix>& fixes, const DriveRange& drive, const RoadPath* path);

}  // namespace hybridmap::match
