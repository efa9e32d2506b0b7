// Yellow-line counting and the lane hold of a construction site.
#include "lanematching/ConstructionSiteTracker.h"

#include <algorithm>

#include "lanematching/core/ortho_intersection/OrthoLineWrapper.h"

namespace zel::nav::sdk::positioning::lanematching {

namespace {

constexpr int32_t kYellow = 3;
constexpr uint8_t kYellowCyclesToSwitchOn = 9;  ///< more than this
constexpr uint8_t kClearCyclesToSwitchOff = 7;  ///< more than this
// Upper bounds for holding a lane from hypotheses: update leaves the result alone when a count is
// 0 or exceeds its bound.
constexpr uint32_t kMaxHeldHypotheses = 31;
constexpr uint32_t kMaxHeldCameraCrossings = 63;

// Copies only the lane and its point. The result's state is left as it is, so callers set it
// separately.
void takeLanePart(const PossibleCarPosition& pcp, LaneMatchResult& result)
{
    result.index = pcp.index;
    result.laneLongitude = pcp.longitude;
    result.laneLatitude = pcp.latitude;
    result.laneInfo = pcp.laneInfo;
    result.lateralPosition = pcp.lateralPosition;
}

// The index as an unsigned byte, so the comparisons and steps of one in the pick methods wrap
// modulo 256: 0 minus 1 is 255.
uint8_t indexByte(const core::dlm::LaneInfo& lane) { return static_cast<uint8_t>(laneIndexOf(lane)); }

// Returns the lanes of the centre-line crossings and fills crossings in step with them: entry i of
// both lists belongs to the same crossing. The pointers lead into details and hold only as long as
// it does.
std::vector<core::dlm::LaneInfo> laneCrossingInfos(const LaneMatchDetails& details,
                                                   std::vector<const MapIntersectionInfo*>& crossings)
{
    std::vector<core::dlm::LaneInfo> infos;
    for (uint32_t i = 0; i < details.mapCount && i < details.mapCrossings.size(); ++i) {
        if (details.mapCrossings[i].kind == MapIntersectionInfo::kCentreLine) {
            crossings.push_back(&details.mapCrossings[i]);
            infos.push_back(details.mapCrossings[i].laneInfo);
        }
    }
    return infos;
}

}  // namespace

// A lane id 3 above its segment id gives index 3; a difference whose low byte is 255 gives -1.
int8_t laneIndexOf(const core::dlm::LaneInfo& lane)
{
    return static_cast<int8_t>(static_cast<uint8_t>((lane.laneId - lane.segmentId) & 0xFFu));
}

// Expects details.result to still hold the previous cycle's result, which is what the lane is held
// to. Counting comes first, so the cycle that switches the site on already holds its lane.
void ConstructionSiteTracker::update(LaneMatchResult& result, LaneMatchDetails& details)
{
    countYellowLines(result, details);
    if (result.state == MAP_ONLY_MATCH) {
        // Without a camera match the hold only continues: the previous result must already be a
        // construction site, so a map-only cycle never starts one.
        if (details.result.state == CONSTRUCTION_SITE && m_siteActive) {
            holdLaneMapOnly(result, details);
        }
        return;
    }
    if (details.pcpCount >= 1 && details.pcpCount <= kMaxHeldHypotheses && details.bvCount >= 1 &&
        details.bvCount <= kMaxHeldCameraCrossings) {
        holdLane(result, details);
    }
}

// The yellow cycles need not follow one another: a clear cycle leaves the yellow count alone until
// the eighth counted clear one resets everything. The tenth yellow cycle switches the site on,
// since 10 is the first count above 9.
void ConstructionSiteTracker::countYellowLines(const LaneMatchResult& result, const LaneMatchDetails& details)
{
    // A bad fit on top of a previous result without a lane leaves nothing to hold, so counting
    // starts afresh.
    if (result.state == NO_MATCH_BAD_FIT && details.result.laneInfo.laneId == 0) {
        reset();
        return;
    }
    if (countYellowCycle(details)) {
        // Runs again on yellow cycles while the site is on and sets the clear count back to 0, so
        // switching off then takes eight clear cycles in a row. Before the site is on, clear
        // cycles add up across yellow ones.
        if (m_yellowCount > kYellowCyclesToSwitchOn) {
            setSiteActive(true);
        }
    } else if (m_yellowCount > 1) {
        // Reached only with at least two yellow cycles counted; below that, clear cycles are not
        // counted at all.
        ++m_clearCount;
        if (m_clearCount > kClearCyclesToSwitchOff) {
            reset();
        }
    }
}

bool ConstructionSiteTracker::countYellowCycle(const LaneMatchDetails& details)
{
    // The count is limited to the array's size so that the search cannot run past its end.
    const auto end = details.bvCrossings.begin() + std::min<uint32_t>(details.bvCount, LaneMatchDetails::kBvCrossings);
    const bool yellow = std::any_of(details.bvCrossings.begin(), end,
                                    [](const BvLineIntersection& crossing) { return crossing.colour == kYellow; });
    if (yellow) {
        ++m_yellowCount;
    }
    return yellow;
}

void ConstructionSiteTracker::reset()
{
    m_yellowCount = 0;
    m_clearCount = 0;
    m_siteActive = false;
}

void ConstructionSiteTracker::setSiteActive(bool active)
{
    if (active) {
        m_clearCount = 0;
    } else {
        m_yellowCount = 0;
    }
    m_siteActive = active;
}

// Changes the lane in one of two ways: on a new segment the previous lane is carried over the
// border, on the same segment it is looked up directly among the hypotheses.
void ConstructionSiteTracker::holdLane(LaneMatchResult& result, const LaneMatchDetails& details) const
{
    if (!m_siteActive) {
        return;
    }
    // Set before a lane is looked for, so the cycle reports a construction site even when no
    // hypothesis fits and the result keeps its own lane.
    result.state = CONSTRUCTION_SITE;
    const core::dlm::LaneInfo& previous = details.result.laneInfo;
    const uint32_t count = std::min<uint32_t>(details.pcpCount, LaneMatchDetails::kPossibleCarPositions);
    if (result.laneInfo.segmentId != previous.segmentId) {
        // Built in the order of the hypotheses, so the candidate number that comes back is also
        // the index into pcps.
        std::vector<core::dlm::LaneInfo> candidates;
        for (uint32_t i = 0; i < count; ++i) {
            candidates.push_back(details.pcps[i].laneInfo);
        }
        const Carry carry = carryLaneAcrossSegments(result.laneInfo, previous, candidates);
        // Tests the candidate and not carried, because a carry can succeed with -1, meaning that
        // the result's lane is already the right one.
        if (carry.candidate >= 0) {
            takeLanePart(details.pcps[static_cast<std::size_t>(carry.candidate)], result);
        }
        return;
    }
    keepPreviousLane(result, details);
}

bool ConstructionSiteTracker::keepPreviousLane(LaneMatchResult& result, const LaneMatchDetails& details)
{
    const uint64_t previous = details.result.laneInfo.laneId;
    if (result.laneInfo.laneId == previous) {
        return false;
    }
    const auto end =
        details.pcps.begin() + std::min<uint32_t>(details.pcpCount, LaneMatchDetails::kPossibleCarPositions);
    // Compares full lane ids, and the first hypothesis on the lane wins if there are several.
    const auto onPrevious = std::find_if(details.pcps.begin(), end, [&](const PossibleCarPosition& pcp) {
        return pcp.laneInfo.laneId == previous;
    });
    if (onPrevious == end) {
        return false;
    }
    takeLanePart(*onPrevious, result);
    return true;
}

bool ConstructionSiteTracker::keepPreviousLaneInSameSegment(LaneMatchResult& result, const LaneMatchDetails& details)
{
    return result.laneInfo.segmentId == details.result.laneInfo.segmentId && keepPreviousLane(result, details);
}

PossibleCarPosition ConstructionSiteTracker::lanePartOf(const PossibleCarPosition& pcp)
{
    PossibleCarPosition part = pcp;
    part.score = 0.0;
    return part;
}

// The counterpart of holdLane for cycles without a camera match. Candidates are the map's
// centre-line crossings instead of hypotheses, and a chosen one replaces the hypotheses in
// details, so that details and result agree.
void ConstructionSiteTracker::holdLaneMapOnly(LaneMatchResult& result, LaneMatchDetails& details) const
{
    result.state = CONSTRUCTION_SITE;
    const core::dlm::LaneInfo previous = details.result.laneInfo;
    std::vector<const MapIntersectionInfo*> crossings;
    const std::vector<core::dlm::LaneInfo> candidates = laneCrossingInfos(details, crossings);
    if (result.laneInfo.segmentId == previous.segmentId) {
        if (result.laneInfo.laneId == previous.laneId) {
            return;
        }
        for (const MapIntersectionInfo* crossing : crossings) {
            if (crossing->laneInfo.laneId == previous.laneId) {
                pcpFromLaneCrossing(*crossing, details, result);
                return;
            }
        }
        // No crossing lies on the previous lane: the result keeps its lane and the hypotheses stay
        // untouched.
        return;
    }
    const Carry carry = carryLaneAcrossSegments(result.laneInfo, previous, candidates);
    if (carry.candidate >= 0) {
        const MapIntersectionInfo chosen = *crossings[static_cast<std::size_t>(carry.candidate)];
        pcpFromLaneCrossing(chosen, details, result);
    }
}

// Decides by comparing the lane counts of the two segments: more lanes now, fewer lanes now, or
// the same number. The returned candidate is an index into candidates, so callers must keep that
// list in step with their own records.
ConstructionSiteTracker::Carry ConstructionSiteTracker::carryLaneAcrossSegments(
    const core::dlm::LaneInfo& current, const core::dlm::LaneInfo& previous,
    const std::vector<core::dlm::LaneInfo>& candidates) const
{
    // Equal indices mean the car is already on the matching lane, so nothing needs to be replaced.
    if (current.segmentId == previous.segmentId || m_provider.getSegments().empty() ||
        laneIndexOf(current) == laneIndexOf(previous)) {
        return {};
    }
    const core::dlm::Segment* segmentL = m_provider.findSegment(current.segmentId);
    const core::dlm::Segment* segmentP = m_provider.findSegment(previous.segmentId);
    if (segmentL == nullptr || segmentP == nullptr || segmentL->lanes.empty() || segmentP->lanes.empty()) {
        return {};
    }
    const std::size_t nL = segmentL->lanes.size();
    const std::size_t nP = segmentP->lanes.size();
    const uint8_t iL = indexByte(current);
    const uint8_t iP = indexByte(previous);
    // Lanes were added: the previous lane's successors tell where it continues.
    if (nP < nL) {
        return pickAfterWidening(m_provider.getSuccessorLanesById(previous.laneId), iP, iL, candidates);
    }
    // Lanes were dropped: the current lane's predecessors decide. A segment with a single lane
    // leaves no choice, so it falls through to the empty carry.
    if (nL < nP && nL != 1) {
        return pickAfterNarrowing(m_provider.getPredecessorLanesById(current.laneId), iP, iL, candidates);
    }
    // Same number of lanes: the index carries over. With three lanes on both sides, previous index
    // 2 and current index 1, the first candidate with index 2 is taken.
    if (nL == nP) {
        return firstWithIndex(iP, candidates);
    }
    return {};
}

ConstructionSiteTracker::Carry ConstructionSiteTracker::firstWithIndex(uint8_t index,
                                                                       const std::vector<core::dlm::LaneInfo>& candidates)
{
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        if (indexByte(candidates[i]) == index) {
            return {true, static_cast<int32_t>(i)};
        }
    }
    return {};
}

