// Utilities of the map fuzz targets: a reader of little-endian fields that gives 0 past the end,
// and a middleware routing query and lane query that serve one decoded link.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "zel/nav/middleware/interface/query/lane/LaneQuery.h"
#include "zel/nav/middleware/interface/query/routing/RoutingQuery.h"
#include "zel/nav/middleware/interface/registration/HybridMapService.h"
#include "zel/nav/middleware/interface/tools/routing/ICodecTileCache.h"
#include "zel/nav/middleware/interface/types/geo/GeoLine.h"
#include "zel/nav/middleware/interface/types/routing/BasicLink.h"
#include "zel/nav/middleware/interface/types/routing/DirectedLinkId.h"
#include "zel/nav/middleware/interface/types/routing/Intersection.h"
#include "zel/nav/middleware/interface/types/routing/extended/LinkIdAttributeList.h"
#include "zel/nav/middleware/interface/types/routing/extended/SlopeData.h"
#include "zel/nav/middleware/interface/types/routing/extended/SpeedLimit.h"

namespace vp_fuzz {

namespace mwi = zel::nav::middleware::interface::types;
namespace ext = zel::nav::middleware::interface::types::routing::extended;

// Borrows the input bytes without copying or freeing them, so they must outlive the reader. m_At
// never passes m_Size.
class Reader {
public:
    Reader(const uint8_t* data, size_t size) : m_Data(data), m_Size(size) {}

    // T must be trivially copyable, as its bytes are copied straight from the input in host order.
    template <typename T>
    T get()
    {
        T value{};
        // Comparing with the bytes left, rather than adding to m_At, cannot wrap because m_At is
        // at most m_Size. memcpy is needed since a field may start at an odd offset.
        if (m_Size - m_At >= sizeof(T)) {
            std::memcpy(&value, m_Data + m_At, sizeof(T));
            m_At += sizeof(T);
        } else {
            // A field cut short uses up the rest: with 3 bytes left, get<uint32_t>() gives 0 and
            // so does each later read, even of one byte. Counts then become 0 too, which ends the
            // loops that build nested lists.
            m_At = m_Size;
        }
        return value;
    }
    /// A count of at most `limit`.
    size_t count(size_t limit) { return get<uint8_t>() % (limit + 1); }
    bool done() const { return m_At >= m_Size; }

private:
    const uint8_t* m_Data;
    size_t m_Size;
    size_t m_At = 0;
};

/// Near 48 N 11 E, in middleware units; each step moves by up to about 2.5 km.
constexpr int32_t kBaseLatitude = 572662306;
// A full circle is 2^32 units, so 11 degrees are 11 * 2^32 / 360 = 131235111.
constexpr int32_t kBaseLongitude = 131235111;

/// A line of up to `limit` points read as 16-bit steps (scaled by 16); points beyond the
/// distance range are left out.
inline mwi::GeoLine readLine(Reader& in, size_t limit)
{
    mwi::GeoLine line;
    int32_t lat = kBaseLatitude;
    int32_t lon = kBaseLongitude;
    // The result may hold fewer than n points, or be empty, so callers must not rely on a first
    // point.
    const size_t n = in.count(limit);
    for (size_t i = 0; i < n; ++i) {
        // The sum stays within int32_t: a count comes from one byte, so at most 255 steps of 32768
        // * 16 = 524288 units move a coordinate by 133693440. After the input ends the steps are 0
        // and the same position is offered again.
        lat += in.get<int16_t>() * 16;
        lon += in.get<int16_t>() * 16;
        // lat and lon keep the step of a point that append refuses, so the next point is measured
        // from the refused one.
        try {
            line.append(mwi::GeoPosition(lat, lon));
        } catch (const std::exception&) {
        }
    }
    return line;
}

// A fixed id with a single domain byte set and marked valid. The link and the segment under test
// must share it, or getLink finds nothing.
inline mwi::routing::GlobalLinkId fuzzLinkId()
{
    mwi::routing::GlobalLinkId id;
    id.domainId.data()[0] = 0x46;
    id.domainId.setValid(true);
    return id;
}

// Stands in where a caller expects a cache object; it holds nothing, so flush has nothing to drop.
class NoCache : public zel::nav::middleware::interface::tools::routing::ICodecTileCache {
public:
    void flush() override {}
};

/// One link from the start to the end of its first line, with its attribute lists.
class FuzzRouting : public zel::nav::middleware::interface::query::routing::RoutingQuery {
public:
    // The targets fill these members directly before the query is handed over; the overrides below
    // only read them.
    mwi::routing::BasicLink link;
    std::vector<mwi::GeoLine> lines;
    ext::SlopeData slopes;
    // Returned by getSlopeData as its result; slopes alone does not make the link have slope data.
    bool hasSlopes = false;
    // A null list, here and in the three below, is passed on as a null result.
    std::unique_ptr<ext::LinkIdAttributeList<unsigned char>> zLevels;
    std::unique_ptr<ext::LinkIdAttributeList<ext::Lanes>> lanes;
    std::unique_ptr<ext::LinkIdAttributeList<ext::ElevationType>> elevations;
    std::unique_ptr<ext::LinkIdAttributeList<ext::SpeedLimit>> speeds;

