// LaneTypeEvaluator: penalises hypotheses on lanes of unknown type (0) or of types 5 to 7.
#pragma once

#include "lanematching/core/evaluators/AbstractEvaluator.h"

namespace zel::nav::sdk::positioning::lanematching::core::evaluators {

class LaneTypeEvaluator final : public AbstractEvaluator {
public:
    LaneTypeEvaluator(double weight = 1.0, double unknownPenalty = 100.0, double otherPenalty = 100.0)
        : AbstractEvaluator(weight), m_unknownPenalty(unknownPenalty), m_otherPenalty(otherPenalty)
    {
    }

    void evaluate(LaneMatchDetails& details) const override;

private:
    double m_unknownPenalty;
    double m_otherPenalty;
};

}  // namespace zel::nav::sdk::positioning::lanematching::core::evaluators
