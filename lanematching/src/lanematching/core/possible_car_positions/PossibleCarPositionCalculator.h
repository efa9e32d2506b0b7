// The possible-car-position calculators: hypotheses of where the car is across the road from the
// camera and map crossings of a cycle.
#pragma once

#include <array>
#include <cstdint>

#include "lanematching/LaneMatchRecords.h"
#include "lanematching/core/ortho_intersection/CrossingLookups.h"
#include "lanematching/core/ortho_intersection/OrthoLineWrapper.h"

namespace zel::nav::sdk::positioning::lanematching::core::possible_car_positions {

/// The first `count` camera crossings, nearest first.
struct BvCrossings {
    const BvLineIntersection* entries = nullptr;
    int32_t count = 0;

    const BvLineIntersection& operator[](int32_t index) const { return entries[index]; }
};

using PcpArray = std::array<PossibleCarPosition, LaneMatchDetails::kPossibleCarPositions>;

class IPossibleCarPositionCalculator {
public:
    virtual ~IPossibleCarPositionCalculator() = default;

    /// Fills the details' hypotheses.
    virtual void calculate(LaneMatchDetails& details) = 0;
    virtual void calculatePositions(PcpArray& pcps, uint32_t& pcpCount, const ortho_intersection::OrthoLineWrapper& wrapper,
                                    const BvCrossings& camera, const ortho_intersection::MapCrossings& map) = 0;

protected:
    IPossibleCarPositionCalculator() = default;
    IPossibleCarPositionCalculator(const IPossibleCarPositionCalculator&) = default;
    IPossibleCarPositionCalculator& operator=(const IPossibleCarPositionCalculator&) = default;
};

class PossibleCarPositionCalculator : public IPossibleCarPositionCalculator {
public:
    void calculate(LaneMatchDetails& details) override;
};

}  // namespace zel::nav::sdk::positioning::lanematching::core::possible_car_positions
