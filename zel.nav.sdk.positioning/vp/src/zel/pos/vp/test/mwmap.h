// MwMap: a small middleware map for the map-access tests: a routing query, a lane query and a
// hybrid map service over tables of links, intersections, geolines and attribute lists, with
// operations that can be made to throw.
#pragma once

#include <functional>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "zel/common/logging/LogBackEnd.h"
#include "zel/common/logging/LogWriter.h"
#include "zel/nav/middleware/interface/query/lane/LaneQuery.h"
#include "zel/nav/middleware/interface/query/routing/RoutingQuery.h"
#include "zel/nav/middleware/interface/registration/HybridMapService.h"
#include "zel/nav/middleware/interface/tools/routing/ICodecTileCache.h"
#include "zel/nav/middleware/interface/types/geo/GeoBox.h"
#include "zel/nav/middleware/interface/types/geo/GeoLine.h"
#include "zel/nav/middleware/interface/types/routing/BasicLink.h"
#include "zel/nav/middleware/interface/types/routing/DirectedLinkId.h"
#include "zel/nav/middleware/interface/types/routing/Intersection.h"
#include "zel/nav/middleware/interface/types/routing/extended/LinkIdAttributeList.h"
#include "zel/nav/middleware/interface/types/routing/extended/SlopeData.h"
#include "zel/nav/middleware/interface/types/routing/extended/SpeedLimit.h"

namespace mwtest {

namespace mwi = zel::nav::middleware::interface::types;
namespace ext = zel::nav::middleware::interface::types::routing::extended;
using zel::nav::middleware::interface::tools::routing::ICodecTileCache;

/// The origin of the tests' maps, 48 degrees north and 11 degrees east, in middleware units.
constexpr int32_t kLat = 572662306;
constexpr int32_t kLon = 131235111;
/// A search rectangle around the origin in engine units (1e-5 degree): west, south, east, north.
const int32_t kRect[4] = {1099000, 4799000, 1102000, 4801000};

mwi::routing::GlobalLinkId linkId(int link);
mwi::routing::GlobalIntersectionId nodeId(int node);
mwi::common::GlobalRoadFeatureId featureId(int feature);

/// The messages of one logger at every level while it lives; the logger's back ends come back after.
class LoggedLines {
public:
    explicit LoggedLines(const std::string& logger);
    ~LoggedLines();
    LoggedLines(const LoggedLines&) = delete;
    LoggedLines& operator=(const LoggedLines&) = delete;

    const std::vector<std::string>& messages() const;
    /// Messages that contain the text.
    size_t count(const std::string& text) const;

private:
    class Sink;
    std::shared_ptr<Sink> m_pSink;
    std::shared_ptr<zel::common::logging::LogWriter> m_pWriter;
    std::vector<zel::common::logging::LogWriter::Entry> m_Saved;
};

/// Operations of the fakes that throw std::runtime_error("<name> failed") when named in `throwing`.
struct Throwing {
    std::set<std::string> names;
    void check(const std::string& name) const;
};

class MwRouting : public zel::nav::middleware::interface::query::routing::RoutingQuery {
public:
    explicit MwRouting(const Throwing& throwing) : m_Throwing(throwing) {}

    /// A node at (latitude, longitude) in middleware units.
    void addNode(int node, int32_t latitude, int32_t longitude);
    /// A link from start to end (straight, or through the inner points) of the given length;
    /// attribute word bit 0 along, bit 1 against the digitisation.
    mwi::routing::BasicLink& addLink(int link, int start, int end, int32_t lengthCm, uint64_t attributes = 3,
                                     const std::vector<mwi::GeoPosition>& inner = {}, bool validDomain = true);
    /// Changes a link and the copies its intersections hold.
    void updateLink(int link, const std::function<void(mwi::routing::BasicLink&)>& change);

    std::map<int, std::unique_ptr<ext::LinkIdAttributeList<ext::SpeedLimit>>> speeds;
    std::map<int, std::unique_ptr<ext::LinkIdAttributeList<ext::Lanes>>> lanes;
    std::map<int, std::unique_ptr<ext::LinkIdAttributeList<unsigned char>>> zLevels;
    std::map<int, std::unique_ptr<ext::LinkIdAttributeList<ext::ElevationType>>> elevations;
    std::map<int, ext::SlopeData> slopes;
    /// The geolines of a link drawn from its start; by default its one line.
    std::map<int, std::vector<mwi::GeoLine>> geoLines;
    /// Links touching every box; none (no list) when absent.
    std::unique_ptr<std::list<mwi::routing::GlobalLinkId>> rectLinks;
    int tileCaches = 0;
    int geoLineCalls = 0;
    mwi::GeoBox lastBox;

