// NDSShapePointQuery: the geometry and per-point attributes of the last link queried, read
// through the middleware routing query: shape points from node 1 to node 2, lanes, z-level,
// elevation type and slope.
#pragma once

#include <cstdint>
#include <memory>

#include "zel/nav/middleware/interface/types/geo/GeoLine.h"
#include "zel/nav/middleware/interface/types/routing/extended/LinkIdAttributeList.h"
#include "zel/nav/middleware/interface/types/routing/extended/SlopeData.h"
#include "zel/pos/vp/pl/ishapepointquery.h"

namespace zel { namespace nav { namespace middleware { namespace interface {
namespace query { namespace routing {
class RoutingQuery;
}}  // namespace query::routing
namespace tools { namespace routing {
class ICodecTileCache;
}}  // namespace tools::routing
}}}}  // namespace zel::nav::middleware::interface

class IVPDatabaseAccessor;

class NDSShapePointQuery : public IShapePointQuery {
public:
    template <typename T>
    using AttributeList = zel::nav::middleware::interface::types::routing::extended::LinkIdAttributeList<T>;
    using ElevationList = AttributeList<zel::nav::middleware::interface::types::routing::extended::ElevationType>;
    using LaneList = AttributeList<zel::nav::middleware::interface::types::routing::extended::Lanes>;
    using ZLevelList = AttributeList<unsigned char>;
    using SlopeList = AttributeList<zel::nav::middleware::interface::types::routing::extended::Slope>;

    /// The segment accessors of `owner` tell the direction of each queried link.
    explicit NDSShapePointQuery(IVPDatabaseAccessor& owner);
    ~NDSShapePointQuery() override;

    int32_t queryShapePoints(const zel::nav::middleware::interface::types::routing::GlobalLinkId& linkId) override;
    int32_t getNumShapePoints() const override { return m_PointCount; }
    bool getShapePoint(VPShapePoint& point, int32_t index) const override;
    uint32_t getPackedAttributes(int32_t index) const override;
    bool hasSlopeData() const override { return m_HasSlopeData != 0; }
    int32_t setUtilities(const utUtilities_t& utilities) override;
    int16_t getSlope(int32_t index) const override;
    int8_t getZLevel(int32_t index) const override;
    uint8_t getLanes(int32_t index) const override;
    uint8_t getElevationType(int32_t index) const override;

    /// Frees the point buffer through the memory handle it came from (the memory's status of
    /// that, negative on failure; 0 when there was no buffer) and drops the geometry line, the slope, z-level and lane lists (the
    /// elevation list and the point count stay).
    int32_t clearCache();
    /// Room for `capacity` shape points in the point buffer, from the utility memory: 0, or the
    /// memory's failure status with no buffer held. A buffer that is large enough is kept.
    int32_t reservePoints(uint32_t capacity);
    /// The point buffer and its capacity (null and 0 until reservePoints).
    const VPShapePoint* pointBuffer() const { return m_pPoints; }
    uint32_t pointCapacity() const { return m_PointCapacity; }
    /// The link the cache stands for; invalid, as queries do not set it.
    const zel::nav::middleware::interface::types::routing::GlobalLinkId& cachedLinkId() const { return m_LinkId; }
    /// The routing query and tile cache of the next queries (the cache is not owned).
    void setRoutingQuery(std::shared_ptr<zel::nav::middleware::interface::query::routing::RoutingQuery> pRouting,
                         zel::nav::middleware::interface::tools::routing::ICodecTileCache* pCache);

    /// A slope sample byte in the engine's slope units; false when the index has no sample.
    static bool decodeSlopeSample(const zel::nav::middleware::interface::types::routing::extended::SlopeData& data,
                                  int64_t index, int16_t& value);
    /// The first entry whose range holds the distance, else the nearest one (the first on
    /// ties); null for an empty list.
    template <typename T>
    static const zel::nav::middleware::interface::types::routing::extended::LinkAttributeEntry<T>* findAttributeEntry(
        const AttributeList<T>& list, int32_t distance);

private:
    bool isLoadedIndex(int32_t index) const;
    /// cm from the link's start intersection to the point.
    int32_t distanceOf(int32_t index) const;
    void dropLink();

    IVPDatabaseAccessor& m_Owner;
    std::shared_ptr<zel::nav::middleware::interface::query::routing::RoutingQuery> m_pRouting;
    zel::nav::middleware::interface::tools::routing::ICodecTileCache* m_pCache = nullptr;
    utUtilities_t m_Utilities{};
    zel::nav::middleware::interface::types::routing::GlobalLinkId m_LinkId;
    VPShapePoint* m_pPoints = nullptr;  ///< from m_Utilities.hMem
    uint32_t m_PointCapacity = 0;
    int32_t m_PointCount = 0;
    uint8_t m_Forward = 1;
    std::unique_ptr<zel::nav::middleware::interface::types::GeoLine> m_pLine;
    std::unique_ptr<SlopeList> m_pSlopes;
    std::unique_ptr<ZLevelList> m_pZLevels;
    std::unique_ptr<LaneList> m_pLanes;
    std::unique_ptr<ElevationList> m_pElevations;
    zel::nav::middleware::interface::types::routing::extended::SlopeData m_SlopeData;
    VPShapePointFlags m_Flags;
    uint8_t m_HasSlopeData = 0;
};

template <typename T>
const zel::nav::middleware::interface::types::routing::extended::LinkAttributeEntry<T>* NDSShapePointQuery::findAttributeEntry(
    const AttributeList<T>& list, int32_t distance)
{
    for (const auto& entry : list.entries) {
        if (entry.range.from.getCount() <= distance && distance <= entry.range.to.getCount()) {
            return &entry;
        }
    }
    const zel::nav::middleware::interface::types::routing::extended::LinkAttributeEntry<T>* pNearest = nullptr;
    int64_t nearestGap = 2000000000;
    for (const auto& entry : list.entries) {
        const int64_t gap = distance < entry.range.from.getCount() ? int64_t{entry.range.from.getCount()} - distance
                                                                   : int64_t{distance} - entry.range.to.getCount();
        if (pNearest == nullptr ? gap <= nearestGap : gap < nearestGap) {
            pNearest = &entry;
            nearestGap = gap;
        }
    }
    return pNearest;
}
