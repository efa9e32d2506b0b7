// The settings of the motion the match tool derives from a trace's positions and feeds the engine:
// the smoothed track, the derived speed and heading, the epochs between fixes and the way through
// the roads, their defaults the values the tool is tuned with.
#pragma once

#include <cstddef>
#include <vector>

namespace hybridmap::match {

/// How the drive's way through the roads is found (`RoadPath`).
struct WayOptions {
    /// The vehicle's acceleration along its way taken as white noise of this spectral density
    /// (m^2/s^3): within a second its speed changes by 2 m/s at one standard deviation, as in firm
    /// braking. Along the way the track need not bend at corners, only the speed change.
    double accelerationDensity = 4.0;
    /// The way is found through fixes this many seconds apart at least; those between take their
    /// place along it from the time between.
    double stepS = 1.0;
    /// A link direction is a candidate of a fix when the link runs within this many scatters of
    /// the fix (and `kRoadHalfWidthM` more, for the lane beside the way's line)...
    double reachScatters = 4.0;
    /// ... and is among the this many nearest.
    std::size_t candidates = 16;
    /// The route between the candidates of two fixes is searched this far beyond twice the
    /// straight line between the fixes and six scatters.
    double routeSlackM = 30.0;
    /// The spread of the vehicle's place across its road about the way's line (metres), added to
    /// the scatter of a fix's distance from the link.
    double acrossRoadM = 2.5;
    /// How far a vehicle's heading strays from the direction of the link piece it drives on
    /// (degrees): within a bend and where a lane changes; added to the heading's own error.
    double headingSlackDeg = 10.0;
    /// A heading that misses a link direction by more than this many of its errors counts as
    /// missing it by that many: a candidate is unlikely, not ruled out, under a wrong heading.
    double mostHeadingErrors = 4.0;
};

/// How speed and heading are derived from the positions (`deriveMotion`).
struct DerivationOptions {
    /// The heading is known once the speed is this many times its standard error: the heading's
    /// error is then a third of a radian at most.
    double knownSignificance = 3.0;
    /// The scatter below which a drive counts as exact: rounding of the coordinates.
    double leastScatterM = 0.01;
    /// Where the scatter is taken about the drive's way through the roads, it is measured again
    /// about the way found under it at most this many times, while it falls: found under a
    /// scatter larger than the fixes' own, the way strays to roads beside the driven ones, and the
    /// fixes lie farther from it than from the roads they were taken on.
    int scatterPasses = 3;
    /// The window of a fix grows until its line moves this many times the scatter of the fixes:
    /// the scatter of the two end fixes alone then turns the chord by about 0.3 rad, the fixes
    /// between by less, and the window stays short beside the links between junctions.
    double spanScatters = 5.0;
    /// The window reaches at most this far before and after its fix.
    double maxReachS = 10.0;
    /// The speed along the track is measured over chords of the smoothed track this long
    /// (seconds) before and after a fix.
    double chordSpanS = 1.0;
    /// The speed at a fix is the median of the speeds along the track within this many seconds
    /// of it.
    double speedWindowS = 3.0;
    /// A derived heading is aligned with a road that runs within this many standard errors of the
    /// smoothed position and whose direction lies within as many of the smoothed heading.
    double alignSignificance = 3.0;
    /// The bounds of the alignment's heading tolerance (degrees): the direction of a way's piece
    /// is not known more closely than the first, and one farther than the second is another
    /// road's.
    double leastToleranceDeg = 10.0;
    double mostToleranceDeg = 45.0;
    /// Fixes scattered by more than this (metres, a road's width) do not tell one road from the
    /// one beside it: the drive's way through the roads is found through its track smoothed over
    /// them.
    double smoothedWayBeyondM = 10.0;
    /// There the track is smoothed under `DerivedMotionOptions::accelerationDensity` and under each
    /// of these densities (m^2/s^3) too; of the ways found through them whose places lie closer to
    /// the fixes than the first one's beyond `wayTrackSignificance` standard errors of the mean
    /// gain over a fix, the one closer most significantly is taken: a firm model shrinks a loop
    /// driven in a few seconds to a point, and the way through that point falls behind the
    /// vehicle; a loose one lets the way follow the scatter, and a gain by chance moved the way
    /// off the road driven.
    std::vector<double> wayTrackDensities{16.0, 256.0, 1024.0, 4096.0};
    double wayTrackSignificance = 3.5;
    /// A direction of the drive's way through the roads that lies farther than this (degrees)
    /// from the smoothed track's heading at a moving fix goes against the fixes' own movement: the
    /// fix keeps the track's heading instead.
    double wayAgainstTrackDeg = 90.0;
    /// The drive's way through the roads is found again under speeds of the vehicle over the
    /// whole drive (`DriveSpeed`): the median speed along the first way found (at least
    /// `leastDriveSpeedMps`) times each of these factors, each with each of these spreads; of
    /// them the one under which the whole way is likeliest. Along the first way, found from the
    /// straight lines between the fixes, a route between fixes far apart is the shortest one,
    /// and the vehicle drives no slower than that.
    /// Steps of an eighth of an octave, from 1 to 8: a coarser grid missed a drive's speed by up
    /// to an eighth, and a route of a few hundred metres by more than the fixes' scatter.
    std::vector<double> driveSpeedFactors{1.0,  1.09, 1.19, 1.30, 1.41, 1.54, 1.68, 1.83, 2.0,
                                          2.18, 2.38, 2.59, 2.83, 3.08, 3.36, 3.67, 4.0,  4.36,
                                          4.76, 5.19, 5.66, 6.17, 6.73, 7.34, 8.0};
    /// From a drive at an even speed (a 2 % spread) to one that stops and goes.
    std::vector<double> driveSpeedSpreads{0.02, 0.05, 0.1, 0.2, 0.4};
    double leastDriveSpeedMps = 1.0;
    /// Where no drive speed is found (through a smoothed track, or without a fix moving on the
    /// first way) and the straight lines between a drive's fixes fall short of the distance the derived
    /// speeds cover (they cut the roads' bends between fixes far apart), the way is found again
    /// with those speeds, each under its standard error along the way found before, this many
    /// times: each pass takes the speeds of the one before.
    int wayPasses = 3;
};

/// How the engine is fed a drive (`feedEpochs`).
struct FeedOptions {
    /// Fixes farther apart than this (seconds) get epochs between them: the engine takes no cycle
    /// of 10 s or more for a distance travelled, and in the car its sensors go on between fixes.
    double fillBeyondS = 1.5;
    /// The epochs between two fixes lie evenly, at most this far (seconds) apart.
    double fillStepS = 1.0;
    /// Across a gap of up to this (seconds) the engine follows the drive's way through the roads
    /// between the fixes at every step...
    double followAtMostS = 20.0;
    /// ... across a longer one along its last this many seconds before the later fix (when the
    /// way joins the two fixes; else the gap is an outage): the engine's candidates settle on
    /// their road within a few steps along it, and a step costs the engine about as much as a
    /// second of the gap followed.
    double runInS = 7.0;
    /// Without a way through the roads, fixes farther apart than this (seconds) are an outage of
    /// the receiver, not a sparse trace: nothing is put between them; up to it the epochs lie on
    /// the drive's smoothed track.
    double fillAtMostS = 60.0;
    /// A drive whose scatter over a second of its fixes (its scatter over the square root of its
    /// fixes a second) is within this (metres) is fed its fixes with the receiver's speed and
    /// heading where they stand: at 10 fixes a second under 3 m the engine's own filter settles
    /// the place as well, and a smoothed track moved its switch to the next link at a junction by
    /// a few tenths of a second.
    double settledScatterM = 1.25;
    /// How closely a receiver's own speed (m/s) and heading (degrees) are taken to be known.
    double receiverSpeedErrorMps = 0.5;
    double receiverHeadingErrorDeg = 5.0;
    /// How closely a speed and heading derived from the positions are taken to be known.
    double derivedSpeedErrorMps = 1.0;
    double derivedHeadingErrorDeg = 10.0;
};

struct DerivedMotionOptions {
    /// The vehicle's acceleration on the smoothed track taken as white noise of this spectral
    /// density (m^2/s^3): within a second its speed changes by 8 m/s at one standard deviation,
    /// as in hard braking or the turn at a junction, which bends the track at a corner within a
    /// fix or two.
    double accelerationDensity = 64.0;
    DerivationOptions derivation;
    FeedOptions feed;
    WayOptions way;
};

/// Throws `std::invalid_argument` naming the first option whose value cannot be used, with that
/// value: a value that is no finite number, a density (a way track's among them), significance,
/// scatter floor, window, reach, speed or heading error not above 0, a tolerance not within
/// 0 < least <= most <= 180, an angle outside [0, 180], a step between fixes below 1 ms (the
/// engine's clock) or above the gap it fills from, an outage or a gap followed shorter than that
/// gap, a run-in shorter than the step or longer than the gap followed, a heading's misses up to
/// no error, no candidate, way passes outside 0 to 10; the way track's significance and the
/// heading's slack may be 0.
void checkWayOptions(const WayOptions& options);
void checkDerivedMotionOptions(const DerivedMotionOptions& options);

}  // namespace hybridmap::match
