// SdLaneMatcher: the initial detection of the lane by the number of lanes and what the camera saw.
#include "sdlm/SdLaneMatcher.h"

#include "sdlm/SdLmController.h"
#include "sdlm/SdLmLoggers.h"
#include "zel/nav/middleware/interface/types/common/GlobalRoadFeatureId.h"

using zel::common::logging::LogLevel;

namespace {

// Decides which lane the vehicle is in by comparing the number of lanes on the road with the line
// flags from the camera. findInitialLane settles the trivial cases, and matchLaneFromCandidates
// runs the rule for the lane count, accepts the lane found and rates it by the ego lines seen. The
// rules pick from lists ordered from right to left, so at(0) is the rightmost lane and back() the
// leftmost. They report failure by a result without a lane, and the controller is changed after a
// rule has returned.
const char* const kTxtNoLaneData = " Road Segment has no Lane data in MapDB";
const char* const kTxtInsufficient = "Insufficient Camera Lines";
const char* const kTxtMatchFailed = " SDMatch Failed in :";
const char* const kTxtInFeature = " in RoadFeatureId : ";
const char* const kOpTwoLanes = "performMatchForTwoLanes";
const char* const kOpThreeLanes = "performMatchForThreeLanes";
const char* const kOpFourLanes = "performMatchForFourLanes";
const char* const kOpFiveLanes = "performMatchForFiveLanes";
const char* const kOpThreeCamLanes = "matchFourLaneRoadUsingThreeCamLane";
const char* const kOpTwoCamLanes = "matchFourLaneRoadUsingTwoCamLanes";

constexpr uint64_t kTwoLanesSeen = 2;
constexpr uint64_t kThreeLanesSeen = 3;

// Shared failure value of the rules: a default-constructed result whose lane index is 255, so
// hasLane() is false.
const SdLaneMatchResult kNoLane;

/// The timestamped failure line of a lane-count rule.
void logMatchFailed(const SdLmController& controller, const char* pszOperation, const SdLaneMatchResultList& drivable)
{
    // With no drivable lane there is no set to take the road feature from, so a default id is
    // logged.
    const zel::nav::middleware::interface::types::common::GlobalRoadFeatureId feature =
        drivable.empty() ? zel::nav::middleware::interface::types::common::GlobalRoadFeatureId()
                         : drivable.front().laneGroupSet.roadFeature;
    sdlm::logLine(sdlm::matchingLogger(), LogLevel::Info, [&](std::ostream& out) {
        out << controller.timestamp << kTxtMatchFailed << pszOperation << kTxtInFeature << feature;
    });
}

void logInsufficient()
{
    sdlm::logLine(sdlm::matchingLogger(), LogLevel::Info, [](std::ostream& out) { out << kTxtInsufficient; });
}

/// The rule's result; the failure line when it has no lane.
SdLaneMatchResult checked(const SdLmController& controller, const char* pszOperation,
                          const SdLaneMatchResultList& drivable, const SdLaneMatchResult& result)
{
    // The result passes through unchanged. A rule that calls another one can therefore log the
    // same failure twice, once under each name.
    if (!result.hasLane()) {
        logMatchFailed(controller, pszOperation, drivable);
    }
    return result;
}

/// The previous lane index while a previous result exists, else none.
uint8_t previousLane(const SdLmController& controller)
{
    return controller.hadResult != 0 ? controller.previousResult.laneIndex : SdLaneMatchResult::kNoLane;
}

/// The element at the index when it lies inside the list, else no lane.
SdLaneMatchResult elementOrNone(const SdLaneMatchResultList& list, uint8_t ui8Index)
{
    return SdLmController::isValidLaneIndex(ui8Index, list.size()) ? list.at(ui8Index) : kNoLane;
}

}  // namespace

