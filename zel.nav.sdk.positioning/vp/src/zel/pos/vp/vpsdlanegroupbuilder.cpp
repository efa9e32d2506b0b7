// The lane-group builder: pairing lane information with geolines, own and referenced lane
// groups, and the filler groups of uncovered stretches.
#include "zel/pos/vp/vpsdlanegroupbuilder.h"

#include <algorithm>
#include <exception>

#include "zel/common/logging/Logger.h"
#include "zel/pos/vp/vpndsmap.h"
#include "zel/pos/vp/vppldatabase_nds.h"
#include "zel/pos/vp/vpplsegment.h"

namespace mwi = zel::nav::middleware::interface::types;
using zel::common::logging::LogLevel;
using zel::common::units::Distance;

namespace {

// Turns a segment's lane information and geolines into lane groups appended to its laneGroupList.
// createLaneGroups fetches the geolines and either makes plain fillers, when there is no lane
// information, or lets buildFromLaneInfo pair the elements with geolines. processElement then adds
// referenced groups, own groups by validity start, and fillers for an uncovered start or end. The
// list is shared state: a group's key uses the list's size and gap filling reads what was appended
// before, so groups have to be pushed one at a time in this order.
const char* const kTxtInconsistent =
    "creating lane groups: Inconsistent number of geolines and lane information elements for link: ";
const char* const kTxtNoGeoline = "creating lane groups: no geoline for lane information element ";
const char* const kTxtOfLink = " of link: ";
const char* const kTxtInvalidValidity1 = "A lane group of link ";
const char* const kTxtInvalidValidity2 = " contains invalid validity ranges.";
const char* const kTxtGaps1 = "Managed to create Single Lane Info for range gaps in ";
const char* const kTxtGaps2 = "  with DRFID: ";
const char* const kTxtItem = "Item ";
const char* const kTxtNegative = " has negative length: ";
const char* const kTxtAdd = "ADD: entryLinkId: ";
const char* const kTxtNumLanes = " NumLanes: 0";
const char* const kTxtStart = " StartDist: ";
const char* const kTxtEnd = " EndDist: ";
const char* const kTxtLength = " Length: ";
const char* const kTxtException = "exception in creating lane groups ";
const char* const kTxtUnknown = "unknown exception in creating lane groups";
const char* const kOpReferences = "calculateLaneGroupFeatureReferenceRange";

constexpr int32_t kForwardDirection = 1;
constexpr int32_t kBackwardDirection = 2;
constexpr uint16_t kFillerSecondIndex = 0xFFFF;

uint32_t rangeDirection(bool forward)
{
    return forward ? kForwardDirection : kBackwardDirection;
}

mwi::common::DirectedRoadFeatureId identityOf(const SegmentLaneGroup& group)
{
    return {static_cast<int32_t>(group.direction), group.roadFeature};
}

// Handles one element on its geoline. Without own lane groups it yields either the referenced
// groups or one filler over the whole line; with own groups it yields the referenced ones first,
// then its own.
void processElement(PLSeg& segment, const VPLaneInfo& element, const mwi::GeoLine& line, const VPGeoLines& geolines,
                    size_t k)
{
    const std::vector<VPLaneGroupInfo> sorted = sortLaneGroupsByValidity(element);
    const bool hasReferences = !element.linkReferences.empty();
    if (sorted.empty()) {
        // With no own groups the reference ranges are taken as plain shape indices (shapeIndexMode
        // true); below, with own groups, they are resolved through the element's attribute points.
        if (hasReferences) {
            (void)calculateLaneGroupFeatureReferenceRange(segment, element, line, geolines, k, true);
        } else {
            SegmentLaneGroup group(0, element.getDirectedRoadFeatureId());
            (void)makeFillerLaneGroup(segment, line, element.direction == kForwardDirection, line.getDistance(-1),
                                      line.getGeoPosition(0), group);
            segment.laneGroupList.push_back(std::move(group));
        }
        return;
    }
    if (hasReferences) {
        (void)calculateLaneGroupFeatureReferenceRange(segment, element, line, geolines, k, false);
    }
    for (const VPLaneGroupInfo& laneGroup : sorted) {
        SegmentLaneGroup group(0, element.getDirectedRoadFeatureId());
        // An empty validity such as 3 to 3 is only logged; the group is still built and appended.
        if (laneGroup.range.from == laneGroup.range.to) {
            ZEL_LOG(vpSDLaneDividingLogger(), LogLevel::Warn, kTxtInvalidValidity1 << segment.linkId << kTxtInvalidValidity2);
        }
        (void)buildOwnLaneGroupRange(segment, element, laneGroup, laneGroup.range, line, group, geolines, k);
        group.referenceFlag = 0;
        segment.laneGroupList.push_back(std::move(group));
    }
    // Has to follow the loop, because the coverage test reads the groups just pushed. Elements
    // with references get no gap fillers.
    if (!hasReferences && fillRangeGaps(segment, line, element, geolines, k)) {
        ZEL_LOG(vpSDLaneDividingLogger(), LogLevel::Info,
                kTxtGaps1 << segment.linkId << kTxtGaps2 << element.getGlobalRoadFeatureId());
    }
}

// Pairs elements with geolines by a running index that starts again at the first backward element.
// With two geolines g0, g1 and elements forward, forward, backward, backward, the pairs are g0,
// g1, g1, g0.
void buildFromLaneInfo(PLSeg& segment, const std::vector<VPLaneInfo>& infos, VPGeoLines& geolines)
{
    size_t k = 0;
    bool restarted = false;
    for (size_t i = 0; i < infos.size(); ++i) {
        const VPLaneInfo& element = infos[i];
        // The segment's tile and simple road feature ids come from the first element alone.
        if (i == 0) {
            (void)getTileAndSimpleRoadFeatureIdFromGlobalRoadFeatureId(&segment.tileId, &segment.simpleRoadFeatureId,
                                                                       element.getGlobalRoadFeatureId());
        }
        // The restart happens once: later backward elements go on counting through the reversed
        // list. A single geoline needs no reversal, but the index still returns to 0 so that the
        // backward element can use it again.
        if (element.direction == kBackwardDirection && !restarted) {
            if (geolines.size() > 1) {
                std::reverse(geolines.begin(), geolines.end());
            }
            k = 0;
            restarted = true;
        }
        // An element beyond the last geoline gets no lane group; the loop goes on, since a later
        // backward element may reset the index.
        if (k < geolines.size()) {
            processElement(segment, element, geolines[k], geolines, k);
        } else {
            ZEL_LOG(vpSDLaneDividingLogger(), LogLevel::Warn, kTxtNoGeoline << i << kTxtOfLink << segment.linkId);
        }
        ++k;
    }
}

}  // namespace

