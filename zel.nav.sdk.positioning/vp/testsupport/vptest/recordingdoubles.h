// Recording doubles of lane matching and the candidate evaluators: a lane-match processor, an
// observer of the SD lane-matching controller and one of the map matcher's evaluator calls that write
// every call, in order, into one shared call log.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "sdlm/SdLmController.h"
#include "vp/lanematching/ILaneMatchProcessor.h"
#include "zel/pos/vp/vpplout.h"

namespace vptest {

/// Calls in the order they were made, as "lmp.<operation>", "sdlm.<operation>" or "eval.<operation>".
class CallLog {
public:
    void add(const std::string& entry) { m_Entries.push_back(entry); }
    const std::vector<std::string>& entries() const { return m_Entries; }
    void clear() { m_Entries.clear(); }

private:
    std::vector<std::string> m_Entries;
};

class RecordingLaneMatchProcessor : public vp::lanematching::ILaneMatchProcessor {
public:
    explicit RecordingLaneMatchProcessor(CallLog& log) : m_Log(log) {}

    void addCandidate(const PLOutCandidate&, uint32_t ui32TimeStamp) override;
    void clearCandidates() override;
    void storeEnhancedPosition(const PLFLData&, uint32_t ui32TimeStamp) override;
    void setCameraLaneData(const zel::nav::sdk::positioning::CameraInputData& cameraData,
                           uint32_t ui32TimeStamp) override;
    int32_t transformSegmentsToLMStructure(std::vector<LMSegment>&, uint32_t ui32Flags,
                                           uint32_t ui32TimeStamp) override;
    void runLaneMatching(int32_t i32CandidateIndex) override;
    const CandidateLaneData& getLaneResult() const override;
    CandidateLaneData& getLaneResult() override;
    const zel::nav::sdk::positioning::lanematching::LaneMatchResult& getLaneMatchResult() const override
    {
        return laneMatchResult;
    }
    const zel::nav::sdk::positioning::lanematching::LaneMatchDetails& getLaneMatchDetails() const override
    {
        return *laneMatchDetails;
    }
    uint8_t getTransformResult() const override { return 0; }
    std::vector<zel::nav::sdk::positioning::lanematching::core::dlm::Segment*> getSegments() const override
    {
        return {};
    }
    std::vector<zel::nav::sdk::positioning::lanematching::BvLine> getBvLines() const override { return {}; }
    zel::common::system::Mutex& getMutex() override;
    void getRefreshFlag(bool& bRefresh) override;
    bool hasNoSegments() override;
    void setCandidateDirection(int32_t i32Direction) override;

    /// What the double answers.
    CandidateLaneData laneResult;
    bool refresh = false;
    bool noSegments = true;
    /// The last camera data handed over, and its fill.
    uint64_t cameraFill = 0;
    zel::nav::sdk::positioning::lanematching::LaneMatchResult laneMatchResult;
    std::unique_ptr<zel::nav::sdk::positioning::lanematching::LaneMatchDetails> laneMatchDetails =
        std::make_unique<zel::nav::sdk::positioning::lanematching::LaneMatchDetails>();

private:
    CallLog& m_Log;
    zel::common::system::Mutex m_Mutex;
};

/// Installs itself as the observer of every SD lane-matching controller while it lives.
class RecordingSdLmObserver : public ISdLmCallObserver {
public:
    explicit RecordingSdLmObserver(CallLog& log);
    ~RecordingSdLmObserver() override;
    RecordingSdLmObserver(const RecordingSdLmObserver&) = delete;
    RecordingSdLmObserver& operator=(const RecordingSdLmObserver&) = delete;

    void onSdLmCall(const char* pszOperation, uint32_t ui32Value) override;

private:
    CallLog& m_Log;
};

/// Installs itself as the observer of the map matcher's evaluator calls while it lives.
class RecordingEvaluatorObserver : public IPLEvaluatorCallObserver {
public:
    explicit RecordingEvaluatorObserver(CallLog& log);
    ~RecordingEvaluatorObserver() override;
    RecordingEvaluatorObserver(const RecordingEvaluatorObserver&) = delete;
    RecordingEvaluatorObserver& operator=(const RecordingEvaluatorObserver&) = delete;

    void onEvaluatorCall(const char* pszOperation, uint32_t ui32Value) override;

private:
    CallLog& m_Log;
};

}  // namespace vptest