ConstructionSiteTracker::Carry ConstructionSiteTracker::pickAfterWidening(
    const std::vector<core::dlm::Lane*>& lanes, uint8_t iP, uint8_t iL, const std::vector<core::dlm::LaneInfo>& candidates)
{
    // A single successor settles the question, and its own index in the new segment is the one to
    // look for.
    if (lanes.size() == 1) {
        return firstWithIndex(indexByte(lanes.front()->getLaneInfo()), candidates);
    }
    if (lanes.size() < 2) {
        return {};
    }
    // The current lane lies beyond the previous index, so it stays: iP 1 and iL 3 give 2 >= 1. An
    // iL of 0 wraps to 255 and ends here too.
    if (static_cast<uint8_t>(iL - 1) >= iP) {
        return {true, -1};
    }
    // The current lane has fallen below the previous index: iP 2 and iL 1 fail the test above, so
    // a candidate with index 2 is looked for.
    if (iL < iP && iL != 0) {
        return firstWithIndex(iP, candidates);
    }
    return {};
}

ConstructionSiteTracker::Carry ConstructionSiteTracker::pickAfterNarrowing(
    const std::vector<core::dlm::Lane*>& lanes, uint8_t iP, uint8_t iL, const std::vector<core::dlm::LaneInfo>& candidates)
{
    if (lanes.size() == 1) {
        return firstWithIndex(indexByte(lanes.front()->getLaneInfo()), candidates);
    }
    // An index exactly one lower than before is accepted as the shift caused by the dropped lane:
    // iP 2 and iL 1 keep the result's lane.
    if (lanes.size() < 2 || iP == static_cast<uint8_t>(iL + 1)) {
        return {};
    }
    // Otherwise the shift by one is applied here: iP 3 and iL 0 look for index 2.
    return firstWithIndex(static_cast<uint8_t>(iP - 1), candidates);
}

// Overwrites the first hypothesis and sets the count to 1, so the others no longer count. The
// lateral position is 0 because the callers pass only centre-line crossings.
void ConstructionSiteTracker::pcpFromLaneCrossing(const MapIntersectionInfo& crossing, LaneMatchDetails& details,
                                                  LaneMatchResult& result)
{
    const core::ortho_intersection::OrthoLineWrapper wrapper(details.orthoLine);
    PossibleCarPosition& pcp = details.pcps[0];
    pcp = PossibleCarPosition();
    pcp.index = 0;
    pcp.score = 0.0;
    pcp.lateralPosition = 0.0;
    pcp.laneInfo = crossing.laneInfo;
    // The crossing is reduced to its lateral offset, and the point is then taken at the vehicle
    // with that offset, instead of copying the crossing's own coordinates.
    const geos::geom::Coordinate point =
        wrapper.pointAtVehicle(wrapper.lateralOffsetOf({crossing.longitude, crossing.latitude}));
    pcp.longitude = point.x;
    pcp.latitude = point.y;
    details.pcpCount = 1;
    takeLanePart(pcp, result);
}

}  // namespace zel::nav::sdk::positioning::lanematching