void createLaneGroups(PLSeg* pSegment)
{
    PLSeg& segment = *pSegment;
    try {
        const bool forward = segment.node1IsLinkStart != 0;
        const std::vector<VPLaneInfo> infos = segment.laneInfoList;
        VPGeoLines geolines = vpNDSGetGeoLines(segment.linkId, forward ? 1 : 0);
        // Only the order of the geolines is turned here; the points inside each line stay as they
        // were delivered.
        if (!forward && geolines.size() > 1) {
            std::reverse(geolines.begin(), geolines.end());
        }
        // Without lane information only the first geoline is used: one filler in the segment's
        // direction, and a second in the opposite direction when typeB is 0.
        if (infos.empty()) {
            if (geolines.empty()) {
                return;
            }
            const mwi::GeoLine& line = geolines.front();
            SegmentLaneGroup first;
            (void)makeFillerLaneGroup(segment, line, forward, line.getDistance(-1), line.getGeoPosition(0), first);
            segment.laneGroupList.push_back(std::move(first));
            if (segment.typeB == 0) {
                SegmentLaneGroup second;
                (void)makeFillerLaneGroup(segment, line, !forward, line.getDistance(-1),
                                          line.getGeoPosition(line.size() - 1), second);
                segment.laneGroupList.push_back(std::move(second));
            }
            return;
        }
        if (geolines.empty()) {
            return;
        }
        // Fewer geolines than elements is normal, as one line can serve a forward and a backward
        // element. More geolines than elements cannot be paired, so nothing is built.
        if (geolines.size() > infos.size()) {
            ZEL_LOG(vpSDLaneDividingLogger(), LogLevel::Error, kTxtInconsistent << segment.linkId);
            return;
        }
        buildFromLaneInfo(segment, infos, geolines);
    } catch (const std::exception& e) {
        // Groups pushed before the exception stay in the segment's list; nothing is rolled back.
        ZEL_LOG(vpSDLaneDividingLogger(), LogLevel::Error, kTxtException << e.what());
    } catch (...) {
        ZEL_LOG(vpSDLaneDividingLogger(), LogLevel::Fatal, kTxtUnknown);
    }
}