// An empty list returns false without resetting the controller's result. A single lane is accepted
// without looking at the camera flags, so no ego-line penalty is set on that path.
bool SdLaneMatcher::findInitialLane(SdLmController& controller) const
{
    const SdLaneMatchResultList& results = controller.laneResults;
    if (results.empty()) {
        sdlm::logLine(sdlm::matchingLogger(), LogLevel::Info, [](std::ostream& out) { out << kTxtNoLaneData; });
        return false;
    }
    if (results.size() == 1) {
        controller.acceptResult(results.front());
        return true;
    }
    return matchLaneFromCandidates(results, controller);
}

// Expects a list in right-to-left order. On failure the controller's result is reset, so a caller
// that goes on after false must accept a result of its own.
bool SdLaneMatcher::matchLaneFromCandidates(const SdLaneMatchResultList& candidates, SdLmController& controller) const
{
    SdLaneMatchResult result;
    if (candidates.size() >= 2) {
        result = matchByLaneCount(candidates, controller);
        if (!result.hasLane()) {
            // Candidates may be a subset, such as the successor lanes. If their count leads to no
            // lane, the full list gets a second try, which can select a different rule: two
            // successors on a four-lane road first use the two-lane rule, then the one for the
            // drivable lanes of all four.
            result = matchByLaneCount(controller.laneResults, controller);
        }
    } else if (candidates.size() == 1) {
        result = candidates.front();
    }
    if (!result.hasLane()) {
        controller.resetResult();
        return false;
    }
    controller.acceptResult(result);
    // The penalty goes into controller.currentResult and not into the local copy, hence the call
    // after acceptance.
    setPenaltyFromEgoLines(controller);
    return true;
}

// Lists of two or three lanes go straight to their rule, which filters out undrivable lanes
// itself. From four lanes on, the drivable lanes are counted first and that count selects the
// rule.
SdLaneMatchResult SdLaneMatcher::matchByLaneCount(const SdLaneMatchResultList& list, SdLmController& controller) const
{
    switch (list.size()) {
    case 0:
        return kNoLane;
    case 1:
        return list.front();
    case 2:
        return performMatchForTwoLanes(controller, controller.cameraLaneFlags, list);
    case 3:
        return performMatchForThreeLanes(controller, controller.cameraLaneFlags, list);
    default:
        return matchByDrivableLaneCount(list, controller);
    }
}

SdLaneMatchResult SdLaneMatcher::matchByDrivableLaneCount(const SdLaneMatchResultList& list,
                                                          SdLmController& controller) const
{
    // Four lanes of which two are drivable end in the two-lane rule. Drivable counts of 0, 1 and
    // above 5 have no rule here and give no lane.
    const SdLaneMatchResultList drivable = getDrivableLanes(list);
    switch (drivable.size()) {
    case 2:
        return performMatchForTwoLanes(controller, controller.cameraLaneFlags, drivable);
    case 3:
        return performMatchForThreeLanes(controller, controller.cameraLaneFlags, drivable);
    case 4:
        return performMatchForFourLanes(drivable, controller.cameraLaneFlags, controller);
    case 5:
        return performMatchForFiveLanes(list, drivable, controller, controller.cameraLaneFlags);
    default:
        return kNoLane;
    }
}

SdLaneMatchResultList SdLaneMatcher::getDrivableLanes(const SdLaneMatchResultList& list)
{
    SdLaneMatchResultList drivable;
    drivable.reserve(list.size());
    for (const SdLaneMatchResult& result : list) {
        // Filtering keeps the order and the original lane index. If lane 0 of four is dropped,
        // at(0) of the new list has laneIndex 1, so a position in the drivable list must not be
        // used as a lane index.
        if (isUsableRangeType(result.laneGroup.getRangeType())) {
            drivable.push_back(result);
        }
    }
    return drivable;
}

