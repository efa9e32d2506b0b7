// SdLaneGroupFinder and SdLaneResultBuilder: the set search and the lane-result list.
#include "sdlm/SdLaneGroupFinder.h"

#include <algorithm>

#include "sdlm/SdLmController.h"
#include "zel/common/units/Distance.h"
#include "zel/pos/vp/segment/vpplsegmentrecord.h"

using zel::common::units::Distance;

namespace {

// Finds the lane-group sets that apply at the candidate's place on its segment and turns them into
// the controller's lane results. Sets are filtered by distance first and by driving direction
// second. buildLaneResults works on controller.laneGroupSets, so the found sets must be stored
// there before it runs. The previous result then decides whether the list is built anew or kept
// and refreshed. New entries start with the penalty unset, refreshed ones with penalty 0, and the
// tracking treats these two values differently.
constexpr uint32_t kStartToEnd = 1;
constexpr uint32_t kEndToStart = 2;

bool hasLaneGroupId(const SegmentLaneGroup& set, uint16_t ui16Id)
{
    const std::vector<SdLaneGroup>& groups = laneGroupsOf(set);
    return std::any_of(groups.begin(), groups.end(), [&](const SdLaneGroup& g) { return g.getId() == ui16Id; });
}

}  // namespace

// Without a segment, or with one that has no lane groups, the list stays empty and so does the
// returned one.
std::vector<SegmentLaneGroup> SdLaneGroupFinder::findLaneGroupSets(const SdLmController& controller) const
{
    const PLOutCandidate candidate = controller.poCandidate;
    std::vector<SegmentLaneGroup> sets;
    const PLSegment* pSegment = candidate.segment;
    if (pSegment != nullptr && !pSegment->laneGroupList.empty()) {
        Distance d(candidate.DistFromLeftNode);
        if (pSegment->node1IsLinkStart == 0) {
            // Set ranges count from the link's start, the candidate's distance from its left node.
            // When node 1 is not the link start the distance is mirrored: length 500 and distance
            // 120 give 380.
            d = Distance(pSegment->length) - d;
        }
        for (const SegmentLaneGroup& set : pSegment->laneGroupList) {
            // Both ends are inclusive, so at distance 100 the ranges 0 to 100 and 100 to 200 both
            // match.
            if (set.range.startDistance <= d && d <= set.range.endDistance) {
                sets.push_back(set);
            }
        }
    }
    return selectByDirection(sets, candidate);
}

std::vector<SegmentLaneGroup> selectByDirection(const std::vector<SegmentLaneGroup>& sets,
                                                const PLOutCandidate& candidate)
{
    std::vector<SegmentLaneGroup> chosen;
    chosen.reserve(SdLaneGroupFinder::kSetCapacity);
    if (sets.size() == 1) {
        chosen = sets;
        return chosen;
    }
    for (SegmentLaneGroup& set : filterByDirection(sets, candidate)) {
        chosen.push_back(std::move(set));
    }
    return chosen;
}

std::vector<SegmentLaneGroup> filterByDirection(const std::vector<SegmentLaneGroup>& sets,
                                                const PLOutCandidate& candidate)
{
    std::vector<SegmentLaneGroup> kept;
    if (candidate.Direction != VP_LEFT_TO_RIGHT && candidate.Direction != VP_RIGHT_TO_LEFT) {
        return kept;
    }
    const bool bNode1IsStart = candidate.segment != nullptr && candidate.segment->node1IsLinkStart != 0;
    // Two reversals cancel out: left to right with node 1 at the start, and right to left with
    // node 1 at the end, both mean start to end. A null segment counts as node 1 not being the
    // start.
    const bool bStartToEnd = bNode1IsStart == (candidate.Direction == VP_LEFT_TO_RIGHT);
    const uint32_t ui32Required = bStartToEnd ? kStartToEnd : kEndToStart;
    for (const SegmentLaneGroup& set : sets) {
        if (set.direction == ui32Required) {
            kept.push_back(set);
        }
    }
    return kept;
}

