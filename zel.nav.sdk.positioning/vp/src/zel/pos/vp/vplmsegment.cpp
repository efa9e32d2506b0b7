// Conversion of a link's lane data (as the hybrid map writes it) into a lane-matching record:
// boundary groups of kind 3 carry the boundaries, element ranges are fractions 0 to 1, and lanes
// without connection numbers connect by their order at the node between two lane groups.
#include "zel/pos/vp/vplmsegment.h"

namespace {

namespace mwl = zel::nav::middleware::interface::types::lane;
namespace mwr = zel::nav::middleware::interface::types::routing;
namespace lm = zel::nav::sdk::positioning::lanematching;

constexpr float kFractionToPercent = 100.0f;
/// Low bits of a connection number that hold the lane's order.
constexpr unsigned kLaneOrderBits = 4;
// With four order bits the mask is 15, which leaves the upper 12 bits of a 16-bit connection
// number for the node key.
constexpr uint32_t kLaneOrderMask = (1u << kLaneOrderBits) - 1u;
/// The lane group runs along the link's digitisation.
constexpr int32_t kAlongDigitisation = 1;

// Points are copied in their order. An empty list sets `absent`, which is how a lane or boundary
// without a shape is told apart in the record.
lm::LMGeometry vpLMSegGeometry(const std::vector<mwl::ShapePoint>& points)
{
    lm::LMGeometry geometry;
    geometry.absent = points.empty() ? 1 : 0;
    geometry.points.reserve(points.size());
    for (const mwl::ShapePoint& point : points) {
        geometry.points.push_back({point.position, point.value2});
    }
    return geometry;
}

// Scales the element's range from fractions to percent, so 0.25 to 0.5 becomes 25 to 50. With any
// other range kind `wholeGeometry` is 1, although the start and end are still scaled and stored.
lm::LMMarking vpLMSegMarking(const mwl::BoundaryElementInfo& element)
{
    lm::LMMarking marking;
    marking.markingType = element.boundaryType;
    marking.firstCrossing = element.flag1;
    marking.secondCrossing = element.flag2;
    marking.wholeGeometry = element.rangeKind == mwl::kLaneRangeFraction ? 0 : 1;
    marking.startPercent = element.rangeStart * kFractionToPercent;
    marking.endPercent = element.rangeEnd * kFractionToPercent;
    marking.width = element.length;
    return marking;
}

// Only `kSourceOther` is translated; every other kind passes through unchanged, so its value must
// mean the same to the lane-matching item. Each boundary gives one geometry, in the source's
// order, with its markings attached.
lm::LMBoundaryItem vpLMSegBoundaryItem(const mwl::BoundaryGroupInfo& group)
{
    lm::LMBoundaryItem item;
    item.type = group.kind == mwl::BoundaryGroupInfo::kSourceOther ? lm::LMBoundaryItem::kOwnBoundaries : group.kind;
    for (const mwl::BoundaryInfo& boundary : group.boundaries) {
        lm::LMBoundaryGeometry geometry;
        geometry.present = boundary.hasGeometry;
        geometry.geometry = vpLMSegGeometry(boundary.geometry);
        for (const mwl::BoundaryElementInfo& element : boundary.elements) {
            geometry.markings.push_back(vpLMSegMarking(element));
        }
        item.geometries.push_back(geometry);
    }
    return item;
}

}  // namespace

// Key 5 and lane 2 give 5 * 16 + 2 = 82. The largest key, 4095, with order 15 gives 65535, which
// just fits the 16 bits. The mask keeps the lane order from spilling into the node's key.
uint16_t vpLMSegConnection(VPLMNodeKeys& keys, const mwr::GlobalIntersectionId& node, std::size_t lane)
{
    const uint32_t key = vpLMNodeKey(keys, node);
    return static_cast<uint16_t>((key << kLaneOrderBits) | (static_cast<uint32_t>(lane) & kLaneOrderMask));
}

void vpLMSegFromLaneInfo(const mwl::LinkLaneInfo& entry, const VPLinkEnds& ends, VPLMNodeKeys& keys,
                         LMSegment& record)
{
    // Any direction value other than 1 is treated as against the digitisation, which swaps the two
    // end nodes for all lane groups of the link.
    const bool along = entry.direction == kAlongDigitisation;
    const mwr::GlobalIntersectionId& first = along ? ends.start : ends.end;
    const mwr::GlobalIntersectionId& last = along ? ends.end : ends.start;
    record.direction = entry.direction;
    record.roadFeatureId = entry.getGlobalRoadFeatureId();
    // Clearing first lets a record be filled again without keeping the lane groups of its previous
    // link.
    record.laneGroups.clear();
    for (const mwl::LaneGroupInfo& source : entry.laneGroups) {
        lm::LMLaneGroup group;
        group.laneGroupNumber = source.laneGroupNumber;
        for (std::size_t k = 0; k < source.lanes.size(); ++k) {
            const mwl::LaneInfo& lane = source.lanes[k];
            lm::LMLane target;
            target.laneType = lane.laneKind;
            // The index `k` is used at both ends, so lane 1 of a group ending at a node gets the
            // same number as lane 1 of a group beginning there; that equality is what joins them.
            // Each call also counts as a use of the node, which keeps its key from being recycled
            // soon.
            target.fromConnection = vpLMSegConnection(keys, first, k);
            target.toConnection = vpLMSegConnection(keys, last, k);
            target.centreLine = vpLMSegGeometry(lane.geometry);
            group.lanes.push_back(target);
        }
        for (const mwl::BoundaryGroupInfo& boundaries : source.boundaryGroups) {
            group.boundaryItems.push_back(vpLMSegBoundaryItem(boundaries));
        }
        for (const mwl::LaneGroupAssociationInfo& association : source.associations) {
            group.connectedRoadFeatures.push_back({{association.domainId, association.roadFeatureId}});
        }
        record.laneGroups.push_back(group);
    }
}
