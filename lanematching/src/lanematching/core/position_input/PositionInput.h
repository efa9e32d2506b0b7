// PositionInput: thins out the samples of up to three sources and predicts the cycle's position,
// anchored on the last lane-match result while it is recent.
#pragma once

#include <cstdint>

#include <geos/geom/Coordinate.h>

#include "lanematching/core/position_input/IPositionInput.h"
#include "lanematching/core/position_input/PredictedPositionFill.h"

namespace zel::nav::sdk::positioning::lanematching::core::position_input {

/// The settings of a PositionInput (the controller's values).
struct PositionInputParams {
    PositionPredictor predictor;
    int32_t primarySource = 1;
    uint16_t primaryDecimation = 1;
    int32_t secondarySource = 3;
    uint16_t secondaryDecimation = 1;
    double laneMatchMaxAge = 2500.0;   ///< milliseconds
    double source1MaxAge = 2500.0;     ///< milliseconds
    double jumpDistance = 16.0;        ///< metres
    double primaryMinInterval = 100.0; ///< milliseconds
    double primaryFreshness = 250.0;   ///< milliseconds
    double secondaryMinInterval = 500.0;
};

class PositionInput : public IPositionInput {
public:
    /// Throws std::invalid_argument for a primary source other than 1, 2 or 3.
    explicit PositionInput(const PositionInputParams& params = PositionInputParams());
    PositionInput(const PositionInput&) = default;
    PositionInput& operator=(const PositionInput&) = default;

    void setLaneMatchResult(const LaneMatchResult& result) override;
    void addSource1Position(const SourcePosition& sample) override;
    void addSource2Position(const SourcePosition& sample) override;
    void addSource3Position(const SourcePosition& sample) override;
    void setSource3Position(const SourcePosition& sample) override;
    void setSource1Position(const SourcePosition& sample) override;
    const PredictedPosition* takeNewPosition() override;
    LaneMatchResult getRecentLaneMatchResult(int64_t t) const override;

    /// A stored result younger than laneMatchMaxAge at t that has a position.
    bool hasRecentLaneMatchPosition(int64_t t) const;
    /// Replaces the output by the sample when it lies more than jumpDistance away.
    void jumpCheck(const SourcePosition& sample);
    /// The source-1/2 prediction for a sample taken by value, so that it may be one of the
    /// records the update itself overwrites; the sample is not stored as a source.
    void updateSource12FromCopy(SourcePosition sample);
    /// The previous records become copies of the three sources, as at the end of every update.
    void copyPrevious();
    /// Whether the previous source-1 sample is set and at most source1MaxAge older than t.
    bool previous1Recent(int64_t t) const;
    /// Whether a previous sample of source 3 or source 2 is set, from which a move can be measured.
    bool hasPrevious3Or2() const;
    /// A heading turned by the smoothed heading offset, in [0, 360); NaN while no offset exists.
    double withHeadingOffset(double heading) const;

    double blendFactor() const { return m_predictor.blendFactor; }
    void setBlendFactor(double factor) { m_predictor.blendFactor = factor; }
    const PositionPredictor& predictor() const { return m_predictor; }
    const PredictedPosition& output() const { return m_output; }

private:
    SourcePosition& source(int32_t k);
    int64_t primaryTimestamp() const;
    void accept(int32_t k, const SourcePosition& sample);
    void updateSource12(const SourcePosition& s);
    void updateSource3();

    /// The anchor of the stored result: its lane position or its vehicle position.
    geos::geom::Coordinate anchor() const;
    bool recentAnchor(int64_t t) const;

    void asMeasured(const SourcePosition& s);
    void fromPrevious(const SourcePosition& s);
    void fromLaneMatch(const SourcePosition& s);
    void fromLaneMatchAndPrevious(const SourcePosition& s);
    void fromLaneMatchBySource3(const SourcePosition& s, double factor);
    void holdSource3Track(const SourcePosition& s);
    void asMeasuredWithOffset(const SourcePosition& s);

    /// The point between R and the foot of s on the track through R, by the blend factor f.
    geos::geom::Coordinate track(const geos::geom::Coordinate& r, const SourcePosition& s, double heading,
                                 double f) const;
    void updateHeadingOffset(double h1, double h3);
    /// The move from p to q, the bearing turned by the heading offset.
    Movement source3Displacement(const SourcePosition& p, const SourcePosition& q) const;
    void setOutput(int64_t t, double heading, const geos::geom::Coordinate& position, const Movement& movement);
    void setMovementFrom(const geos::geom::Coordinate& a);

    PositionPredictor m_predictor;
    double m_laneMatchMaxAge;
    double m_source1MaxAge;
    double m_jumpDistance;
    PredictedPosition m_output{0, 0.0, 0.0, 0.0, 0.0, 0.0};
    int64_t m_lastTakenTimestamp = 0;
    LaneMatchResult m_laneMatchResult;
    bool m_hasLaneMatchResult = false;
    SourcePosition m_source1, m_source2, m_source3;
    SourcePosition m_previous1, m_previous2, m_previous3;
    int32_t m_primarySource;
    double m_primaryMinInterval;
    double m_primaryFreshness;
    uint16_t m_primaryDecimation;
    int32_t m_secondarySource;
    double m_secondaryMinInterval;
    uint16_t m_secondaryDecimation;
    uint16_t m_primaryCountdown;
    uint16_t m_secondaryCountdown;
};

}  // namespace zel::nav::sdk::positioning::lanematching::core::position_input
