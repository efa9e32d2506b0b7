#include "drive/generate/DriveLanes.h"

#include "drive/common/Earth.h"

#include "vpdrive/roadnetwork.h"

#include "xog/services/lvm2/builders/LayerBuilders.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace pos::drive {

namespace {

namespace ldt = xog::services::lvm2::datatypes;
namespace build = xog::services::lvm2::builders;

/// How each kind of line is coded: the map's boundary type and crossing, the camera's line class.
/// The codes are chosen so that the camera's class of a line fits the map's type of the same line
/// alone: a camera edge line would fit the map's type of the centre line otherwise.
struct LineCodes {
    LaneLineKind kind;
    std::uint32_t mapType;
    bool crossable;
    std::uint32_t cameraClass;
};
constexpr std::array<LineCodes, 3> kLineCodes{{
    {LaneLineKind::Edge, 1, false, 2},
    {LaneLineKind::Divider, 2, true, 1},
    {LaneLineKind::Centre, 11, false, 3},
}};

constexpr double kPointSpacingMetres = 50.0;
constexpr std::uint16_t kAlongGroup = 1;  // lane-group numbers of the two directions of a link
constexpr std::uint16_t kAgainstGroup = 2;

/// A link's straight shape as a local metric frame: start, unit vector along it, its length.
struct LinkFrame {
    double startLat;
    double startLon;
    double metresPerDegreeLon;
    double alongEast;
    double alongNorth;
    double length;

    explicit LinkFrame(int link)
    {
        const std::vector<VPShapePoint> shape = vpdrive::RoadNetwork::shapeOf(link);
        startLon = shape.front().first * 1e-5;
        startLat = shape.front().second * 1e-5;
        metresPerDegreeLon = kMetresPerDegree * std::cos(startLat * kPi / 180.0);
        const double east = (shape.back().first * 1e-5 - startLon) * metresPerDegreeLon;
        const double north = (shape.back().second * 1e-5 - startLat) * kMetresPerDegree;
        length = std::hypot(east, north);
        alongEast = east / length;
        alongNorth = north / length;
    }

    /// Metres along the link from its start and to the right of its digitisation.
    std::pair<double, double> local(double latitude, double longitude) const
    {
        const double east = (longitude - startLon) * metresPerDegreeLon;
        const double north = (latitude - startLat) * kMetresPerDegree;
        return {east * alongEast + north * alongNorth, east * alongNorth - north * alongEast};
    }

    /// The point `along` metres from the start and `right` metres to the right, as layer units.
    ldt::DT_coordinate_struct point(double along, double right) const
    {
        const double east = along * alongEast + right * alongNorth;
        const double north = along * alongNorth - right * alongEast;
        const auto units = [](double degrees) {
            return static_cast<std::int32_t>(std::llround(degrees * 4294967296.0 / 360.0));
        };
        return build::coordinate(units(startLon + east / metresPerDegreeLon),
                                 units(startLat + north / kMetresPerDegree));
    }
};

/// The lane lines of a link across the road, from the right-hand edge of the direction along its
/// digitisation: line j lies at shift + w/2 - j w to the right of the shape.
struct CrossSection {
    int lanes;     ///< per direction
    bool along;    ///< lanes along the digitisation
    bool against;  ///< lanes against it

