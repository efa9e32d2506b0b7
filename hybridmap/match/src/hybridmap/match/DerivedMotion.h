// Speed and heading of fixes that a trace gives without them (a logger's positions and times):
// the velocity of the drive's track smoothed over all its fixes, the heading known where a
// straight-line fit of position over time through the fixes around a fix moves beyond the scatter.
#pragma once

#include "hybridmap/match/Trace.h"

namespace hybridmap::match {

/// The window of a fix grows until its line moves this many times the scatter of the fixes: the
/// scatter of the two end fixes alone then turns the chord by about 0.3 rad, the fixes between by
/// less, and the window stays short beside the links between junctions.
constexpr double kDerivedSpanScatters = 5.0;
/// The window reaches at most this far before and after its fix.
constexpr double kDerivedMaxReachS = 10.0;

/// Gives every fix without speed or heading those of the velocity of its drive's track there,
/// smoothed forward and back over the whole drive under the drive's scatter (`smoothAxis` with
/// `kAccelerationDensity`): unlike a fit over a window, the track bends at a corner within a fix or
/// two. The heading stays unknown (negative) where the least-squares line of position over time
/// through the fixes around the fix moves within three standard errors: the vehicle stands or
/// creeps within the noise. That window grows by a fix on each side until the line moves
/// `kDerivedSpanScatters` times the scatter of the drive's fixes (near the ends of the drive on
/// the side left) with a speed of three standard errors at least, or until it would reach beyond
/// `kDerivedMaxReachS` either way. Sets the trace's derived flags.
void deriveMotion(Trace& trace);

/// The scatter (metres, one axis) of a drive's fixes about a smooth track, from the median of
/// their second differences; 0 for fewer than three fixes.
double positionScatterM(const std::vector<TraceFix>& fixes, const DriveRange& drive);

}  // namespace hybridmap::match
