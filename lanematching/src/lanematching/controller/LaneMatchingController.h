// LaneMatchingController: one HD lane-matching cycle (position, camera lines in map coordinates,
// crossings on the ortho line, the lane from camera or map) written into the lane result and the
// selected candidate; keeps the lane model's segments and asks for a new segment pool.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "lanematching/CameraLaneLine.h"
#include "lanematching/CameraLineTransformer.h"
#include "lanematching/ConstructionSiteTracker.h"
#include "lanematching/PcpEvaluation.h"
#include "lanematching/controller/ILaneMatchingController.h"
#include "lanematching/core/central/CoreFunction.h"
#include "lanematching/core/dlm/IDataProvider.h"
#include "lanematching/core/dlm/SegmentConverter.h"
#include "lanematching/core/matching/MapOnlyMatch.h"
#include "lanematching/core/position_input/PositionInput.h"

namespace zel::nav::sdk::positioning::lanematching {

/// The parameters of the position calculation and the PositionInput it owns.
class PositionCalculator {
public:
    PositionCalculator();

    core::position_input::PositionInputParams params;
    core::position_input::PositionInput input;
};

class LaneMatchingController : public interface::ILaneMatchingController {
public:
    /// The no-map cycles with segments after which the segment set is maintained.
    static constexpr uint16_t kNoMapCyclesBeforeUpkeep = 4;
    /// Camera frames older than this (frame time units) are not taken.
    static constexpr uint32_t kMaxFrameAge = 100;

    explicit LaneMatchingController(core::dlm::IDataProvider* provider);
    ~LaneMatchingController() override;
    LaneMatchingController(const LaneMatchingController&) = delete;
    LaneMatchingController& operator=(const LaneMatchingController&) = delete;

    bool setCameraLaneData(const CameraInputData& frames, uint32_t now) override;
    interface::SdkResult runLaneMatching(const std::vector<PositionCandidate>& candidates,
                                         const EnhancedPosition* position, uint8_t index) override;
    uint8_t transformSegmentsToLMStructure(const std::vector<LMSegment>& pool, uint32_t flags,
                                           uint32_t timeStamp) override;
    PositionCandidate getCandidate() const override { return m_candidate; }
    const CandidateLaneData& getLaneResult() const override { return m_laneData; }
    CandidateLaneData& getLaneResult() override { return m_laneData; }
    interface::PublishedCandidates getCandidates() const override { return m_published; }
    const LaneMatchResult& getLaneMatchResult() const override { return m_publishedResult; }
    const LaneMatchDetails& getLaneMatchDetails() const override { return *m_publishedDetails; }
    uint8_t getTransformResult() const override { return m_transformResult; }
    std::vector<core::dlm::Segment*> getSegments() const override { return m_provider->getSegments(); }
    std::vector<BvLine> getBvLines() const override;
    void getRefreshFlag(bool& refresh) const override { refresh = m_refresh != 0; }
    void setCandidateDirection(int32_t direction) override { m_frame->candidateDirection = direction; }
    bool hasNoSegments() const override { return m_provider->getSegments().empty(); }

    /// The camera lines of the step (one group per taken frame).
    const std::vector<CameraLaneLines>& cameraLines() const { return m_cameraLines; }
    const LaneMatchFrame& frame() const { return *m_frame; }
    uint16_t noMapCount() const { return m_noMapCount; }
    const std::vector<core::dlm::Segment*>& segments() const { return m_segments; }

protected:
    // The steps of a cycle, each run under its own guard: an exception is logged with the step's
    // name and the cycle goes on as after a step without result.
    /// The position of the cycle into the frame: 0 go on, 1 publish and stop, 2 stop.
    virtual int startPositionCalculator(uint64_t timeStamp);
    /// The step's camera lines into the frame's lines in map coordinates.
    virtual void startBVLineTransformer();
    /// The frame's crossings into its details, with the status of the camera lines.
    virtual void startLaneMatchCalculation();
    /// The frame's result from the map alone.
    virtual void startMapOnlyMatchCalculator();
    /// The frame's result from the hypotheses of the camera lines.
    virtual void findAndEvaluatePCPs();

    LaneMatchFrame& workingFrame() { return *m_frame; }

private:
    void noMapCycle(const PositionCandidate& candidate);
    void publishCycle(uint8_t index);
    void publishResult(uint8_t index);
    void logCycle() const;
    void releaseSegments();
    void handOverSegments();

    core::dlm::IDataProvider* m_provider;
    CameraLineTransformer m_transformer;
    PcpEvaluation m_evaluation;
    PositionCalculator m_position;
    std::unique_ptr<LaneMatchFrame> m_frame = std::make_unique<LaneMatchFrame>();
    std::vector<core::dlm::Segment*> m_segments;
    core::dlm::SegmentConverter m_converter;
    CandidateLaneData m_laneData;
    PositionCandidate m_candidate;
    LaneMatchResult m_publishedResult = initialLaneMatchResult();
    std::unique_ptr<LaneMatchDetails> m_publishedDetails = std::make_unique<LaneMatchDetails>();
    core::central::CoreFunctionParams m_coreParams;
    core::matching::MapOnlyMatchParams m_mapOnlyParams;
    std::unique_ptr<core::central::CoreFunction> m_core;
    std::unique_ptr<core::matching::MapOnlyMatch> m_mapOnly;
    std::vector<CameraLaneLines> m_cameraLines;
    std::vector<PositionCandidate> m_candidates;
    EnhancedPosition m_enhanced;
    interface::PublishedCandidates m_published;
    uint8_t m_transformResult = 0;
    std::unique_ptr<ConstructionSiteTracker> m_siteTracker;
    uint8_t m_refresh = 0;
    uint16_t m_noMapCount = 0;
};

/// The camera lane line of a camera record: the SDK stores curvature and lateral offset
/// unsigned, the line holds them signed (two's complement).
CameraLaneLine toCameraLaneLine(const CameraInputData::CameraLane& lane);
/// The lane-data code of a lane-model marking type (1..21), 25 for any other.
uint8_t markingTypeCode(int32_t markingType);
/// The lane-data code of a lane type.
uint32_t laneTypeCode(int32_t laneType);
/// The lane-change flags (left, right) of the two crossing values and the orientation flag.
std::pair<uint8_t, uint8_t> laneChangeFlags(int32_t left, int32_t right, uint8_t orientationFlag);
/// The lane result block of a cycle's result over the provider's segments: marks the matched
/// segment current and the previous one (`previousId`) behind; near the lane's end the look-ahead
/// check writes `refresh` (1 when no segment holds a successor lane, else 0).
CandidateLaneData laneDataOf(const LaneMatchResult& result, uint64_t previousId,
                             const core::dlm::IDataProvider& provider, uint8_t& refresh);
/// The lane message of a published cycle (empty for the states without one), before the state's name.
std::string laneMessage(int32_t state, uint8_t laneIndex, uint8_t lanes);
/// The map-crossing text of the log ("Lane Result = ").
std::string laneText(const LaneMatchDetails& details, const LaneMatchResult& result);
/// The camera-crossing text of the log ("Camera Result = ").
std::string cameraText(const LaneMatchDetails& details);

}  // namespace zel::nav::sdk::positioning::lanematching
