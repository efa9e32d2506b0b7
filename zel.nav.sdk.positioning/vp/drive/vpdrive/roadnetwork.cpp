// RoadNetwork: the network's tables and its answers through the map-access interfaces.
#include "vpdrive/roadnetwork.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <stdexcept>
#include <utility>

#include "vpdrive/roadframe.h"
#include "zel/pos/vp/pl/vpsegmentaccessor.h"
#include "zel/pos/vp/vppldatabase_nds.h"

namespace vpdrive {

namespace mwi = zel::nav::middleware::interface::types;

namespace {

// Main road A along latitude 48.0 from node 1 to node 4, with T junctions at nodes 2 and 3 and a
// 90-degree corner at node 4; the ring over the top (nodes 10, 5, 6); road B, 27 units (30 m) north
// of A, which no link joins to A.
const std::vector<RoadNode> kNodes = {
    {1, 1100000, 4800000}, {2, 1100400, 4800000}, {3, 1100800, 4800000}, {4, 1101200, 4800000},
    {5, 1100400, 4800300}, {6, 1101200, 4800300}, {7, 1100500, 4800027}, {8, 1100800, 4800027},
    {9, 1101100, 4800027}, {10, 1100000, 4800300}, {11, 1100800, 4799700}, {12, 1101200, 4800600},
};

//  id, start, end, lanes, forward, backward, slope, speed class
const std::vector<RoadLink> kLinks = {
    {1, 1, 2, 2, true, true, 0, 8},      // A west
    {2, 2, 3, 2, true, true, 30, 8},     // A middle, climbing eastwards
    {3, 3, 4, 2, true, true, 0, 8},      // A east, into the corner
    {4, 2, 5, 1, true, false, 0, 11},    // one-way north from the T junction at node 2
    {5, 4, 6, 2, true, true, 0, 10},     // north out of the corner
    {6, 7, 8, 2, true, true, 0, 8},      // B, parallel to A
    {7, 8, 9, 1, true, false, -20, 8},   // B east, one-way, falling
    {8, 10, 5, 2, true, true, 0, 11},    // ring west
    {9, 6, 5, 2, true, true, 0, 11},     // ring east, digitised westwards
    {10, 1, 10, 1, true, true, 0, 12},   // west side
    {11, 3, 11, 1, true, false, 0, 12},  // one-way south from the T junction at node 3
    {12, 6, 12, 3, true, true, 0, 6},    // north, three lanes
};

// Map ids are zero apart from a few bytes: this value goes into the last of the eight domain bytes
// of each id, and kIntersectionByte goes into the byte before the node number.
constexpr uint8_t kDomainByte = 0x0D;
constexpr uint8_t kIntersectionByte = 0x01;
constexpr int32_t kShapeStep = 100;               // at most this many units between shape points
using pos::geo::kRadiansPerDegree;
constexpr int32_t kBaseMatchWeight = 1024;
constexpr uint16_t kRoadCategory = 1;
// Enters only the road width a segment accessor reports; the lane groups of RoadLanes have their
// own width of 350 cm, so changing one leaves the other as it is.
constexpr int32_t kLaneWidth = 300;
constexpr int32_t kRoadMargin = 700;

// Strict order that decides which end of a link is node 1. For equal longitudes the southern node
// counts as the western one, so a north-south link has a defined node 1 too: link 11 runs south
// from node 3 to node 11, and its node 1 is node 11, its end.
bool isWestOf(const RoadNode& a, const RoadNode& b)
{
    return a.lon < b.lon || (a.lon == b.lon && a.lat < b.lat);
}

// A unit of longitude shrinks with the cosine of the latitude: at 4800000 (48 degrees) the factor
// is about 0.669, so it is two thirds of a unit of latitude.
double metresPerUnitLon(int32_t lat)
{
    return kMetresPerUnitLat * std::cos(lat * 1e-5 * kRadiansPerDegree);
}

// East and north offsets in metres from a to b.
void offset(const VPShapePoint& a, const VPShapePoint& b, double& east, double& north)
{
    // The scale is taken at a's latitude, which is accurate enough for neighbouring shape points
    // at most kShapeStep units apart.
    east = (b.first - a.first) * metresPerUnitLon(a.second);
    north = (b.second - a.second) * kMetresPerUnitLat;
}

int32_t distanceCm(const VPShapePoint& a, const VPShapePoint& b)
{
    double east = 0;
    double north = 0;
    offset(a, b, east, north);
    return static_cast<int32_t>(std::lround(std::hypot(east, north) * 100.0));
}

/// A link's shape points from its start node to its end node and its length along them.
struct LinkGeometry {
    std::vector<VPShapePoint> shape;
    int32_t length = 0;
};

// Cuts the straight line between the two nodes into equal steps along its longer axis, rounding
// their number up: link 4 spans 300 units and gets (300 + 99) / 100 = 3 steps and four points; a
// span of 301 would get four steps. The minimum of one step guarantees two points, which the
// angles in getSuccessorInfo rely on.
LinkGeometry geometryFromTables(const RoadLink& l)
{
    const RoadNode& a = RoadNetwork::node(l.startNode);
    const RoadNode& b = RoadNetwork::node(l.endNode);
    const int32_t span = std::max(std::abs(b.lon - a.lon), std::abs(b.lat - a.lat));
    const int32_t steps = std::max<int32_t>(1, (span + kShapeStep - 1) / kShapeStep);
    LinkGeometry geometry;
    for (int32_t i = 0; i <= steps; ++i) {
        // Multiplying before dividing lets the last point (i == steps) fall exactly on the end
        // node, so links that meet at a node share that point.
        geometry.shape.emplace_back(a.lon + (b.lon - a.lon) * i / steps, a.lat + (b.lat - a.lat) * i / steps);
    }
    for (size_t i = 1; i < geometry.shape.size(); ++i) {
        // The length is the sum of legs each rounded to a whole centimetre, so it can differ
        // slightly from the rounded distance between the end nodes.
        geometry.length += distanceCm(geometry.shape[i - 1], geometry.shape[i]);
    }
    return geometry;
}

/// Every link's geometry, worked out once: the engine's map access asks for shapes and lengths
/// many times a cycle.
const LinkGeometry& geometryOf(int linkNumber)
{
    // Filled on the first call, which the language makes safe against concurrent first calls, and
    // constant afterwards. References into the table therefore stay valid, and shapeOf can hand
    // them out.
    static const std::map<int, LinkGeometry> kGeometry = [] {
        std::map<int, LinkGeometry> table;
        for (const RoadLink& l : kLinks) {
            table.emplace(l.id, geometryFromTables(l));
        }
        return table;
    }();
    // Going through link() first makes an unknown number throw the out_of_range that names it.
    return kGeometry.at(RoadNetwork::link(linkNumber).id);
}

// Clockwise from north, millidegrees in [0, 360000).
int32_t bearing(const VPShapePoint& a, const VPShapePoint& b)
{
    double east = 0;
    double north = 0;
    offset(a, b, east, north);
    // East comes first in atan2, which turns the mathematical angle into a compass bearing: due
    // east gives 90 degrees, due west -90, which becomes 270 below.
    double deg = std::atan2(east, north) / kRadiansPerDegree;
    if (deg < 0) {
        deg += 360.0;
    }
    // The modulo is for bearings that round up to a full turn: 359.9996 degrees becomes 360000 and
    // wraps to 0.
    return static_cast<int32_t>(std::lround(deg * 1000.0)) % 360000;
}

// The link's node 1 (its western end) is its start.
bool node1IsStart(const RoadLink& link)
{
    return isWestOf(RoadNetwork::node(link.startNode), RoadNetwork::node(link.endNode));
}

// Shape from node 1 to node 2.
std::vector<VPShapePoint> segmentShape(const RoadLink& link)
{
    // A copy on purpose: the reversal must not touch the cached geometry, which stays in
    // digitisation order.
    std::vector<VPShapePoint> shape = RoadNetwork::shapeOf(link.id);
    if (!node1IsStart(link)) {
        std::reverse(shape.begin(), shape.end());
    }
    return shape;
}

// Presents a table link the way the engine's segment accessors describe it, from node 1 (west) to
// node 2 (east) instead of from start to end. Everything that depends on direction is swapped here
// when the link is digitised the other way, as link 9 is.
class RoadSegmentAccessor : public VPSegmentAccessor {
public:
    explicit RoadSegmentAccessor(const RoadLink& link)
    {
        const bool bStart = node1IsStart(link);
        const int node1 = bStart ? link.startNode : link.endNode;
        const int node2 = bStart ? link.endNode : link.startNode;
        m_SegmentId = RoadNetwork::linkId(link.id);
        m_Node1Id = RoadNetwork::nodeId(node1);
        m_Node2Id = RoadNetwork::nodeId(node2);
        m_Node1LinkStart = bStart ? 1 : 0;
        // Link 11 may be driven only from start to end and its start is node 2, so it comes out as
        // not passable from node 1 and passable from node 2.
        m_PassableFromNode1 = (bStart ? link.forward : link.backward) ? 1 : 0;
        m_PassableFromNode2 = (bStart ? link.backward : link.forward) ? 1 : 0;
        const int directions = (link.forward ? 1 : 0) + (link.backward ? 1 : 0);
        // The table counts lanes per direction, the segment counts both: link 1 has 2 x 2 = 4
        // lanes and a width of 4 x 300 + 700 = 1900, the one-way link 4 has 1 lane and 1000.
        m_NumLanes = static_cast<uint16_t>(link.lanes * directions);
        m_RoadWidth = m_NumLanes * kLaneWidth + kRoadMargin;
        m_Length = RoadNetwork::lengthOf(link.id);
        m_SpeedClass = link.speedClass;
        m_RoadCategory = kRoadCategory;
        m_BaseMatchWeight = kBaseMatchWeight;
        m_LinkType1 = 1;
        m_UserFlag = 1;
        // One range over the whole length for each direction that may be driven, the third field
        // telling the direction (0 from node 1, 1 from node 2). m_Length must be set before this.
        if (m_PassableFromNode1 != 0) {
            m_LaneCountRanges.push_back({0, m_Length, 0, 0, link.lanes, 0});
        }
        if (m_PassableFromNode2 != 0) {
            m_LaneCountRanges.push_back({0, m_Length, 1, 0, link.lanes, 0});
        }
    }
    void setAttribute2(bool bSet) { m_Attribute2 = bSet ? 1 : 0; }
    void setLaneInfos(LaneGroupInfoList infos) { m_LaneGroupInfos = std::move(infos); }
};

class RoadNodeQuery : public IDBNodeQuery {
public:
    // Reports every link at the node, one-way links against their direction included; the passable
    // flags tell them apart. Entries are appended and the whole list's size is returned, so a
    // caller wanting this node's count passes an empty list. Node 2 gives three: links 1, 2 and 4.
    // An unknown id gives -1 and leaves the list alone.
    int32_t getSuccessorInfo(const mwi::routing::GlobalIntersectionId& id, SuccessorInfoList& successors) override
    {
        const int node = nodeNumber(id);
        if (node == 0) {
            return -1;
        }
        for (int linkNumber : RoadNetwork::linksAt(node)) {
            const RoadLink& link = RoadNetwork::link(linkNumber);
            RoadSegmentAccessor segment(link);
            const std::vector<VPShapePoint> shape = segmentShape(link);
            SuccessorInfo info;
            info.linkId = VPDBId(segment.getSegmentId());
            info.node1Id = segment.getNode1Id();
            info.node2Id = segment.getNode2Id();
            info.passableFromNode1 = segment.isPassableFromNode1() ? 1 : 0;
            info.passableFromNode2 = segment.isPassableFromNode2() ? 1 : 0;
            // Both angles point from the node into the link, so the second is taken backwards from
            // the last point: link 1 has 90000 at node 1 and 270000 at node 2.
            info.angleAtNode1 = bearing(shape[0], shape[1]);
            info.angleAtNode2 = bearing(shape[shape.size() - 1], shape[shape.size() - 2]);
            info.width = segment.getRoadWidth();
            info.width2 = segment.getRoadWidth();
            successors.push_back(info);
        }
        return static_cast<int32_t>(successors.size());
    }

