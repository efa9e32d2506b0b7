/*
 * Compares a pose with the lane lines in UTM coordinates and multiplies its variances by factors
 * that depend on the offset and heading difference found. updateDLM() must have supplied a
 * non-empty lane model first; until then process() passes samples on unchanged. For each sample,
 * scale() runs evaluateSegment() over the point pairs of lanes and transitions, smooths the best
 * match and turns it into factors through scaleFactor(). The smoothed values live in the current
 * parameters and carry over from one matched sample to the next.
 */
#include "zav/filter/ScaleAbsPoseCovDLM_Filter_Adapter.h"

#include "AngleWrap.h"
#include "zav/geodesy/UtmFrame.h"

#include "ara/log/logging.h"

#include <algorithm>
#include <cmath>
#include <limits>

using pos::egodata::TEgoData;
using pos::egodata::OptionalEgoData;

namespace ZAV_Filter {

const char* const ScaleAbsPoseCovDLM_Filter_Adapter::kNoDlmText =
    "ScaleAbsPoseCovDLM_Filter_Adapter: No DLM available --> could not perform scaling.";
const char* const ScaleAbsPoseCovDLM_Filter_Adapter::kScalingFailedText =
    "ScaleAbsPoseCovDLM_Filter_Adapter: Could not perform scaling for current pose.";
const char* const ScaleAbsPoseCovDLM_Filter_Adapter::kScaledText =
    "ScaleAbsPoseCovDLM_Filter_Adapter: Pose succesfully scaled.";
const char* const ScaleAbsPoseCovDLM_Filter_Adapter::kUpdateFailedText =
    "ScaleAbsPoseCovDLM_Filter_Adapter: Could not perform updateDLM for current DLM!";
const char* const ScaleAbsPoseCovDLM_Filter_Adapter::kBoundedExponential = "max(min(exponential, 1), 0.01)";
const char* const ScaleAbsPoseCovDLM_Filter_Adapter::kExponential = "exponential";
const char* const ScaleAbsPoseCovDLM_Filter_Adapter::kBoundedTriangular = "max(min(triangular, 1), 0.01)";

namespace {

const double kDeg = pos::geo::kRadiansPerDegree;
// Larger than any real distance, so the first fitting segment replaces it; if none fits, it fails
// the limits in scale().
constexpr double kNoMatch = std::numeric_limits<double>::max();
constexpr double kTinyWeight = 1e-5;
constexpr double kLargeFactor = 99999.99999999999;

// Turns a weight into a factor from 1 to about 100000: 0.5 gives 2, and weights above 1 never
// shrink a variance. Tiny, zero or negative weights take the large factor, which avoids a division
// by zero or a negative variance.
double boundedInverse(double w)
{
    if (w > 1.0) {
        return 1.0;
    }
    return w < kTinyWeight ? kLargeFactor : 1.0 / w;
}

// The scale functions by name: factor of x = |value| with the function's a and b.
struct NamedFunction {
    const char* name;
    double (*factor)(double x, double a, double b);
};

// With a = 1 and b = 0.5, the bounded exponential gives 1 up to x = 1 and exp(2), about 7.4, at x
// = 2. The unbounded one drops below 1 for x < a when b is positive. The triangular one with a = 1
// and b = 10 gives 2 at x = 5.
const NamedFunction kFunctions[] = {
    {ScaleAbsPoseCovDLM_Filter_Adapter::kBoundedExponential,
     [](double x, double a, double b) { return boundedInverse(std::exp((a - x) / b)); }},
    {ScaleAbsPoseCovDLM_Filter_Adapter::kExponential,
     [](double x, double a, double b) { return 1.0 / std::exp((a - x) / b); }},
    {ScaleAbsPoseCovDLM_Filter_Adapter::kBoundedTriangular,
     [](double x, double a, double b) { return boundedInverse((1.0 - x / b) * a); }},
};

// +1 or -1 by the quadrant of the segment direction and where the foot point lies; 0 at pi.
double side(double q, const Eigen::Vector2d& f, const Eigen::Vector2d& p)
{
    // For a segment not parallel to an axis, +1 means that p lies left of the segment's direction.
    // The sign matters for smoothing, where offsets on opposite sides offset each other;
    // scaleFactor() drops it.
    const double halfPi = goc::kPi / 2;
    bool positive = false;
    if (q >= 0.0 && q < halfPi) {
        positive = f.x() > p.x() && f.y() < p.y();
    } else if (q >= halfPi && q < goc::kPi) {
        positive = f.x() > p.x() && f.y() > p.y();
    } else if (q >= -halfPi && q < 0.0) {
        positive = f.x() < p.x() && f.y() < p.y();
    } else if (q >= -goc::kPi && q < -halfPi) {
        positive = f.x() < p.x() && f.y() > p.y();
    } else {
        return 0.0;
    }
    return positive ? 1.0 : -1.0;
}

bool withinExtent(double v, double a, double b, double tolerance)
{
    // The tolerance is a share of the extent: 0.5 on 0 to 10 accepts -5 to 15.
    const double widen = tolerance * std::abs(a - b);
    return v >= std::min(a, b) - widen && v <= std::max(a, b) + widen;
}

}  // namespace

ScaleAbsPoseCovDLM_Filter_Adapter::ScaleAbsPoseCovDLM_Filter_Adapter()
    : m_lateralFunctionName(kBoundedExponential),
      m_secondFunctionName(kBoundedExponential),
      m_headingFunctionName(kBoundedExponential)
{
    // With a limit of 0, scale() accepts only a heading difference of exactly 0;
    // currentParameters() can raise it.
    m_defaults.maxHeadingDifference = 0.0 * kDeg;
    m_defaults.segmentHeadingWindow = 7.0 * kDeg;
    m_defaults.lateral = {m_lateralFunctionName, 1.0, 0.5, 10.0};
    m_defaults.second = {m_secondFunctionName, 0.0, 0.0, 0.0};
    m_defaults.heading = {m_headingFunctionName, 1.0, 1.0, 10.0};
    m_current = m_defaults;
}

bool ScaleAbsPoseCovDLM_Filter_Adapter::scaleFactor(const ScaleFunction& f, double value, double& factor)
{
    // The name must equal one of the table's texts exactly, and an unknown one makes scale() fail.
    // The cap applies last: for a = 1, b = 0.5 and x = 3 the factor of about 54.6 becomes 10 with
    // a cap of 10.
    for (const NamedFunction& named : kFunctions) {
        if (f.name == named.name) {
            factor = std::min(f.cap, named.factor(std::abs(value), f.a, f.b));
            return true;
        }
    }
    factor = 1.0;
    return false;
}

OptionalEgoData ScaleAbsPoseCovDLM_Filter_Adapter::updateDLM(cDLMProvider& provider, std::int64_t key)
{
    {
        const std::lock_guard<std::mutex> lock(provider.mutex());
        // Only the address is kept, so the model must outlive its use here. The lock covers just
        // this fetch.
        m_laneModel = &provider.active();
    }
    // An empty model still replaces m_laneModel and so stops the scaling, while the current
    // parameters keep the last non-empty one and its key.
    if (!m_laneModel->laneGroups().empty()) {
        m_current.laneModel = m_laneModel;
        m_current.modelKey = key;
    }
    return std::nullopt;
}

void ScaleAbsPoseCovDLM_Filter_Adapter::evaluateSegment(const DLMPoint& pointA, const DLMPoint& pointB,
                                                        const TEgoData& sample, Match& match) const
{
    ZAV::geodesy::UtmPoint s;
    ZAV::geodesy::UtmPoint a;
    ZAV::geodesy::UtmPoint b;
    // A coordinate that cannot be projected costs only this segment; the match found so far stays.
    try {
        s = ZAV::geodesy::utmForward(sample.values.LAT, sample.values.LON);
        a = ZAV::geodesy::utmForward(pointA.position.latitude, pointA.position.longitude);
        b = ZAV::geodesy::utmForward(pointB.position.latitude, pointB.position.longitude);
    } catch (const GeographicLib::GeographicErr&) {
        return;
    }
    Eigen::Vector2d pa(a.easting, a.northing);
    Eigen::Vector2d pb(b.easting, b.northing);
    const Eigen::Vector2d p(s.easting, s.northing);
    const double yaw = sample.values.Yaw;
    const double direction = goc::wrap0To2Pi(std::atan2(pb.y() - pa.y(), pb.x() - pa.x()));
    double diff = goc::wrapMinusPiToPi(yaw - direction);
    const double reversed =
        goc::wrapMinusPiToPi(yaw - (direction < goc::kPi ? direction + goc::kPi : direction - goc::kPi));
    // Lane points may run against the driving direction, so the orientation nearer to the yaw is
    // used. With yaw 3.1 and direction 0, the differences are 3.1 and about -0.04, so the ends are
    // swapped. The swap also fixes which side counts as positive.
    if (std::abs(diff) >= std::abs(reversed)) {
        std::swap(pa, pb);
        diff = reversed;
    }
    // Rejecting by heading before measuring distance keeps crossing lanes from becoming the
    // nearest match.
    if (std::abs(diff) > m_current.segmentHeadingWindow) {
        return;
    }
    const Eigen::Vector2d d = pb - pa;
    // Coinciding points would make the projection below divide by zero.
    if (d.squaredNorm() == 0.0) {
        return;
    }
    // The foot point is on the endless line through the segment and may lie past its ends; the
    // extent test then bounds how far.
    const Eigen::Vector2d foot = pa + ((p - pa).dot(d) / d.squaredNorm()) * d;
    if (!withinExtent(foot.x(), pa.x(), pb.x(), m_current.segmentTolerance) ||
        !withinExtent(foot.y(), pa.y(), pb.y(), m_current.segmentTolerance)) {
        return;
    }
    const double distance = (foot - p).norm();
    if (distance < std::abs(match.offset)) {
        match.offset = side(std::atan2(d.y(), d.x()), foot, p) * distance;
    }
    // Offset and heading difference are minimized separately, so they may come from different
    // segments.
    if (std::abs(diff) < std::abs(match.difference)) {
        match.difference = diff;
    }
}

bool ScaleAbsPoseCovDLM_Filter_Adapter::scale(TEgoData& sample)
{
    Match match{kNoMatch, kNoMatch};
    const auto walk = [&](const cDLMLaneOrTransition& line) {
        // Writing i + 1 < size() rather than i < size() - 1 matters for an empty list, where the
        // unsigned subtraction would wrap round.
        for (std::size_t i = 0; i + 1 < line.points.size(); ++i) {
            evaluateSegment(line.points[i], line.points[i + 1], sample, match);
        }
    };
    for (const auto& group : m_laneModel->laneGroups()) {
        for (const cDLMLane& lane : group) {
            walk(lane);
            for (const cDLMTransition& transition : lane.transitions) {
                walk(transition);
            }
        }
    }
    Parameters& p = m_current;
    // The negated form also turns away NaN, because a comparison with NaN is false.
    if (!(p.maxLateralOffset >= std::abs(match.offset) && p.maxHeadingDifference >= std::abs(match.difference))) {
        return false;
    }
    // Exponential smoothing: a weight of 0.25 with a new offset of 2 and a stored one of 0 gives
    // 0.5. The default weight of 1 takes the new value alone.
    const double offset = p.smoothing * match.offset + (1.0 - p.smoothing) * p.smoothedOffset;
    const double difference = p.smoothing * match.difference + (1.0 - p.smoothing) * p.smoothedDifference;
    p.smoothedOffset = offset;
    p.smoothedDifference = difference;
    double lateral = 1.0;
    double heading = 1.0;
    if (!scaleFactor(p.lateral, offset, lateral) || !scaleFactor(p.heading, difference, heading) ||
        (lateral <= 0.0 && heading <= 0.0)) {
        return false;
    }
    // The writes come after the last failure exit, so a failed call leaves the sample as it was.
    // With a lateral factor of 4, a variance of 0.25 becomes 1.
    sample.variances.X = sample.variances.X * lateral;
    sample.variances.Y = sample.variances.Y * lateral;
    sample.variances.Yaw = sample.variances.Yaw * heading;
    return true;
}

OptionalEgoData ScaleAbsPoseCovDLM_Filter_Adapter::process(const TEgoData& sample)
{
    if (m_laneModel == nullptr || m_laneModel->laneGroups().empty()) {
        if (m_verbosity > 1) {
            ara::log::LogWarn() << kNoDlmText;
        }
        return sample;
    }
    TEgoData out = sample;
    if (scale(out)) {
        if (m_verbosity > 2) {
            ara::log::LogWarn() << kScaledText;
        }
        return out;
    }
    // Verbosity 1 reports failed scaling, 2 adds the lack of a lane model and 3 adds successes.
    if (m_verbosity > 0) {
        ara::log::LogWarn() << kScalingFailedText;
    }
    return sample;
}

}  // namespace ZAV_Filter
