// The steps that turn one map lane group into one SegmentLaneGroup of a road segment: its stretch
// along the geometry from validity positions and attribute points, its key, and its lanes with
// the marking elements of their boundaries.
#pragma once

#include <cstdint>
#include <vector>

#include "sdlm/lanemodel/SegmentLaneGroup.h"
#include "zel/nav/middleware/interface/types/geo/GeoLine.h"
#include "zel/nav/middleware/interface/types/lane/LinkLaneInfo.h"
#include "zel/pos/vp/vpplfwd.h"

namespace zel::common::logging {
class Logger;
}

using VPLaneInfo = zel::nav::middleware::interface::types::lane::LinkLaneInfo;
using VPLaneGroupInfo = zel::nav::middleware::interface::types::lane::LaneGroupInfo;
using VPValidity = zel::nav::middleware::interface::types::routing::extended::ValidityRange<unsigned short>;
using VPGeoLines = std::vector<zel::nav::middleware::interface::types::GeoLine>;

/// The validity range has its default: start 0xFFFF, end 0.
inline bool vpIsUnsetValidity(const VPValidity& validity)
{
    return validity.from == 0xFFFF && validity.to == 0;
}

/// Position number p among n shape points and the attribute points: shape index in the low 16
/// bits, offset in the high 16; numbers beyond the points give the last shape point with a warning.
uint32_t findAttributePoint(uint32_t p, uint32_t n, const std::vector<uint32_t>& attributePoints);
/// The position of an attribute point between its shape point and the next one.
zel::nav::middleware::interface::types::GeoPosition interpolateAttributePoint(
    const zel::nav::middleware::interface::types::GeoLine& line, uint32_t attributePoint);
/// The distance of the point along the line, and its position; throws on a shape index beyond the line.
zel::common::units::Distance locateAttributePoint(uint32_t attributePoint,
                                                  const zel::nav::middleware::interface::types::GeoLine& line,
                                                  bool forward,
                                                  zel::nav::middleware::interface::types::GeoPosition& position);
SdLaneRange computeLaneGroupRange(const VPLaneInfo& element, bool forward, uint32_t a, uint32_t b,
                                  const PLSeg& segment, const zel::nav::middleware::interface::types::GeoLine& line);
bool buildOwnLaneGroupRange(PLSeg& segment, const VPLaneInfo& element, const VPLaneGroupInfo& group,
                            const VPValidity& validity, const zel::nav::middleware::interface::types::GeoLine& line,
                            SegmentLaneGroup& record, const VPGeoLines& geolines, size_t geolineIndex);
bool buildReferencedLaneGroupRange(PLSeg& segment, const VPLaneGroupInfo& group,
                                   const zel::nav::middleware::interface::types::GeoLine& line,
                                   const VPValidity& validity, SegmentLaneGroup& record, const VPLaneInfo& element,
                                   const VPGeoLines& geolines, size_t geolineIndex);
bool fillLaneGroup(const PLSeg& segment, const SdLaneRange& range, const VPLaneGroupInfo& group,
                   SegmentLaneGroup& record);
bool buildLanes(const VPLaneGroupInfo& group, SegmentLaneGroup& record);
std::vector<std::vector<SdLaneElement>> collectBoundaryElements(const VPLaneGroupInfo& group,
                                                                const SegmentLaneGroup& record);
/// Sum of the lengths of the geolines before geoline k (k from 1 to the last); 0 otherwise.
zel::common::units::Distance vpGeolineOffset(const VPGeoLines& geolines, size_t geolineIndex);
/// The logger of the lane-group building ("sdk.pos.SDLaneDividing").
const zel::common::logging::Logger& vpSDLaneDividingLogger();