// With one drivable lane left the line flags are not needed. With two, the flags for the lines
// beside the vehicle decide first, and the outer lines or the segment attribute settle what they
// leave open. A combination that no branch covers gives no lane and a log line.
SdLaneMatchResult SdLaneMatcher::performMatchForTwoLanes(const SdLmController& controller, CameraLaneFlags f,
                                                         SdLaneMatchResultList list) const
{
    const SdLaneMatchResultList d = getDrivableLanes(list);
    if (d.size() == 1) {
        return d.front();
    }
    if (d.size() != 2) {
        return checked(controller, kOpTwoLanes, d, kNoLane);
    }
    const SdLaneMatchResult& right = d.at(0);
    const SdLaneMatchResult& left = d.at(1);
    const bool bAttribute = controller.segmentAttributeFlag != 0;
    // Rule S: which side's line tells where the vehicle is.
    const auto ruleS = [&]() -> SdLaneMatchResult {
        // The left test comes first and wins when flags for both sides are set, for example left
        // solid together with left dashed.
        if (f.egoLeftSolid != 0 || f.egoRightDashed != 0) {
            return left;
        }
        if (f.egoRightSolid != 0 || f.egoLeftDashed != 0) {
            return right;
        }
        return kNoLane;
    };
    SdLaneMatchResult result = kNoLane;
    if (f.egoLeftPresent != 0 && f.egoRightPresent != 0) {
        // A dashed line on the left and a solid one on the right put the vehicle in the right
        // lane, because the other lane lies across the dashed line.
        if (f.egoRightSolid != 0 && f.egoLeftDashed != 0) {
            result = right;
        } else if (f.egoLeftSolid == 0) {
            // Here the left line is not solid. Two dashed lines give the left lane, other
            // combinations none.
            result = f.egoLeftDashed != 0 && f.egoRightDashed != 0 ? left : kNoLane;
        } else if (f.egoRightDashed != 0) {
            result = left;
        } else if (f.egoRightSolid == 0) {
            result = kNoLane;
        } else if (f.rightRightPresent != 0) {
            // Both ego lines are solid from here on, so a line further out has to decide. One
            // beyond the right line is checked before one beyond the left line; with neither, no
            // lane is found.
            result = left;
        } else if (f.leftLeftPresent != 0) {
            result = bAttribute ? right : left;
        }
    } else if (f.egoLeftPresent != 0) {
        if (bAttribute) {
            // Just the left ego line is present. With the segment attribute its type decides;
            // without it, an outer line on either side is needed to choose the left lane.
            result = ruleS();
        } else if (f.rightRightPresent != 0 || f.leftLeftPresent != 0) {
            result = left;
        }
    } else if (!bAttribute) {
        if (f.egoRightPresent != 0) {
            result = f.rightRightPresent != 0 ? left : right;
        }
    } else {
        // This branch also runs when neither ego line is flagged as present; rule S then still
        // reads the solid and dashed flags.
        result = ruleS();
    }
    return checked(controller, kOpTwoLanes, d, result);
}

SdLaneMatchResult SdLaneMatcher::performMatchForThreeLanes(const SdLmController& controller, CameraLaneFlags f,
                                                           SdLaneMatchResultList list) const
{
    const SdLaneMatchResultList d = getDrivableLanes(list);
    SdLaneMatchResult result = kNoLane;
    if (d.size() == 1) {
        return d.front();
    }
    if (d.size() == 2) {
        // The undrivable lane is gone, so the two-lane rule decides between the remaining two.
        result = performMatchForTwoLanes(controller, f, d);
    } else if (d.size() == 3) {
        // Dashed lines are tested before solid ones, so a solid line decides only when neither ego
        // line is dashed: solid left gives the leftmost lane, solid right the rightmost.
        if (f.egoLeftDashed != 0 || f.egoRightDashed != 0) {
            result = d.at(1);
        } else if (f.egoLeftSolid != 0) {
            result = d.at(2);
        } else if (f.egoRightSolid != 0) {
            result = d.at(0);
        }
    }
    return checked(controller, kOpThreeLanes, d, result);
}

