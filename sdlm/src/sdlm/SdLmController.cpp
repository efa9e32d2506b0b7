// SdLmController: the step's inputs, the start of a cycle, the cycle and its guarded steps.
#include "sdlm/SdLmController.h"

#include <atomic>
#include <exception>

#include "sdlm/SdLmLoggers.h"
#include "zel/pos/vp/segment/vpplsegmentrecord.h"

using zel::common::logging::LogLevel;

namespace {

// Runs one matching cycle over the inputs stored by the setters and leaves its outcome in
// laneData. runCycle first moves the last result aside, lets the camera step choose a state and
// the lane-group step override it, then uses that state to pick map-based matching, tracking or
// initial detection. The components receive the controller itself and work on its public fields,
// so the order of the steps matters. Both the off-road and the on-road path end in finishCycle,
// which builds the lane data and keeps a copy for the next cycle's comparison.
const char* const kTxtOffRoad = "Best Lane Matched Candidate is OffRoad";
const char* const kTxtMapBasedMatch = "MAP_BASED_MATCH";
const char* const kTxtTrackFailed = "FAILED_SD_LANEMATCH in TrackLaneMatchResult";
const char* const kStepLaneGroups = "SdLmController::findLaneGroupsBasedOnPOCand() ";
const char* const kStepCamera = "SdLmController::findLaneChangeUsingCamData() ";
const char* const kStepInitial = "SdLmController::findInitialResult() ";
const char* const kStepTrack = "SdLmController::trackLaneMatchResult() ";
const char* const kStepMapBased = "SdLmController::mapBasedMatch() ";
const char* const kStepFinish = "SdLmController::finishCycle() ";

/// The on-road status of a PO candidate.
constexpr int32_t kOnRoad = 1;

// Shared by all controllers and not owned. The atomic covers the pointer alone, so an installed
// observer must stay alive until it is replaced.
std::atomic<ISdLmCallObserver*> g_pObserver{nullptr};

void notify(const char* pszOperation, uint32_t ui32Value = 0)
{
    // Loaded once, so that the null test and the call use the same pointer even if another thread
    // swaps it.
    ISdLmCallObserver* pObserver = g_pObserver.load();
    if (pObserver != nullptr) {
        pObserver->onSdLmCall(pszOperation, ui32Value);
    }
}

/// Runs one step; a standard exception is logged with the step's text and gives the neutral
/// outcome.
template <class Result, class Step>
Result guarded(const char* pszStep, Result neutral, const Step& step)
{
    // Only standard exceptions stop here; anything else thrown leaves the cycle. Members that the
    // step changed before throwing keep their new values.
    try {
        return step();
    } catch (const std::exception& e) {
        sdlm::logLine(sdlm::exceptionLogger(), LogLevel::Error,
                      [&](std::ostream& out) { out << pszStep << e.what(); });
        return neutral;
    }
}

void logInfo(const char* pszText)
{
    sdlm::logLine(sdlm::matchingLogger(), LogLevel::Info, [&](std::ostream& out) { out << pszText; });
}

}  // namespace

void SdLmController::setCallObserver(ISdLmCallObserver* pObserver)
{
    g_pObserver.store(pObserver);
}

void SdLmController::setTimestamp(uint32_t ui32Timestamp)
{
    timestamp = ui32Timestamp;
    notify("setTimestamp", ui32Timestamp);
}

void SdLmController::setPOCandidate(const PLOutCandidate& candidate)
{
    poCandidate = candidate;
    notify("setPOCandidate");
}

void SdLmController::setCameraLines(const std::vector<zel::pos::vp::CameraSensorMessage>& messages)
{
    cameraMessages = messages;
    cameraDetector.addMessages(messages);
    notify("setCameraLines", static_cast<uint32_t>(messages.size()));
}

void SdLmController::setFLData(const PLFLData& data)
{
    flData = data;
    notify("setFLData");
}

void SdLmController::acceptResult(const SdLaneMatchResult& result)
{
    currentResult = result;
    hasResult = 1;
    state = SDLM_FULL_MATCH;
}

void SdLmController::prepareCycle()
{
    // The flag, the result and the state are each saved before being cleared. mapBasedCycles is
    // left alone because it counts across cycles.
    hadResult = hasResult;
    hasResult = 0;
    laneGroupSets.clear();
    previousResult = currentResult;
    currentResult.reset();
    previousState = state;
    state = SDLM_INVALID;
    laneResultCount = 0;
    segmentAttributeFlag = 0;
    cameraLaneFlags.clear();
    previousResultRelated = 0;
    successorLanesUsed = 0;
}

