// PosDistEvaluator: penalises hypotheses far from the previous lane carried forward and far from
// the current position.
#pragma once

#include "lanematching/core/evaluators/AbstractEvaluator.h"

namespace zel::nav::sdk::positioning::lanematching::core::evaluators {

class PosDistEvaluator final : public AbstractEvaluator {
public:
    PosDistEvaluator(double weight = 1.0, double weightWithLane = 0.0, double weightWithoutLane = 0.4,
                     double carryOverFactor = 1.0)
        : AbstractEvaluator(weight),
          m_weightWithLane(weightWithLane),
          m_weightWithoutLane(weightWithoutLane),
          m_carryOverFactor(carryOverFactor)
    {
    }

    void evaluate(LaneMatchDetails& details) const override;

    /// The squared distance to the previous lane point moved on, times the previous probability.
    static double carryOver(const LaneMatchDetails& details, const PossibleCarPosition& hypothesis);
    /// How far the previous vehicle position moved on lies from the current one, as 1 / (1 + d).
    static double positionConfidence(const LaneMatchDetails& details);

private:
    double m_weightWithLane;
    double m_weightWithoutLane;
    double m_carryOverFactor;
};

}  // namespace zel::nav::sdk::positioning::lanematching::core::evaluators
