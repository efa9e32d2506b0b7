// MapIntersectionInfoFactory: the crossings of the map's lane centre lines and lane boundaries
// with the ortho line, sorted across the road, for lanes running along the driving direction.
#pragma once

#include <vector>

#include "lanematching/LaneMatchRecords.h"
#include "lanematching/core/dlm/IDataProvider.h"
#include "lanematching/core/ortho_intersection/OrthoLineWrapper.h"

namespace zel::nav::sdk::positioning::lanematching::core::ortho_intersection {

class MapIntersectionInfoFactory {
public:
    MapIntersectionInfoFactory(const dlm::IDataProvider& provider, double bufferDistance, double maxAngle);
    virtual ~MapIntersectionInfoFactory() = default;

    /// Fills the details' map-crossing list (at most 64); false, with an empty list, when the
    /// buffer fails or no segment with lanes or groups lies near the line.
    bool calculate(LaneMatchDetails& details, const OrthoLineWrapper& wrapper, const LaneMatchFrame& frame) const;

    /// The entry of the lane's centre line; false when it has none or it runs across the road.
    bool laneCrossing(const dlm::Lane& lane, const OrthoLineWrapper& wrapper, double vehicleHeading,
                      MapIntersectionInfo& entry) const;
    bool boundaryCrossing(const dlm::LaneBoundary& boundary, const OrthoLineWrapper& wrapper, double vehicleHeading,
                          MapIntersectionInfo& entry) const;

private:
    /// The crossing point and the map line's heading there, when it runs along the vehicle.
    bool alongCrossing(const geos::geom::LineString* line, const OrthoLineWrapper& wrapper, double vehicleHeading,
                       MapIntersectionInfo& entry) const;
    /// The boundaries of a group in the working list; false when none crossed.
    bool addGroup(const dlm::LaneBoundaryGroup* group, const OrthoLineWrapper& wrapper, double vehicleHeading,
                  std::vector<MapIntersectionInfo>& found, double& low, double& high) const;

    const dlm::IDataProvider& m_provider;
    double m_bufferDistance;
    double m_maxAngle;
};

}  // namespace zel::nav::sdk::positioning::lanematching::core::ortho_intersection
