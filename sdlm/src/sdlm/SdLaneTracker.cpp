// SdLaneMatcher: the map-based match and the tracking of the previous result through lane-group
// changes and lane changes.
#include <algorithm>

#include "sdlm/SdLaneMatcher.h"
#include "sdlm/SdLmController.h"
#include "sdlm/SdLmLoggers.h"

using zel::common::logging::LogLevel;

namespace {

// Carries the lane of the previous cycle over to the current lane results, either from the map
// alone or with the camera's help. Both ways first test whether the previous result belongs to one
// of the current sets. If it does, its lane index still holds; if not, lanes connected to the
// previous one are looked for. Camera tracking then applies lane shifts or hands the candidates to
// the lane-count rules, while the map-based match falls back to the nearest lane index.
const char* const kTxtNoPrevious = "No previous result Available for Map_Only_Match";
const char* const kTxtHighPenalty = " Previous result has high penalty";

}  // namespace

// A reference set is recognised by the previous lane group's id among its lanes, another set by
// its key alone.
bool SdLaneMatcher::isPreviousResultRelated(const SdLmController& controller) const
{
    const SdLaneMatchResult& previous = controller.previousResult;
    for (const SegmentLaneGroup& set : controller.laneGroupSets) {
        if (set.referenceFlag != 0) {
            const std::vector<SdLaneGroup>& groups = laneGroupsOf(set);
            if (std::any_of(groups.begin(), groups.end(),
                            [&](const SdLaneGroup& g) { return g.getId() == previous.laneGroup.getId(); })) {
                return true;
            }
        } else if (set.key == previous.laneGroupSet.key) {
            return true;
        }
    }
    return false;
}

SdLaneMatchResultList SdLaneMatcher::getSuccessorLanes(const SdLmController& controller) const
{
    const SdLaneGroup& previousGroup = controller.previousResult.laneGroup;
    const std::vector<uint16_t>& connected = previousGroup.getConnectedIds();
    SdLaneMatchResultList successors;
    for (const SdLaneMatchResult& result : controller.laneResults) {
        const uint16_t ui16Id = result.laneGroup.getId();
        if (result.laneGroupSet.referenceFlag != 0) {
            // Within a reference set the lane's own id marks the continuation, so the connected
            // ids are not consulted.
            if (ui16Id == previousGroup.getId()) {
                successors.push_back(result);
            }
            continue;
        }
        // A lane is added once per occurrence of its id: connected ids 7, 7, 9 give lane 7 twice.
        // Duplicates count in the list size by which the lane rule is later chosen.
        const auto n = std::count(connected.begin(), connected.end(), ui16Id);
        for (auto i = decltype(n){0}; i < n; ++i) {
            successors.push_back(result);
        }
    }
    return successors;
}

// Needs a previous result, and at least one lane result by the time the fallback is reached. With
// those it settles on a lane without reading the camera flags.
bool SdLaneMatcher::matchMapBased(SdLmController& controller) const
{
    if (controller.hadResult == 0) {
        sdlm::logLine(sdlm::matchingLogger(), LogLevel::Info, [](std::ostream& out) { out << kTxtNoPrevious; });
        controller.resetResult();
        return false;
    }
    const bool bRelated = isPreviousResultRelated(controller);
    controller.previousResultRelated = bRelated ? 1 : 0;
    const uint8_t b = controller.previousResult.laneIndex;
    const SdLaneMatchResultList& results = controller.laneResults;
    SdLaneMatchResult result;
    if (bRelated) {
        if (SdLmController::isValidLaneIndex(b, results.size())) {
            result = results.at(b);
        }
    } else {
        SdLaneMatchResultList candidates = getSuccessorLanes(controller);
        if (candidates.empty()) {
            candidates = results;
        } else {
            controller.successorLanesUsed = 1;
        }
        // Among the successors the one with the unchanged lane index is wanted; without successors
        // the whole list is searched.
        const auto found = std::find_if(candidates.begin(), candidates.end(),
                                        [&](const SdLaneMatchResult& r) { return r.laneIndex == b; });
        if (found != candidates.end()) {
            result = *found;
        }
    }
    if (!result.hasLane()) {
        // An index beyond the list is cut to the leftmost lane: previous lane 3 on a road that now
        // has two lanes gives lane 1. Otherwise the full list is used at the old index, even if no
        // successor had it.
        result = b > results.size() - 1 ? results.back() : results.at(b);
    }
    controller.acceptResult(result);
    // Map knowledge alone gets the middle penalty 5, written after acceptance because it belongs
    // in currentResult.
    controller.currentResult.penalty = SdLaneMatchResult::kPenaltyOneEgoLine;
    controller.state = SDLM_MAP_BASED_MATCH;
    return true;
}

