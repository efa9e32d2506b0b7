// Camera-line crossings of the ortho line.
#include "lanematching/core/ortho_intersection/BvLineCalculator.h"

#include <algorithm>
#include <vector>

namespace zel::nav::sdk::positioning::lanematching::core::ortho_intersection {

// Collects one crossing per camera line that meets the ortho line, orders them by squared offset
// and only then publishes them with their count. The wrapper supplies the geometry. The count is
// zeroed first, so a frame without lines leaves an empty list.
void BvLineCalculator::calculate(const LaneMatchFrame& frame, LaneMatchDetails& details,
                                 const OrthoLineWrapper& wrapper) const
{
    // A negative lineCount becomes 0 before the cast; cast directly, -1 would turn into a huge
    // unsigned count.
    const auto lines = static_cast<std::size_t>(std::clamp<int32_t>(frame.lineCount, 0, LaneMatchFrame::kLines));
    details.bvCount = 0;
    if (lines == 0) {
        return;
    }
    std::vector<BvLineIntersection> found;
    found.reserve(LaneMatchDetails::kBvCrossings);
    // The bound on found keeps the later copy inside bvCrossings.
    for (std::size_t i = 0; i < lines && found.size() < LaneMatchDetails::kBvCrossings; ++i) {
        BvLineIntersection crossing;
        if (wrapper.intersectBvLine(frame.lines[i], crossing)) {
            found.push_back(crossing);
        }
    }
    std::sort(found.begin(), found.end(), [](const BvLineIntersection& a, const BvLineIntersection& b) {
        return a.squaredOffset < b.squaredOffset;
    });
    std::copy(found.begin(), found.end(), details.bvCrossings.begin());
    details.bvCount = static_cast<uint32_t>(found.size());
}

}  // namespace zel::nav::sdk::positioning::lanematching::core::ortho_intersection
