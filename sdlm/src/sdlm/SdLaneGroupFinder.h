// SdLaneGroupFinder and SdLaneResultBuilder: the lane-group sets of the PL segment that apply at
// the PO candidate, and the lane-result list built from the chosen set.
#pragma once

#include <cstdint>
#include <vector>

#include "sdlm/SdLaneMatchResult.h"
#include "sdlm/lanemodel/SegmentLaneGroup.h"
#include "zel/pos/vp/records/vpploutcandidate.h"

class SdLmController;

class SdLaneGroupFinder {
public:
    /// Room of the set vector.
    static constexpr size_t kSetCapacity = 5;

    /// Copies of the sets whose range holds the candidate's distance from the link's start,
    /// chosen by the travel direction; raises the unit range error for a distance out of range.
    std::vector<SegmentLaneGroup> findLaneGroupSets(const SdLmController& controller) const;
    void setSegmentListHandle(uint64_t ui64Handle) { m_ui64SegmentList = ui64Handle; }

private:
    uint64_t m_ui64SegmentList = 0;
};

/// One set is kept whatever its direction; several are filtered by the travel direction.
std::vector<SegmentLaneGroup> selectByDirection(const std::vector<SegmentLaneGroup>& sets,
                                                const PLOutCandidate& candidate);
/// The sets of the direction the vehicle drives the link in; none for an unknown direction.
std::vector<SegmentLaneGroup> filterByDirection(const std::vector<SegmentLaneGroup>& sets,
                                                const PLOutCandidate& candidate);

class SdLaneResultBuilder {
public:
    /// Builds `laneResults` from the found sets or refreshes them; true when the list is usable.
    bool buildLaneResults(SdLmController& controller) const;
    /// Replaces `laneResults` by one result per lane group of the set; true when it had any.
    bool fillLaneResults(SdLmController& controller, const SegmentLaneGroup& set) const;
    static void fillLaneResult(const SdLmController& controller, SdLaneMatchResult& result, const SdLaneGroup& laneGroup,
                               const SegmentLaneGroup& set, uint8_t ui8LaneIndex);
    /// The candidate's position, heading and distance again, penalty 0.
    static void refreshLaneResult(SdLaneMatchResult& result, const SdLmController& controller);
};
