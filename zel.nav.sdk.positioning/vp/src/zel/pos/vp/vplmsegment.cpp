// Conversion of a link's lane data (as the hybrid map writes it) into a lane-matching record:
// boundary groups of kind 3 carry the boundaries, element ranges are fractions 0 to 1, and lanes
// without connection numbers connect by their order within the lane group.
#include "zel/pos/vp/vplmsegment.h"

namespace {

namespace mwl = zel::nav::middleware::interface::types::lane;
namespace lm = zel::nav::sdk::positioning::lanematching;

constexpr float kFractionToPercent = 100.0f;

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

void vpLMSegFromLaneInfo(const mwl::LinkLaneInfo& entry, LMSegment& record)
{
    record.direction = entry.direction;
    record.roadFeatureId = entry.getGlobalRoadFeatureId();
    record.laneGroups.clear();
    for (const mwl::LaneGroupInfo& source : entry.laneGroups) {
        lm::LMLaneGroup group;
        group.laneGroupNumber = source.laneGroupNumber;
        for (std::size_t k = 0; k < source.lanes.size(); ++k) {
            const mwl::LaneInfo& lane = source.lanes[k];
            lm::LMLane target;
            target.laneType = lane.laneKind;
            target.fromConnection = static_cast<uint16_t>(k);
            target.toConnection = static_cast<uint16_t>(k);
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
