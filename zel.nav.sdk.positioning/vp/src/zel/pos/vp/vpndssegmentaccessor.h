// NDSSegmentAccessor: a middleware link seen as a map-matching segment; most answers come from its
// link copy, the values that need further queries are computed once when it is built.
#pragma once

#include <cstdint>

#include "zel/common/units/DateTime.h"
#include "zel/nav/middleware/interface/types/lane/LinkLaneInfo.h"
#include "zel/nav/middleware/interface/types/routing/BasicLink.h"
#include "zel/nav/middleware/interface/types/routing/extended/LinkIdAttributeList.h"
#include "zel/nav/middleware/interface/types/routing/extended/SpeedLimit.h"
#include "zel/pos/vp/pl/vpsegmentaccessor.h"

namespace zel { namespace nav { namespace middleware { namespace interface {
namespace query { namespace routing {
class RoutingQuery;
}}  // namespace query::routing
namespace tools { namespace routing {
class ICodecTileCache;
}}  // namespace tools::routing
}}}}  // namespace zel::nav::middleware::interface

/// The average speed when no entry counts: no usable speed.
constexpr int32_t VP_NDS_NO_SPEED = 50000000;

class NDSSegmentAccessor : public VPSegmentAccessor {
public:
    using BasicLink = zel::nav::middleware::interface::types::routing::BasicLink;
    using SpeedList = zel::nav::middleware::interface::types::routing::extended::LinkIdAttributeList<
        zel::nav::middleware::interface::types::routing::extended::SpeedLimit>;
    using LaneList = zel::nav::middleware::interface::types::routing::extended::LinkIdAttributeList<
        zel::nav::middleware::interface::types::routing::extended::Lanes>;

    /// The link with its nodes in geographic order; the user flag set.
    NDSSegmentAccessor(const BasicLink& link,
                       const zel::nav::middleware::interface::types::routing::GlobalIntersectionId& node1,
                       const zel::nav::middleware::interface::types::routing::GlobalIntersectionId& node2,
                       bool node1IsLinkStart);

    int32_t getMatchWeight() const override;
    bool isLinkType2() const override;
    bool isLinkType6Or11() const override;
    bool hasAttribute15() const override;
    bool isPassableFromNode2() const override;
    bool isPassableFromNode1() const override;
    bool isLinkType1() const override;
    bool getSpareFlag1() const override { return false; }
    uint16_t getRoadCategory() const override;
    zel::nav::middleware::interface::types::routing::GlobalLinkId getSegmentId() const override;
    int32_t getRoadWidth() const override;
    int32_t getLength() const override;
    bool getSpareFlag2() const override { return false; }
    bool getSpareFlag3() const override { return false; }
    bool hasAttribute9() const override;
    bool hasAttribute9Or17() const override;
    bool hasAttribute2() const override;
    bool hasAttribute4() const override;
    bool hasAttribute3() const override;
    bool hasAttribute27() const override;
    bool hasAttribute17() const override;
    int32_t getLowClassValue() const override;
    int32_t getHighClassValue() const override;

    /// The speed, lane and elevation queries of the link (the attribute part of the build).
    void readAttributes(zel::nav::middleware::interface::query::routing::RoutingQuery& routing,
                        zel::nav::middleware::interface::tools::routing::ICodecTileCache* pCache,
                        const zel::common::units::DateTime& now);
    /// The lane query of the link alone: lane count ranges, lane count and road width.
    void readLanes(zel::nav::middleware::interface::query::routing::RoutingQuery& routing,
                   zel::nav::middleware::interface::tools::routing::ICodecTileCache* pCache);
    /// Appends a copy of one lane information of the link.
    void addLaneGroupInfo(const zel::nav::middleware::interface::types::lane::LinkLaneInfo& info)
    {
        m_LaneGroupInfos.push_back(info);
    }

    /// The average speed in cm/s of the counting entries, VP_NDS_NO_SPEED when they cover no more
    /// than two thirds of the link; conditions with time ranges are evaluated at `now`.
    static int32_t computeAverageSpeed(int32_t linkLength, const SpeedList* pSpeeds,
                                       const zel::common::units::DateTime& now);
    /// 14 up to 832 cm/s, 0 above 4721 cm/s, else 14 - (km/h - 30) / 10.
    static uint8_t speedClassOf(int32_t averageSpeed);
    void fillLaneCountRanges(const LaneList* pLanes);
    void computeNumLanes(const LaneList* pLanes);
    void setSpeedClass(uint8_t speedClass) { m_SpeedClass = speedClass; }

private:
    bool attribute(unsigned bit) const { return ((m_Link.attributeFlags >> bit) & 1u) != 0; }
    bool passableFrom(const zel::nav::middleware::interface::types::routing::GlobalIntersectionId& node) const;

    BasicLink m_Link;
};
