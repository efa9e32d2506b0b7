// The candidates that stand for a position of the vehicle, and the best of them.
#include "hybridmap/engine/VehiclePosition.h"

#include <gtest/gtest.h>

#include <vector>

namespace hybridmap {
namespace {

using Candidate = zel::nav::sdk::positioning::PositionCandidate;
using zel::nav::middleware::interface::types::GeoPosition;

Candidate at(double latDeg, double lonDeg, std::uint16_t probability)
{
    // Probability also serves as a tag: the ranking test recognises the returned candidate by this
    // number.
    Candidate candidate;
    candidate.position = GeoPosition(latDeg, lonDeg);
    candidate.probability = probability;
    return candidate;
}

TEST(VehiclePosition, OnlyLatitudeAndLongitudeBothZeroAreNoPosition)
{
    struct Case {
        double latDeg, lonDeg;
        bool position;
    };
    // Probability stays at 1 throughout, so only the coordinates can decide the result. One zero
    // alone still counts as a position: 43.73,0 lies on the zero meridian and 0,7.42 on the
    // equator.
    for (const Case& c : {Case{0, 0, false}, Case{43.73, 0, true}, Case{0, 7.42, true}, Case{-33.9, -70.6, true}}) {
        EXPECT_EQ(hasVehiclePosition(at(c.latDeg, c.lonDeg, 1)), c.position) << c.latDeg << "," << c.lonDeg;
    }
}

TEST(VehiclePosition, TheBestIsTheFirstCandidateWithAPosition)
{
    struct Case {
        const char* name;
        std::vector<Candidate> candidates;
        int best;  // probability of the expected best, -1 for none
    };
    // Probabilities rise along each list, so picking the highest one would fail: the third case
    // expects 1 although 2 follows, and the fourth expects 2 although 3 follows.
    const std::vector<Case> cases{
        {"none", {}, -1},
        {"all at 0,0", {at(0, 0, 1), at(0, 0, 2)}, -1},
        {"the first has one", {at(43.7, 7.4, 1), at(43.8, 7.5, 2)}, 1},
        {"the first at 0,0 is passed over", {at(0, 0, 1), at(43.7, 7.4, 2), at(43.8, 7.5, 3)}, 2},
    };
    for (const Case& c : cases) {
        const Candidate* best = bestWithVehiclePosition(c.candidates);
        if (c.best < 0) {
            EXPECT_EQ(best, nullptr) << c.name;
        } else {
            // ASSERT ends the test here on a null result, because the next line dereferences it.
            ASSERT_NE(best, nullptr) << c.name;
            EXPECT_EQ(best->probability, c.best) << c.name;
        }
    }
}

}  // namespace
}  // namespace hybridmap