    std::unique_ptr<mwi::routing::BasicLink> getLink(const mwi::routing::GlobalLinkId& id) override;
    bool getLink(const mwi::routing::GlobalLinkId& id, mwi::routing::BasicLink& link) override;
    std::unique_ptr<mwi::routing::Intersection> getIntersection(const mwi::routing::GlobalIntersectionId& id) override;
    bool getIntersection(const mwi::routing::GlobalIntersectionId& id, mwi::routing::Intersection& node) override;
    std::unique_ptr<mwi::GeoLine> getGeoLine(const mwi::routing::DirectedLinkId& id) override;
    std::vector<mwi::GeoLine> getGeoLines(const mwi::routing::DirectedLinkId& id) override;
    bool getSlopeData(const mwi::routing::GlobalLinkId& id, ext::SlopeData& data) override;
    LinkIdListPtr getIntersectingLinks(const mwi::GeoBox& box, int selector) override;
    std::unique_ptr<ICodecTileCache> getCodecTileCache(int kind) override;
    std::unique_ptr<ext::LinkIdAttributeList<ext::Lanes>> getLaneInformation(const mwi::routing::GlobalLinkId& id,
                                                                             ICodecTileCache* cache) override;
    std::unique_ptr<ext::LinkIdAttributeList<ext::SpeedLimit>> getSpeedInformation(
        const mwi::routing::GlobalLinkId& id, ICodecTileCache* cache) override;
    std::unique_ptr<ext::LinkIdAttributeList<unsigned char>> getZLevelInformation(
        const mwi::routing::GlobalLinkId& id, ICodecTileCache* cache) override;
    std::unique_ptr<ext::LinkIdAttributeList<ext::ElevationType>> getElevationInformation(
        const mwi::routing::GlobalLinkId& id, ICodecTileCache* cache) override;

private:
    int numberOf(const mwi::routing::GlobalLinkId& id) const;
    const Throwing& m_Throwing;
    std::map<int, mwi::routing::BasicLink> m_Links;
    std::map<int, mwi::routing::Intersection> m_Nodes;
};

class MwLanes : public zel::nav::middleware::interface::query::lane::LaneQuery {
public:
    explicit MwLanes(const Throwing& throwing) : m_Throwing(throwing) {}

    /// Lane information of a link, as the lane query hands it out for either direction.
    std::map<int, std::vector<mwi::lane::LinkLaneInfo>> infos;
    /// Lane information by road feature and direction, for references.
    std::vector<mwi::lane::LinkLaneInfo> features;
    uint32_t tileId = 7;
    uint64_t simpleNumber = 3;

    mwi::lane::LinkLaneInfo::SharedPtr getLaneInfo(const mwi::common::DirectedRoadFeatureId& id,
                                                   mwi::lane::HDLaneType* type) override;
    std::vector<mwi::lane::LinkLaneInfo::SharedPtr> getLaneInfos(const mwi::common::DirectedRoadFeatureId& id,
                                                                 mwi::lane::HDLaneType* type) override;
    mwi::common::SimpleRoadFeatureId transformGlobalRoadFeatureId(const mwi::common::GlobalRoadFeatureId& id) override;
    uint32_t getTileIdFromGlobalRoadFeatureID(const mwi::common::GlobalRoadFeatureId& id) override;
    mwi::routing::GlobalLinkId getLinkId(const mwi::common::GlobalRoadFeatureId& id) override;

private:
    const Throwing& m_Throwing;
};

class MwService : public zel::nav::middleware::interface::registration::HybridMapService {
public:
    explicit MwService(const Throwing& throwing) : m_Throwing(throwing) {}
    /// Database type per link; 1 when not listed.
    std::map<int, uint8_t> types;
    uint8_t getDatabaseType(const mwi::routing::GlobalLinkId& id) override;

private:
    const Throwing& m_Throwing;
};

/// The three queries over one set of tables.
struct MwMap {
    Throwing throwing;
    std::shared_ptr<MwRouting> routing = std::make_shared<MwRouting>(throwing);
    std::shared_ptr<MwLanes> laneQuery = std::make_shared<MwLanes>(throwing);
    std::shared_ptr<MwService> service = std::make_shared<MwService>(throwing);

    /// Installs the map as the engine's database with the version text.
    void install(const std::string& version = "POS middleware map");
    /// Removes every query from the engine's database accessor.
    static void uninstall();
};

}  // namespace mwtest
