// LaneDataProvider: answers lane-model queries over the controller's segments, which it never
// owns (non-owning pointers in the controller's order).
#pragma once

#include "lanematching/core/dlm/IDataProvider.h"

namespace zel::nav::sdk::positioning::lanematching {

class LaneDataProvider : public core::dlm::IDataProvider {
public:
    using Segment = core::dlm::Segment;
    using Lane = core::dlm::Lane;

    LaneDataProvider() = default;
    LaneDataProvider(const LaneDataProvider&) = default;
    LaneDataProvider& operator=(const LaneDataProvider&) = default;

    void clearSegments() override;
    Segment* findSegment(uint64_t segmentId) const override;
    /// The current lane's segment, and those of its successors when the vehicle is near its end.
    std::vector<Segment*> getSegmentsAlongLane(const LaneMatchFrame& frame) const override;
    /// The match of the last segment that holds the id.
    Lane* findLane(uint64_t laneId) const override;
    /// Current segments at the front (last first), then the segments ahead.
    std::vector<Segment*> getSegmentsByState(const geos::geom::Geometry* area) const override;
    /// No spatial index: always empty.
    std::vector<Segment*> querySegments(const geos::geom::Envelope& envelope) const override;
    std::vector<Lane*> getLanesByIds(const std::vector<uint64_t>& laneIds) const override;
    std::vector<Lane*> getSuccessorLanes(const Lane& lane) const override;
    std::vector<Lane*> getSuccessorLanesById(uint64_t laneId) const override;
    std::vector<Lane*> getPredecessorLanes(const Lane& lane) const override;
    std::vector<Lane*> getPredecessorLanesById(uint64_t laneId) const override;
    std::vector<std::vector<Lane*>> getLaneSequences(const Lane& lane, double maximumLength) const override;
    void setSegments(const std::vector<Segment*>& segments) override;
    std::vector<Segment*> getSegments() const override;

private:
    /// Lanes of other segments than the found lane's that the test relates to it.
    template <class Test>
    std::vector<Lane*> relatedLanes(uint64_t laneId, const Test& test) const;

    std::vector<Segment*> m_segments;
};

}  // namespace zel::nav::sdk::positioning::lanematching
