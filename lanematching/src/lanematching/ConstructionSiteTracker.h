// ConstructionSiteTracker: switches a construction site on after ten cycles with a yellow camera
// line and off after eight without; while on, the cycle's result keeps the car on its previous
// lane, carried over segment borders where lanes are added or dropped.
#pragma once

#include <cstdint>
#include <vector>

#include "lanematching/LaneMatchRecords.h"
#include "lanematching/core/dlm/IDataProvider.h"

namespace zel::nav::sdk::positioning::lanematching {

/// The lane's index within its segment: the low byte of lane id minus segment id, signed.
int8_t laneIndexOf(const core::dlm::LaneInfo& lane);

class ConstructionSiteTracker {
public:
    /// What the carry over a segment border decided.
    struct Carry {
        bool carried = false;
        int32_t candidate = -1;  ///< the chosen candidate; -1: the result's lane stays
    };

    explicit ConstructionSiteTracker(const core::dlm::IDataProvider& provider) : m_provider(provider) {}

    /// The whole step at the end of a cycle: counts, then holds the lane while the site is active.
    void update(LaneMatchResult& result, LaneMatchDetails& details);

    void countYellowLines(const LaneMatchResult& result, const LaneMatchDetails& details);
    /// Counts the cycle as a yellow one when any camera crossing of the details is yellow; true then.
    bool countYellowCycle(const LaneMatchDetails& details);
    /// Back to the start: no site, both counts 0.
    void reset();
    /// Switches the site on (the clear count starts again) or off (the yellow count starts again).
    void setSiteActive(bool active);

    void holdLane(LaneMatchResult& result, const LaneMatchDetails& details) const;
    /// On the same segment: a result on another lane than the previous one takes the first
    /// hypothesis on the previous lane; true when the lane part was replaced.
    static bool keepPreviousLane(LaneMatchResult& result, const LaneMatchDetails& details);
    /// keepPreviousLane, only when the result and the previous result lie in one segment.
    static bool keepPreviousLaneInSameSegment(LaneMatchResult& result, const LaneMatchDetails& details);
    void holdLaneMapOnly(LaneMatchResult& result, LaneMatchDetails& details) const;
    /// The lane of the candidates that carries the previous lane `previous` into the segment of
    /// `current`.
    Carry carryLaneAcrossSegments(const core::dlm::LaneInfo& current, const core::dlm::LaneInfo& previous,
                                  const std::vector<core::dlm::LaneInfo>& candidates) const;
    /// The details' hypotheses become the one of the crossing, whose lane part goes to the result.
    static void pcpFromLaneCrossing(const MapIntersectionInfo& crossing, LaneMatchDetails& details,
                                    LaneMatchResult& result);
    /// The lane part of a hypothesis (index, point, lane, lateral position) as a hypothesis of its
    /// own with score 0: a held lane, chosen by the site and not by its fit.
    static PossibleCarPosition lanePartOf(const PossibleCarPosition& pcp);

    bool siteActive() const { return m_siteActive; }
    uint8_t yellowCount() const { return m_yellowCount; }
    uint8_t clearCount() const { return m_clearCount; }

private:
    static Carry pickAfterWidening(const std::vector<core::dlm::Lane*>& lanes, uint8_t iP, uint8_t iL,
                                   const std::vector<core::dlm::LaneInfo>& candidates);
    static Carry pickAfterNarrowing(const std::vector<core::dlm::Lane*>& lanes, uint8_t iP, uint8_t iL,
                                    const std::vector<core::dlm::LaneInfo>& candidates);
    static Carry firstWithIndex(uint8_t index, const std::vector<core::dlm::LaneInfo>& candidates);

    uint8_t m_yellowCount = 0;
    uint8_t m_clearCount = 0;
    bool m_siteActive = false;
    const core::dlm::IDataProvider& m_provider;
};

}  // namespace zel::nav::sdk::positioning::lanematching
