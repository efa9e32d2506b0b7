// Test support of the cross-section steps: a vehicle at (10, 50) heading north, map lanes and
// boundaries and camera lines laid at given lateral offsets of its ortho line.
#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "lanematching/LaneDataProvider.h"
#include "lanematching/LaneMatchRecords.h"
#include "lanematching/core/central/CoreFunctionParams.h"
#include "lanematching/core/ortho_intersection/OrthoLineWrapper.h"
#include "lanemodelfixture.h"

namespace lmtest {

/// A boundary across the road: lateral offset (metres) and marking type.
using BoundaryAt = std::pair<double, int32_t>;

class Road {
public:
    Road();

    /// A line 40 m long crossing the ortho line at lateral offset s, at `angle` degrees to the heading.
    core::dlm::LinePtr lineAt(double s, double angle = 0.0) const;
    /// The point of the ortho line whose lateral offset (as the crossings measure it) is s.
    geos::geom::Coordinate pointAt(double s) const;

    core::dlm::Segment* addSegment(uint64_t id, int32_t state = core::dlm::Segment::kCurrent);
    /// A lane of the segment with its centre line at offset `centre` and boundary groups at the
    /// offsets given (a side without boundaries gets an empty group).
    core::dlm::Lane* addLane(core::dlm::Segment* segment, double centre, const std::vector<BoundaryAt>& left,
                             const std::vector<BoundaryAt>& right, double angle = 0.0, int32_t laneType = 1);
    /// Lanes side by side between consecutive boundaries (type 1), each lane its own groups.
    void addRoad(core::dlm::Segment* segment, const std::vector<double>& boundaries);
    /// A camera line of the frame crossing at offset s.
    void addCameraLine(double s, int32_t markingType = 1, double quality = 0.9);

    const geos::geom::Coordinate vehicle{10.0, 50.0};
    const double heading = 0.0;
    core::central::CoreFunctionParams params;
    Segments segments;
    LaneDataProvider provider;
    std::unique_ptr<LaneMatchFrame> frame = std::make_unique<LaneMatchFrame>();
    std::unique_ptr<LaneMatchDetails> details = std::make_unique<LaneMatchDetails>();

private:
    core::dlm::LaneBoundaryGroup* group(core::dlm::Segment* segment, const std::vector<BoundaryAt>& boundaries);

    OrthoLine m_line;
    std::unique_ptr<core::ortho_intersection::OrthoLineWrapper> m_wrapper;
    /// Offsets along the line are spherical, lateral offsets ellipsoidal: their ratio.
    double m_scale = 1.0;
    uint64_t m_nextLaneId = 1;
};

}  // namespace lmtest