    int32_t getNode(const mwi::routing::GlobalIntersectionId& id, VPNode& out) override
    {
        // Reset before the lookup, so that an unknown id leaves a default node and no values of an
        // earlier call.
        out = VPNode();
        const int node = nodeNumber(id);
        if (node == 0) {
            return -1;
        }
        out.nodeId = id;
        out.x = RoadNetwork::node(node).lon;
        out.y = RoadNetwork::node(node).lat;
        return 0;
    }

private:
    // Compares whole ids, domain included, so a node of another map is not mistaken for one of
    // these. 0 can mean "none" because the table's numbers start at 1.
    static int nodeNumber(const mwi::routing::GlobalIntersectionId& id)
    {
        for (const RoadNode& node : kNodes) {
            if (RoadNetwork::nodeId(node.id) == id) {
                return node.id;
            }
        }
        return 0;
    }
};

// Keeps the shape of the last link queried, and the getters answer from it. The network hands out
// one shared instance, so a new query replaces the points an earlier caller may still be reading.
class RoadShapePointQuery : public IShapePointQuery {
public:
    int32_t queryShapePoints(const mwi::routing::GlobalLinkId& id) override
    {
        // Cleared before the lookup: after a failed query there are no points, every index is out
        // of range and the getters give their defaults.
        m_Shape.clear();
        m_i16Slope = 0;
        const int number = RoadNetwork::linkNumber(id);
        if (number == 0) {
            return -1;
        }
        const RoadLink& link = RoadNetwork::link(number);
        m_Shape = segmentShape(link);
        // The table's slope follows the digitisation, the points run from node 1 to node 2; for a
        // link digitised the other way a climb becomes a fall, hence the sign change.
        m_i16Slope = static_cast<int16_t>(node1IsStart(link) ? link.slope : -link.slope);
        // Lanes per direction, unlike the segment accessor's total over both directions.
        m_ui8Lanes = link.lanes;
        return 0;
    }
    int32_t getNumShapePoints() const override { return static_cast<int32_t>(m_Shape.size()); }
    bool getShapePoint(VPShapePoint& point, int32_t index) const override
    {
        if (!inRange(index)) {
            return false;
        }
        point = m_Shape[static_cast<size_t>(index)];
        return true;
    }
    uint32_t getPackedAttributes(int32_t index) const override
    {
        return vpPackShapePointAttributes(getLanes(index), getZLevel(index), getElevationType(index),
                                          getSlope(index));
    }
    bool hasSlopeData() const override { return m_i16Slope != 0; }
    int32_t setUtilities(const utUtilities_t&) override { return 1; }
    int16_t getSlope(int32_t index) const override { return inRange(index) ? m_i16Slope : 0; }
    int8_t getZLevel(int32_t) const override { return 0; }
    uint8_t getLanes(int32_t index) const override { return inRange(index) ? m_ui8Lanes : 1; }
    uint8_t getElevationType(int32_t) const override { return 0; }

private:
    bool inRange(int32_t index) const { return index >= 0 && static_cast<size_t>(index) < m_Shape.size(); }

