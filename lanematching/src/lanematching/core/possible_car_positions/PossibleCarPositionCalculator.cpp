/*
 * Unpacks a cycle's details record into the wrapper, camera view and map crossings that a derived
 * calculator's calculatePositions needs; hypotheses and count are written straight back into that
 * record.
 */
#include "lanematching/core/possible_car_positions/PossibleCarPositionCalculator.h"

namespace zel::nav::sdk::positioning::lanematching::core::possible_car_positions {

void PossibleCarPositionCalculator::calculate(LaneMatchDetails& details)
{
    const ortho_intersection::OrthoLineWrapper wrapper(details.orthoLine);
    const BvCrossings camera{details.bvCrossings.data(), static_cast<int32_t>(details.bvCount)};
    calculatePositions(details.pcps, details.pcpCount, wrapper, camera, ortho_intersection::mapCrossingsOf(details));
}

}  // namespace zel::nav::sdk::positioning::lanematching::core::possible_car_positions
