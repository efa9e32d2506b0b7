// AbstractEvaluator: adds a weighted penalty to every hypothesis of a cycle.
#pragma once

#include "lanematching/LaneMatchRecords.h"

namespace zel::nav::sdk::positioning::lanematching::core::evaluators {

class AbstractEvaluator {
public:
    virtual void evaluate(LaneMatchDetails& details) const = 0;
    /// Adds weight x penalty to the hypothesis's score.
    virtual void addWeighted(PossibleCarPosition& hypothesis, double penalty) const
    {
        hypothesis.score += m_weight * penalty;
    }

protected:
    explicit AbstractEvaluator(double weight) : m_weight(weight) {}
    AbstractEvaluator(const AbstractEvaluator&) = default;
    AbstractEvaluator& operator=(const AbstractEvaluator&) = default;
    ~AbstractEvaluator() = default;

private:
    double m_weight;
};

}  // namespace zel::nav::sdk::positioning::lanematching::core::evaluators
