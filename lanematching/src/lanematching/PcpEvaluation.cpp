// Penalties and the decision of a cycle with usable camera lines.
#include "lanematching/PcpEvaluation.h"

#include <cmath>

namespace zel::nav::sdk::positioning::lanematching {

namespace {

// Dampens weaker rivals: one with twice the best score has a ratio of 0.5 and keeps only a weight
// of about 0.18.
constexpr double kProbabilityExponent = 2.5;

/// Core statuses that end the decision with that state.
bool isEndingStatus(int32_t status) { return status == 3 || status == 4 || status == 6; }

}  // namespace

// With the start-to-end flag clear, candidate direction 0 penalises segment direction 1 and
// candidate direction 1 penalises 2; a set flag swaps the two. A lane with either passable node at
// 0 is exempt.
bool DirectionPenalty::penalised(const core::dlm::LaneInfo& lane, int32_t candidateDirection)
{
    if (lane.passableNode1 == 0 || lane.passableNode2 == 0) {
        return false;
    }
    // Segment direction that is penalised, by start-to-end flag (clear, set) and candidate direction 0, 1.
    static constexpr int32_t kAgainst[2][2] = {{1, 2}, {2, 1}};
    // The candidate direction indexes the table below, so other values must leave here, without a
    // penalty.
    if (candidateDirection != 0 && candidateDirection != 1) {
        return false;
    }
    return lane.direction == kAgainst[lane.startToEnd != 0 ? 1 : 0][candidateDirection];
}

// The lowest score wins in bestHypothesis, so adding the penalty pushes a hypothesis back without
// removing it.
void DirectionPenalty::apply(LaneMatchDetails& details, int32_t candidateDirection) const
{
    for (uint32_t i = 0; i < details.pcpCount && i < details.pcps.size(); ++i) {
        if (penalised(details.pcps[i].laneInfo, candidateDirection)) {
            details.pcps[i].score += m_penalty;
        }
    }
}

// Both arguments are members declared before m_pcpc, so they are already initialised here; keep
// that declaration order.
PcpEvaluation::PcpEvaluation() : m_pcpc(m_matchParams, m_anchorCount) {}

// The decision must come last, because it ranks the hypotheses by scores that already include the
// direction penalty.
void PcpEvaluation::findAndEvaluatePCPs(LaneMatchFrame& frame)
{
    LaneMatchDetails& details = frame.details;
    m_pcpc.calculate(details);
    m_posDist.evaluate(details);
    m_laneType.evaluate(details);
    m_direction.apply(details, frame.candidateDirection);
    decide(details, frame.result);
}

int32_t PcpEvaluation::bestHypothesis(const LaneMatchDetails& details)
{
    int32_t best = -1;
    for (uint32_t i = 0; i < details.pcpCount && i < details.pcps.size(); ++i) {
        const double score = details.pcps[i].score;
        if (std::isnan(score)) {
            continue;
        }
        if (best < 0 || score < details.pcps[static_cast<std::size_t>(best)].score) {
            best = static_cast<int32_t>(i);
        }
    }
    // When every score is NaN the first hypothesis is taken, so a non-empty list always gives
    // decide a usable index.
    return best < 0 && details.pcpCount > 0 ? 0 : best;
}

// A rival at the same lateral position adds nothing. With a best score of 1, a rival scoring 2 at
// a distance of 1 adds 0.5 * 0.177, which gives about 0.92.
double PcpEvaluation::probability(const LaneMatchDetails& details, int32_t best)
{
    const PossibleCarPosition& b = details.pcps[static_cast<std::size_t>(best)];
    double c = 1.0;
    for (uint32_t i = 0; i < details.pcpCount && i < details.pcps.size(); ++i) {
        if (static_cast<int32_t>(i) == best) {
            continue;
        }
        const PossibleCarPosition& h = details.pcps[i];
        const double delta = b.lateralPosition - h.lateralPosition;
        double ratio = b.score / h.score;
        // A ratio that is no finite number of at least 0 counts as an equally good hypothesis.
        if (!(std::isfinite(ratio) && ratio >= 0.0)) {
            // Two zero scores give NaN, and a negative ratio would make the power below NaN.
            ratio = 1.0;
        }
        c += delta * delta / (delta * delta + 1.0) * std::pow(ratio, kProbabilityExponent);
    }
    return 1.0 / c;
}

// After a match with probability 0.5, a p of 0.2 blends to 0.6 * 0.2 + 0.4 * 0.5 = 0.32 and is
// accepted; without a previous match it is rejected.
Decision PcpEvaluation::blendedDecision(double p, const LaneMatchResult& previous) const
{
    if (isMatchState(previous.state)) {
        const double x = (1.0 - m_decision.blend) * p + m_decision.blend * previous.probability;
        return {x, x >= m_decision.blendedThreshold};
    }
    // The threshold tests the unscaled p, while the reported probability is halved: 0.5 is
    // accepted and reported as 0.25.
    return {p * m_decision.scale, p >= m_decision.threshold};
}

void PcpEvaluation::decide(const LaneMatchDetails& details, LaneMatchResult& result) const
{
    result.vehiclePosition = details.position;
    const int32_t status = details.status;
    // Leaving here on an empty list also keeps the index from bestHypothesis below from being -1.
    if (isEndingStatus(status) || details.pcpCount == 0 || status == 0) {
        result.state = isEndingStatus(status) ? status : (details.pcpCount == 0 ? NO_MATCH_BAD_FIT : 0);
        result.probability = 0.0;
        clearLanePart(result);
        return;
    }
    result.state = status == LaneMatchDetails::kCameraLinesUsable ? FULL_MATCH : status;
    const int32_t best = bestHypothesis(details);
    const PossibleCarPosition& b = details.pcps[static_cast<std::size_t>(best)];
    result.index = b.index;
    result.laneLongitude = b.longitude;
    result.laneLatitude = b.latitude;
    result.lateralPosition = b.lateralPosition;
    result.laneInfo = b.laneInfo;
    // details.result serves as the previous result; the one being written is the separate output
    // parameter.
    const Decision decision = blendedDecision(probability(details, best), details.result);
    result.probability = decision.probability;
    if (!decision.accepted) {
        // A rejection changes only the state; the lane fields and the probability written above
        // stay in the result.
        result.state = isMatchState(details.result.state) ? NO_MATCH_POOR_PROB : NO_MATCH_BAD_FIT;
    }
}

}  // namespace zel::nav::sdk::positioning::lanematching