bool SdLaneResultBuilder::buildLaneResults(SdLmController& controller) const
{
    const std::vector<SegmentLaneGroup>& sets = controller.laneGroupSets;
    if (sets.empty()) {
        return false;
    }
    if (controller.hadResult == 0) {
        bool bFilled = false;
        for (const SegmentLaneGroup& set : sets) {
            // Each call clears the list first, so with several sets the lanes of the last one
            // remain, and its return value is the one reported.
            bFilled = fillLaneResults(controller, set);
        }
        return bFilled;
    }
    const uint64_t ui64PreviousKey = controller.previousResult.laneGroupSet.key;
    const SdLaneGroup previousGroup = controller.previousResult.laneGroup;
    if (sets.size() == 1) {
        // An unchanged key falls through to the refresh below, which keeps the lanes already in
        // the list. So does a new set without lanes, but that has emptied the list and ends in
        // false.
        if (sets[0].key != ui64PreviousKey && fillLaneResults(controller, sets[0])) {
            return true;
        }
    } else {
        bool bRun = false;
        bool bFilled = false;
        for (const SegmentLaneGroup& set : sets) {
            if (set.key == ui64PreviousKey) {
                continue;
            }
            // A reference set continues the previous lane if it holds the same lane group id;
            // other sets must hold an id that the previous lane group is connected to.
            if (set.referenceFlag != 0) {
                if (hasLaneGroupId(set, previousGroup.getId())) {
                    bFilled = fillLaneResults(controller, set);
                    bRun = true;
                }
                continue;
            }
            const std::vector<uint16_t>& connected = previousGroup.getConnectedIds();
            for (const SdLaneGroup& group : laneGroupsOf(set)) {
                if (std::find(connected.begin(), connected.end(), group.getId()) != connected.end()) {
                    // Several matching sets overwrite one another, so the last match in set order
                    // determines the list.
                    bFilled = fillLaneResults(controller, set);
                    bRun = true;
                }
            }
        }
        if (bRun && bFilled) {
            return true;
        }
    }
    if (controller.laneResults.empty()) {
        return false;
    }
    for (SdLaneMatchResult& result : controller.laneResults) {
        // No set replaced the list, so the lanes and their indexes stay and just the candidate's
        // values move on.
        refreshLaneResult(result, controller);
    }
    return true;
}

bool SdLaneResultBuilder::fillLaneResults(SdLmController& controller, const SegmentLaneGroup& set) const
{
    const std::vector<SdLaneGroup>& groups = laneGroupsOf(set);
    controller.laneResults.clear();
    controller.laneResults.reserve(groups.size());
    for (size_t k = 0; k < groups.size(); ++k) {
        SdLaneMatchResult result;
        // The position in the set becomes the lane index, so laneResults.at(k) has index k, which
        // the neighbour lookups rely on. Index 255 would read as no lane.
        fillLaneResult(controller, result, groups[k], set, static_cast<uint8_t>(k));
        controller.laneResults.push_back(std::move(result));
    }
    return !groups.empty();
}

void SdLaneResultBuilder::fillLaneResult(const SdLmController& controller, SdLaneMatchResult& result,
                                         const SdLaneGroup& laneGroup, const SegmentLaneGroup& set,
                                         uint8_t ui8LaneIndex)
{
    const PLOutCandidate& c = controller.poCandidate;
    result.position[0] = c.position[0];
    result.position[1] = c.position[1];
    result.heading = c.HeadingFromFL;
    result.laneGroupSet = set;
    result.distFromLeftNode = static_cast<uint32_t>(c.DistFromLeftNode);
    result.direction = static_cast<uint32_t>(c.Direction);
    result.laneGroup = laneGroup;
    result.laneIndex = ui8LaneIndex;
}

void SdLaneResultBuilder::refreshLaneResult(SdLaneMatchResult& result, const SdLmController& controller)
{
    const PLOutCandidate& c = controller.poCandidate;
    result.position[0] = c.position[0];
    result.position[1] = c.position[1];
    result.heading = c.HeadingFromFL;
    result.distFromLeftNode = static_cast<uint32_t>(c.DistFromLeftNode);
    result.penalty = 0;
}
