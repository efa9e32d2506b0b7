// SdLmController: SD lane matching, a member of the map-matching object run once per lane step
// when SD lane matching is on. It keeps the step's inputs, the lane results, the state of the
// matcher and the lane data handed back; its components do the work of each step.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sdlm/CameraLaneFlags.h"
#include "sdlm/CandidateLaneData.h"
#include "sdlm/SdCameraLaneDetector.h"
#include "sdlm/SdLaneGroupFinder.h"
#include "sdlm/SdLaneMatchResult.h"
#include "sdlm/SdLaneMatchState.h"
#include "sdlm/SdLaneMatcher.h"
#include "zel/common/units/Distance.h"
#include "zel/pos/vp/records/camerasensormsg.h"
#include "zel/pos/vp/records/vpplfldata.h"
#include "zel/pos/vp/records/vpploutcandidate.h"

/// The marking symbol of an SD lane element's type byte.
std::string markingSymbol(uint8_t ui8Type);

/// Test hook: told of every input and cycle of every controller, in call order.
class ISdLmCallObserver {
public:
    virtual ~ISdLmCallObserver() = default;
    virtual void onSdLmCall(const char* pszOperation, uint32_t ui32Value) = 0;
};

class SdLmController {
public:
    /// `mapBasedCycles` stops counting here.
    static constexpr int8_t kMaxMapBasedCycles = 127;
    /// More map-based cycles than this since the count was cleared: a full match starts afresh.
    static constexpr int8_t kMapBasedCyclesForFreshStart = 10;
    /// More messages without a marking than this: the step matches from the map alone.
    static constexpr uint64_t kNoMarkingLimit = 11;

    SdLmController() = default;
    SdLmController(const SdLmController&) = delete;
    SdLmController& operator=(const SdLmController&) = delete;

    void setTimestamp(uint32_t ui32Timestamp);
    void setPOCandidate(const PLOutCandidate& candidate);
    /// Keeps a copy and hands the messages to the camera detector.
    void setCameraLines(const std::vector<zel::pos::vp::CameraSensorMessage>& messages);
    void setFLData(const PLFLData& data);
    /// One SD lane-matching cycle.
    void runCycle();
    /// A copy of the lane data of the last cycle.
    CandidateLaneData getResult() const { return laneData; }
    /// The lane-group set of the current result refers to another road feature.
    bool isFeatureReferenced() const { return currentResult.laneGroupSet.referenceFlag != 0; }
    PLOutCandidate getPOCandidate() const { return poCandidate; }
    PLFLData getFLData() const { return flData; }
    uint32_t getTimestamp() const { return timestamp; }
    const std::vector<zel::pos::vp::CameraSensorMessage>& getCameraLines() const { return cameraMessages; }
    void setSegmentListHandle(uint64_t ui64Handle) { laneGroupFinder.setSegmentListHandle(ui64Handle); }

    /// The success path of every matching step: the result becomes current, state FULL_MATCH.
    void acceptResult(const SdLaneMatchResult& result);
    /// Start of a cycle: the current result moves to the previous one.
    void prepareCycle();
    /// A matching step gives up: no current result, state 3.
    void resetResult();

    // The steps of the cycle, each inside its handler.
    void findLaneChangeUsingCamData();
    void findLaneGroupsBasedOnPOCand();
    bool findInitialResult();
    bool trackLaneMatchResult();
    bool mapBasedMatch();

    // End of the cycle: the lane data and the logs.
    void finishCycle();
    void updateCandidateLaneData();
    zel::common::units::Distance distTravelledOnLink() const;
    uint8_t getMapLaneIndex() const;
    /// 0: the set's map list with `mapLaneIndex` marked; 1: its lane groups with the current lane.
    std::string drawLanePicture(int iList) const;
    void logConsistency() const;
    void logCameraMarkings() const;
    void logCandidateLaneData(const CandidateLaneData& data) const;
    void logInitialResultfailed() const;
    void logFailedNoMap() const;
    bool isLaneJump() const;
    static bool isValidLaneIndex(uint8_t ui8Index, uint64_t ui64Count);

    /// Installs the observer of every controller (null: none).
    static void setCallObserver(ISdLmCallObserver* pObserver);

    // The controller's data; its components read and write it.
    uint8_t hasResult = 0;
    uint8_t hadResult = 0;
    uint32_t timestamp = 0;
    uint8_t mapLaneIndex = SdLaneMatchResult::kNoLane;
    PLOutCandidate poCandidate;
    SdLaneMatchResultList laneResults;
    PLFLData flData{};
    std::vector<zel::pos::vp::CameraSensorMessage> cameraMessages;
    std::vector<SegmentLaneGroup> laneGroupSets;
    SdLaneMatchResult currentResult;
    SdLaneMatchResult previousResult;
    int32_t state = SDLM_INVALID;
    int32_t previousState = SDLM_INVALID;
    int32_t laneResultCount = 0;
    uint8_t segmentAttributeFlag = 0;
    CameraLaneFlags cameraLaneFlags;
    uint8_t previousResultRelated = 0;
    uint8_t successorLanesUsed = 0;
    SdLaneGroupFinder laneGroupFinder;
    SdLaneMatcher laneMatcher;
    SdLaneResultBuilder laneResultBuilder;
    SdCameraLaneDetector cameraDetector;
    CandidateLaneData laneData;
    CandidateLaneData previousLaneData;
    int8_t mapBasedCycles = 0;
};
