// The lane-group builder: a pool segment's SD lane model from its lane information and
// geolines, with filler groups where the map leaves a direction or a line end uncovered.
#pragma once

#include <cstddef>
#include <vector>

#include "sdlm/lanemodel/SegmentLaneGroup.h"
#include "zel/pos/vp/vpsdlanegrouprange.h"

/// Builds and appends the segment's lane groups; failures are logged and end the build.
void createLaneGroups(PLSeg* pSegment);
/// Fills the group as a filler with one filler lane from the position `start` to the distance
/// `end` along the line (forward) or from the distance to the position; always true.
bool makeFillerLaneGroup(const PLSeg& segment, const zel::nav::middleware::interface::types::GeoLine& line,
                         bool forward, const zel::common::units::Distance& end,
                         const zel::nav::middleware::interface::types::GeoPosition& start, SegmentLaneGroup& group);
/// Fillers before the first and after the last lane group of the element's direction; true
/// when one was made.
bool fillRangeGaps(PLSeg& segment, const zel::nav::middleware::interface::types::GeoLine& line,
                   const VPLaneInfo& element, const VPGeoLines& geolines, size_t geolineIndex);
/// The lane groups named by the element's references; true when one was added.
bool calculateLaneGroupFeatureReferenceRange(PLSeg& segment, const VPLaneInfo& element,
                                             const zel::nav::middleware::interface::types::GeoLine& line,
                                             const VPGeoLines& geolines, size_t geolineIndex, bool shapeIndexMode);
/// A copy of the element's lane groups by ascending validity start.
std::vector<VPLaneGroupInfo> sortLaneGroupsByValidity(const VPLaneInfo& element);

struct VPRangeCoverage {
    bool start = false;
    bool end = false;
};
/// Among the groups of the range direction: one starts at 0, one ends at or beyond the threshold.
VPRangeCoverage checkRangeCoverage(const SegmentLaneGroupList& groups, uint32_t direction,
                                   const zel::common::units::Distance& threshold);
const SegmentLaneGroup& firstLaneGroupOfDirection(const SegmentLaneGroupList& groups, bool forward);
const SegmentLaneGroup& lastLaneGroupOfDirection(const SegmentLaneGroupList& groups, bool forward);
