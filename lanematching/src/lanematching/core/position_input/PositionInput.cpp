// Sample acceptance, the prediction cases of the source updates and their shared steps.
#include "lanematching/core/position_input/PositionInput.h"

#include <cmath>
#include <stdexcept>

#include "lanematching/Geodesy.h"
#include "lanematching/LineFunctions.h"
#include "lanematching/core/position_input/PlainPredictions.h"

namespace zel::nav::sdk::positioning::lanematching::core::position_input {

namespace {

// Thins out incoming samples and turns the accepted ones into one predicted position. An added
// sample passes accept(), which drops it, merely stores it, or stores it and runs the update for
// its source. The update picks a prediction case by whether a recent lane-match result and a
// recent previous sample exist, writes m_output, and usually ends by copying the current sources
// to the previous records that the next update measures from. The blend factor and the heading
// offset also carry over between updates. takeNewPosition() hands out the output once per
// timestamp.
geos::geom::Coordinate positionOf(const SourcePosition& s) { return {s.longitude, s.latitude}; }

// The fraction is cut off, so a limit of 2500.9 acts as 2500 ms.
int64_t threshold(double value) { return static_cast<int64_t>(value); }

}  // namespace

PositionInput::PositionInput(const PositionInputParams& params)
    : m_predictor(params.predictor),
      m_laneMatchMaxAge(params.laneMatchMaxAge),
      m_source1MaxAge(params.source1MaxAge),
      m_jumpDistance(params.jumpDistance),
      m_primarySource(params.primarySource),
      m_primaryMinInterval(params.primaryMinInterval),
      m_primaryFreshness(params.primaryFreshness),
      m_primaryDecimation(params.primaryDecimation),
      m_secondarySource(params.secondarySource),
      m_secondaryMinInterval(params.secondaryMinInterval),
      m_secondaryDecimation(params.secondaryDecimation),
      m_primaryCountdown(static_cast<uint16_t>(params.primaryDecimation - 1)),
      m_secondaryCountdown(static_cast<uint16_t>(params.secondaryDecimation - 1))
{
    // source() and primaryTimestamp() treat each number other than 1 and 2 as source 3, so a wrong
    // setting would otherwise go unnoticed.
    if (m_primarySource < 1 || m_primarySource > 3) {
        throw std::invalid_argument("primary position source must be 1, 2 or 3");
    }
}

SourcePosition& PositionInput::source(int32_t k)
{
    switch (k) {
    case 1:
        return m_source1;
    case 2:
        return m_source2;
    default:
        return m_source3;
    }
}

int64_t PositionInput::primaryTimestamp() const
{
    switch (m_primarySource) {
    case 1:
        return m_source1.timestamp;
    case 2:
        return m_source2.timestamp;
    default:
        return m_source3.timestamp;
    }
}

void PositionInput::setLaneMatchResult(const LaneMatchResult& result)
{
    m_laneMatchResult = result;
    m_hasLaneMatchResult = true;
}

void PositionInput::addSource1Position(const SourcePosition& sample) { accept(1, sample); }
void PositionInput::addSource2Position(const SourcePosition& sample) { accept(2, sample); }
void PositionInput::addSource3Position(const SourcePosition& sample) { accept(3, sample); }
void PositionInput::setSource3Position(const SourcePosition& sample) { m_source3 = sample; }
// With source 1 as primary, this also moves the time from which accept() measures freshness, while
// countdown and output stay as they are.
void PositionInput::setSource1Position(const SourcePosition& sample) { m_source1 = sample; }

const PredictedPosition* PositionInput::takeNewPosition()
{
    // Both timestamps start at 0, so nothing is returned before the first output. An update that
    // leaves the timestamp unchanged does not count as new.
    if (m_output.timestamp == m_lastTakenTimestamp) {
        return nullptr;
    }
    m_lastTakenTimestamp = m_output.timestamp;
    // The pointer refers to the member itself, so the next update changes what the caller sees
    // through it.
    return &m_output;
}

LaneMatchResult PositionInput::getRecentLaneMatchResult(int64_t t) const
{
    return hasRecentLaneMatchPosition(t) ? m_laneMatchResult : LaneMatchResult();
}

bool PositionInput::hasRecentLaneMatchPosition(int64_t t) const { return recentAnchor(t); }

bool PositionInput::recentAnchor(int64_t t) const
{
    // The limit is exclusive: with 2500 ms, an age of 2499 is recent and 2500 is not. A result
    // later than t has a negative age and counts as recent.
    return m_hasLaneMatchResult && t - m_laneMatchResult.vehiclePosition.timestamp < threshold(m_laneMatchMaxAge) &&
           hasPositionState(m_laneMatchResult.state);
}

geos::geom::Coordinate PositionInput::anchor() const
{
    // A match anchors on the lane, other states with a position on the vehicle. Callers have
    // passed recentAnchor(), which already demands a position state, so NaN is only a fallback.
    if (isMatchState(m_laneMatchResult.state)) {
        return {m_laneMatchResult.laneLongitude, m_laneMatchResult.laneLatitude};
    }
    if (hasPositionState(m_laneMatchResult.state)) {
        return {m_laneMatchResult.vehiclePosition.longitude, m_laneMatchResult.vehiclePosition.latitude};
    }
    return {kNaN, kNaN};
}

void PositionInput::accept(int32_t k, const SourcePosition& sample)
{
    const int64_t t = sample.timestamp;
    // The unsigned comparison also rejects samples older than the primary one: a difference of -5
    // becomes a huge number, hence not fresh.
    const bool fresh = static_cast<uint64_t>(t - primaryTimestamp()) < static_cast<uint64_t>(threshold(m_primaryFreshness));
    if (m_primarySource == k) {
        // Dropped samples are not stored, so freshness keeps counting from the last stored primary
        // sample. After a long gap a sample passes whatever the countdown says.
        if (m_primaryCountdown != 0 && fresh) {
            --m_primaryCountdown;
            return;
        }
        // A decimation of 4 sets 3: the next three fresh samples are dropped and the fourth goes
        // on.
        m_primaryCountdown = static_cast<uint16_t>(m_primaryDecimation - 1);
        if (t - m_output.timestamp < threshold(m_primaryMinInterval) && fresh) {
            return;
        }
    } else if (m_secondarySource == k) {
        // While the primary source is alive, the secondary only supplies data for the primary's
        // updates; it drives the output itself once the primary goes stale.
        if (fresh) {
            source(k) = sample;
            return;
        }
        if (m_secondaryCountdown != 0) {
            --m_secondaryCountdown;
            return;
        }
        m_secondaryCountdown = static_cast<uint16_t>(m_secondaryDecimation - 1);
        if (t - m_output.timestamp < threshold(m_secondaryMinInterval)) {
            return;
        }
    } else {
        source(k) = sample;
        return;
    }
    // Store before updating, because updateSource3() reads m_source3 and copyPrevious() copies the
    // stored sources.
    source(k) = sample;
    if (k == 3) {
        updateSource3();
    } else {
        updateSource12(source(k));
    }
}

void PositionInput::updateSource12(const SourcePosition& s)
{
    const int64_t t = s.timestamp;
    const bool l = recentAnchor(t);
    const bool p = previous1Recent(t);
    // A source-3 sample newer than the output allows dead reckoning from its displacement;
    // otherwise the cases below use only s, the previous source-1 sample and the anchor.
    if (m_secondarySource == 3 && m_output.timestamp < m_source3.timestamp) {
        if (l && p) {
            fromLaneMatchBySource3(s, m_predictor.blendFactor);
        } else if (l) {
            // The factor is kept in the predictor, so later cases that blend start from 1.0 until
            // it is set again.
            m_predictor.blendFactor = 1.0;
            fromLaneMatchBySource3(s, 1.0);
        } else if (p) {
            holdSource3Track(s);
        } else {
            asMeasuredWithOffset(s);
        }
    } else if (m_secondarySource == 0 || m_secondarySource == 3) {
        if (l && p) {
            fromLaneMatchAndPrevious(s);
        } else if (l) {
            fromLaneMatch(s);
        } else if (p) {
            fromPrevious(s);
        } else {
            asMeasured(s);
        }
    }
    // This must come last: the cases above measure movement from the previous records, and copying
    // earlier would reduce a source-3 displacement to zero.
    copyPrevious();
}

void PositionInput::updateSource3()
{
    const SourcePosition& s = m_source3;
    const int64_t t = s.timestamp;
    if (m_primarySource == 3) {
        // As primary, source 3 computes no position here; a newer source-1 sample, or failing that
        // a source-2 one, replaces the output if it lies too far off.
        if (m_output.timestamp < m_source1.timestamp) {
            jumpCheck(m_source1);
        } else if (m_output.timestamp < m_source2.timestamp) {
            jumpCheck(m_source2);
        }
    } else if (recentAnchor(t)) {
        if (m_previous3.timestamp == 0) {
            return;
        }
        const geos::geom::Coordinate a = anchor();
        setOutput(t, s.heading, destinationOf(a, source3Displacement(m_previous3, s)), {});
        // Needs the position that setOutput() has just written.
        setMovementFrom(a);
    } else if (m_previous3.timestamp != 0) {
        // With no anchor only the displacement is known, so heading and position are marked NaN.
        setOutput(t, kNaN, {kNaN, kNaN}, source3Displacement(m_previous3, s));
    } else {
        setTimestampOnly(m_output, t);
    }
    copyPrevious();
}

void PositionInput::copyPrevious()
{
    m_previous1 = m_source1;
    m_previous2 = m_source2;
    m_previous3 = m_source3;
}

void PositionInput::updateSource12FromCopy(SourcePosition sample) { updateSource12(sample); }

bool PositionInput::previous1Recent(int64_t t) const
{
    // Unlike recentAnchor(), the limit is inclusive: an age of exactly 2500 ms still passes.
    return m_previous1.timestamp != 0 && t - m_previous1.timestamp <= threshold(m_source1MaxAge);
}

bool PositionInput::hasPrevious3Or2() const { return m_previous3.timestamp != 0 || m_previous2.timestamp != 0; }

double PositionInput::withHeadingOffset(double heading) const
{
    return normalizeDeg360(heading + m_predictor.headingOffset);
}

void PositionInput::jumpCheck(const SourcePosition& sample)
{
    if (geodesicDistance(positionOf(sample), {m_output.longitude, m_output.latitude}) > m_jumpDistance) {
        // The whole record is replaced, so the output also takes the sample's time and heading and
        // loses its movement.
        m_output = predictedPositionFrom(sample);
    }
}

void PositionInput::asMeasured(const SourcePosition& s)
{
    m_predictor.blendFactor = 1.0;
    m_output = predictedPositionFrom(s);
}

void PositionInput::fromPrevious(const SourcePosition& s)
{
    // The track runs through the previous source-1 position along the current heading, so sideways
    // scatter of the sample is left out.
    setOutput(s.timestamp, s.heading, track(positionOf(m_previous1), s, s.heading, m_predictor.blendFactor), {});
}

void PositionInput::fromLaneMatch(const SourcePosition& s)
{
    m_predictor.blendFactor = 1.0;
    const geos::geom::Coordinate a = anchor();
    // The anchor is carried forward over the age of the result: 1200 ms at 10 m/s moves it 12 m
    // along the sample's heading.
    const geos::geom::Coordinate r =
        destinationOf(a, movementOver(s, s.timestamp - m_laneMatchResult.vehiclePosition.timestamp));
    setOutput(s.timestamp, s.heading, track(r, s, s.heading, 1.0), {});
    setMovementFrom(a);
}

void PositionInput::fromLaneMatchAndPrevious(const SourcePosition& s)
{
    const geos::geom::Coordinate a = anchor();
    // Here the step comes from the mean heading and speed between two source-1 samples, not from
    // the result's age, and the blend factor stays as it is.
    const geos::geom::Coordinate r = destinationOf(a, meanMovement(m_previous1, s));
    setOutput(s.timestamp, s.heading, track(r, s, s.heading, m_predictor.blendFactor), {});
    setMovementFrom(a);
}

void PositionInput::fromLaneMatchBySource3(const SourcePosition& s, double factor)
{
    // Must precede source3Displacement(), which turns its bearing by this offset; the offset is
    // NaN until the first update.
    updateHeadingOffset(s.heading, m_source3.heading);
    const geos::geom::Coordinate a = anchor();
    const geos::geom::Coordinate r = destinationOf(a, source3Displacement(m_previous3, m_source3));
    // A map-only match takes the measured position unchanged, ignoring r and the factor; the
    // movement is still measured from the anchor.
    const geos::geom::Coordinate position =
        m_laneMatchResult.state == MAP_ONLY_MATCH ? positionOf(s) : track(r, s, s.heading, factor);
    setOutput(s.timestamp, s.heading, position, {});
    setMovementFrom(a);
}

void PositionInput::holdSource3Track(const SourcePosition& s)
{
    updateHeadingOffset(s.heading, m_source3.heading);
    // The position stays at the previous source-3 sample, and the displacement since then is
    // reported only as movement.
    setOutput(s.timestamp, m_source3.heading, positionOf(m_previous3), source3Displacement(m_previous3, m_source3));
}

void PositionInput::asMeasuredWithOffset(const SourcePosition& s)
{
    updateHeadingOffset(s.heading, m_source3.heading);
    m_predictor.blendFactor = 1.0;
    // An unset previous sample holds coordinates 0, 0, which would pass for a real starting point,
    // so no movement is given.
    m_output = m_previous3.timestamp != 0 ? predictedPositionFrom(s, source3Displacement(m_previous3, m_source3))
                                          : predictedPositionFrom(s);
}

geos::geom::Coordinate PositionInput::track(const geos::geom::Coordinate& r, const SourcePosition& s, double heading,
                                            double f) const
{
    // The foot is the point nearest to s on the line through r along the heading.
    const geos::geom::Coordinate foot = perpendicularFoot(positionOf(s), r, kCompassDeg, heading);
    // This is f to the power of blendExponent: 0.25 with exponent 0.5 gives 0.5, halfway from r to
    // the foot. A factor of 1 reaches the foot; 0 stays at r for a positive exponent.
    const double g = std::exp(m_predictor.blendExponent * std::log(f));
    return destinationPoint(r, initialBearingDeg(r, foot), g * geodesicDistance(r, foot));
}

void PositionInput::updateHeadingOffset(double h1, double h3)
{
    // Wrapping comes before smoothing: headings 10 and 350 differ by 20, not -340.
    const double c = normalizeDeg180(h1 - h3);
    // The first difference is taken whole, since averaging with NaN would stay NaN. Later, weight
    // 0.9, old offset 10 and difference 20 give 2 + 9 = 11.
    m_predictor.headingOffset = std::isnan(m_predictor.headingOffset)
                                    ? c
                                    : (1.0 - m_predictor.offsetWeight) * c +
                                          m_predictor.offsetWeight * m_predictor.headingOffset;
}

Movement PositionInput::source3Displacement(const SourcePosition& p, const SourcePosition& q) const
{
    // The bearing comes from the two positions, not from the samples' heading fields.
    return {withHeadingOffset(initialBearingDeg(positionOf(p), positionOf(q))),
            geodesicDistance(positionOf(p), positionOf(q))};
}

void PositionInput::setOutput(int64_t t, double heading, const geos::geom::Coordinate& position,
                              const Movement& movement)
{
    setTimestamp(m_output, t);
    setHeading(m_output, heading);
    setPoint(m_output, position);
    setMovement(m_output, movement);
}

void PositionInput::setMovementFrom(const geos::geom::Coordinate& a)
{
    // Reads the position back from the output, so setOutput() has to run first; the unknown
    // movement it left is replaced.
    const geos::geom::Coordinate position(m_output.longitude, m_output.latitude);
    setMovement(m_output, {initialBearingDeg(a, position), geodesicDistance(a, position)});
}

}  // namespace zel::nav::sdk::positioning::lanematching::core::position_input
