// RoadLanes: lane groups laid beside the links' shapes and the answers of the lane query.
#include "vpdrive/roadlanes.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <stdexcept>

#include "vpdrive/roadframe.h"
#include "vpdrive/roadnetwork.h"
#include "zel/nav/middleware/interface/types/geo/GeoPosition.h"

namespace vpdrive {

namespace mwi = zel::nav::middleware::interface::types;
namespace mwl = zel::nav::middleware::interface::types::lane;

namespace {

using pos::geo::kRadiansPerDegree;
constexpr double kLaneUnitToDeg = 1e-5;
/// Marking type of the map (a solid line) on the road's outer boundaries and between lanes.
constexpr uint8_t kOuterMarking = 0;
constexpr uint8_t kInnerMarking = 1;
/// Along the geometry's order.
constexpr int32_t kAlongGeometry = 1;

/// Unit vector to the right of travel along a shape, in 1e-5 degree per metre.
struct RightOfTravel {
    double lonPerMetre;
    double latPerMetre;
};

// Takes the direction from the first to the last point, so the whole shape gets one right-hand
// side, exact for a straight link. The two points must differ, as their distance is a divisor. A
// link running north gives a vector pointing purely east.
RightOfTravel rightOf(const std::vector<VPShapePoint>& shape)
{
    const VPShapePoint& a = shape.front();
    const VPShapePoint& b = shape.back();
    // Longitude units shrink with the cosine of the latitude, so the direction is worked out in
    // metres and only then turned back into units; otherwise the offset would be neither square to
    // the road nor of the right width.
    const double metresPerUnitLon = kMetresPerUnitLat * std::cos(a.second * kLaneUnitToDeg * kRadiansPerDegree);
    const double east = (b.first - a.first) * metresPerUnitLon;
    const double north = (b.second - a.second) * kMetresPerUnitLat;
    const double length = std::hypot(east, north);
    // Travel (east, north) turned clockwise by 90 degrees: (north, -east).
    return {north / length / metresPerUnitLon, -east / length / kMetresPerUnitLat};
}

/// The shape moved `metres` to the right of travel.
std::vector<mwl::ShapePoint> lineBeside(const std::vector<VPShapePoint>& shape, const RightOfTravel& right,
                                        double metres)
{
    // Every point moves by the same vector, so the line stays parallel to the shape with the same
    // number of points. Negative metres move it to the left.
    std::vector<mwl::ShapePoint> line;
    line.reserve(shape.size());
    for (const VPShapePoint& point : shape) {
        mwl::ShapePoint out;
        // GeoPosition takes latitude first, in degrees, while a shape point holds longitude first,
        // in 1e-5 degree.
        out.position = mwi::GeoPosition((point.second + right.latPerMetre * metres) * kLaneUnitToDeg,
                                        (point.first + right.lonPerMetre * metres) * kLaneUnitToDeg);
        line.push_back(out);
    }
    return line;
}

/// A boundary group of one boundary with one marking over the whole lane group.
mwl::BoundaryGroupInfo boundaryGroup(std::vector<mwl::ShapePoint> line, uint8_t marking, bool crossable)
{
    mwl::BoundaryElementInfo element;
    element.boundaryType = marking;
    element.flag1 = crossable ? 1 : 0;
    element.flag2 = crossable ? 1 : 0;
    // The single element spans the group's full length, with the range end given as the fraction
    // 1.
    element.rangeKind = mwl::kLaneRangeWhole;
    element.rangeEnd = 1.0f;
    mwl::BoundaryInfo boundary;
    boundary.hasGeometry = 1;
    boundary.geometry = std::move(line);
    boundary.elements.push_back(element);
    mwl::BoundaryGroupInfo group;
    group.kind = mwl::BoundaryGroupInfo::kSourceOther;
    group.boundaries.push_back(std::move(boundary));
    return group;
}

/// The links that go on from the end of a link along their digitisation.
std::vector<int> linksAfter(const RoadLink& link)
{
    std::vector<int> next;
    for (int other : RoadNetwork::linksAt(link.endNode)) {
        const RoadLink& candidate = RoadNetwork::link(other);
        // A link qualifies only if it starts at this node and may be driven forward; links that
        // merely end here are left out, and so is the link itself when it closes a loop.
        if (other != link.id && candidate.startNode == link.endNode && candidate.forward) {
            next.push_back(other);
        }
    }
    return next;
}

}  // namespace

// Builds the feature id from the link id's domain and leading bytes. linkOfFeature() reverses this
// by comparing, so the result must be the same on every call for a link.
mwi::common::GlobalRoadFeatureId RoadLanes::roadFeatureOf(int link)
{
    const mwi::routing::GlobalLinkId id = RoadNetwork::linkId(link);
    mwi::common::GlobalRoadFeatureId feature;
    feature.domainId = id.domainId;
    std::memcpy(feature.roadFeatureId.data(), id.linkId.data(), mwi::common::RoadFeatureId::kIdBytes);
    feature.roadFeatureId.setExtraByte(0);
    return feature;
}

// Tries all links in turn, so its cost grows with the network. Zero means that no link matches,
// which the callers rely on; a link numbered 0 could not be told apart from that.
int RoadLanes::linkOfFeature(const mwi::common::GlobalRoadFeatureId& feature)
{
    for (const RoadLink& link : RoadNetwork::links()) {
        if (roadFeatureOf(link.id) == feature) {
            return link.id;
        }
    }
    return 0;
}

// Builds a single lane group for the link. Lanes are numbered from the digitised shape outwards to
// the right, and everything is computed afresh on each call. The result always has exactly one
// element.
std::vector<mwl::LinkLaneInfo> RoadLanes::laneInfosOf(int linkNumber)
{
    const RoadLink& link = RoadNetwork::link(linkNumber);
    const std::vector<VPShapePoint> shape = RoadNetwork::shapeOf(linkNumber);
    const RightOfTravel right = rightOf(shape);
    const double width = kLaneWidthCm / 100.0;

    mwl::LaneGroupInfo group;
    group.laneGroupNumber = kLaneGroup;
    for (int k = 0; k < link.lanes; ++k) {
        mwl::LaneInfo lane;
        lane.laneKind = 0;
        lane.laneNumber = static_cast<uint16_t>(k);
        // Lane 0 runs on the shape itself and each further lane one width to its right.
        lane.geometry = lineBeside(shape, right, k * width);
        group.lanes.push_back(std::move(lane));
        // Its right boundary, then its left one.
        const bool lastLane = k + 1 == link.lanes;
        // Boundaries lie half a width either side of the lane's centre, so lane k has its right
        // one at index 2k and its left one at 2k + 1. With two lanes, the line at 0.5 widths
        // appears twice, as the right of lane 0 and the left of lane 1, both times inner and
        // crossable.
        group.boundaryGroups.push_back(boundaryGroup(lineBeside(shape, right, (k + 0.5) * width),
                                                     lastLane ? kOuterMarking : kInnerMarking, !lastLane));
        group.boundaryGroups.push_back(boundaryGroup(lineBeside(shape, right, (k - 0.5) * width),
                                                     k == 0 ? kOuterMarking : kInnerMarking, k != 0));
    }
    // Connects the group to the one group of each following link; all links use the same group
    // number, so only the road feature tells them apart.
    for (int next : linksAfter(link)) {
        mwl::LaneGroupAssociationInfo association;
        association.laneGroupNumber = kLaneGroup;
        association.direction = kAlongGeometry;
        association.domainId = roadFeatureOf(next).domainId;
        association.roadFeatureId = roadFeatureOf(next).roadFeatureId;
        group.associations.push_back(association);
    }

    mwl::LinkLaneInfo info;
    info.direction = kAlongGeometry;
    const mwi::common::GlobalRoadFeatureId feature = roadFeatureOf(linkNumber);
    info.domainId = feature.domainId;
    info.roadFeatureId = feature.roadFeatureId;
    info.laneGroups.push_back(std::move(group));
    return {info};
}

mwl::LinkLaneInfo::SharedPtr RoadLanes::getLaneInfo(const mwi::common::DirectedRoadFeatureId& roadFeatureId,
                                                    mwl::HDLaneType* hdType)
{
    // Lanes exist only along the digitised direction, so a query for another direction finds
    // nothing, even for a known link.
    if (roadFeatureId.direction != kAlongGeometry) {
        return nullptr;
    }
    return getLaneInfo(roadFeatureId.roadFeatureId, hdType);
}

mwl::LinkLaneInfo::SharedPtr RoadLanes::getLaneInfo(const mwi::common::GlobalRoadFeatureId& roadFeatureId,
                                                    mwl::HDLaneType*)
{
    const int link = linkOfFeature(roadFeatureId);
    if (link == 0) {
        return nullptr;
    }
    // The caller gets an object of its own, so changing it does not affect later answers. Taking
    // the front is sound because laneInfosOf() always returns one element.
    return std::make_shared<mwl::LinkLaneInfo>(laneInfosOf(link).front());
}

std::vector<mwl::LinkLaneInfo::SharedPtr> RoadLanes::getLaneInfos(const mwi::common::DirectedRoadFeatureId& directedLinkId,
                                                                  mwl::HDLaneType* hdType)
{
    mwl::LinkLaneInfo::SharedPtr info = getLaneInfo(directedLinkId, hdType);
    // An unknown link or the wrong direction gives an empty list, not a list holding a null
    // pointer.
    if (!info) {
        return {};
    }
    return {info};
}

mwi::common::SimpleRoadFeatureId RoadLanes::transformGlobalRoadFeatureId(const mwi::common::GlobalRoadFeatureId& id)
{
    mwi::common::SimpleRoadFeatureId simple;
    // An id that belongs to no link gives the number 0, without an error.
    simple.number = static_cast<uint64_t>(linkOfFeature(id));
    return simple;
}

uint32_t RoadLanes::getTileIdFromGlobalRoadFeatureID(const mwi::common::GlobalRoadFeatureId&)
{
    // The whole network counts as one tile, so the id is not looked at and even an unknown one
    // gets this answer.
    return kTile;
}

mwi::routing::GlobalLinkId RoadLanes::getLinkId(const mwi::common::GlobalRoadFeatureId& rfId)
{
    const int link = linkOfFeature(rfId);
    if (link == 0) {
        // Unlike the lane queries, which answer null, this one throws, since a link id has no
        // value here that means "none".
        throw std::out_of_range("RoadLanes: no link carries the road feature");
    }
    return RoadNetwork::linkId(link);
}

}  // namespace vpdrive
