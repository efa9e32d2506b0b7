// PcpEvaluation: the hypotheses of a cycle with usable camera lines, their penalties and the
// decision on the lane with its probability.
#pragma once

#include <cstdint>

#include "lanematching/LaneMatchRecords.h"
#include "lanematching/core/evaluators/LaneTypeEvaluator.h"
#include "lanematching/core/evaluators/PosDistEvaluator.h"
#include "lanematching/core/matching/BvMapMatchParams.h"
#include "lanematching/core/possible_car_positions/BvMapMatchPCPC.h"

namespace zel::nav::sdk::positioning::lanematching {

/// The decision's probability blend and thresholds.
struct DecisionParams {
    double blend = 0.4;
    double threshold = 0.3;
    double blendedThreshold = 0.299999999;
    double scale = 0.5;
};

/// Adds its penalty to hypotheses on a segment passable both ways that runs against the candidate.
class DirectionPenalty {
public:
    explicit DirectionPenalty(double penalty = 100.0) : m_penalty(penalty) {}
    void apply(LaneMatchDetails& details, int32_t candidateDirection) const;
    /// The table of start-to-end flag, candidate direction and segment direction.
    static bool penalised(const core::dlm::LaneInfo& lane, int32_t candidateDirection);

private:
    double m_penalty;
};

/// The decision's probability and whether it is accepted.
struct Decision {
    double probability = 0.0;
    bool accepted = false;
};

class PcpEvaluation {
public:
    PcpEvaluation();
    PcpEvaluation(const PcpEvaluation&) = delete;
    PcpEvaluation& operator=(const PcpEvaluation&) = delete;

    /// Hypotheses, both evaluators, the direction penalty and the decision into the frame's result.
    void findAndEvaluatePCPs(LaneMatchFrame& frame);
    /// The frame's result from its details' hypotheses and status.
    void decide(const LaneMatchDetails& details, LaneMatchResult& result) const;
    /// The index of the best hypothesis (lowest score, first of equals, never NaN); -1 for none.
    static int32_t bestHypothesis(const LaneMatchDetails& details);
    /// 1 / (1 + the weighted sum over the other hypotheses).
    static double probability(const LaneMatchDetails& details, int32_t best);
    /// The probability blended with the previous one when the previous result has a lane.
    Decision blendedDecision(double p, const LaneMatchResult& previous) const;

    core::evaluators::PosDistEvaluator& posDistEvaluator() { return m_posDist; }

private:
    int32_t m_anchorCount = 2;
    core::matching::BvMapMatchParams m_matchParams;
    core::possible_car_positions::BvMapMatchPCPC m_pcpc;
    DecisionParams m_decision;
    core::evaluators::PosDistEvaluator m_posDist;
    core::evaluators::LaneTypeEvaluator m_laneType;
    DirectionPenalty m_direction;
};

}  // namespace zel::nav::sdk::positioning::lanematching