bool makeFillerLaneGroup(const PLSeg& segment, const mwi::GeoLine& line, bool forward, const Distance& end,
                         const mwi::GeoPosition& start, SegmentLaneGroup& group)
{
    const Distance startDistance = line.getDistanceOnLine(start);
    const Distance length = end - startDistance;
    // A length below 1 is only reported; the filler is made all the same.
    if (length.getCount() < 1) {
        ZEL_LOG(vpSDLaneDividingLogger(), LogLevel::Warn, kTxtItem << segment.linkId << kTxtNegative << length);
    }
    ZEL_LOG(vpSDLaneDividingLogger(), LogLevel::Info,
            kTxtAdd << segment.linkId << kTxtNumLanes << kTxtStart << startDistance << kTxtEnd << end << kTxtLength
                    << length);
    group.laneGroupId = 0;
    group.linkStartFlag = segment.node1IsLinkStart;

    // The placeholder lane has zero lanes, and the same element serves as its first and its second
    // boundary.
    SdLaneGroup lane;
    lane.init();
    lane.setNumLanes(0);
    lane.setId(0);
    lane.addConnectedId(SdLaneGroup::kFillerConnectedId);
    lane.setValue(SdLaneGroup::kBuiltValue);

    const mwi::GeoPosition atEnd = line.getGeoPositionAtDistance(end);
    SdLaneRange elementRange;
    elementRange.startPosition = forward ? start : atEnd;
    elementRange.endPosition = forward ? atEnd : start;
    // The element's distances stay in line order even when its positions are swapped for the
    // backward direction; the group's range below swaps both.
    elementRange.startDistance = startDistance;
    elementRange.endDistance = end;
    elementRange.firstIndex = mwi::lane::kLaneRangeWhole;
    SdLaneElement element;
    element.setType(SdLaneElement::kFillerType);
    element.setGeometry(elementRange);
    lane.setFirstElements({element});
    lane.setSecondElements({element});

    group.range.startPosition = forward ? start : atEnd;
    group.range.endPosition = forward ? atEnd : start;
    // Backward, a stretch from 0 to 500 is stored as start 500 and end 0, while the length stays
    // 500.
    group.range.startDistance = forward ? startDistance : end;
    group.range.endDistance = forward ? end : startDistance;
    group.range.direction = rangeDirection(forward);
    group.range.length = length;
    group.range.firstIndex = 0;
    group.range.secondIndex = kFillerSecondIndex;

    // The filler lane goes into both lists, so readers of the merged and of the plain lanes find
    // the same single entry.
    group.mergedLanes.push_back(lane);
    group.lanes.push_back(lane);
    group.fillerFlag = 1;
    return true;
}

// The two ends may be covered by different groups, and a hole between groups goes unnoticed: with
// threshold 1000, groups 0 to 400 and 700 to 1000 count as full coverage.
VPRangeCoverage checkRangeCoverage(const SegmentLaneGroupList& groups, uint32_t direction, const Distance& threshold)
{
    VPRangeCoverage coverage;
    for (const SegmentLaneGroup& group : groups) {
        if (group.range.direction != direction) {
            continue;
        }
        coverage.start = coverage.start || group.range.startDistance.getCount() == 0;
        coverage.end = coverage.end || group.range.endDistance >= threshold;
    }
    return coverage;
}

// The list must not be empty, as front() is read unconditionally. The result refers into the
// passed list and lasts only as long as that list stays unchanged. On equal starts the earlier
// entry is kept.
const SegmentLaneGroup& firstLaneGroupOfDirection(const SegmentLaneGroupList& groups, bool forward)
{
    const SegmentLaneGroup* pFirst = &groups.front();
    for (size_t i = 1; i < groups.size(); ++i) {
        if (groups[i].range.direction == rangeDirection(forward) &&
            groups[i].range.startDistance < pFirst->range.startDistance) {
            pFirst = &groups[i];
        }
    }
    return *pFirst;
}

// Same precondition and lifetime as firstLaneGroupOfDirection, but looks for the greatest end
// distance.
const SegmentLaneGroup& lastLaneGroupOfDirection(const SegmentLaneGroupList& groups, bool forward)
{
    const SegmentLaneGroup* pLast = &groups.front();
    for (size_t i = 1; i < groups.size(); ++i) {
        if (groups[i].range.direction == rangeDirection(forward) &&
            groups[i].range.endDistance > pLast->range.endDistance) {
            pLast = &groups[i];
        }
    }
    return *pLast;
}