    explicit CrossSection(const vpdrive::RoadLink& road)
        : lanes(road.lanes), along(road.forward), against(road.backward)
    {
    }
    int lines() const { return (along ? lanes : 0) + (against ? lanes : 0) + 1; }
    /// Line `along`-lanes is the centre line of a two-way road.
    LaneLineKind kindOf(int line) const
    {
        const int last = lines() - 1;
        if (line == 0 || line == last) {
            return LaneLineKind::Edge;
        }
        return along && against && line == lanes ? LaneLineKind::Centre : LaneLineKind::Divider;
    }
    static double offsetOf(int line, double shift)
    {
        return shift + kLaneWidthMetres / 2 - line * kLaneWidthMetres;
    }
    /// The line at the right-hand side of lane k of a direction, and the one at its left.
    std::pair<int, int> sidesOf(bool alongLanes, int k) const
    {
        if (alongLanes) {
            return {k, k + 1};
        }
        const int edge = lines() - 1;
        return {edge - k, edge - k - 1};
    }
};

const LineCodes& codesOf(LaneLineKind kind)
{
    return *std::find_if(kLineCodes.begin(), kLineCodes.end(), [kind](const LineCodes& c) { return c.kind == kind; });
}

/// The stations (m from the link's start) of a lane line's points, in the direction of travel:
/// the ends, every 50 m and the ends of the lane change, between which the lines run straight.
std::vector<double> stationsOf(int link, const LinkFrame& frame, bool along)
{
    std::vector<double> stations;
    for (double s = 0; s < frame.length; s += kPointSpacingMetres) {
        stations.push_back(s);
    }
    stations.push_back(frame.length);
    if (link == kLaneChangeLink) {
        stations.push_back(kLaneChangeStartMetres);
        stations.push_back(kLaneChangeEndMetres);
        std::sort(stations.begin(), stations.end());
    }
    if (!along) {
        std::reverse(stations.begin(), stations.end());
    }
    return stations;
}

/// A line beside the link at the offset (m to the right) that `offsetAt` gives for the lanes'
/// shift, its points in the direction of travel.
template <typename Offset>
ldt::DT_coordinateList_struct lineAlong(int link, const LinkFrame& frame, bool along, Offset offsetAt)
{
    std::vector<ldt::DT_coordinate_struct> points;
    for (const double s : stationsOf(link, frame, along)) {
        points.push_back(frame.point(s, offsetAt(laneShiftAt(link, s))));
    }
    return build::listOf<ldt::DT_coordinateList_struct>(std::move(points));
}

ldt::DT_boundaryGroup_struct boundaryGroup(int link, const LinkFrame& frame, const CrossSection& section, bool along,
                                           int line)
{
    const LineCodes& codes = codesOf(section.kindOf(line));
    ldt::DT_boundaryElement_struct element;
    element.enum0.emplace().value = decltype(element.enum0->value)::value_type(codes.mapType);
    element.flag1 = codes.crossable;
    element.flag2 = codes.crossable;
    element.range.emplace();
    element.range->startFraction = 0.0f;
    element.range->endFraction = 1.0f;
    element.geometry = lineAlong(link, frame, along, [line](double shift) { return CrossSection::offsetOf(line, shift); });
    ldt::DT_boundary_struct boundary;
    boundary.elements = build::listOf<ldt::DT_boundaryElementList_struct>({element});
    ldt::DT_boundaryGroup_struct group;
    group.boundaries = build::listOf<ldt::DT_boundaryList_struct>({boundary});
    return group;
}

ldt::DT_linkGroup_struct linkGroup(const vpdrive::RoadLink& road, bool along)
{
    const LinkFrame frame(road.id);
    const CrossSection section(road);
    const auto link = static_cast<std::uint64_t>(road.id);
    const std::uint16_t number = along ? kAlongGroup : kAgainstGroup;
    ldt::DT_linkGroup_struct group;
    group.linkReference = build::featureReference(0, link << 16 | number, along);
    ldt::DT_linkRange_struct range;
    range.linkReference = build::featureReference(0, link, along);
    range.startFraction = 0.0f;
    range.endFraction = 1.0f;
    group.linkRanges = build::listOf<ldt::DT_linkRangeList_struct>({range});
    std::vector<ldt::DT_lane_struct> lanes;
    std::vector<ldt::DT_boundaryGroup_struct> boundaries;
    for (int k = 0; k < section.lanes; ++k) {
        const auto [right, left] = section.sidesOf(along, k);
        ldt::DT_lane_struct lane;
        lane.laneReference = build::featureReference(0, static_cast<std::uint64_t>(k + 1), false);
        lane.enum5.emplace().value = decltype(lane.enum5->value)::value_type(0);
        lane.enum6.emplace().value = decltype(lane.enum6->value)::value_type(0);  // a drivable lane
        lane.geometry = lineAlong(road.id, frame, along, [right = right, left = left](double shift) {
            return (CrossSection::offsetOf(right, shift) + CrossSection::offsetOf(left, shift)) / 2;
        });
        lanes.push_back(std::move(lane));
        boundaries.push_back(boundaryGroup(road.id, frame, section, along, right));
        boundaries.push_back(boundaryGroup(road.id, frame, section, along, left));
    }
    group.lanes = build::listOf<ldt::DT_laneList_struct>(std::move(lanes));
    group.boundaryGroups = build::listOf<ldt::DT_boundaryGroupList_struct>(std::move(boundaries));
    group.byte5 = road.lanes;
    return group;
}

}  // namespace

