// BvLineCalculator: the crossings of a cycle's camera lines with the ortho line, nearest first.
#pragma once

#include "lanematching/LaneMatchRecords.h"
#include "lanematching/core/ortho_intersection/OrthoLineWrapper.h"

namespace zel::nav::sdk::positioning::lanematching::core::ortho_intersection {

class BvLineCalculator {
public:
    virtual ~BvLineCalculator() = default;

    /// Fills the details' camera-crossing list (at most 64) sorted by squared offset.
    void calculate(const LaneMatchFrame& frame, LaneMatchDetails& details, const OrthoLineWrapper& wrapper) const;
};

}  // namespace zel::nav::sdk::positioning::lanematching::core::ortho_intersection