SdLaneMatchResult SdLaneMatcher::performMatchForFourLanes(SdLaneMatchResultList drivable, CameraLaneFlags f,
                                                          const SdLmController& controller) const
{
    const uint8_t ui8Previous = previousLane(controller);
    // This is the lane of the current list at the previous index, not the stored previous result,
    // so it carries the current set and position.
    const SdLaneMatchResult previous = elementOrNone(controller.laneResults, ui8Previous);
    SdLaneMatchResult result;
    if (f.lanesSeen == kThreeLanesSeen) {
        result = matchFourLaneRoadUsingThreeCamLane(drivable, controller, previous, ui8Previous, f);
    } else if (f.lanesSeen == kTwoLanesSeen) {
        result = matchFourLaneRoadUsingTwoCamLanes(drivable, controller, previous, ui8Previous, f);
    } else {
        // The camera saw neither two nor three lanes, so the previous index is held if there was a
        // result.
        result = ui8Previous != SdLaneMatchResult::kNoLane ? previous : kNoLane;
        logInsufficient();
    }
    return checked(controller, kOpFourLanes, drivable, result);
}

// Returns true when a solid ego line or an empty list has settled the matter, even if the result
// has no lane; false leaves the decision to the outer lines. The left line is tested before the
// right one.
bool SdLaneMatcher::matchFourLaneEgoSteps(const char* pszOperation, const SdLaneMatchResultList& d,
                                          const SdLmController& controller, const SdLaneMatchResult& previous,
                                          uint8_t ui8Previous, const CameraLaneFlags& f,
                                          SdLaneMatchResult& result) const
{
    if (d.empty()) {
        sdlm::logEmptyContainer(pszOperation);
        result = kNoLane;
        return true;
    }
    const bool bHad = controller.hadResult != 0;
    if (f.egoLeftSolid != 0) {
        // A solid left line means the leftmost lane if a further line lies beyond it or there is
        // no history. Otherwise the previous lane is moved or held.
        if (f.leftLeftPresent != 0 || !bHad) {
            result = d.back();
        } else if (f.shiftLeft != 0) {
            result = getLeftNeighbourLane(ui8Previous, controller);
        } else {
            // Holding needs a previous index that is not left of the leftmost drivable lane. With
            // drivable lanes 0 to 3 in a five-lane list, previous index 4 gives no lane.
            result = ui8Previous <= d.back().laneIndex ? previous : kNoLane;
        }
        return true;
    }
    if (f.egoRightSolid != 0) {
        if (f.rightRightPresent != 0) {
            // A line beyond the solid right one means there is another lane to the right, so the
            // second lane from the right is taken.
            result = d.at(1);
        } else if (!bHad) {
            result = d.at(0);
        } else if (f.shiftRight != 0) {
            result = getRightNeighbourLane(ui8Previous, controller);
        } else {
            result = ui8Previous >= d.at(0).laneIndex ? previous : kNoLane;
        }
        return true;
    }
    return false;
}

SdLaneMatchResult SdLaneMatcher::matchFourLaneRoadUsingThreeCamLane(const SdLaneMatchResultList& d,
                                                                    const SdLmController& controller,
                                                                    const SdLaneMatchResult& previous,
                                                                    uint8_t ui8Previous,
                                                                    const CameraLaneFlags& f) const
{
    SdLaneMatchResult result;
    if (matchFourLaneEgoSteps(kOpThreeCamLanes, d, controller, previous, ui8Previous, f, result)) {
        return result;
    }
    // Neither ego line is solid, so the outer lines decide. Lane at(1) has two lanes to its left
    // and at(2) two to its right, matching a dashed outer line on that side. The list must hold at
    // least three lanes for these accesses.
    if (f.outerLeftDashed != 0) {
        return d.at(1);
    }
    if (f.outerRightDashed != 0) {
        return d.at(2);
    }
    return kNoLane;
}

