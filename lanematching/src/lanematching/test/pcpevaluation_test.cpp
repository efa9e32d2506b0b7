// The penalties of the hypotheses and the decision on the lane and its probability.
#include <cmath>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "lanematching/Geodesy.h"
#include "lanematching/PcpEvaluation.h"

using namespace zel::nav::sdk::positioning::lanematching;

// Checks how lane hypotheses collect penalties and how one of them becomes the result. A lower
// score is better: bestHypothesis gives the index, probability weighs it against its rivals,
// blendedDecision mixes that with the previous result and accepts or rejects, and decide yields
// the final state unless the status already settles it. Hypotheses, position, status and previous
// result share one LaneMatchDetails, so a test fills these before it calls decide. The later tests
// run single penalties, which end up in the same score field.
class PcpEvaluationTest : public ::testing::Test {
protected:
    /// Hypotheses (score, lateral position) at (10, 50) plus the lateral position in metres east.
    void hypotheses(const std::vector<std::pair<double, double>>& entries)
    {
        details->pcpCount = static_cast<uint32_t>(entries.size());
        for (std::size_t i = 0; i < entries.size(); ++i) {
            PossibleCarPosition& h = details->pcps[i];
            // Clears what an earlier set left in this slot, as tests refill the same array; slots
            // beyond pcpCount keep their old content.
            h = PossibleCarPosition();
            h.index = static_cast<int16_t>(i);
            h.score = entries[i].first;
            h.lateralPosition = entries[i].second;
            const geos::geom::Coordinate point = destinationPoint({10.0, 50.0}, 90.0, entries[i].second);
            h.longitude = point.x;
            h.latitude = point.y;
            h.laneInfo.laneId = 100 + i;
            h.laneInfo.laneType = 1;
        }
    }

    /// A previous result with a lane of the state and probability.
    void previous(int32_t state, double probability)
    {
        details->result.state = state;
        details->result.probability = probability;
        details->result.laneLongitude = 10.0;
        details->result.laneLatitude = 50.0;
    }

    LaneMatchResult decide()
    {
        // Separate from details->result, which holds the previous result, so a test can decide
        // again on the same history.
        LaneMatchResult result;
        evaluation.decide(*details, result);
        return result;
    }

    PcpEvaluation evaluation;
    std::unique_ptr<LaneMatchDetails> details = [] {
        auto made = std::make_unique<LaneMatchDetails>();
        made->status = LaneMatchDetails::kCameraLinesUsable;
        // Timestamp 1000, heading 0 and the point (10, 50); the two movement fields are NaN,
        // meaning no known movement.
        made->position = PredictedPosition{1000, 0.0, 10.0, 50.0, kNaN, kNaN};
        return made;
    }();
};

TEST_F(PcpEvaluationTest, OneHypothesis)
{
    hypotheses({{2.0, 0.5}});
    LaneMatchResult result = decide();
    EXPECT_EQ(FULL_MATCH, result.state);
    // A lone hypothesis has p = 1, and without a previous lane the probability is half of p.
    EXPECT_DOUBLE_EQ(0.5, result.probability);
    EXPECT_EQ(100u, result.laneInfo.laneId);
    EXPECT_DOUBLE_EQ(0.5, result.lateralPosition);
    EXPECT_EQ(1000, result.vehiclePosition.timestamp);

    previous(FULL_MATCH, 0.5);
    result = decide();
    EXPECT_EQ(FULL_MATCH, result.state);
    // With a previous lane the blend is 0.6 x p + 0.4 x the old probability, here 0.6 + 0.2 = 0.8.
    EXPECT_DOUBLE_EQ(0.6 + 0.4 * 0.5, result.probability);
}

