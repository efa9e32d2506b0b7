// ILaneMatchProcessor: the engine-side interface of the HD lane-match processor that the
// map-matching core drives in its lane step.
#pragma once

#include <cstdint>
#include <vector>

#include "lanematching/LaneMatchRecords.h"
#include "lanematching/core/dlm/LaneModel.h"
#include "sdlm/CandidateLaneData.h"
#include "zel/common/system/Mutex.h"
#include "zel/nav/sdk/positioning/CameraInputData.h"
#include "zel/pos/vp/vpplfwd.h"

namespace vp::lanematching {

/// The slots the core calls, in slot order after the destructor pair.
class ILaneMatchProcessor {
public:
    virtual ~ILaneMatchProcessor() = default;

    virtual void addCandidate(const PLOutCandidate& candidate, uint32_t ui32TimeStamp) = 0;
    virtual void clearCandidates() = 0;
    virtual void storeEnhancedPosition(const PLFLData& flData, uint32_t ui32TimeStamp) = 0;
    virtual void setCameraLaneData(const zel::nav::sdk::positioning::CameraInputData& cameraData,
                                   uint32_t ui32TimeStamp) = 0;
    /// Converts the lane-matching segment pool; the result is not used by the core.
    virtual int32_t transformSegmentsToLMStructure(std::vector<LMSegment>& segments, uint32_t ui32Flags,
                                                   uint32_t ui32TimeStamp) = 0;
    virtual void runLaneMatching(int32_t i32CandidateIndex) = 0;
    virtual const CandidateLaneData& getLaneResult() const = 0;
    virtual CandidateLaneData& getLaneResult() = 0;
    virtual const zel::nav::sdk::positioning::lanematching::LaneMatchResult& getLaneMatchResult() const = 0;
    virtual const zel::nav::sdk::positioning::lanematching::LaneMatchDetails& getLaneMatchDetails() const = 0;
    virtual uint8_t getTransformResult() const = 0;
    /// The lane model's segments (owned by the processor).
    virtual std::vector<zel::nav::sdk::positioning::lanematching::core::dlm::Segment*> getSegments() const = 0;
    /// The camera lines of the current frame in map coordinates.
    virtual std::vector<zel::nav::sdk::positioning::lanematching::BvLine> getBvLines() const = 0;
    /// Held by the core for the whole hand-over of its lane step.
    virtual zel::common::system::Mutex& getMutex() = 0;
    /// Writes whether the core should fetch its segment pool again.
    virtual void getRefreshFlag(bool& bRefresh) = 0;
    virtual bool hasNoSegments() = 0;
    virtual void setCandidateDirection(int32_t i32Direction) = 0;
};

}  // namespace vp::lanematching