std::uint32_t cameraLineClass(LaneLineKind kind)
{
    return codesOf(kind).cameraClass;
}

double laneShiftAt(int link, double alongMetres)
{
    if (link == kLaneChangeLink) {
        const double f = (alongMetres - kLaneChangeStartMetres) / (kLaneChangeEndMetres - kLaneChangeStartMetres);
        return kLaneWidthMetres * std::clamp(f, 0.0, 1.0);
    }
    // Behind the lane change the route keeps to the lanes it moved over to.
    constexpr std::array<int, 3> kAfterTheChange{3, 5, 9};
    return std::find(kAfterTheChange.begin(), kAfterTheChange.end(), link) != kAfterTheChange.end() ? kLaneWidthMetres
                                                                                                      : 0.0;
}

int laneAt(int link, bool along, double latitude, double longitude)
{
    const vpdrive::RoadLink& road = vpdrive::RoadNetwork::link(link);
    const CrossSection section(road);
    const auto [s, right] = LinkFrame(link).local(latitude, longitude);
    const double shift = laneShiftAt(link, s);
    const double fromEdge = along ? CrossSection::offsetOf(0, shift) - right
                                  : right - CrossSection::offsetOf(section.lines() - 1, shift);
    const int lane = static_cast<int>(std::floor(fromEdge / kLaneWidthMetres));
    return std::clamp(lane, 0, section.lanes - 1);
}

LinesInView linesInView(int link, bool along, double latitude, double longitude)
{
    const vpdrive::RoadLink& road = vpdrive::RoadNetwork::link(link);
    const CrossSection section(road);
    const auto [s, right] = LinkFrame(link).local(latitude, longitude);
    const double shift = laneShiftAt(link, s);
    std::vector<LaneLineInView> left;
    std::vector<LaneLineInView> rightSide;
    for (int line = 0; line < section.lines(); ++line) {
        const double offset = right - CrossSection::offsetOf(line, shift);
        const LaneLineInView view{along ? offset : -offset, section.kindOf(line)};
        (view.leftMetres >= 0 ? left : rightSide).push_back(view);
    }
    const auto nearer = [](const LaneLineInView& a, const LaneLineInView& b) {
        return std::fabs(a.leftMetres) < std::fabs(b.leftMetres);
    };
    std::sort(left.begin(), left.end(), nearer);
    std::sort(rightSide.begin(), rightSide.end(), nearer);
    LinesInView view;
    const auto put = [&view](std::size_t slot, const std::vector<LaneLineInView>& side, std::size_t i) {
        if (i < side.size()) {
            view[slot] = side[i];
        }
    };
    put(kEgoLeft, left, 0);
    put(kEgoRight, rightSide, 0);
    put(kNextLeft, left, 1);
    put(kNextRight, rightSide, 1);
    return view;
}

ldt::DT_laneLayer_struct driveLaneLayer()
{
    ldt::DT_laneLayer_struct layer;
    layer.header.emplace().fill(0);
    std::vector<ldt::DT_linkGroup_struct> groups;
    for (const vpdrive::RoadLink& road : vpdrive::RoadNetwork::links()) {
        for (const bool along : {true, false}) {
            if (along ? road.forward : road.backward) {
                groups.push_back(linkGroup(road, along));
            }
        }
    }
    layer.linkGroups = std::move(groups);
    layer.layerInfo = build::layerInfo({build::referenceBase(0x1234, 0x5678, 0xAABBCCDD)});
    return layer;
}

}  // namespace pos::drive
