#include "hybridmap/match/DerivedMotion.h"

#include "hybridmap/match/Degrees.h"
#include "hybridmap/match/MotionOptions.h"
#include "hybridmap/match/RoadDirections.h"
#include "hybridmap/match/RoadPath.h"
#include "hybridmap/match/TrackSmoother.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace hybridmap::match {

namespace {

/// The median of the absolute value of a normal variable, in standard deviations.
constexpr double kMedianAbsoluteDeviation = 0.6744897501960817;

/// Fixes in metres east and north of a drive's first fix, seconds after it.
struct Local {
    double t;
    double x;
    double y;
};

std::vector<Local> localFixes(const std::vector<TraceFix>& fixes, const DriveRange& drive)
{
    const TraceFix& origin = fixes[drive.begin];
    const double east = metresPerDegreeEast(origin.latDeg);
    const double north = kMetresPerDegreeOnTheMeanSphere;
    std::vector<Local> local;
    local.reserve(drive.end - drive.begin);
    for (std::size_t i = drive.begin; i < drive.end; ++i) {
        local.push_back({fixes[i].timestampS - origin.timestampS, (fixes[i].lonDeg - origin.lonDeg) * east,
                         (fixes[i].latDeg - origin.latDeg) * north});
    }
    return local;
}

/// Sums over fixes of a window, positions and times taken from one of them, for the straight line
/// of position over time through them.
class LineSums {
public:
    explicit LineSums(const Local& origin) : m_origin(origin) {}

    void add(const Local& p)
    {
        const double t = p.t - m_origin.t;
        const double x = p.x - m_origin.x;
        const double y = p.y - m_origin.y;
        m_n += 1;
        m_t += t;
        m_x += x;
        m_y += y;
        m_tt += t * t;
        m_tx += t * x;
        m_ty += t * y;
    }