SdLaneMatchResult SdLaneMatcher::matchFourLaneRoadUsingTwoCamLanes(const SdLaneMatchResultList& d,
                                                                   const SdLmController& controller,
                                                                   const SdLaneMatchResult& previous,
                                                                   uint8_t ui8Previous,
                                                                   const CameraLaneFlags& f) const
{
    SdLaneMatchResult result;
    if (matchFourLaneEgoSteps(kOpTwoCamLanes, d, controller, previous, ui8Previous, f, result)) {
        return result;
    }
    if (f.leftLeftPresent != 0) {
        // A dashed outer left line leaves room for two lanes on the left, hence at(1); otherwise
        // one lane is left there, hence at(2). The right side below mirrors this and is reached
        // when no line beyond the left one was seen.
        return f.outerLeftDashed != 0 ? d.at(1) : d.at(2);
    }
    if (f.rightRightPresent != 0) {
        return f.outerRightDashed != 0 ? d.at(2) : d.at(1);
    }
    return kNoLane;
}

SdLaneMatchResult SdLaneMatcher::performMatchForFiveLanes(SdLaneMatchResultList list, SdLaneMatchResultList d,
                                                          const SdLmController& controller, CameraLaneFlags f) const
{
    if (d.empty()) {
        sdlm::logEmptyContainer(kOpFiveLanes);
        return kNoLane;
    }
    SdLaneMatchResult result = kNoLane;
    if (f.lanesSeen == kThreeLanesSeen) {
        // Unlike the four-lane rules, the outer lines come before the solid ego lines. Both dashed
        // means the middle lane at(2), left alone at(1), right alone at(3).
        if (f.outerLeftDashed != 0) {
            result = f.outerRightDashed != 0 ? d.at(2) : d.at(1);
        } else if (f.outerRightDashed != 0) {
            result = d.at(3);
        } else if (f.egoLeftSolid != 0) {
            result = d.back();
        } else if (f.egoRightSolid != 0) {
            result = d.at(0);
        }
    } else {
        // The previous index is used as a position in the unfiltered list, not in the drivable
        // one. Two lanes seen are not enough here and also end in this branch.
        result = elementOrNone(list, previousLane(controller));
        logInsufficient();
    }
    return checked(controller, kOpFiveLanes, d, result);
}

SdLaneMatchResult SdLaneMatcher::getLeftNeighbourLane(uint8_t ui8Lane, const SdLmController& controller) const
{
    const SdLaneMatchResultList& l = controller.laneResults;
    if (!SdLmController::isValidLaneIndex(ui8Lane, l.size())) {
        return kNoLane;
    }
    const size_t next = static_cast<size_t>(ui8Lane) + 1;
    // Stops at the leftmost lane: in a four-lane list index 2 leads to 3, and 3 stays 3. The whole
    // lane-result list is used, so the neighbour can be a lane that the drivable filter would
    // drop.
    return next <= l.size() - 1 ? l.at(next) : l.at(ui8Lane);
}

SdLaneMatchResult SdLaneMatcher::getRightNeighbourLane(uint8_t ui8Lane, const SdLmController& controller) const
{
    const SdLaneMatchResultList& l = controller.laneResults;
    if (!SdLmController::isValidLaneIndex(ui8Lane, l.size())) {
        return kNoLane;
    }
    // Stops at the rightmost lane, so index 0 stays 0.
    return ui8Lane > 0 ? l.at(ui8Lane - 1u) : l.at(0);
}

void SdLaneMatcher::setPenaltyFromEgoLines(SdLmController& controller) const
{
    const CameraLaneFlags& f = controller.cameraLaneFlags;
    const int seen = (f.egoLeftPresent != 0 ? 1 : 0) + (f.egoRightPresent != 0 ? 1 : 0);
    static const int32_t kPenaltyBySeenLines[] = {SdLaneMatchResult::kPenaltyNoEgoLine,
                                                  SdLaneMatchResult::kPenaltyOneEgoLine,
                                                  SdLaneMatchResult::kPenaltyBothEgoLines};
    // The count of ego lines seen is the table index, so the order must stay none, one, both:
    // penalties 10, 5 and 0.
    controller.currentResult.penalty = kPenaltyBySeenLines[seen];
}
