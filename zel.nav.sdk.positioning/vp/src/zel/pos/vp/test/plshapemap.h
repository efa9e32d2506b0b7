// ShapeMap: one link of hand-made shape points behind the map access, for the map-matcher tests.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "vptest/roadnetwork.h"
#include "zel/pos/vp/pl/vpsegmentaccessor.h"
#include "zel/pos/vp/vpplmapprovider.h"

namespace plshape {

namespace mwi = zel::nav::middleware::interface::types;
using vptest::RoadNetwork;

/// Its nodes have no successors.
class ShapeMap : public IVPPLMapProvider, public IVPDatabaseAccessor, public IShapePointQuery {
public:
    struct Accessor : VPSegmentAccessor {
        Accessor(int32_t length, bool node1IsStart, uint16_t lanes = 1)
        {
            m_NumLanes = lanes;
            m_SegmentId = RoadNetwork::linkId(40);
            m_Node1Id = RoadNetwork::nodeId(40);
            m_Node2Id = RoadNetwork::nodeId(41);
            m_Length = length;
            m_Node1LinkStart = node1IsStart ? 1 : 0;
            m_PassableFromNode1 = 1;
            m_PassableFromNode2 = 1;
            m_RoadCategory = 1;
        }
    };

    ShapeMap() { vpPLInstallMapProvider(this); }
    ~ShapeMap() override { vpPLInstallMapProvider(nullptr); }

    IVPDatabaseAccessor& getAccessor() override { return *this; }
    std::vector<mwi::routing::GlobalLinkId> getLinksInRect(const int32_t*) override { return {}; }
    int32_t addSegment(PL*, const mwi::routing::GlobalLinkId&, void*) override { return 0; }
    std::string getVersionText() override { return ""; }

    std::unique_ptr<IVPSegmentAccessor> getSegmentAccessor(const mwi::routing::GlobalLinkId&, int) override
    {
        return nullptr;
    }
    std::unique_ptr<IDBNodeQuery> createDBNodeQuery() override { return nullptr; }
    IShapePointQuery* getShapePointQuery() override { return this; }

    int32_t queryShapePoints(const mwi::routing::GlobalLinkId&) override { return points.empty() ? -1 : 0; }
    int32_t getNumShapePoints() const override { return static_cast<int32_t>(points.size()); }
    bool getShapePoint(VPShapePoint& point, int32_t index) const override
    {
        if (index < 0 || index >= getNumShapePoints()) {
            return false;
        }
        point = points[static_cast<size_t>(index)];
        return true;
    }
    uint32_t getPackedAttributes(int32_t index) const override
    {
        requested.push_back(index);
        return index >= 0 && index < static_cast<int32_t>(attributes.size()) ? attributes[static_cast<size_t>(index)]
                                                                              : 0xFFFFFFFFu;
    }
    bool hasSlopeData() const override { return true; }
    int32_t setUtilities(const utUtilities_t&) override { return 1; }
    int16_t getSlope(int32_t) const override { return 0; }
    int8_t getZLevel(int32_t) const override { return 0; }
    uint8_t getLanes(int32_t) const override { return 1; }
    uint8_t getElevationType(int32_t) const override { return 0; }

    std::vector<VPShapePoint> points;
    std::vector<uint32_t> attributes;
    mutable std::vector<int32_t> requested;
};

}  // namespace plshape
