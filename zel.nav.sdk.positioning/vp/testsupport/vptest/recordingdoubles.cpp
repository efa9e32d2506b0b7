// Recording doubles of lane matching.
#include "vptest/recordingdoubles.h"

namespace vptest {

namespace {

// Writes one entry per call to a call log, so that a test can check which calls were made and in
// what order. The prefixes lmp., sdlm. and eval. tell the processor and the two observers apart
// when they share a log. The processor does no matching; its answers come from fields such as
// laneResult, refresh and noSegments. The observers register themselves on construction and pass
// null on destruction.
std::string entry(const char* pszOperation, uint64_t value)
{
    return std::string("lmp.") + pszOperation + "(" + std::to_string(value) + ")";
}

// Leaves out the parentheses: "lmp.getMutex" here, against "lmp.addCandidate(5000)" with a value.
std::string entry(const char* pszOperation)
{
    return std::string("lmp.") + pszOperation;
}

}  // namespace

void RecordingLaneMatchProcessor::addCandidate(const PLOutCandidate&, uint32_t ui32TimeStamp)
{
    m_Log.add(entry("addCandidate", ui32TimeStamp));
}

void RecordingLaneMatchProcessor::clearCandidates()
{
    m_Log.add(entry("clearCandidates"));
}

void RecordingLaneMatchProcessor::storeEnhancedPosition(const PLFLData&, uint32_t ui32TimeStamp)
{
    m_Log.add(entry("storeEnhancedPosition", ui32TimeStamp));
}

void RecordingLaneMatchProcessor::setCameraLaneData(const zel::nav::sdk::positioning::CameraInputData& cameraData,
                                                    uint32_t ui32TimeStamp)
{
    // Only the fill value is kept for the test; the rest of the camera data is dropped.
    cameraFill = cameraData.fill;
    m_Log.add(entry("setCameraLaneData", ui32TimeStamp));
}

int32_t RecordingLaneMatchProcessor::transformSegmentsToLMStructure(std::vector<LMSegment>&, uint32_t ui32Flags,
                                                                    uint32_t ui32TimeStamp)
{
    // Flags and time both go into the entry: flags 3 at 5000 end it with "(3)@5000".
    m_Log.add(entry("transformSegmentsToLMStructure", ui32Flags) + "@" + std::to_string(ui32TimeStamp));
    // After this call hasNoSegments() answers false until a test sets the field again; the
    // segments themselves are ignored.
    noSegments = false;
    return 0;
}

void RecordingLaneMatchProcessor::runLaneMatching(int32_t i32CandidateIndex)
{
    // A negative index is widened as unsigned, so -1 is logged as 18446744073709551615.
    m_Log.add(entry("runLaneMatching", static_cast<uint64_t>(i32CandidateIndex)));
}

const CandidateLaneData& RecordingLaneMatchProcessor::getLaneResult() const
{
    // This const overload leaves no entry, while the other one does, so what is logged depends on
    // whether the caller's access is const.
    return laneResult;
}

CandidateLaneData& RecordingLaneMatchProcessor::getLaneResult()
{
    m_Log.add(entry("getLaneResult"));
    return laneResult;
}

zel::common::system::Mutex& RecordingLaneMatchProcessor::getMutex()
{
    // Records that the mutex was asked for, not that it was locked.
    m_Log.add(entry("getMutex"));
    return m_Mutex;
}

void RecordingLaneMatchProcessor::getRefreshFlag(bool& bRefresh)
{
    m_Log.add(entry("getRefreshFlag"));
    // Reading does not reset the flag; it stays as the test set it.
    bRefresh = refresh;
}

bool RecordingLaneMatchProcessor::hasNoSegments()
{
    m_Log.add(entry("hasNoSegments"));
    return noSegments;
}

void RecordingLaneMatchProcessor::setCandidateDirection(int32_t i32Direction)
{
    // Negative directions are logged as large unsigned numbers, as in runLaneMatching().
    m_Log.add(entry("setCandidateDirection", static_cast<uint64_t>(i32Direction)));
}

RecordingSdLmObserver::RecordingSdLmObserver(CallLog& log) : m_Log(log)
{
    SdLmController::setCallObserver(this);
}

RecordingSdLmObserver::~RecordingSdLmObserver()
{
    // Passes null without checking who is registered, so the lifetimes of two such observers
    // should not overlap.
    SdLmController::setCallObserver(nullptr);
}

void RecordingSdLmObserver::onSdLmCall(const char* pszOperation, uint32_t ui32Value)
{
    m_Log.add(std::string("sdlm.") + pszOperation + "(" + std::to_string(ui32Value) + ")");
}

RecordingEvaluatorObserver::RecordingEvaluatorObserver(CallLog& log) : m_Log(log)
{
    // The observer keeps only a reference to the log, which therefore has to outlive it.
    vpPLSetEvaluatorCallObserver(this);
}

RecordingEvaluatorObserver::~RecordingEvaluatorObserver()
{
    // Withdraws the pointer before the object is gone; as above, it does so whichever observer is
    // set.
    vpPLSetEvaluatorCallObserver(nullptr);
}

void RecordingEvaluatorObserver::onEvaluatorCall(const char* pszOperation, uint32_t ui32Value)
{
    m_Log.add(std::string("eval.") + pszOperation + "(" + std::to_string(ui32Value) + ")");
}

}  // namespace vptest
