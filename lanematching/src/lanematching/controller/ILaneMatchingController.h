// ILaneMatchingController: what the lane-match processor asks of the HD lane-matching controller.
#pragma once

#include <cstdint>
#include <vector>

#include "lanematching/LMSegment.h"
#include "lanematching/LaneMatchRecords.h"
#include "lanematching/core/dlm/LaneModel.h"
#include "sdlm/CandidateLaneData.h"
#include "zel/nav/sdk/positioning/CameraInputData.h"
#include "zel/nav/sdk/positioning/PositionCandidate.h"

namespace zel::nav::sdk::positioning::lanematching::interface {

/// The result of a cycle; its code is always 0, its effects are the published records.
struct SdkResult {
    int32_t code = 0;
};

/// The published candidate list with the three values that follow it.
struct PublishedCandidates {
    std::vector<PositionCandidate> candidates;
    uint32_t first = 0;
    uint32_t second = 0;
    uint64_t third = 0;
};

class ILaneMatchingController {
public:
    virtual ~ILaneMatchingController() = default;

    /// Takes the camera frame of this step; false when no frame is recent enough.
    virtual bool setCameraLaneData(const CameraInputData& frames, uint32_t now) = 0;
    virtual SdkResult runLaneMatching(const std::vector<PositionCandidate>& candidates,
                                      const EnhancedPosition* position, uint8_t index) = 0;
    virtual uint8_t transformSegmentsToLMStructure(const std::vector<LMSegment>& pool, uint32_t flags,
                                                   uint32_t timeStamp) = 0;
    virtual PositionCandidate getCandidate() const = 0;
    virtual const CandidateLaneData& getLaneResult() const = 0;
    virtual CandidateLaneData& getLaneResult() = 0;
    virtual PublishedCandidates getCandidates() const = 0;
    virtual const LaneMatchResult& getLaneMatchResult() const = 0;
    virtual const LaneMatchDetails& getLaneMatchDetails() const = 0;
    virtual uint8_t getTransformResult() const = 0;
    virtual std::vector<core::dlm::Segment*> getSegments() const = 0;
    virtual std::vector<BvLine> getBvLines() const = 0;
    virtual void getRefreshFlag(bool& refresh) const = 0;
    virtual void setCandidateDirection(int32_t direction) = 0;
    virtual bool hasNoSegments() const = 0;

protected:
    ILaneMatchingController() = default;
    ILaneMatchingController(const ILaneMatchingController&) = default;
    ILaneMatchingController& operator=(const ILaneMatchingController&) = default;
};

}  // namespace zel::nav::sdk::positioning::lanematching::interface
