// ShapeMap: one link of hand-made shape points behind the map access, for the map-matcher tests.
#pragma once

#include <cstdint>
#include <vector>

#include "vpdrive/roadnetwork.h"
#include "vptest/shapelinkmap.h"
#include "zel/pos/vp/pl/vpsegmentaccessor.h"
#include "zel/pos/vp/vpplmapprovider.h"

namespace plshape {

using vpdrive::RoadNetwork;

/// Its nodes have no successors.
class ShapeMap : public vptest::ShapeLinkMap {
public:
    struct Accessor : VPSegmentAccessor {
        // The length is chosen freely and does not depend on the points, so a test can make the
        // two disagree. The link is passable both ways; a one-way case has to clear the flag on
        // the finished segment.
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

    // One provider is installed at a time for the whole process. The destructor takes it out
    // again, so that no pointer to a dead map remains.
    ShapeMap() { vpPLInstallMapProvider(this); }
    ~ShapeMap() override { vpPLInstallMapProvider(nullptr); }

    // Outside the range the point is left untouched and the result is false.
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
        // Noted before the range check, so requests beyond the end are visible to the tests too.
        // The list is mutable because the access is const.
        requested.push_back(index);
        return index >= 0 && index < static_cast<int32_t>(attributes.size()) ? attributes[static_cast<size_t>(index)]
                                                                              : 0xFFFFFFFFu;
    }

    mutable std::vector<int32_t> requested;
};

}  // namespace plshape
