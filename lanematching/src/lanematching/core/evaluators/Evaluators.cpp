// The lane-type and position-distance penalties of the hypotheses.
#include <cmath>

#include "lanematching/Geodesy.h"
#include "lanematching/core/evaluators/LaneTypeEvaluator.h"
#include "lanematching/core/evaluators/PosDistEvaluator.h"

namespace zel::nav::sdk::positioning::lanematching::core::evaluators {

namespace {

// Equals the confidence for a gap of 4, as 1 / (1 + 4) = 0.2.
constexpr double kNoMovementConfidence = 0.2;

// True only if bearing and distance are both NaN.
bool noMovement(const PredictedPosition& position)
{
    return std::isnan(position.movementBearing) && std::isnan(position.movementDistance);
}

geos::geom::Coordinate movedOn(double longitude, double latitude, const PredictedPosition& position)
{
    return destinationFrom({longitude, latitude}, kCompassDeg, position.movementBearing, position.movementDistance);
}

geos::geom::Coordinate positionOf(const PredictedPosition& position) { return {position.longitude, position.latitude}; }

}  // namespace

void LaneTypeEvaluator::evaluate(LaneMatchDetails& details) const
{
    // The count is also held to the size of the array, so a count that is too large cannot read
    // past its end.
    for (uint32_t i = 0; i < details.pcpCount && i < details.pcps.size(); ++i) {
        PossibleCarPosition& hypothesis = details.pcps[i];
        const int32_t type = hypothesis.laneInfo.laneType;
        if (type == 0) {
            addWeighted(hypothesis, m_unknownPenalty);
        } else if (type >= 5 && type <= 7) {
            addWeighted(hypothesis, m_otherPenalty);
        } else {
            addWeighted(hypothesis, 0.0);
        }
    }
}

double PosDistEvaluator::carryOver(const LaneMatchDetails& details, const PossibleCarPosition& hypothesis)
{
    const LaneMatchResult& previous = details.result;
    // Without a matched previous lane or a movement there is nothing to carry forward, and the
    // term drops out.
    if (!isMatchState(previous.state) || noMovement(details.position)) {
        return 0.0;
    }
    const double d = geodesicDistance(movedOn(previous.laneLongitude, previous.laneLatitude, details.position),
                                      {hypothesis.longitude, hypothesis.latitude});
    // A hypothesis 3 away from the moved lane point, with a previous probability of 0.5, gives 9 x
    // 0.5 = 4.5; an unlikely previous lane therefore pulls less.
    return d * d * previous.probability;
}

double PosDistEvaluator::positionConfidence(const LaneMatchDetails& details)
{
    const LaneMatchResult& previous = details.result;
    if (!hasPositionState(previous.state)) {
        // With no previous position to contradict it, the current position gets full confidence.
        return 1.0;
    }
    if (noMovement(details.position)) {
        return kNoMovementConfidence;
    }
    const geos::geom::Coordinate moved =
        movedOn(previous.vehiclePosition.longitude, previous.vehiclePosition.latitude, details.position);
    // Lies between 0 and 1: agreement gives 1, a gap of 3 gives 0.25.
    return 1.0 / (1.0 + geodesicDistance(positionOf(details.position), moved));
}

void PosDistEvaluator::evaluate(LaneMatchDetails& details) const
{
    // With the default weights a matched previous lane gives 0.0, leaving only the carry-over
    // term; without one the distance counts with 0.4.
    const double weight = isMatchState(details.result.state) ? m_weightWithLane : m_weightWithoutLane;
    // Depends only on the cycle and not on the hypothesis, so it is computed once before the loop.
    const double g = positionConfidence(details);
    for (uint32_t i = 0; i < details.pcpCount && i < details.pcps.size(); ++i) {
        PossibleCarPosition& hypothesis = details.pcps[i];
        const double e = carryOver(details, hypothesis);
        const double d = geodesicDistance(positionOf(details.position), {hypothesis.longitude, hypothesis.latitude});
        // Without a previous lane the carry-over is 0; confidence 0.25, distance 2 and weight 0.4
        // then add 0.2 before the evaluator's own weight.
        addWeighted(hypothesis, m_carryOverFactor * e + std::fabs(g * d) * weight);
    }
}

}  // namespace zel::nav::sdk::positioning::lanematching::core::evaluators
