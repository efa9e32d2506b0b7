// Fuzz target: the SD lane model of a segment built from decoded lane information (lane groups
// with validity ranges, lanes, boundary groups with whole and relative elements, attribute
// points and references) and geolines. The build must end without reading past any list, and
// no lane group may hold more lanes than its map lane group.
#include <cstdlib>

#include "fuzzmap.h"
#include "zel/nav/sdk/positioning/LaneMatchingType.h"
#include "zel/pos/vp/vppldatabase_nds.h"
#include "zel/pos/vp/vpplsegment.h"
#include "zel/pos/vp/vpsdlanegroupbuilder.h"

namespace {

using namespace vp_fuzz;
namespace lane = zel::nav::middleware::interface::types::lane;

// Input: flags (bit 0 node 1 is the link start, bit 1 attribute 15), segment length (i32),
// geolines (count, then per line a point count and i16 latitude/longitude steps), lane
// information elements (count, then per element: direction bit, attribute points, lane groups,
// references). Counts are bytes taken modulo their limit + 1.
lane::BoundaryElementInfo readElement(Reader& in)
{
    lane::BoundaryElementInfo element;
    element.boundaryType = in.get<uint8_t>();
    element.flag1 = in.get<uint8_t>();
    element.flag2 = in.get<uint8_t>();
    element.rangeKind = static_cast<lane::LaneRangeType>(in.get<uint8_t>() % 5);
    element.rangeStart = in.get<float>();
    element.rangeEnd = in.get<float>();
    return element;
}

lane::LaneGroupInfo readGroup(Reader& in)
{
    lane::LaneGroupInfo group;
    group.laneGroupNumber = in.get<uint16_t>();
    group.range.from = in.get<uint16_t>();
    group.range.to = in.get<uint16_t>();
    for (size_t i = in.count(6); i > 0; --i) {
        lane::LaneInfo info;
        info.laneKind = in.get<uint8_t>();
        info.laneNumber = in.get<uint16_t>();
        info.oppositeLaneNumber = in.get<uint16_t>();
        group.lanes.push_back(info);
    }
    for (size_t i = in.count(5); i > 0; --i) {
        lane::BoundaryGroupInfo boundaries;
        boundaries.kind = in.get<uint8_t>() % 4;
        for (size_t j = in.count(3); j > 0; --j) {
            lane::BoundaryInfo boundary;
            for (size_t k = in.count(3); k > 0; --k) {
                boundary.elements.push_back(readElement(in));
            }
            boundaries.boundaries.push_back(boundary);
        }
        group.boundaryGroups.push_back(boundaries);
    }
    return group;
}

lane::LinkLaneInfo readInfo(Reader& in)
{
    lane::LinkLaneInfo info;
    info.direction = (in.get<uint8_t>() & 1) != 0 ? 2 : 1;
    for (size_t i = in.count(8); i > 0; --i) {
        info.values.push_back(in.get<uint32_t>());
    }
    for (size_t i = in.count(4); i > 0; --i) {
        info.laneGroups.push_back(readGroup(in));
    }
    for (size_t i = in.count(2); i > 0; --i) {
        lane::LaneGroupLinkReference reference;
        reference.direction = 1;
        reference.laneGroupNumber = in.get<uint16_t>();
        reference.range.from = in.get<uint16_t>();
        reference.range.to = in.get<uint16_t>();
        info.linkReferences.push_back(reference);
    }
    return info;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Reader in(data, size);
    auto routing = std::make_shared<FuzzRouting>();
    auto lanes = std::make_shared<FuzzLanes>();
    routing->link.linkId = fuzzLinkId();

    PLSegment segment;
    segment.linkId = routing->link.linkId;
    const uint8_t flags = in.get<uint8_t>();
    segment.node1IsLinkStart = flags & 1u;
    segment.typeB = (flags >> 1) & 1u;
    segment.length = in.get<int32_t>();
    for (size_t i = in.count(4); i > 0; --i) {
        routing->lines.push_back(readLine(in, 16));
    }
    for (size_t i = in.count(4); i > 0; --i) {
        segment.laneInfoList.push_back(readInfo(in));
    }
    if (!segment.laneInfoList.empty()) {
        lanes->info = std::make_shared<lane::LinkLaneInfo>(segment.laneInfoList.back());
    }

    vpNDSSetDatabase(routing, lanes, nullptr, std::make_shared<FuzzService>(), "fuzz");
    createLaneGroups(&segment);
    vpNDSSetDatabase(nullptr, nullptr, nullptr, nullptr, "");

    size_t mapLanes = 0;
    for (const auto& info : segment.laneInfoList) {
        for (const auto& group : info.laneGroups) {
            mapLanes = std::max(mapLanes, group.lanes.size());
        }
    }
    for (const SegmentLaneGroup& group : segment.laneGroupList) {
        if (group.mergedLanes.size() > group.lanes.size() || (group.fillerFlag == 0 && group.lanes.size() > mapLanes)) {
            std::abort();
        }
    }
    return 0;
}
