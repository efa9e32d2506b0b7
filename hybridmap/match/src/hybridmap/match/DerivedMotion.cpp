#include "hybridmap/match/DerivedMotion.h"

#include "hybridmap/match/Degrees.h"
#include "hybridmap/match/RoadDirections.h"
#include "hybridmap/match/RoadPath.h"
#include "hybridmap/match/TrackSmoother.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace hybridmap::match {

namespace {

/// The median of the absolute value of a normal variable, in standard deviations.
constexpr double kMedianAbsoluteDeviation = 0.6744897501960817;
/// The heading is known once the fitted speed is this many times its standard error: the
/// heading's error is then a third of a radian at most.
constexpr double kKnownSignificance = 3.0;
/// The scatter below which a drive counts as exact: rounding of the coordinates.
constexpr double kLeastScatterM = 0.01;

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
/// scatter's over the window is `kDerivedSpanScatters` times the scatter, and the speed is
/// `kKnownSignificance` standard errors.
bool longEnough(const LineSums::Fit& fit, double scatterM)
{
    return trueSpeed(fit, scatterM) * fit.durationS >= kDerivedSpanScatters * scatterM &&
           significance(fit, scatterM) >= kKnownSignificance;
}

/// The fit of the window around fix i: grown by a fix on each side (on the one side left near the
/// ends of the drive) until its line moves `kDerivedSpanScatters` times the scatter with a speed
/// beyond the scatter's own, or until no fix within reach is left.
LineSums::Fit fitAround(const std::vector<Local>& p, std::size_t i, double scatterM)
{
    LineSums sums(p[i]);
    sums.add(p[i]);
    LineSums::Fit fit = sums.fit();
    std::size_t a = i;
    std::size_t b = i;
    while (!longEnough(fit, scatterM)) {
        const bool back = a > 0 && p[i].t - p[a - 1].t <= kDerivedMaxReachS;
        const bool ahead = b + 1 < p.size() && p[b + 1].t - p[i].t <= kDerivedMaxReachS;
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
/// heading.
void deriveFix(TraceFix& fix, const std::vector<Local>& p, std::size_t i, double scatterM, double east,
               double north, double pathSpeedMps)
{
    const LineSums::Fit window = fitAround(p, i, scatterM);
    const bool moving = significance(window, scatterM) >= kKnownSignificance;
    if (fix.speedMps < 0) {
        fix.speedMps = moving ? std::max(std::hypot(east, north), pathSpeedMps) : std::hypot(window.vx, window.vy);
    }
    if (fix.headingDeg < 0 && moving) {
        fix.headingDeg = headingOf(east, north);
    }
}

/// The speed along the smoothed track around fix i: the length of the two chords from the track
/// `kPathSpanS` before the fix to it and on to the track as long after, over the time between.
/// Where the track turns, the smoothed velocity averages directions and is shorter than the
/// speed; the chords cut the turn far less.
double pathSpeed(const std::vector<Local>& p, const std::vector<SmoothedAxis>& east,
                 const std::vector<SmoothedAxis>& north, std::size_t i)
{
    std::size_t a = i;
    while (a > 0 && p[i].t - p[a].t < kPathSpanS) {
        --a;
    }
    std::size_t b = i;
    while (b + 1 < p.size() && p[b].t - p[i].t < kPathSpanS) {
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

/// The speed along the track at each fix: the median of `pathSpeed` over the fixes within
/// `kSpeedWindowS` of it. A vehicle's speed changes smoothly, and the median of a steady rise or
/// fall over a window around a fix is its value at the fix; a turn, where the chords still cut
/// the track, lowers it for a fix or two only.
std::vector<double> trackSpeeds(const std::vector<Local>& p, const std::vector<SmoothedAxis>& east,
                                const std::vector<SmoothedAxis>& north)
{
    std::vector<double> chordSpeeds(p.size());
    for (std::size_t i = 0; i < p.size(); ++i) {
        chordSpeeds[i] = pathSpeed(p, east, north, i);
    }
    std::vector<double> speeds(p.size());
    std::vector<double> window;
    std::size_t a = 0;
    std::size_t b = 0;
    for (std::size_t i = 0; i < p.size(); ++i) {
        while (p[i].t - p[a].t > kSpeedWindowS) {
            ++a;
        }
        while (b + 1 < p.size() && p[b + 1].t - p[i].t <= kSpeedWindowS) {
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
/// reach and tolerance `kAlignSignificance` standard errors of the smoothed position and heading
/// (the reach widened by `kRoadHalfWidthM`, the tolerance kept within its bounds).
TrackPoint trackPoint(const TraceFix& origin, const SmoothedAxis& east, const SmoothedAxis& north)
{
    const double eastPerDegree = metresPerDegreeEast(origin.latDeg);
    TrackPoint point;
    point.lonDeg = origin.lonDeg + east.positionM / eastPerDegree;
    point.latDeg = origin.latDeg + north.positionM / kMetresPerDegreeOnTheMeanSphere;
    point.headingDeg = headingOf(east.velocityMps, north.velocityMps);
    point.reachM = kAlignSignificance * std::sqrt(std::max(east.positionVariance, north.positionVariance)) +
                   kRoadHalfWidthM;
    // The heading's variance from the velocity's: its error across the direction of travel over
    // the speed.
    const double ve = east.velocityMps;
    const double vn = north.velocityMps;
    const double speedSquared = ve * ve + vn * vn;
    const double across = vn * vn * east.velocityVariance + ve * ve * north.velocityVariance;
    const double errorDeg = speedSquared > 0 ? std::sqrt(across) / speedSquared / kRadiansPerDegree : 180.0;
    point.toleranceDeg = std::clamp(kAlignSignificance * errorDeg, kLeastToleranceDeg, kMostToleranceDeg);
    return point;
}

/// The smoothed velocity of one axis at each fix of a drive.
std::vector<SmoothedAxis> smoothedAxis(const std::vector<Local>& p, double Local::*axis, double scatterM)
{
    std::vector<double> times;
    std::vector<double> positions;
    times.reserve(p.size());
    positions.reserve(p.size());
    for (const Local& fix : p) {
        times.push_back(fix.t);
        positions.push_back(fix.*axis);
    }
    return smoothAxis(times, positions, scatterM, kAccelerationDensity);
}

/// Derives the fixes of one piece of a drive's track, local fixes [from, to) of the drive that
/// begins at fix `first`, with the fixes' places on the drive's way through the roads where it
/// has them.
void derivePiece(std::vector<TraceFix>& fixes, std::size_t first, const std::vector<Local>& local,
                 std::size_t from, std::size_t to, double scatterM, const RoadDirections* roads,
                 const std::vector<std::optional<PathPoint>>& path)
{
    const std::vector<Local> piece(local.begin() + static_cast<std::ptrdiff_t>(from),
                                   local.begin() + static_cast<std::ptrdiff_t>(to));
    const std::vector<SmoothedAxis> east = smoothedAxis(piece, &Local::x, scatterM);
    const std::vector<SmoothedAxis> north = smoothedAxis(piece, &Local::y, scatterM);
    const std::vector<double> speeds = trackSpeeds(piece, east, north);
    for (std::size_t k = 0; k < piece.size(); ++k) {
        TraceFix& fix = fixes[first + from + k];
        if (fix.speedMps >= 0 && fix.headingDeg >= 0) {
            continue;
        }
        const bool lackingHeading = fix.headingDeg < 0;
        const bool lackingSpeed = fix.speedMps < 0;
        deriveFix(fix, piece, k, scatterM, east[k].velocityMps, north[k].velocityMps, speeds[k]);
        const PathPoint* onPath = path.empty() || !path[from + k] ? nullptr : &*path[from + k];
        if (lackingSpeed && fix.headingDeg >= 0 && onPath != nullptr) {
            fix.speedMps = onPath->speedMps;
        }
        if (lackingHeading && fix.headingDeg >= 0 && onPath != nullptr) {
            fix.headingDeg = onPath->headingDeg;
        } else if (roads != nullptr && lackingHeading && fix.headingDeg >= 0) {
            const TrackPoint point = trackPoint(fixes[first], east[k], north[k]);
            if (const std::optional<double> road = roads->alignedHeading(point)) {
                fix.headingDeg = *road;
            }
        }
        // What is derived is a number or nothing: the engine would take a speed or heading that is
        // not one as it stands.
        if (!std::isfinite(fix.speedMps)) {
            fix.speedMps = -1;
        }
        if (!std::isfinite(fix.headingDeg)) {
            fix.headingDeg = -1;
        }
    }
}

}  // namespace

double positionScatterM(const std::vector<TraceFix>& fixes, const DriveRange& drive)
{
    const std::vector<Local> p = localFixes(fixes, drive);
    std::vector<double> residuals;
    for (std::size_t i = 1; i + 1 < p.size(); ++i) {
        const double before = p[i].t - p[i - 1].t;
        const double after = p[i + 1].t - p[i].t;
        if (!(before > 0 && after > 0)) {
            continue;
        }
        // What a straight, even movement through i - 1 and i predicts at i + 1, missed by the
        // scatter of the three fixes: 1 + (1 + r)^2 + r^2 times its variance.
        const double r = after / before;
        const double scale = std::sqrt(1 + (1 + r) * (1 + r) + r * r);
        residuals.push_back(std::fabs(p[i + 1].x - p[i].x - r * (p[i].x - p[i - 1].x)) / scale);
        residuals.push_back(std::fabs(p[i + 1].y - p[i].y - r * (p[i].y - p[i - 1].y)) / scale);
    }
    if (residuals.empty()) {
        return 0;
    }
    const auto middle = residuals.begin() + static_cast<std::ptrdiff_t>(residuals.size() / 2);
    std::nth_element(residuals.begin(), middle, residuals.end());
    return *middle / kMedianAbsoluteDeviation;
}

void deriveMotion(Trace& trace, const RoadDirections* roads, const RoadPath* path)
{
    std::vector<TraceFix>& fixes = trace.fixes;
    trace.speedDerived = trace.headingDerived = false;
    for (const DriveRange& drive : drivesOf(fixes)) {
        bool lacking = false;
        for (std::size_t i = drive.begin; i < drive.end; ++i) {
            trace.speedDerived = trace.speedDerived || fixes[i].speedMps < 0;
            trace.headingDerived = trace.headingDerived || fixes[i].headingDeg < 0;
            lacking = lacking || fixes[i].speedMps < 0 || fixes[i].headingDeg < 0;
        }
        if (!lacking) {
            continue;
        }
        const std::vector<Local> local = localFixes(fixes, drive);
        const double scatterM = std::max(positionScatterM(fixes, drive), kLeastScatterM);
        std::vector<std::optional<PathPoint>> onPath;
        if (path != nullptr) {
            std::vector<PathFix> pathFixes;
            pathFixes.reserve(drive.end - drive.begin);
            for (std::size_t i = drive.begin; i < drive.end; ++i) {
                pathFixes.push_back({fixes[i].lonDeg, fixes[i].latDeg, fixes[i].timestampS});
            }
            onPath = path->points(pathFixes, scatterM);
        }
        std::vector<std::size_t> starts = trackBreaks(local, scatterM);
        starts.insert(starts.begin(), 0);
        starts.push_back(local.size());
        for (std::size_t s = 0; s + 1 < starts.size(); ++s) {
            derivePiece(fixes, drive.begin, local, starts[s], starts[s + 1], scatterM, roads, onPath);
        }
    }
}

}  // namespace hybridmap::match