    std::vector<VPShapePoint> m_Shape;
    int16_t m_i16Slope = 0;
    uint8_t m_ui8Lanes = 1;
};

}  // namespace

RoadNetwork::RoadNetwork() : m_pShapePointQuery(new RoadShapePointQuery()), m_pLanes(std::make_shared<RoadLanes>())
{
    // The default adder only records and reports success; an id that is none of the network's is
    // recorded as 0. It captures this, which holds because the unique_ptr member keeps the network
    // from being copied or moved by default.
    m_Adder = [this](PL*, const mwi::routing::GlobalLinkId& id, void*) {
        m_Added.push_back(linkNumber(id));
        return 0;
    };
}

RoadNetwork::~RoadNetwork()
{
    // Undone only as far as it was done: a network that was never installed leaves the process's
    // map and lane query untouched.
    removeLaneQuery();
    if (m_bInstalled) {
        vpPLInstallMapProvider(nullptr);
    }
}

void RoadNetwork::install()
{
    // Lane data may be switched on before or after installing: here an earlier setLaneData(true)
    // takes effect, and setLaneData covers the other order.
    vpPLInstallMapProvider(this);
    m_bInstalled = true;
    if (m_bLaneData) {
        installLaneQuery();
    }
}

void RoadNetwork::setLaneData(bool bOn)
{
    m_bLaneData = bOn;
    if (!bOn) {
        removeLaneQuery();
    } else if (m_bInstalled) {
        installLaneQuery();
    }
}

void RoadNetwork::installLaneQuery()
{
    // Without this a second call would save the network's own lane query as the previous one, and
    // removing it would put it back instead of the original.
    if (m_bLaneQueryInstalled) {
        return;
    }
    m_pSavedLaneQuery = vpNDSGetAccessor().getLaneQuery();
    vpNDSGetAccessor().setLaneQuery(m_pLanes);
    m_bLaneQueryInstalled = true;
}

void RoadNetwork::removeLaneQuery()
{
    if (!m_bLaneQueryInstalled) {
        return;
    }
    // Puts back the query found at installation, then lets go of it so that the network no longer
    // shares its ownership.
    vpNDSGetAccessor().setLaneQuery(m_pSavedLaneQuery);
    m_pSavedLaneQuery.reset();
    m_bLaneQueryInstalled = false;
}

const std::vector<RoadNode>& RoadNetwork::nodes()
{
    return kNodes;
}

const std::vector<RoadLink>& RoadNetwork::links()
{
    return kLinks;
}

// Builds the id from the table number, kept in the last byte, so numbers must stay within 1 to
// 255: 256 would wrap to 0. linkNumber reverses this by building and comparing the id of each
// table link.
mwi::routing::GlobalLinkId RoadNetwork::linkId(int link)
{
    mwi::routing::GlobalLinkId id;
    id.domainId.data()[7] = kDomainByte;
    std::fill(id.domainId.data(), id.domainId.data() + 7, 0);
    id.domainId.setValid(true);
    std::fill(id.linkId.data(), id.linkId.data() + 6, 0);
    id.linkId.data()[5] = static_cast<uint8_t>(link);
    return id;
}

mwi::routing::GlobalIntersectionId RoadNetwork::nodeId(int node)
{
    mwi::routing::GlobalIntersectionId id;
    // Link number 0 belongs to no link; only the domain part is taken, so links and nodes share
    // one domain.
    id.domainId = linkId(0).domainId;
    std::fill(id.intersectionId.data(), id.intersectionId.data() + 6, 0);
    id.intersectionId.data()[4] = kIntersectionByte;
    id.intersectionId.data()[5] = static_cast<uint8_t>(node);
    return id;
}

const RoadNode& RoadNetwork::node(int node)
{
    for (const RoadNode& entry : kNodes) {
        if (entry.id == node) {
            return entry;
        }
    }
    throw std::out_of_range("RoadNetwork: no node " + std::to_string(node));
}

// For numbers known to be in the table, hence the exception; ids from outside go through
// linkNumber first, which answers 0 instead of throwing.
const RoadLink& RoadNetwork::link(int link)
{
    for (const RoadLink& entry : kLinks) {
        if (entry.id == link) {
            return entry;
        }
    }
    throw std::out_of_range("RoadNetwork: no link " + std::to_string(link));
}

int RoadNetwork::linkNumber(const mwi::routing::GlobalLinkId& id)
{
    for (const RoadLink& entry : kLinks) {
        if (linkId(entry.id) == id) {
            return entry.id;
        }
    }
    return 0;
}

const std::vector<VPShapePoint>& RoadNetwork::shapeOf(int linkNumber)
{
    return geometryOf(linkNumber).shape;
}

int32_t RoadNetwork::lengthOf(int linkNumber)
{
    return geometryOf(linkNumber).length;
}

std::vector<int> RoadNetwork::linksAt(int node)
{
    std::vector<int> result;
    for (const RoadLink& entry : kLinks) {
        if (entry.startNode == node || entry.endNode == node) {
            result.push_back(entry.id);
        }
    }
    return result;
}

// A new accessor for each call, owned by the caller, with the attribute 2 and lane data settings
// of that moment; later changes to the network do not reach it. An unknown id gives a null
// pointer.
std::unique_ptr<IVPSegmentAccessor> RoadNetwork::getSegmentAccessor(const mwi::routing::GlobalLinkId& id, int)
{
    const int number = linkNumber(id);
    if (number == 0) {
        return nullptr;
    }
    auto accessor = std::make_unique<RoadSegmentAccessor>(link(number));
    accessor->setAttribute2(std::find(m_Attribute2Links.begin(), m_Attribute2Links.end(), number) !=
                            m_Attribute2Links.end());
    if (m_bLaneData) {
        accessor->setLaneInfos(RoadLanes::laneInfosOf(number));
    }
    return accessor;
}

std::unique_ptr<IDBNodeQuery> RoadNetwork::createDBNodeQuery()
{
    return std::make_unique<RoadNodeQuery>();
}

IShapePointQuery* RoadNetwork::getShapePointQuery()
{
    return m_pShapePointQuery.get();
}

// The rectangle is west, south, east, north in 1e-5 degree, and touching its edge counts as
// inside. The test compares bounding boxes, which is exact while the links run along a parallel or
// a meridian, as all in the table do; a diagonal link would be found anywhere in its box.
std::vector<mwi::routing::GlobalLinkId> RoadNetwork::getLinksInRect(const int32_t* pRect)
{
    std::vector<mwi::routing::GlobalLinkId> result;
    for (const RoadLink& entry : kLinks) {
        const RoadNode& a = node(entry.startNode);
        const RoadNode& b = node(entry.endNode);
        const bool apart = std::max(a.lon, b.lon) < pRect[0] || std::min(a.lon, b.lon) > pRect[2] ||
                           std::max(a.lat, b.lat) < pRect[1] || std::min(a.lat, b.lat) > pRect[3];
        if (!apart) {
            result.push_back(linkId(entry.id));
        }
    }
    return result;
}

int32_t RoadNetwork::addSegment(PL* pPL, const mwi::routing::GlobalLinkId& id, void* pPoolContext)
{
    // An empty adder set through setSegmentAdder would throw std::bad_function_call here.
    return m_Adder(pPL, id, pPoolContext);
}

}  // namespace vpdrive