    /// The line's velocity, the spread of the times (sum of squares about their mean) and the time
    /// from the window's first fix to its last.
    struct Fit {
        double vx = 0;
        double vy = 0;
        double spread = 0;
        double durationS = 0;
    };
    Fit fit() const
    {
        Fit f;
        f.spread = m_tt - m_t * m_t / m_n;
        if (!(f.spread > 0)) {
            f.spread = 0;
            return f;
        }
        const double tx = m_tx - m_t * m_x / m_n;
        const double ty = m_ty - m_t * m_y / m_n;
        f.vx = tx / f.spread;
        f.vy = ty / f.spread;
        return f;
    }

private:
    Local m_origin;
    double m_n = 0;
    double m_t = 0;
    double m_x = 0;
    double m_y = 0;
    double m_tt = 0;
    double m_tx = 0;
    double m_ty = 0;
};

/// The fitted speed in standard errors of the fit's velocity (the inverse of the heading's error
/// in radians): small while the movement is the scatter's own.
double significance(const LineSums::Fit& fit, double scatterM)
{
    return std::hypot(fit.vx, fit.vy) * std::sqrt(fit.spread) / scatterM;
}

/// The fit's speed less what the scatter adds to it: the scatter puts a velocity of its own, of
/// standard error scatter / sqrt(spread) on each axis, onto the line.
double trueSpeed(const LineSums::Fit& fit, double scatterM)
{
    const double fitted = fit.vx * fit.vx + fit.vy * fit.vy;
    const double scatter = fit.spread > 0 ? 2 * scatterM * scatterM / fit.spread : HUGE_VAL;
    return fitted > scatter ? std::sqrt(fitted - scatter) : 0.0;
}

/// True once the window's line moves far enough, and not by the scatter alone: its speed less the
/// scatter's over the window is `DerivationOptions::spanScatters` times the scatter, and the speed
/// is `DerivationOptions::knownSignificance` standard errors.
bool longEnough(const LineSums::Fit& fit, double scatterM, const DerivationOptions& options)
{
    return trueSpeed(fit, scatterM) * fit.durationS >= options.spanScatters * scatterM &&
           significance(fit, scatterM) >= options.knownSignificance;
}

/// The fit of the window around fix i: grown by a fix on each side (on the one side left near the
/// ends of the drive) until its line moves `DerivationOptions::spanScatters` times the scatter with
/// a speed beyond the scatter's own, or until no fix within `DerivationOptions::maxReachS` is left.
LineSums::Fit fitAround(const std::vector<Local>& p, std::size_t i, double scatterM, const DerivationOptions& options)
{
    LineSums sums(p[i]);
    sums.add(p[i]);
    LineSums::Fit fit = sums.fit();
    std::size_t a = i;
    std::size_t b = i;
    while (!longEnough(fit, scatterM, options)) {
        const bool back = a > 0 && p[i].t - p[a - 1].t <= options.maxReachS;
        const bool ahead = b + 1 < p.size() && p[b + 1].t - p[i].t <= options.maxReachS;
        if (!back && !ahead) {
            break;
        }
        if (back) {
            sums.add(p[--a]);
        }
        if (ahead) {
            sums.add(p[++b]);
        }
        fit = sums.fit();
        fit.durationS = p[b].t - p[a].t;
    }
    return fit;
}

/// The fixes of a drive at which its track starts afresh, ascending: those farther from the fix
/// before than a vehicle gets in the time between (`farthestMoveM`). A smooth track through such a
/// jump would spread it over the fixes around it and give them speeds and headings of no vehicle.
std::vector<std::size_t> trackBreaks(const std::vector<Local>& p, double scatterM)
{
    std::vector<std::size_t> breaks;
    for (std::size_t k = 1; k < p.size(); ++k) {
        if (std::hypot(p[k].x - p[k - 1].x, p[k].y - p[k - 1].y) > farthestMoveM(p[k].t - p[k - 1].t, scatterM)) {
            breaks.push_back(k);
        }
    }
    return breaks;
}

/// The fix given the smoothed velocity of its drive there, where the window of the fix moves
/// beyond the scatter; elsewhere the vehicle stands or creeps, with the window's speed and no
/// heading. True where the window holds the fix alone (no other fix within reach, as between
/// sparse fixes): it then tells nothing of the movement, and the speed is the smoothed one.
bool deriveFix(TraceFix& fix, const std::vector<Local>& p, std::size_t i, double scatterM, double east,
               double north, double pathSpeedMps, const DerivationOptions& options)
{
    const LineSums::Fit window = fitAround(p, i, scatterM, options);
    const bool alone = !(window.spread > 0);
    const bool moving = significance(window, scatterM) >= options.knownSignificance;
    if (fix.speedMps < 0) {
        fix.speedMps = moving ? std::max(std::hypot(east, north), pathSpeedMps)
                       : alone ? std::hypot(east, north)
                               : std::hypot(window.vx, window.vy);
    }
    if (fix.headingDeg < 0 && moving) {
        fix.headingDeg = headingOf(east, north);
    }
    return alone;
}

/// The speed along the smoothed track around fix i: the length of the two chords from the track
/// `spanS` before the fix to it and on to the track as long after, over the time between.
/// Where the track turns, the smoothed velocity averages directions and is shorter than the
/// speed; the chords cut the turn far less.
double pathSpeed(const std::vector<Local>& p, const std::vector<SmoothedAxis>& east,
                 const std::vector<SmoothedAxis>& north, std::size_t i, double spanS)
{
    std::size_t a = i;
    while (a > 0 && p[i].t - p[a].t < spanS) {
        --a;
    }
    std::size_t b = i;
    while (b + 1 < p.size() && p[b].t - p[i].t < spanS) {
        ++b;
    }
    const double span = p[b].t - p[a].t;
    if (!(span > 0)) {
        return 0;
    }
    const auto chord = [&](std::size_t from, std::size_t to) {
        return std::hypot(east[to].positionM - east[from].positionM, north[to].positionM - north[from].positionM);
    };
    return (chord(a, i) + chord(i, b)) / span;
}

/// The speed along the track at each fix: the median of `pathSpeed` (over chords of
/// `DerivationOptions::chordSpanS`) over the fixes within `DerivationOptions::speedWindowS` of it.
/// A vehicle's speed changes smoothly, and the median of a steady rise or fall over a window around
/// a fix is its value at the fix; a turn, where the chords still cut the track, lowers it for a fix
/// or two only.
std::vector<double> trackSpeeds(const std::vector<Local>& p, const std::vector<SmoothedAxis>& east,
                                const std::vector<SmoothedAxis>& north, const DerivationOptions& options)
{
    std::vector<double> chordSpeeds(p.size());
    for (std::size_t i = 0; i < p.size(); ++i) {
        chordSpeeds[i] = pathSpeed(p, east, north, i, options.chordSpanS);
    }
    std::vector<double> speeds(p.size());
    std::vector<double> window;
    std::size_t a = 0;
    std::size_t b = 0;
    for (std::size_t i = 0; i < p.size(); ++i) {
        while (p[i].t - p[a].t > options.speedWindowS) {
            ++a;
        }
        while (b + 1 < p.size() && p[b + 1].t - p[i].t <= options.speedWindowS) {
            ++b;
        }
        window.assign(chordSpeeds.begin() + static_cast<std::ptrdiff_t>(a),
                      chordSpeeds.begin() + static_cast<std::ptrdiff_t>(b + 1));
        const auto middle = window.begin() + static_cast<std::ptrdiff_t>(window.size() / 2);
        std::nth_element(window.begin(), middle, window.end());
        speeds[i] = *middle;
    }
    return speeds;
}

/// The track point of the smoothed track at a fix, its heading that of the smoothed velocity,
/// reach and tolerance `DerivationOptions::alignSignificance` standard errors of the smoothed
/// position and heading (the reach widened by `kRoadHalfWidthM`, the tolerance kept within its
/// bounds).
TrackPoint trackPoint(const TraceFix& origin, const SmoothedAxis& east, const SmoothedAxis& north,
                      const DerivationOptions& options)
{
    const double eastPerDegree = metresPerDegreeEast(origin.latDeg);
    TrackPoint point;
    point.lonDeg = origin.lonDeg + east.positionM / eastPerDegree;
    point.latDeg = origin.latDeg + north.positionM / kMetresPerDegreeOnTheMeanSphere;
    point.headingDeg = headingOf(east.velocityMps, north.velocityMps);
    point.reachM = options.alignSignificance * std::sqrt(std::max(east.positionVariance, north.positionVariance)) +
                   kRoadHalfWidthM;
    // The heading's variance from the velocity's: its error across the direction of travel over
    // the speed.
    const double ve = east.velocityMps;
    const double vn = north.velocityMps;
    const double speedSquared = ve * ve + vn * vn;
    const double across = vn * vn * east.velocityVariance + ve * ve * north.velocityVariance;
    const double errorDeg = speedSquared > 0 ? std::sqrt(across) / speedSquared / kRadiansPerDegree : 180.0;
    point.toleranceDeg = std::clamp(options.alignSignificance * errorDeg, options.leastToleranceDeg,
                                    options.mostToleranceDeg);
    return point;
}

/// The smoothed velocity of one axis at each fix of a drive.
std::vector<SmoothedAxis> smoothedAxis(const std::vector<Local>& p, double Local::*axis, double scatterM,
                                       double accelerationDensity)
{
    std::vector<double> times;
    std::vector<double> positions;
    times.reserve(p.size());
    positions.reserve(p.size());
    for (const Local& fix : p) {
        times.push_back(fix.t);
        positions.push_back(fix.*axis);
    }
    return smoothAxis(times, positions, scatterM, accelerationDensity);
}

/// The track of one piece of a drive, local fixes [from, to), smoothed on each axis.
struct SmoothedPiece {
    std::size_t from = 0;
    std::size_t to = 0;
    std::vector<SmoothedAxis> east;
    std::vector<SmoothedAxis> north;
};

/// The pieces of a drive's track, split where it jumps farther than a vehicle gets
/// (`trackBreaks`), each smoothed on its own.
std::vector<SmoothedPiece> smoothedPieces(const std::vector<Local>& local, double scatterM, double accelerationDensity)
{
    std::vector<std::size_t> starts = trackBreaks(local, scatterM);
    starts.insert(starts.begin(), 0);
    starts.push_back(local.size());
    std::vector<SmoothedPiece> pieces;
    for (std::size_t s = 0; s + 1 < starts.size(); ++s) {
        SmoothedPiece piece;
        piece.from = starts[s];
        piece.to = starts[s + 1];
        const std::vector<Local> fixes(local.begin() + static_cast<std::ptrdiff_t>(piece.from),
                                       local.begin() + static_cast<std::ptrdiff_t>(piece.to));
        piece.east = smoothedAxis(fixes, &Local::x, scatterM, accelerationDensity);
        piece.north = smoothedAxis(fixes, &Local::y, scatterM, accelerationDensity);
        pieces.push_back(std::move(piece));
    }
    return pieces;
}

/// Derives the fixes of one smoothed piece of a drive's track (the drive begins at fix `first`),
/// with the fixes' places on the drive's way through the roads where it has them.
void derivePiece(std::vector<TraceFix>& fixes, std::size_t first, const std::vector<Local>& local,
                 const SmoothedPiece& smoothed, double scatterM, const RoadDirections* roads,
                 const std::vector<std::optional<PathPoint>>& path, const DerivationOptions& options)
{
    const std::vector<Local> piece(local.begin() + static_cast<std::ptrdiff_t>(smoothed.from),
                                   local.begin() + static_cast<std::ptrdiff_t>(smoothed.to));
    const std::vector<SmoothedAxis>& east = smoothed.east;
    const std::vector<SmoothedAxis>& north = smoothed.north;
    const std::vector<double> speeds = trackSpeeds(piece, east, north, options);
    const std::size_t from = smoothed.from;
    for (std::size_t k = 0; k < piece.size(); ++k) {
        TraceFix& fix = fixes[first + from + k];
        if (fix.speedMps >= 0 && fix.headingDeg >= 0) {
            continue;
        }
        const bool lackingHeading = fix.headingDeg < 0;
        const bool lackingSpeed = fix.speedMps < 0;
        fix.motionDerived = true;
        const bool alone =
            deriveFix(fix, piece, k, scatterM, east[k].velocityMps, north[k].velocityMps, speeds[k], options);
        const PathPoint* onPath = path.empty() || !path[from + k] ? nullptr : &*path[from + k];
        if (onPath != nullptr && fix.headingDeg >= 0 &&
            angleBetween(onPath->headingDeg, fix.headingDeg) > options.wayAgainstTrackDeg) {
            // The way runs against the movement of the fixes themselves, which is known here (the
            // fix moves beyond its scatter): the way is wrong at this fix, the track is not.
            onPath = nullptr;
        }
        // The fixes around this one move within their scatter. Where the way moves beyond its
        // error along the roads (a turn back at a dead end, where the straight line stands), the
        // fix takes the way's speed and direction below. Else the vehicle stands or creeps on its
        // way, facing along it: the fix keeps the window's speed and takes the way's direction.
        // The engine holds no candidate for a fix without one (runs of 10 fixes without a road
        // where a small loop driven round at speed stood as one place under heavy scatter).
        const bool standing = lackingHeading && fix.headingDeg < 0 && onPath != nullptr;
        // A fix alone in its window is not known to stand: it takes the way's speed, however
        // closely that is known.
        const bool creeping =
            standing && !alone && !(onPath->speedMps >= options.knownSignificance * onPath->speedErrorMps);
        if (standing) {
            fix.headingDeg = onPath->headingDeg;
        }
        if (lackingSpeed && !creeping && fix.headingDeg >= 0 && onPath != nullptr) {
            fix.speedMps = onPath->speedMps;
        }
        if (lackingHeading && fix.headingDeg >= 0 && onPath != nullptr) {
            fix.headingDeg = onPath->headingDeg;
        } else if (roads != nullptr && lackingHeading && fix.headingDeg >= 0) {
            const TrackPoint point = trackPoint(fixes[first], east[k], north[k], options);
            if (const std::optional<double> road = roads->alignedHeading(point)) {
                fix.headingDeg = *road;
            }
        }
        // What is derived is a number or nothing: the engine would take a speed or heading that is
        // not one as it stands. No vehicle moves faster than `kMostSpeedMps`: a speed beyond it
        // is none that is known.
        if (!std::isfinite(fix.speedMps) || fix.speedMps > kMostSpeedMps) {
            fix.speedMps = -1;
        }
        if (!std::isfinite(fix.headingDeg)) {
            fix.headingDeg = -1;
        }
    }
}

/// The fixes of a drive as its way through the roads is found through, and their scatter.
struct PathFixes {
    std::vector<PathFix> fixes;
    double scatterM = 0;
};

/// The drive's fixes for its way through the roads: the fixes themselves under `scatterM`, or,
/// `smoothed`, the smoothed track at each fix under the track's own standard error there (the
/// median over the drive).
PathFixes pathFixesOf(const std::vector<TraceFix>& fixes, const DriveRange& drive, const std::vector<Local>& local,
                      const std::vector<SmoothedPiece>& pieces, double scatterM, bool smoothed)
{
    PathFixes out;
    out.scatterM = scatterM;
    out.fixes.reserve(drive.end - drive.begin);
    for (std::size_t i = drive.begin; i < drive.end; ++i) {
        out.fixes.push_back({fixes[i].lonDeg, fixes[i].latDeg, fixes[i].timestampS});
    }
    if (!smoothed) {
        return out;
    }
    const TraceFix& origin = fixes[drive.begin];
    const double eastPerDegree = metresPerDegreeEast(origin.latDeg);
    std::vector<double> variances;
    variances.reserve(local.size());
    for (const SmoothedPiece& piece : pieces) {
        for (std::size_t k = 0; k < piece.to - piece.from; ++k) {
            PathFix& fix = out.fixes[piece.from + k];
            fix.lonDeg = origin.lonDeg + piece.east[k].positionM / eastPerDegree;
            fix.latDeg = origin.latDeg + piece.north[k].positionM / kMetresPerDegreeOnTheMeanSphere;
            variances.push_back(0.5 * (piece.east[k].positionVariance + piece.north[k].positionVariance));
        }
    }
    const auto middle = variances.begin() + static_cast<std::ptrdiff_t>(variances.size() / 2);
    std::nth_element(variances.begin(), middle, variances.end());
    out.scatterM = std::sqrt(*middle);
    return out;
}

/// How far the places of a drive's way lie from its fixes: the squared distance at each fix,
/// counted up to `capM` (as at a fix without a place on the way).
std::vector<double> wayMisfits(const std::vector<TraceFix>& fixes, const DriveRange& drive,
                               const std::vector<std::optional<PathPoint>>& way, double capM)
{
    std::vector<double> out;
    out.reserve(way.size());
    for (std::size_t k = 0; k < way.size(); ++k) {
        const TraceFix& fix = fixes[drive.begin + k];
        const double d = way[k] ? metresBetween({fix.lonDeg, fix.latDeg}, {way[k]->lonDeg, way[k]->latDeg}) : capM;
        out.push_back(std::min(d, capM) * std::min(d, capM));
    }
    return out;
}

/// How much closer to the fixes `other` lies than `firm`, fix by fix: the mean over the standard
/// error of the mean (infinite where every fix gains the same), or 0 where it does not lie closer
/// on average.
double closerSignificance(const std::vector<double>& firm, const std::vector<double>& other)
{
    double sum = 0;
    double squares = 0;
    for (std::size_t k = 0; k < firm.size(); ++k) {
        const double gain = firm[k] - other[k];
        sum += gain;
        squares += gain * gain;
    }
    const double n = static_cast<double>(firm.size());
    const double mean = n > 0 ? sum / n : 0.0;
    if (!(mean > 0)) {
        return 0.0;
    }
    const double error = std::sqrt(std::max(squares / n - mean * mean, 0.0) / n);
    return error > 0 ? mean / error : std::numeric_limits<double>::infinity();
}

/// A drive's way through the roads found through its smoothed track, and that track.
struct WayThroughTrack {
    std::vector<SmoothedPiece> pieces;
    std::vector<std::optional<PathPoint>> way;
};

/// The way through the drive's track smoothed as `pieces` are, or under the one of
/// `DerivationOptions::wayTrackDensities` whose way lies closer to the fixes most significantly,
/// beyond `DerivationOptions::wayTrackSignificance` (each fix's distance counted up to the reach
/// of its candidates): the fixes themselves tell which model follows the drive, where a tight
/// loop's places on the firm model's way run seconds behind.
WayThroughTrack closestWayThroughTrack(const std::vector<TraceFix>& fixes, const DriveRange& drive,
                                       const std::vector<Local>& local, const std::vector<SmoothedPiece>& pieces,
                                       double scatterM, const RoadPath& path, const DerivedMotionOptions& options)
{
    const double capM = options.way.reachScatters * scatterM;
    const auto wayThrough = [&](std::vector<SmoothedPiece> track) {
        const PathFixes again = pathFixesOf(fixes, drive, local, track, scatterM, true);
        return WayThroughTrack{std::move(track), path.points(again.fixes, again.scatterM)};
    };
    WayThroughTrack best = wayThrough(pieces);
    const std::vector<double> firm = wayMisfits(fixes, drive, best.way, capM);
    double bestSignificance = options.derivation.wayTrackSignificance;
    for (double density : options.derivation.wayTrackDensities) {
        WayThroughTrack other = wayThrough(smoothedPieces(local, scatterM, density));
        const double significance = closerSignificance(firm, wayMisfits(fixes, drive, other.way, capM));
        if (significance > bestSignificance) {
            bestSignificance = significance;
            best = std::move(other);
        }
    }
    return best;
}

/// A scale measured as the median of n absolute values of a normal variable, over its median, has
/// a relative standard error of this over the square root of n.
constexpr double kMedianScaleError = 1.1662;
/// Two such scales differ by a movement of the vehicle counted as scatter, not by chance, beyond
/// this many standard errors of their difference.
constexpr double kScatterDifferenceErrors = 3.0;

/// A drive's scatter measured as the median of `count` values.
struct MeasuredScatter {
    double scatterM = 0;
    std::size_t count = 0;
};

/// The scale of a normal variable from absolute values of it, by their median (reordering them);
/// 0 of none.
MeasuredScatter medianScatter(std::vector<double>& absolutes)
{
    if (absolutes.empty()) {
        return {};
    }
    const auto middle = absolutes.begin() + static_cast<std::ptrdiff_t>(absolutes.size() / 2);
    std::nth_element(absolutes.begin(), middle, absolutes.end());
    return MeasuredScatter{*middle / kMedianAbsoluteDeviation, absolutes.size()};
}

/// The scatter (one axis) of the fixes about the way through the roads, from the median of their
/// distances from it at the fixes it was found through; none without such a fix.
std::optional<MeasuredScatter> scatterAboutWay(const std::vector<std::optional<PathPoint>>& points)
{
    std::vector<double> distances;
    for (const std::optional<PathPoint>& point : points) {
        if (point && point->distanceM >= 0) {
            distances.push_back(point->distanceM);
        }
    }
    if (distances.empty()) {
        return std::nullopt;
    }
    return medianScatter(distances);
}

/// True when `lower` lies below `higher` beyond the chance of two such measurements.
bool clearlyBelow(const MeasuredScatter& lower, const MeasuredScatter& higher)
{
    const auto error = [](const MeasuredScatter& m) {
        return kMedianScaleError * m.scatterM / std::sqrt(static_cast<double>(std::max<std::size_t>(m.count, 1)));
    };
    return higher.scatterM - lower.scatterM > kScatterDifferenceErrors * std::hypot(error(lower), error(higher));
}

/// The scatter of a drive's fixes about a smooth track (`positionScatterM`), with the number of
/// values it is the median of.
MeasuredScatter measuredPositionScatter(const std::vector<TraceFix>& fixes, const DriveRange& drive)
{
    const std::vector<Local> p = localFixes(fixes, drive);
    std::vector<double> onAxes;
    std::vector<double> along;
    std::vector<double> across;
    for (std::size_t i = 1; i + 1 < p.size(); ++i) {
        const double before = p[i].t - p[i - 1].t;
        const double after = p[i + 1].t - p[i].t;
        if (!(before > 0 && after > 0)) {
            continue;
        }
        // What a straight, even movement through i - 1 and i predicts at i + 1, missed by the
        // scatter of the three fixes: 1 + (1 + r)^2 + r^2 times its variance on each axis.
        const double r = after / before;
        const double scale = std::sqrt(1 + (1 + r) * (1 + r) + r * r);
        const double missX = p[i + 1].x - p[i].x - r * (p[i].x - p[i - 1].x);
        const double missY = p[i + 1].y - p[i].y - r * (p[i].y - p[i - 1].y);
        onAxes.push_back(std::fabs(missX) / scale);
        onAxes.push_back(std::fabs(missY) / scale);
        // The miss along the direction of travel and across it. A road that bends between the
        // fixes moves the third fix across that direction by as much as the vehicle travels, and
        // along it only by how much the bend shortens the chord. The direction, weighed from the
        // two steps, is one whose scatter is independent of the miss's, so that the miss along it
        // and across it is scattered as much as on any fixed axis.
        const double ux = (1 + 2 * r) * (p[i + 1].x - p[i].x) + (2 + r) * (p[i].x - p[i - 1].x);
        const double uy = (1 + 2 * r) * (p[i + 1].y - p[i].y) + (2 + r) * (p[i].y - p[i - 1].y);
        const double length = std::hypot(ux, uy);
        if (length > 0) {
            along.push_back(std::fabs(missX * ux + missY * uy) / length / scale);
            across.push_back(std::fabs(missY * ux - missX * uy) / length / scale);
        }
    }
    // Where the fixes miss across the direction of travel clearly more than along it, the bends
    // between them count there: only the miss along it measures the scatter. Else both axes do.
    const MeasuredScatter alongTravel = medianScatter(along);
    const MeasuredScatter acrossTravel = medianScatter(across);
    if (alongTravel.count > 0 && clearlyBelow(alongTravel, acrossTravel)) {
        return alongTravel;
    }
    return medianScatter(onAxes);
}

/// A drive's scatter, and the way through the roads it is measured about.
struct DriveScatter {
    double scatterM = 0;
    /// The way found through the fixes themselves under the scatter of their second differences,
    /// or under the scatter last measured about it; empty without a network.
    std::vector<std::optional<PathPoint>> firstWay;
    /// True where the scatter is that of the fixes about that way.
    bool rescattered = false;
};

/// The scatter of the fixes' second differences (`measuredPositionScatter`), which counts as
/// scatter what the vehicle's movement between fixes far apart does beyond a straight line; given
/// `path`, that of the fixes about the way found through them under it where that is clearly
/// below: about the way, the fixes scatter by their own. That is measured again about the way
/// found under it while it falls (`DerivationOptions::scatterPasses`).
DriveScatter scatterOfDrive(const std::vector<TraceFix>& fixes, const DriveRange& drive, const RoadPath* path,
                            const DerivationOptions& options)
{
    const double leastScatterM = options.leastScatterM;
    DriveScatter out;
    const MeasuredScatter fromDifferences = measuredPositionScatter(fixes, drive);
    out.scatterM = std::max(fromDifferences.scatterM, leastScatterM);
    if (path == nullptr) {
        return out;
    }
    std::vector<PathFix> own;
    own.reserve(drive.end - drive.begin);
    for (std::size_t i = drive.begin; i < drive.end; ++i) {
        own.push_back({fixes[i].lonDeg, fixes[i].latDeg, fixes[i].timestampS});
    }
    out.firstWay = path->points(own, out.scatterM);
    const std::optional<MeasuredScatter> aboutWay = scatterAboutWay(out.firstWay);
    out.rescattered = aboutWay && clearlyBelow(*aboutWay, fromDifferences);
    if (!out.rescattered) {
        return out;
    }
    out.scatterM = std::max(aboutWay->scatterM, leastScatterM);
    double lastM = aboutWay->scatterM;
    for (int pass = 0; pass < options.scatterPasses; ++pass) {
        std::vector<std::optional<PathPoint>> again = path->points(own, out.scatterM);
        const std::optional<MeasuredScatter> about = scatterAboutWay(again);
        if (!about || !(about->scatterM < lastM)) {
            break;
        }
        lastM = about->scatterM;
        out.scatterM = std::max(about->scatterM, leastScatterM);
        out.firstWay = std::move(again);
    }
    return out;
}

/// True where the straight lines between a drive's fixes (whose speeds are derived) fall short of
/// the distance their speeds cover: the fixes lie so far apart that the lines cut the roads'
/// bends. Between close fixes the scatter lengthens the lines beyond the distance travelled.
bool cutsBends(const std::vector<TraceFix>& fixes, const DriveRange& drive)
{
    double lines = 0;
    double travelled = 0;
    for (std::size_t i = drive.begin + 1; i < drive.end; ++i) {
        const double dt = fixes[i].timestampS - fixes[i - 1].timestampS;
        const double speeds = 0.5 * (fixes[i - 1].speedMps + fixes[i].speedMps);
        if (std::isfinite(speeds) && fixes[i - 1].speedMps >= 0 && fixes[i].speedMps >= 0) {
            lines += metresBetween({fixes[i - 1].lonDeg, fixes[i - 1].latDeg}, {fixes[i].lonDeg, fixes[i].latDeg});
            travelled += speeds * dt;
        }
    }
    return travelled > lines;
}

/// The speeds a drive's way through the roads is found again under: the median speed along its
/// first way over the fixes that move on it (at least `DerivationOptions::leastDriveSpeedMps`)
/// times each of `driveSpeedFactors`, each with each of `driveSpeedSpreads`; none without a fix
/// on the way.
std::vector<DriveSpeed> driveSpeedsOf(const std::vector<std::optional<PathPoint>>& way,
                                      const DerivationOptions& options)
{
    std::vector<double> speeds;
    for (const std::optional<PathPoint>& point : way) {
        if (point && point->speedMps > 0) {
            speeds.push_back(point->speedMps);
        }
    }
    std::vector<DriveSpeed> out;
    if (speeds.empty()) {
        return out;
    }
    const auto middle = speeds.begin() + static_cast<std::ptrdiff_t>(speeds.size() / 2);
    std::nth_element(speeds.begin(), middle, speeds.end());
    const double least = std::max(*middle, options.leastDriveSpeedMps);
    for (double factor : options.driveSpeedFactors) {
        for (double spread : options.driveSpeedSpreads) {
            out.push_back({least * factor, spread});
        }
    }
    return out;
}

/// Derives the speed and heading the fixes of one drive lack.
void deriveDrive(std::vector<TraceFix>& fixes, const DriveRange& drive, const RoadDirections* roads,
                 const RoadPath* path, const DerivedMotionOptions& options)
{
    const std::vector<Local> local = localFixes(fixes, drive);
    const DriveScatter scatter = scatterOfDrive(fixes, drive, path, options.derivation);
    const double scatterM = scatter.scatterM;
    const std::vector<SmoothedPiece> pieces = smoothedPieces(local, scatterM, options.accelerationDensity);
    std::vector<std::optional<PathPoint>> onPath = scatter.firstWay;
    // Where the fixes scatter beyond a road's width, or by less than first taken, the way is
    // found again: through the smoothed track, or under their own scatter.
    const bool smoothed = scatterM > options.derivation.smoothedWayBeyondM;
    std::vector<SmoothedPiece> wayTrack = pieces;
    if (path != nullptr && smoothed) {
        WayThroughTrack closest = closestWayThroughTrack(fixes, drive, local, pieces, scatterM, *path, options);
        wayTrack = std::move(closest.pieces);
        onPath = std::move(closest.way);
    } else if (path != nullptr && scatter.rescattered) {
        const PathFixes again = pathFixesOf(fixes, drive, local, pieces, scatterM, false);
        onPath = path->points(again.fixes, again.scatterM);
    }
    const std::vector<TraceFix> given(fixes.begin() + static_cast<std::ptrdiff_t>(drive.begin),
                                      fixes.begin() + static_cast<std::ptrdiff_t>(drive.end));
    for (const SmoothedPiece& piece : pieces) {
        derivePiece(fixes, drive.begin, local, piece, scatterM, roads, onPath, options.derivation);
    }
    // Fixes so far apart that the straight lines between them cut the roads' bends: the way is
    // found again under the drive's speed likeliest for it.
    DriveSpeed driveSpeed;
    const std::vector<DriveSpeed> speeds =
        path != nullptr && !smoothed && cutsBends(fixes, drive) ? driveSpeedsOf(onPath, options.derivation)
                                                                : std::vector<DriveSpeed>{};
    if (!speeds.empty()) {
        const PathFixes own = pathFixesOf(fixes, drive, local, pieces, scatterM, false);
        onPath = path->points(own.fixes, own.scatterM, speeds, &driveSpeed);
        std::copy(given.begin(), given.end(), fixes.begin() + static_cast<std::ptrdiff_t>(drive.begin));
        for (const SmoothedPiece& piece : pieces) {
            derivePiece(fixes, drive.begin, local, piece, scatterM, roads, onPath, options.derivation);
        }
    }
    for (int pass = 0; path != nullptr && !(driveSpeed.speedMps > 0) && pass < options.derivation.wayPasses &&
                       cutsBends(fixes, drive);
         ++pass) {
        // The way found again with the speeds just derived along it, each under its error along
        // that way: without them each step was expected to cover the straight line between its
        // fixes, which cuts the bends of the roads between fixes far apart.
        PathFixes withSpeeds = pathFixesOf(fixes, drive, local, wayTrack, scatterM, smoothed);
        for (std::size_t k = 0; k < withSpeeds.fixes.size(); ++k) {
            const double speed = fixes[drive.begin + k].speedMps;
            withSpeeds.fixes[k].speedMps = std::isfinite(speed) && speed >= 0 ? speed : -1.0;
            withSpeeds.fixes[k].speedErrorMps =
                onPath[k] ? onPath[k]->speedErrorMps : options.feed.derivedSpeedErrorMps;
        }
        onPath = path->points(withSpeeds.fixes, withSpeeds.scatterM);
        std::copy(given.begin(), given.end(), fixes.begin() + static_cast<std::ptrdiff_t>(drive.begin));
        for (const SmoothedPiece& piece : pieces) {
            derivePiece(fixes, drive.begin, local, piece, scatterM, roads, onPath, options.derivation);
        }
    }
    for (std::size_t i = drive.begin; i < drive.end; ++i) {
        fixes[i].driveScatterM = scatterM;
        fixes[i].driveSpeed = driveSpeed;
    }
}

}  // namespace

double driveScatterM(const std::vector<TraceFix>& fixes, const DriveRange& drive, const RoadPath* path,
                     const DerivationOptions& options)
{
    return scatterOfDrive(fixes, drive, path, options).scatterM;
}

double positionScatterM(const std::vector<TraceFix>& fixes, const DriveRange& drive)
{
    return measuredPositionScatter(fixes, drive).scatterM;
}

void deriveMotion(Trace& trace, const RoadDirections* roads, const RoadPath* path,
                  const DerivedMotionOptions& options)
{
    checkDerivedMotionOptions(options);
    std::vector<TraceFix>& fixes = trace.fixes;
    trace.speedDerived = trace.headingDerived = false;
    for (const DriveRange& drive : drivesOf(fixes)) {
        bool lacking = false;
        for (std::size_t i = drive.begin; i < drive.end; ++i) {
            trace.speedDerived = trace.speedDerived || fixes[i].speedMps < 0;
            trace.headingDerived = trace.headingDerived || fixes[i].headingDeg < 0;
            lacking = lacking || fixes[i].speedMps < 0 || fixes[i].headingDeg < 0;
        }
        if (lacking) {
            deriveDrive(fixes, drive, roads, path, options);
        }
    }
}

}  // namespace hybridmap::match
