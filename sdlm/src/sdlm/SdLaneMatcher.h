// SdLaneMatcher: the lane decisions of SD lane matching over the controller's lane-result list:
// the initial detection by lane count, the map-based match and the tracking of a previous result.
#pragma once

#include <cstdint>

#include "sdlm/CameraLaneFlags.h"
#include "sdlm/SdLaneMatchResult.h"

// Declares the lane decisions, which keep no state of their own: inputs and outcome live in the
// controller, whose lane results must be built before a decision is asked for. The bool entry
// points accept or reset a result there, while the rules return a lane and leave the controller
// alone. Initial detection relies on lane count and camera lines; tracking starts from the
// previous result and falls back to the same rules.
class SdLmController;

class SdLaneMatcher {
public:
    // Initial detection.
    bool findInitialLane(SdLmController& controller) const;
    // May fall back to the controller's full list when two or more candidates give no lane, so the
    // accepted lane need not be one of the candidates.
    bool matchLaneFromCandidates(const SdLaneMatchResultList& candidates, SdLmController& controller) const;
    SdLaneMatchResult matchByLaneCount(const SdLaneMatchResultList& list, SdLmController& controller) const;
    SdLaneMatchResult matchByDrivableLaneCount(const SdLaneMatchResultList& list, SdLmController& controller) const;
    // The list may still contain undrivable lanes; this rule and the three-lane rule filter it
    // themselves.
    SdLaneMatchResult performMatchForTwoLanes(const SdLmController& controller, CameraLaneFlags flags,
                                              SdLaneMatchResultList list) const;
    SdLaneMatchResult performMatchForThreeLanes(const SdLmController& controller, CameraLaneFlags flags,
                                                SdLaneMatchResultList list) const;
    // Expects the list already filtered to four drivable lanes, because its steps access fixed
    // positions.
    SdLaneMatchResult performMatchForFourLanes(SdLaneMatchResultList drivable, CameraLaneFlags flags,
                                               const SdLmController& controller) const;
    // Takes both lists: the drivable one for the camera rules, the unfiltered one for holding the
    // previous lane index.
    SdLaneMatchResult performMatchForFiveLanes(SdLaneMatchResultList list, SdLaneMatchResultList drivable,
                                               const SdLmController& controller, CameraLaneFlags flags) const;
    // Pass previous and its index as a pair, the element of the lane results at that index or no
    // lane.
    SdLaneMatchResult matchFourLaneRoadUsingThreeCamLane(const SdLaneMatchResultList& drivable,
                                                         const SdLmController& controller,
                                                         const SdLaneMatchResult& previous, uint8_t ui8Previous,
                                                         const CameraLaneFlags& flags) const;
    SdLaneMatchResult matchFourLaneRoadUsingTwoCamLanes(const SdLaneMatchResultList& drivable,
                                                        const SdLmController& controller,
                                                        const SdLaneMatchResult& previous, uint8_t ui8Previous,
                                                        const CameraLaneFlags& flags) const;
    static SdLaneMatchResultList getDrivableLanes(const SdLaneMatchResultList& list);
    SdLaneMatchResult getLeftNeighbourLane(uint8_t ui8Lane, const SdLmController& controller) const;
    SdLaneMatchResult getRightNeighbourLane(uint8_t ui8Lane, const SdLmController& controller) const;
    void setPenaltyFromEgoLines(SdLmController& controller) const;

    // Map-based match and tracking.
    bool matchMapBased(SdLmController& controller) const;
    // Resets the controller's result whenever it returns false.
    bool trackResult(SdLmController& controller) const;
    bool isPreviousResultRelated(const SdLmController& controller) const;
    bool trackInSameLaneGroupSet(uint8_t ui8Previous, SdLmController& controller) const;
    bool trackInOtherLaneGroupSet(SdLmController& controller) const;
    // Returns false without touching the controller if there is no lane to move to, so the caller
    // can try other candidates.
    bool trackAfterLaneChange(uint8_t ui8Previous, SdLmController& controller) const;
    SdLaneMatchResultList getSuccessorLanes(const SdLmController& controller) const;

private:
    /// The four-lane rules' shared steps 1 to 3; false when step 4 decides.
    bool matchFourLaneEgoSteps(const char* pszOperation, const SdLaneMatchResultList& drivable,
                               const SdLmController& controller, const SdLaneMatchResult& previous,
                               uint8_t ui8Previous, const CameraLaneFlags& flags, SdLaneMatchResult& result) const;
};