// Leaves hadResult, previousResult and previousState as they are, unlike prepareCycle, so the rest
// of the cycle can still compare with the last one.
void SdLmController::resetResult()
{
    hasResult = 0;
    state = SDLM_RESET;
    currentResult.reset();
    laneGroupSets.clear();
    laneResultCount = 0;
    segmentAttributeFlag = 0;
    cameraLaneFlags.clear();
}

void SdLmController::findLaneChangeUsingCamData()
{
    guarded(kStepCamera, false, [&] {
        if (cameraDetector.evaluate()) {
            // 12 messages without a marking select the map-based match, 11 still allow a full
            // match. When evaluate() returns false, the state set by prepareCycle stays.
            state = cameraDetector.noMarkingCount() > kNoMarkingLimit ? SDLM_MAP_BASED_MATCH : SDLM_FULL_MATCH_POSSIBLE;
        }
        return true;
    });
    // Outside the guard, so the flags are taken over even when the evaluation threw.
    cameraLaneFlags = cameraDetector.flags();
}

void SdLmController::findLaneGroupsBasedOnPOCand()
{
    // Starts as true so that an exception, which also yields an empty list, is not reported as a
    // missing map; only a search that ends with no sets is.
    bool bFound = true;
    laneGroupSets = guarded(kStepLaneGroups, std::vector<SegmentLaneGroup>(), [&] {
        std::vector<SegmentLaneGroup> sets = laneGroupFinder.findLaneGroupSets(*this);
        bFound = !sets.empty();
        return sets;
    });
    if (!bFound) {
        state = SDLM_FAILED_NO_MAP;
    }
}

bool SdLmController::findInitialResult()
{
    return guarded(kStepInitial, false, [&] { return laneMatcher.findInitialLane(*this); });
}

bool SdLmController::trackLaneMatchResult()
{
    return guarded(kStepTrack, false, [&] { return laneMatcher.trackResult(*this); });
}

bool SdLmController::mapBasedMatch()
{
    return guarded(kStepMapBased, false, [&] { return laneMatcher.matchMapBased(*this); });
}

void SdLmController::runCycle()
{
    notify("runCycle", timestamp);
    prepareCycle();
    // An off-road candidate skips the matching, but finishCycle still refreshes position and
    // heading; hasResult is 0 by now, so no lane is filled in.
    if (poCandidate.state != kOnRoad) {
        logInfo(kTxtOffRoad);
        finishCycle();
        return;
    }
    findLaneChangeUsingCamData();
    // Has to follow the camera step, which would otherwise overwrite SDLM_FAILED_NO_MAP.
    findLaneGroupsBasedOnPOCand();
    if (!laneGroupSets.empty() && laneResultBuilder.buildLaneResults(*this)) {
        laneResultCount = static_cast<int32_t>(laneResults.size());
        if (poCandidate.segment != nullptr) {
            segmentAttributeFlag = poCandidate.segment->typeB;
        }
        if (state == SDLM_MAP_BASED_MATCH) {
            (void)mapBasedMatch();
            // Stops at 127, the largest int8_t value, instead of overflowing.
            if (mapBasedCycles < kMaxMapBasedCycles) {
                ++mapBasedCycles;
            }
            logInfo(kTxtMapBasedMatch);
        } else if (state == SDLM_FULL_MATCH_POSSIBLE) {
            if (previousState == SDLM_MAP_BASED_MATCH) {
                const int8_t counted = mapBasedCycles;
                mapBasedCycles = 0;
                // After 11 counted cycles the old lane is dropped and initial detection runs;
                // after 10 tracking may go on.
                if (counted > kMapBasedCyclesForFreshStart) {
                    hadResult = 0;
                }
            }
            if (hadResult != 0) {
                if (!trackLaneMatchResult()) {
                    logInfo(kTxtTrackFailed);
                }
            } else if (!findInitialResult() && laneResultCount >= 1) {
                logInitialResultfailed();
            }
        }
    }
    if (state == SDLM_FAILED_NO_MAP) {
        logFailedNoMap();
    }
    finishCycle();
}

void SdLmController::finishCycle()
{
    // The lane data comes first because the three logs read it. An exception in a log also
    // discards the data.
    const bool bDone = guarded(kStepFinish, false, [&] {
        updateCandidateLaneData();
        logConsistency();
        logCameraMarkings();
        logCandidateLaneData(laneData);
        return true;
    });
    if (!bDone) {
        laneData = CandidateLaneData();
    }
    // Copied last: logConsistency needs the lane data of the cycle before.
    previousLaneData = laneData;
}