bool fillRangeGaps(PLSeg& segment, const mwi::GeoLine& line, const VPLaneInfo& element, const VPGeoLines& geolines,
                   size_t geolineIndex)
{
    // Distances of later geolines run from the start of the first one.
    const Distance threshold = vpGeolineOffset(geolines, geolineIndex) + line.getDistance(-1);
    // A copy on purpose of lifetime: first and last below refer into it, so pushing a filler to
    // the segment's list cannot invalidate them. It also keeps the start filler out of the search
    // for the last group.
    const SegmentLaneGroupList groups = segment.laneGroupList;
    if (groups.empty()) {
        return false;
    }
    const bool forward = element.direction == kForwardDirection;
    const VPRangeCoverage coverage = checkRangeCoverage(groups, rangeDirection(forward), threshold);
    // Fillers for a backward element are measured on a reversed copy, so that index 0 is the start
    // in the element's direction; the caller's line is untouched.
    mwi::GeoLine oriented(line);
    if (!forward) {
        oriented.reverse();
    }
    bool made = false;
    if (!coverage.start) {
        const SegmentLaneGroup& first = firstLaneGroupOfDirection(groups, forward);
        // The filler takes over direction and road feature of the group it adjoins.
        SegmentLaneGroup filler(0, identityOf(first));
        // The end is measured on this line from the group's position, because the group's own
        // startDistance may include the lengths of earlier geolines.
        const Distance end = oriented.getDistanceOnLine(first.range.startPosition);
        (void)makeFillerLaneGroup(segment, oriented, forward, end, oriented.getGeoPosition(0), filler);
        segment.laneGroupList.push_back(std::move(filler));
        made = true;
    }
    if (!coverage.end) {
        const SegmentLaneGroup& last = lastLaneGroupOfDirection(groups, forward);
        SegmentLaneGroup filler(0, identityOf(last));
        (void)makeFillerLaneGroup(segment, oriented, forward, oriented.getDistance(-1), last.range.endPosition, filler);
        segment.laneGroupList.push_back(std::move(filler));
        made = true;
    }
    return made;
}

// Builds groups whose lanes come from another link's lane information but whose geometry comes
// from this segment's line. Each match is pushed before the next one is built, which keeps the
// keys distinct.
bool calculateLaneGroupFeatureReferenceRange(PLSeg& segment, const VPLaneInfo& element, const mwi::GeoLine& line,
                                             const VPGeoLines& geolines, size_t geolineIndex, bool shapeIndexMode)
{
    bool added = false;
    try {
        for (const mwi::lane::LaneGroupLinkReference& reference : element.linkReferences) {
            const mwi::common::DirectedRoadFeatureId referenced{reference.direction,
                                                                {reference.domainId, reference.roadFeatureId}};
            const VPLaneInfo::SharedPtr pInfo = vpNDSGetLinkLaneInfo(referenced);
            // A reference whose link has no lane information is skipped; the others are still
            // tried.
            if (!pInfo) {
                continue;
            }
            for (const VPLaneGroupInfo& laneGroup : pInfo->laneGroups) {
                // There is no stop at the first hit: if several groups carry the number, each is
                // added.
                if (laneGroup.laneGroupNumber != reference.laneGroupNumber) {
                    continue;
                }
                // The group keeps this element's road feature as its identity; the referenced one
                // is recorded separately in the reference fields.
                SegmentLaneGroup group(0, element.getDirectedRoadFeatureId());
                group.referenceFlag = 1;
                group.referenceDirection = static_cast<uint32_t>(reference.direction);
                group.referencedFeature = referenced.roadFeatureId;
                group.referencedLaneGroupId = reference.laneGroupNumber;
                group.referenceValidity = reference.range;
                if (shapeIndexMode) {
                    (void)buildReferencedLaneGroupRange(segment, laneGroup, line, reference.range, group, element,
                                                        geolines, geolineIndex);
                } else {
                    (void)buildOwnLaneGroupRange(segment, element, laneGroup, reference.range, line, group, geolines,
                                                 geolineIndex);
                }
                segment.laneGroupList.push_back(std::move(group));
                added = true;
            }
        }
    } catch (const std::exception& e) {
        // An exception drops the remaining references but keeps the groups already added, and the
        // caller carries on with the element's own groups.
        vpnds::printCaught(kOpReferences, e);
    }
    return added;
}

std::vector<VPLaneGroupInfo> sortLaneGroupsByValidity(const VPLaneInfo& element)
{
    std::vector<VPLaneGroupInfo> sorted = element.laneGroups;
    // std::sort is not stable, so groups with an equal start may come out in either order.
    std::sort(sorted.begin(), sorted.end(),
              [](const VPLaneGroupInfo& a, const VPLaneGroupInfo& b) { return a.range.from < b.range.from; });
    return sorted;
}
