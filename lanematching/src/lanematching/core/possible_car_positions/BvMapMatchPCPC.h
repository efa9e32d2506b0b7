// BvMapMatchPCPC: hypotheses that one of the nearest camera lines is one map boundary, the other
// lines paired by the match costs, scored by shift, distances and costs (lower is better).
#pragma once

#include <memory>

#include "lanematching/core/matching/BvMapMatch.h"
#include "lanematching/core/possible_car_positions/PossibleCarPositionCalculator.h"

namespace zel::nav::sdk::positioning::lanematching::core::possible_car_positions {

class BvMapMatchPCPC : public PossibleCarPositionCalculator {
public:
    BvMapMatchPCPC(const matching::BvMapMatchParams& params, int32_t anchorCount);
    BvMapMatchPCPC(std::unique_ptr<matching::BvMapMatch> match, int32_t anchorCount);

    void calculatePositions(PcpArray& pcps, uint32_t& pcpCount, const ortho_intersection::OrthoLineWrapper& wrapper,
                            const BvCrossings& camera, const ortho_intersection::MapCrossings& map) override;

    /// The score of a hypothesis at x under the shift with the costs of its pairs.
    double scorePosition(double shift, double x, double sumCost, const matching::Assignment& assignment) const;
    /// Appends a hypothesis for a lane and lateral position given from elsewhere (a held lane, a
    /// map-only choice): score 0, the point at that position on the vehicle's cross line, the
    /// entry's index as it was. False, with nothing changed, once all 32 entries are in use.
    static bool appendPosition(PcpArray& pcps, uint32_t& pcpCount, const ortho_intersection::OrthoLineWrapper& wrapper,
                               double lateralPosition, const core::dlm::LaneInfo& laneInfo);
    /// The map list ascending by offset and the camera list ascending by squared offset.
    static bool mapListInOrder(const ortho_intersection::MapCrossings& map);
    static bool cameraListInOrder(const BvCrossings& camera);

protected:
    /// The hypothesis of camera crossing `anchor` on boundary entry `boundary`, written into the
    /// entry when accepted.
    virtual bool pairAnchor(int32_t anchor, int32_t boundary, PossibleCarPosition& entry, int16_t index,
                            const ortho_intersection::OrthoLineWrapper& wrapper, const BvCrossings& camera,
                            const ortho_intersection::MapCrossings& map) const;

private:
    std::unique_ptr<matching::BvMapMatch> m_match;
    int32_t m_anchorCount;
};

}  // namespace zel::nav::sdk::positioning::lanematching::core::possible_car_positions