TEST_F(PcpEvaluationTest, ProbabilityOverTheOtherHypotheses)
{
    struct Row {
        const char* name;
        std::vector<std::pair<double, double>> entries;
        int32_t best;
        double p;
    };
    // Each rival adds d^2 / (d^2 + 1) x (best score / its score)^2.5 to the 1 in the divisor, d
    // being the lateral gap. At 3.5 m and equal scores that is 0.925, so p is 0.52; a rival with
    // twice the score adds only 0.163 and p rises to 0.86. Equal scores go to the first index.
    const std::vector<Row> rows = {
        {"equal lateral positions do not compete", {{1.0, 0.5}, {1.0, 0.5}}, 0, 1.0},
        {"an equal score 3.5 m away", {{1.0, 0.0}, {1.0, 3.5}}, 0, 1.0 / (1.0 + 12.25 / 13.25)},
        {"a score twice as high", {{2.0, 3.5}, {1.0, 0.0}}, 1, 1.0 / (1.0 + 12.25 / 13.25 * std::pow(0.5, 2.5))},
        {"a NaN score never wins and counts as equal", {{kNaN, 0.0}, {3.0, 3.5}}, 1, 1.0 / (1.0 + 12.25 / 13.25)},
        {"zero scores count as equal", {{0.0, 0.0}, {0.0, 3.5}}, 0, 1.0 / (1.0 + 12.25 / 13.25)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        hypotheses(row.entries);
        EXPECT_EQ(row.best, PcpEvaluation::bestHypothesis(*details));
        const double p = PcpEvaluation::probability(*details, row.best);
        EXPECT_NEAR(row.p, p, 1e-12);
        // Score ratios such as 0 / 0 or one with NaN must not carry NaN into the result.
        EXPECT_FALSE(std::isnan(decide().probability));
    }
}

TEST_F(PcpEvaluationTest, AcceptanceThresholds)
{
    struct Row {
        int32_t previousState;
        double previousProbability;
        double p;
        double probability;
        bool accepted;
    };
    // Without a previous lane 0.15 passes and 0.145 fails. With one, 0.6 x 0.1 + 0.4 x 0.6 = 0.3
    // passes and 0.06 + 0.4 x 0.5 = 0.26 fails. The 0.9 of FAILED_NO_MAP is left out, so 0.5 x 0.3
    // counts.
    for (const Row& row : {Row{0, 0.0, 0.3, 0.15, true}, Row{0, 0.0, 0.29, 0.145, false},
                           Row{FULL_MATCH, 0.6, 0.1, 0.3, true}, Row{MAP_ONLY_MATCH, 0.5, 0.1, 0.26, false},
                           Row{FAILED_NO_MAP, 0.9, 0.3, 0.15, true}}) {
        SCOPED_TRACE(row.p);
        LaneMatchResult prior;
        prior.state = row.previousState;
        prior.probability = row.previousProbability;
        const Decision decision = evaluation.blendedDecision(row.p, prior);
        EXPECT_NEAR(row.probability, decision.probability, 1e-12);
        EXPECT_EQ(row.accepted, decision.accepted);
    }
    // Rejected: NO_MATCH_POOR_PROB after a lane, NO_MATCH_BAD_FIT without one.
    hypotheses({{1.0, 0.0}, {1.0, 3.5}, {1.0, -3.5}, {1.0, 7.0}});
    EXPECT_EQ(NO_MATCH_BAD_FIT, decide().state);
    previous(FULL_MATCH, 0.1);
    EXPECT_EQ(NO_MATCH_POOR_PROB, decide().state);
}

TEST_F(PcpEvaluationTest, StatusAndNoHypothesis)
{
    hypotheses({{1.0, 0.0}});
    // These statuses pass through as the state although a hypothesis is waiting, and the rest of
    // the result stays empty.
    for (int32_t status : {3, 4, 6}) {
        details->status = status;
        const LaneMatchResult result = decide();
        EXPECT_EQ(status, result.state);
        EXPECT_DOUBLE_EQ(0.0, result.probability);
        EXPECT_EQ(-1, result.index);
        EXPECT_TRUE(std::isnan(result.laneLongitude));
        EXPECT_EQ(0u, result.laneInfo.laneId);
    }
    details->status = 0;
    EXPECT_EQ(0, decide().state);
    details->status = LaneMatchDetails::kCameraLinesNotUsable;
    EXPECT_EQ(LaneMatchDetails::kCameraLinesNotUsable, decide().state);
    details->status = LaneMatchDetails::kCameraLinesUsable;
    hypotheses({});
    const LaneMatchResult none = decide();
    EXPECT_EQ(NO_MATCH_BAD_FIT, none.state);
    EXPECT_DOUBLE_EQ(0.0, none.probability);
}

TEST(DirectionPenaltyTest, Table)
{
    struct Row {
        uint8_t startToEnd;
        int32_t candidate;
        int32_t direction;
        bool passable;
        bool penalised;
    };
    // With startToEnd 1, candidate 0 fits direction 1 and candidate 1 fits direction 2; with 0 it
    // is the reverse. Candidate 2 is penalised in none of the rows. The last row equals the first
    // but for passableNode2, which lifts the penalty.
    const std::vector<Row> rows = {
        {1, 0, 2, true, true},  {1, 0, 1, true, false}, {1, 1, 1, true, true},  {1, 1, 2, true, false},
        {0, 0, 1, true, true},  {0, 0, 2, true, false}, {0, 1, 2, true, true},  {0, 1, 1, true, false},
        {1, 2, 1, true, false}, {1, 2, 2, true, false}, {0, 2, 1, true, false}, {1, 0, 2, false, false},
    };
    for (const Row& row : rows) {
        core::dlm::LaneInfo lane;
        lane.startToEnd = row.startToEnd;
        lane.direction = row.direction;
        lane.passableNode1 = 1;
        lane.passableNode2 = row.passable ? 1 : 0;
        EXPECT_EQ(row.penalised, DirectionPenalty::penalised(lane, row.candidate))
            << int(row.startToEnd) << " " << row.candidate << " " << row.direction;
    }
    auto details = std::make_unique<LaneMatchDetails>();
    details->pcpCount = 1;
    // Filled by position, so a new field order in LaneInfo can change this case without an error.
    // The lane has to read like the first row to collect the 100.
    details->pcps[0].laneInfo = {1, 0, 1, 0, 1, 2, 1, 1};
    DirectionPenalty().apply(*details, 0);
    EXPECT_DOUBLE_EQ(100.0, details->pcps[0].score);
}

TEST(EvaluatorsTest, LaneTypePenalties)
{
    auto details = std::make_unique<LaneMatchDetails>();
    const std::vector<std::pair<int32_t, double>> rows = {{0, 100.0}, {1, 0.0}, {2, 0.0}, {3, 0.0}, {4, 0.0},
                                                          {5, 100.0}, {6, 100.0}, {7, 100.0}, {8, 0.0}};
    details->pcpCount = static_cast<uint32_t>(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        details->pcps[i].laneInfo.laneType = rows[i].first;
    }
    core::evaluators::LaneTypeEvaluator().evaluate(*details);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_DOUBLE_EQ(rows[i].second, details->pcps[i].score) << rows[i].first;
    }
}