bool SdLaneMatcher::trackResult(SdLmController& controller) const
{
    if (controller.hadResult != 0) {
        const bool bRelated = isPreviousResultRelated(controller);
        controller.previousResultRelated = bRelated ? 1 : 0;
        if (!controller.laneResults.empty()) {
            // A related result keeps its index within the set; otherwise the index may mean
            // another lane and the candidates are worked out again.
            const bool bTracked = bRelated ? trackInSameLaneGroupSet(controller.previousResult.laneIndex, controller)
                                           : trackInOtherLaneGroupSet(controller);
            if (bTracked) {
                return true;
            }
        }
    }
    controller.resetResult();
    return false;
}

bool SdLaneMatcher::trackInSameLaneGroupSet(uint8_t b, SdLmController& controller) const
{
    if (!SdLmController::isValidLaneIndex(b, controller.laneResults.size())) {
        return false;
    }
    const CameraLaneFlags& f = controller.cameraLaneFlags;
    SdLaneMatchResult result;
    // A shift to the left is checked before one to the right, and both go before the penalty
    // check.
    if (f.shiftLeft != 0) {
        result = getLeftNeighbourLane(b, controller);
    } else if (f.shiftRight != 0) {
        result = getRightNeighbourLane(b, controller);
    } else if (controller.previousResult.penalty != SdLaneMatchResult::kPenaltyBothEgoLines) {
        sdlm::logLine(sdlm::matchingLogger(), LogLevel::Info,
                      [&](std::ostream& out) { out << sdlm::kTxtTimeStamp << controller.timestamp << kTxtHighPenalty; });
        const SdLaneMatchResultList all = controller.laneResults;
        if (matchLaneFromCandidates(all, controller)) {
            return true;
        }
        result = controller.laneResults.at(b);
        // The rules found nothing, so the old lane is held with penalty 5 rather than 0 and does
        // not pass for a confirmed one.
        result.penalty = SdLaneMatchResult::kPenaltyOneEgoLine;
    } else {
        result = controller.laneResults.at(b);
    }
    if (!result.hasLane()) {
        return false;
    }
    // Newly built results still carry -1 here. They become 0, while the penalty 5 set above is
    // kept.
    if (result.penalty == SdLaneMatchResult::kPenaltyUnset) {
        result.penalty = SdLaneMatchResult::kPenaltyBothEgoLines;
    }
    controller.acceptResult(result);
    return true;
}

bool SdLaneMatcher::trackInOtherLaneGroupSet(SdLmController& controller) const
{
    const CameraLaneFlags& f = controller.cameraLaneFlags;
    SdLaneMatchResultList candidates;
    if (f.shiftLeft != 0 || f.shiftRight != 0) {
        if (trackAfterLaneChange(controller.previousResult.laneIndex, controller)) {
            return true;
        }
        // The shift led to no lane, so the full list goes to the lane-count rules and not just the
        // successors, which continue the lane before the change.
        candidates = controller.laneResults;
    } else {
        candidates = getSuccessorLanes(controller);
        if (candidates.empty()) {
            candidates = controller.laneResults;
        } else {
            controller.successorLanesUsed = 1;
        }
    }
    return matchLaneFromCandidates(candidates, controller);
}

bool SdLaneMatcher::trackAfterLaneChange(uint8_t b, SdLmController& controller) const
{
    const SdLaneMatchResultList& results = controller.laneResults;
    uint8_t i = b;
    // When the road has become narrower, the shift starts from the leftmost lane that is left.
    // From lane 3 of four onto two lanes the start is 1: a left shift stays at 1, a right shift
    // gives 0. The list must not be empty, which trackResult checks beforehand.
    if (results.size() < laneGroupsOf(controller.previousResult.laneGroupSet).size() && i > results.size() - 1) {
        i = results.back().laneIndex;
    }
    const CameraLaneFlags& f = controller.cameraLaneFlags;
    SdLaneMatchResult result;
    if (f.shiftLeft != 0) {
        result = getLeftNeighbourLane(i, controller);
    } else if (f.shiftRight != 0) {
        result = getRightNeighbourLane(i, controller);
    }
    // Also covers a start index outside a list that did not shrink, since the neighbour lookup
    // then returns no lane.
    if (!result.hasLane()) {
        return false;
    }
    controller.acceptResult(result);
    setPenaltyFromEgoLines(controller);
    return true;
}
