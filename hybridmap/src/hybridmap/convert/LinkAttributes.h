// The link attribute conversion: one map-data link element and its layer information become the
// link's id, a filled LinkObject and the intersections at its two ends.
#pragma once

#include "hybridmap/convert/LinkIds.h"
#include "hybridmap/store/LinkObject.h"

#include <cstdint>
#include <optional>
#include <utility>

namespace hybridmap {

using EndIntersections = std::pair<Intersection, Intersection>;

/// Writes the id, then the object's members and the intersections of the ends the element
/// describes; false when only the id was written (an incomplete element, an end angle that cannot
/// be computed). Throws `CommonUnitRangeError` for a length or position out of range,
/// `InvalidArgumentException` for a slope on a line of fewer than two points and
/// `zu::com::bad_optional_access` for a node without the data its id or intersection needs.
bool convertLinkAttributes(const lvm2::DT_link_struct& link, const lvm2::DT_layerInfo_struct& layerInfo,
                           const ReferenceBases& bases, GlobalLinkId& id, LinkObject& object,
                           EndIntersections& intersections);

/// The element has start and end node links, shape points and attributes.
bool isCompleteLink(const lvm2::DT_link_struct& link);
/// The middleware type code of the element's `enum3`.
std::int32_t mapLinkType(std::uint32_t enum3);
std::optional<BasicLink> convertBasicLink(const lvm2::DT_link_struct& link, const lvm2::DT_layerInfo_struct& layerInfo,
                                          const GlobalLinkId& id);
/// The angle (0 to 90,000 milli-degrees) towards the first far point of the shape.
std::optional<zel::common::units::Angle> computeStartAngle(const std::vector<lvm2::DT_coordinate_struct>& points);
/// The same from the last point backwards.
std::optional<zel::common::units::Angle> computeEndAngle(const std::vector<lvm2::DT_coordinate_struct>& points);

/// The shape's positions (every point) and its line (equal neighbours once); both empty when a
/// point lacks a coordinate.
struct ConvertedShape {
    GeoPositionList positions;
    GeoLine line;
};
ConvertedShape convertShape(const lvm2::DT_link_struct& link);

struct ConvertedSlopes {
    std::vector<std::int8_t> codes;
    GeoPositionList positions;
};
ConvertedSlopes convertSlopes(const lvm2::DT_link_struct& link, const GeoLine& line);
/// A slope in tenths of its unit halved into a signed byte; 125 and 126 stand for 27.5 and 35.0.
std::int8_t encodeSlope(float slope);

std::optional<LinkIdAttributeList<Lanes>> convertLanes(const lvm2::DT_link_struct& link, const GlobalLinkId& id);
LinkIdAttributeList<unsigned char> convertZLevels(const GlobalLinkId& id, const GeoLine& line);

}  // namespace hybridmap