TEST(EvaluatorsTest, PositionDistance)
{
    auto details = std::make_unique<LaneMatchDetails>();
    details->position = PredictedPosition{1000, 0.0, 10.0, 50.0, kNaN, kNaN};
    details->pcpCount = 1;
    const geos::geom::Coordinate east = destinationPoint({10.0, 50.0}, 90.0, 3.0);
    details->pcps[0].longitude = east.x;
    details->pcps[0].latitude = east.y;
    details->result.state = FULL_MATCH;
    details->result.probability = 0.5;
    details->result.laneLongitude = 10.0;
    details->result.laneLatitude = 50.0;
    // No movement: no carry-over, confidence 0.2.
    EXPECT_DOUBLE_EQ(0.0, core::evaluators::PosDistEvaluator::carryOver(*details, details->pcps[0]));
    EXPECT_DOUBLE_EQ(0.2, core::evaluators::PosDistEvaluator::positionConfidence(*details));
    // Moved 4 m north: the previous lane point carried there lies 5 m from the hypothesis.
    details->position.movementBearing = 0.0;
    details->position.movementDistance = 4.0;
    details->position.latitude = destinationPoint({10.0, 50.0}, 0.0, 4.0).y;
    // 3 m east and 4 m north make 5 m; its square times the previous probability is 12.5.
    EXPECT_NEAR(25.0 * 0.5, core::evaluators::PosDistEvaluator::carryOver(*details, details->pcps[0]), 0.05);
    // The previous vehicle position carried 4 m north lands on the current one, so movement and
    // position agree and the confidence is 1.
    details->result.vehiclePosition = PredictedPosition{0, 0.0, 10.0, 50.0, 0.0, 0.0};
    EXPECT_NEAR(1.0, core::evaluators::PosDistEvaluator::positionConfidence(*details), 1e-3);
    core::evaluators::PosDistEvaluator().evaluate(*details);
    EXPECT_NEAR(12.5, details->pcps[0].score, 0.05);  // with a lane the distance weight is 0

    // Without a previous lane: no carry-over, 0.4 x the distance to the current position.
    details->result.state = 0;
    // Drops the 12.5 from before. The next line puts the hypothesis level with the vehicle, so it
    // is 3 m away, not 5.
    details->pcps[0].score = 0.0;
    details->pcps[0].latitude = details->position.latitude;
    core::evaluators::PosDistEvaluator().evaluate(*details);
    EXPECT_NEAR(0.4 * 3.0, details->pcps[0].score, 0.01);
}
