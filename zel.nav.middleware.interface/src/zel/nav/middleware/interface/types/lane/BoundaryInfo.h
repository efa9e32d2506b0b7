// Boundaries of a lane group: groups of boundaries, each a list of marking elements with a range.
#ifndef ZEL_NAV_MIDDLEWARE_INTERFACE_TYPES_LANE_BOUNDARYINFO_H
#define ZEL_NAV_MIDDLEWARE_INTERFACE_TYPES_LANE_BOUNDARYINFO_H

#include <cstdint>
#include <vector>

#include "zel/common/units/Distance.h"
#include "zel/nav/middleware/interface/types/lane/ShapePoint.h"

namespace zel { namespace nav { namespace middleware { namespace interface { namespace types { namespace lane {

/// Where along its lane group a boundary element holds.
enum LaneRangeType : std::uint8_t {
    kLaneRangeNone = 0,
    kLaneRangeWhole = 1,
    kLaneRangeFraction = 3,  ///< from rangeStart to rangeEnd, fractions 0 to 1
};

/// One marking element of a boundary. The first three bytes are its type and two codes; the range
/// record (kind, 7 spare bytes, the two fractions) starts at byte 8.
struct BoundaryElementInfo {
    std::uint8_t boundaryType = 0;
    std::uint8_t flag1 = 0;
    std::uint8_t flag2 = 0;
    std::uint8_t secondaryType = 12;
    std::uint8_t elementCode = 8;
    LaneRangeType rangeKind = kLaneRangeNone;
    float rangeStart = 0.0f;
    float rangeEnd = 0.0f;
    zel::common::units::Distance length;
};

struct BoundaryInfo {
    std::vector<BoundaryElementInfo> elements;
    std::uint8_t hasGeometry = 0;
    std::uint8_t geometryKind = 0;
    std::vector<ShapePoint> geometry;
};

/// Boundaries of one source: 1 boundary elements, 3 another source.
struct BoundaryGroupInfo {
    static constexpr std::uint8_t kSourceElements = 1;
    static constexpr std::uint8_t kSourceOther = 3;

    std::uint8_t kind = kSourceOther;
    std::vector<BoundaryInfo> boundaries;
};

}  // namespace lane
}}}}}  // namespace zel::nav::middleware::interface::types

#endif
