// IDataProvider: the lane-matching steps' questions about the current lane model.
#pragma once

#include <cstdint>
#include <vector>

#include <geos/geom/Envelope.h>
#include <geos/geom/Geometry.h>

#include "lanematching/core/dlm/LaneModel.h"

namespace zel::nav::sdk::positioning::lanematching {
// A forward declaration is enough, because the interface only takes the frame by reference.
struct LaneMatchFrame;
}

namespace zel::nav::sdk::positioning::lanematching::core::dlm {

// Gives the matching steps access to the segments and lanes last handed over. The segments belong
// to LaneMatchingController, which deletes them, so callers must not delete the returned pointers
// or keep them beyond a change of the segment set.
class IDataProvider {
public:
    virtual ~IDataProvider() = default;

    // Must not delete the segments: the controller calls this right before it sets the same, still
    // living pointers again.
    virtual void clearSegments() = 0;
    virtual Segment* findSegment(uint64_t segmentId) const = 0;
    virtual std::vector<Segment*> getSegmentsAlongLane(const LaneMatchFrame& frame) const = 0;
    virtual Lane* findLane(uint64_t laneId) const = 0;
    virtual std::vector<Segment*> getSegmentsByState(const geos::geom::Geometry* area) const = 0;
    virtual std::vector<Segment*> querySegments(const geos::geom::Envelope& envelope) const = 0;
    virtual std::vector<Lane*> getLanesByIds(const std::vector<uint64_t>& laneIds) const = 0;
    virtual std::vector<Lane*> getSuccessorLanes(const Lane& lane) const = 0;
    virtual std::vector<Lane*> getSuccessorLanesById(uint64_t laneId) const = 0;
    virtual std::vector<Lane*> getPredecessorLanes(const Lane& lane) const = 0;
    virtual std::vector<Lane*> getPredecessorLanesById(uint64_t laneId) const = 0;
    virtual std::vector<std::vector<Lane*>> getLaneSequences(const Lane& lane, double maximumLength) const = 0;
    virtual void setSegments(const std::vector<Segment*>& segments) = 0;
    // An empty list means that no lane model is loaded; the controller then does not count the
    // cycle towards segment upkeep.
    virtual std::vector<Segment*> getSegments() const = 0;

protected:
    IDataProvider() = default;
    IDataProvider(const IDataProvider&) = default;
    IDataProvider& operator=(const IDataProvider&) = default;
};

}  // namespace zel::nav::sdk::positioning::lanematching::core::dlm
