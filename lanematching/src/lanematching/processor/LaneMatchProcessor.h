// LaneMatchProcessor: the map matcher's way into HD lane matching. Keeps the inputs of a cycle
// (candidates, enhanced position), owns the data provider and the controller, forwards to it and
// offers the mutex under which the map matcher runs the cycle.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "lanematching/LaneDataProvider.h"
#include "lanematching/LaneMatchRecords.h"
#include "lanematching/controller/LaneMatchingController.h"
#include "vp/lanematching/ILaneMatchProcessor.h"
#include "zel/common/logging/Logger.h"
#include "zel/common/system/Mutex.h"
#include "zel/nav/sdk/positioning/PositionCandidate.h"

namespace zel::nav::sdk::positioning::lanematching {

// A cycle runs clearCandidates, addCandidate, storeEnhancedPosition, runLaneMatching and then the
// result getters. The methods here take no lock themselves; the caller holds the mutex from
// getMutex across the whole sequence.
class LaneMatchProcessor : public vp::lanematching::ILaneMatchProcessor {
public:
    // Public so that others can reach the same log writer by name, as the tests do to capture the
    // speed errors.
    static constexpr const char* kLoggerName = "LaneMatchProcessorLogger";

    LaneMatchProcessor();
    ~LaneMatchProcessor() override;
    // The controller holds the address of this object's m_provider, so a processor must stay where
    // it was built.
    LaneMatchProcessor(const LaneMatchProcessor&) = delete;
    LaneMatchProcessor& operator=(const LaneMatchProcessor&) = delete;

    void addCandidate(const PLOutCandidate& candidate, uint32_t ui32TimeStamp) override;
    // Drops the candidates only; the enhanced position stays until the next storeEnhancedPosition
    // replaces it.
    void clearCandidates() override { m_candidates.clear(); }
    void storeEnhancedPosition(const PLFLData& flData, uint32_t ui32TimeStamp) override;
    void setCameraLaneData(const CameraInputData& cameraData, uint32_t ui32TimeStamp) override;
    int32_t transformSegmentsToLMStructure(std::vector<LMSegment>& segments, uint32_t ui32Flags,
                                           uint32_t ui32TimeStamp) override;
    void runLaneMatching(int32_t i32CandidateIndex) override;
    const CandidateLaneData& getLaneResult() const override { return m_controller->getLaneResult(); }
    // Hands on a writable reference, so a caller can replace the HD lane result in place and later
    // readers see the replacement.
    CandidateLaneData& getLaneResult() override { return m_controller->getLaneResult(); }
    const LaneMatchResult& getLaneMatchResult() const override { return m_controller->getLaneMatchResult(); }
    const LaneMatchDetails& getLaneMatchDetails() const override { return m_controller->getLaneMatchDetails(); }
    uint8_t getTransformResult() const override { return m_controller->getTransformResult(); }
    std::vector<core::dlm::Segment*> getSegments() const override { return m_controller->getSegments(); }
    std::vector<BvLine> getBvLines() const override { return m_controller->getBvLines(); }
    zel::common::system::Mutex& getMutex() override { return m_mutex; }
    void getRefreshFlag(bool& bRefresh) override { m_controller->getRefreshFlag(bRefresh); }
    bool hasNoSegments() override { return m_controller->hasNoSegments(); }
    void setCandidateDirection(int32_t i32Direction) override { m_controller->setCandidateDirection(i32Direction); }

    const std::vector<PositionCandidate>& candidates() const { return m_candidates; }
    const EnhancedPosition& enhancedPosition() const { return m_enhanced; }
    /// The controller (tests).
    LaneMatchingController& controller() { return *m_controller; }

private:
    // Kept in the order of the addCandidate calls and growing until clearCandidates.
    std::vector<PositionCandidate> m_candidates;
    EnhancedPosition m_enhanced;
    // Declared ahead of m_provider although it depends on it; the constructor body and the
    // destructor therefore set the order of creation and release by hand.
    std::unique_ptr<LaneMatchingController> m_controller;
    // The controller works through a plain pointer to this member and must not outlive it.
    LaneDataProvider m_provider;
    zel::common::system::Mutex m_mutex;
    zel::common::logging::Logger m_logger{kLoggerName};
};

/// 1e-5 degree to 360/2^32-degree units, truncated towards zero.
int32_t toGeoUnits(int32_t value);

}  // namespace zel::nav::sdk::positioning::lanematching
