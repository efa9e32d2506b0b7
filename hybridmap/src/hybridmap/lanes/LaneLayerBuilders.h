// Builders of lane layers for the tests, the fuzz target and the benchmark: link groups on the
// links that the hybrid map's link builders make (reference base 0, link numbers in bits 16-30).
#pragma once

#include "hybridmap/store/MapTypes.h"

#include "xog/services/lvm2/builders/LayerBuilders.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace hybridmap::lanebuild {

namespace lvt = xog::services::lvm2::builders;

/// The feature number of lane group `laneGroup` on link `link`.
inline std::uint64_t groupNumber(std::uint16_t link, std::uint16_t laneGroup)
{
    return static_cast<std::uint64_t>(link) << 16 | laneGroup;
}

/// A lane of `number` with `points` coordinates running east from (longitude, latitude).
inline lvm2::DT_lane_struct lane(std::uint64_t number, bool direction = false, std::size_t points = 2,
                                 std::int32_t longitude = 0x08000000, std::int32_t latitude = 0x22000000)
{
    lvm2::DT_lane_struct l;
    l.laneReference = lvt::featureReference(0, number, direction);
    std::vector<lvm2::DT_coordinate_struct> shape;
    for (std::size_t i = 0; i < points; ++i) {
        shape.push_back(lvt::coordinate(longitude + static_cast<std::int32_t>(i) * 1000, latitude));
    }
    l.geometry = lvt::listOf<lvm2::DT_coordinateList_struct>(std::move(shape));
    return l;
}

/// A link range over link `link` from `start` to `end`.
inline lvm2::DT_linkRange_struct linkRange(std::uint16_t link, float start = 0.0f, float end = 1.0f)
{
    lvm2::DT_linkRange_struct range;
    range.linkReference = lvt::featureReference(0, link);
    range.startFraction = start;
    range.endFraction = end;
    return range;
}

/// A link group of lane group `laneGroup` on link `link` with these lanes and link ranges.
inline lvm2::DT_linkGroup_struct linkGroup(std::uint16_t link, std::uint16_t laneGroup,
                                           std::vector<lvm2::DT_lane_struct> lanes = {},
                                           std::vector<lvm2::DT_linkRange_struct> ranges = {}, bool direction = true)
{
    lvm2::DT_linkGroup_struct group;
    group.linkReference = lvt::featureReference(0, groupNumber(link, laneGroup), direction);
    group.lanes = lvt::listOf<lvm2::DT_laneList_struct>(std::move(lanes));
    if (!ranges.empty()) {
        group.linkRanges = lvt::listOf<lvm2::DT_linkRangeList_struct>(std::move(ranges));
    }
    return group;
}

/// A boundary group of one boundary with `elements`.
inline lvm2::DT_boundaryGroup_struct boundaryGroup(std::vector<lvm2::DT_boundaryElement_struct> elements)
{
    lvm2::DT_boundary_struct boundary;
    boundary.elements = lvt::listOf<lvm2::DT_boundaryElementList_struct>(std::move(elements));
    lvm2::DT_boundaryGroup_struct group;
    group.boundaries = lvt::listOf<lvm2::DT_boundaryList_struct>({boundary});
    return group;
}

/// A lane layer of these link groups with the default layer information.
inline lvm2::DT_laneLayer_struct laneLayer(std::vector<lvm2::DT_linkGroup_struct> groups)
{
    lvm2::DT_laneLayer_struct layer;
    layer.header.emplace().fill(0);
    layer.linkGroups = std::move(groups);
    layer.layerInfo = lvt::layerInfo({lvt::referenceBase(0x1234, 0x5678, 0xAABBCCDD)});
    return layer;
}

}  // namespace hybridmap::lanebuild