    // Takes the position from an end of the first line only, so further lines do not move the end
    // node. Without a line, or with an empty one, the position stays default constructed.
    mwi::routing::Intersection node(bool start) const
    {
        mwi::GeoPosition p;
        if (!lines.empty() && !lines.front().empty()) {
            p = start ? lines.front().getGeoPosition(0) : lines.front().getPositions().back();
        }
        // Intersection takes longitude before latitude, the reverse of the GeoPosition constructor
        // used in readLine.
        return mwi::routing::Intersection(start ? link.startIntersectionId : link.endIntersectionId,
                                          p.getLongitude(), p.getLatitude());
    }

    std::unique_ptr<mwi::routing::BasicLink> getLink(const mwi::routing::GlobalLinkId& id) override
    {
        return id == link.linkId ? std::make_unique<mwi::routing::BasicLink>(link) : nullptr;
    }
    // The link is copied out even when the id does not match, so only the return value tells
    // whether out is the link asked for.
    bool getLink(const mwi::routing::GlobalLinkId& id, mwi::routing::BasicLink& out) override
    {
        out = link;
        return id == link.linkId;
    }
    std::unique_ptr<mwi::routing::Intersection> getIntersection(const mwi::routing::GlobalIntersectionId& id) override
    {
        // The start is tested first, so a link whose two ends carry the same id answers with its
        // start position.
        if (id == link.startIntersectionId) {
            return std::make_unique<mwi::routing::Intersection>(node(true));
        }
        return id == link.endIntersectionId ? std::make_unique<mwi::routing::Intersection>(node(false)) : nullptr;
    }
    // Only the direction of the id is looked at; a foreign link id gets the same geometry.
    std::unique_ptr<mwi::GeoLine> getGeoLine(const mwi::routing::DirectedLinkId& id) override
    {
        if (lines.empty()) {
            return nullptr;
        }
        // Reversal works on a copy, because lines must keep the link's own direction for later
        // queries and for node().
        auto line = std::make_unique<mwi::GeoLine>(lines.front());
        if (!id.direction) {
            line->reverse();
        }
        return line;
    }
    std::vector<mwi::GeoLine> getGeoLines(const mwi::routing::DirectedLinkId& id) override
    {
        std::vector<mwi::GeoLine> result = lines;
        if (!id.direction) {
            // Each line is turned on its own; the order of the lines in the list stays the same
            // for both directions.
            for (mwi::GeoLine& line : result) {
                line.reverse();
            }
        }
        return result;
    }
    bool getSlopeData(const mwi::routing::GlobalLinkId&, ext::SlopeData& data) override
    {
        // Filled in whatever hasSlopes says, so the caller has to go by the return value.
        data = slopes;
        return hasSlopes;
    }
    std::unique_ptr<zel::nav::middleware::interface::tools::routing::ICodecTileCache> getCodecTileCache(int) override
    {
        return std::make_unique<NoCache>();
    }
    // The caller owns what it gets, so the stored list is duplicated rather than moved and can
    // answer the next query as well.
    template <typename T>
    static std::unique_ptr<T> copy(const std::unique_ptr<T>& list)
    {
        return list ? std::make_unique<T>(*list) : nullptr;
    }
    std::unique_ptr<ext::LinkIdAttributeList<ext::Lanes>> getLaneInformation(
        const mwi::routing::GlobalLinkId&, zel::nav::middleware::interface::tools::routing::ICodecTileCache*) override
    {
        return copy(lanes);
    }
    std::unique_ptr<ext::LinkIdAttributeList<ext::SpeedLimit>> getSpeedInformation(
        const mwi::routing::GlobalLinkId&, zel::nav::middleware::interface::tools::routing::ICodecTileCache*) override
    {
        return copy(speeds);
    }
    std::unique_ptr<ext::LinkIdAttributeList<unsigned char>> getZLevelInformation(
        const mwi::routing::GlobalLinkId&, zel::nav::middleware::interface::tools::routing::ICodecTileCache*) override
    {
        return copy(zLevels);
    }
    std::unique_ptr<ext::LinkIdAttributeList<ext::ElevationType>> getElevationInformation(
        const mwi::routing::GlobalLinkId&, zel::nav::middleware::interface::tools::routing::ICodecTileCache*) override
    {
        return copy(elevations);
    }
};

/// Every road feature and link answers the same lane information.
class FuzzLanes : public zel::nav::middleware::interface::query::lane::LaneQuery {
public:
    // Handed out as the same shared object, not a copy. It is null until a target sets it, and
    // getLaneInfos then returns one null entry rather than an empty list.
    std::shared_ptr<mwi::lane::LinkLaneInfo> info;
    mwi::lane::LinkLaneInfo::SharedPtr getLaneInfo(const mwi::common::DirectedRoadFeatureId&,
                                                   mwi::lane::HDLaneType*) override
    {
        return info;
    }
    std::vector<mwi::lane::LinkLaneInfo::SharedPtr> getLaneInfos(const mwi::common::DirectedRoadFeatureId&,
                                                                 mwi::lane::HDLaneType*) override
    {
        return {info};
    }
    mwi::common::SimpleRoadFeatureId transformGlobalRoadFeatureId(const mwi::common::GlobalRoadFeatureId&) override
    {
        // A default id is enough, since both lane lookups above ignore the id they are given.
        return {};
    }
    uint32_t getTileIdFromGlobalRoadFeatureID(const mwi::common::GlobalRoadFeatureId&) override { return 1; }
};

// Reports the main database for whichever link is asked about.
class FuzzService : public zel::nav::middleware::interface::registration::HybridMapService {
public:
    uint8_t getDatabaseType(const mwi::routing::GlobalLinkId&) override { return kMainDatabase; }
};

}  // namespace vp_fuzz
