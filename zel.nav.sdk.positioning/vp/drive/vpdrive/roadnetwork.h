// RoadNetwork: a small road network behind the map-access interfaces, installed in place of the
// middleware map: a west-east main road with two T junctions and a 90-degree corner, a one-way side
// road, a ring over the top, a parallel road 30 m north of the main road, slopes and lane counts;
// on request HD lane data of every link and a lane query for its road-feature ids.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "vpdrive/roadlanes.h"
#include "zel/pos/vp/pl/ivpdatabaseaccessor.h"
#include "zel/pos/vp/vpplmapprovider.h"

namespace vpdrive {

/// A node of the network; positions in 1e-5 degree.
struct RoadNode {
    int id;
    int32_t lon;
    int32_t lat;
};

/// A link from its start node to its end node (its digitisation).
struct RoadLink {
    int id;
    int startNode;
    int endNode;
    uint8_t lanes;          ///< per direction of travel
    bool forward;           ///< may be driven from start to end
    bool backward;          ///< may be driven from end to start
    int16_t slope;          ///< per mille along the digitisation, 0 when flat
    uint8_t speedClass;     ///< 0 = 170 km/h ... 14 = 30 km/h
};

class RoadNetwork : public IVPPLMapProvider, public IVPDatabaseAccessor {
public:
    /// Adds one link's segment to a pool; the default records the link.
    using SegmentAdder = std::function<int32_t(PL*, const zel::nav::middleware::interface::types::routing::GlobalLinkId&,
                                               void*)>;

    RoadNetwork();
    ~RoadNetwork() override;

    static const std::vector<RoadNode>& nodes();
    static const std::vector<RoadLink>& links();

    /// Map ids of a link and a node of the tables.
    static zel::nav::middleware::interface::types::routing::GlobalLinkId linkId(int link);
    static zel::nav::middleware::interface::types::routing::GlobalIntersectionId nodeId(int node);
    static const RoadNode& node(int node);
    static const RoadLink& link(int link);
    /// The link of a map id, 0 when it is none of the network's.
    static int linkNumber(const zel::nav::middleware::interface::types::routing::GlobalLinkId& id);

    /// Shape points of a link from its start node to its end node, in 1e-5 degree.
    static const std::vector<VPShapePoint>& shapeOf(int link);
    /// Length along the shape, cm.
    static int32_t lengthOf(int link);
    /// Links that meet at a node.
    static std::vector<int> linksAt(int node);

    // IVPDatabaseAccessor
    std::unique_ptr<IVPSegmentAccessor> getSegmentAccessor(
        const zel::nav::middleware::interface::types::routing::GlobalLinkId& id, int laneGroupFlag) override;
    std::unique_ptr<IDBNodeQuery> createDBNodeQuery() override;
    IShapePointQuery* getShapePointQuery() override;

    // IVPPLMapProvider
    IVPDatabaseAccessor& getAccessor() override { return *this; }
    std::vector<zel::nav::middleware::interface::types::routing::GlobalLinkId> getLinksInRect(
        const int32_t* pRect) override;
    int32_t addSegment(PL* pPL, const zel::nav::middleware::interface::types::routing::GlobalLinkId& id,
                       void* pPoolContext) override;
    std::string getVersionText() override { return m_VersionText; }

    void setVersionText(const std::string& text) { m_VersionText = text; }
    void setSegmentAdder(SegmentAdder adder) { m_Adder = std::move(adder); }
    /// The segment accessors of these links answer attribute 2 (the map-error evaluators' links).
    void setAttribute2Links(std::vector<int> links) { m_Attribute2Links = std::move(links); }
    /// The segment accessors carry the links' HD lane data (RoadLanes) and, while the network is
    /// installed, the lane query answers their road-feature ids; off by default.
    void setLaneData(bool bOn);
    bool hasLaneData() const { return m_bLaneData; }
    /// Links handed to the default adder, in order.
    const std::vector<int>& addedLinks() const { return m_Added; }

    /// Installs the network as the map of the process for its lifetime.
    void install();

private:
    void installLaneQuery();
    void removeLaneQuery();

    std::unique_ptr<IShapePointQuery> m_pShapePointQuery;
    std::shared_ptr<RoadLanes> m_pLanes;
    std::shared_ptr<zel::nav::middleware::interface::query::lane::LaneQuery> m_pSavedLaneQuery;
    std::string m_VersionText = "POS test network 1";
    SegmentAdder m_Adder;
    std::vector<int> m_Added;
    std::vector<int> m_Attribute2Links;
    bool m_bInstalled = false;
    bool m_bLaneData = false;
    bool m_bLaneQueryInstalled = false;
};

}  // namespace vpdrive
