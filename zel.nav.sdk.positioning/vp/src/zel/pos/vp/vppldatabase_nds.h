// Map access of the engine: the process-wide database accessor, the operations map matching
// calls on it, the database version record and the speed-class table.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "zel/nav/middleware/interface/types/common/DirectedRoadFeatureId.h"
#include "zel/nav/middleware/interface/types/common/GlobalRoadFeatureId.h"
#include "zel/nav/middleware/interface/types/geo/GeoBox.h"
#include "zel/nav/middleware/interface/types/geo/GeoLine.h"
#include "zel/nav/middleware/interface/types/lane/LinkLaneInfo.h"
#include "zel/nav/middleware/interface/types/routing/BasicLink.h"
#include "zel/pos/vp/pl/ivpdatabaseaccessor.h"
#include "zel/pos/vp/records/vpdbid.h"
#include "zel/pos/vp/vpndsshapepointquery.h"
#include "zel/pos/vp/vpplfwd.h"

namespace zel { namespace nav { namespace middleware { namespace interface {
namespace query { namespace lane {
class LaneQuery;
}}  // namespace query::lane
namespace registration {
class HybridMapService;
}  // namespace registration
}}}}  // namespace zel::nav::middleware::interface

class NDSSegmentAccessor;

class RawMemBuffer;

/// Number of every map failure of the map access.
constexpr uint32_t VP_ERR_MAP = 0x902A;

/// Speed classes of the segment accessor: class 0 is 170 km/h, each class 10 km/h less.
constexpr int VPPL_SPEED_CLASS_COUNT = 15;

/// Database version record: the four bytes of the version hash and a valid byte.
struct VPDBVersion {
    uint8_t aui8Hash[4];  ///< bits 24-31, 16-23, 0-7, 8-15 of the hash
    uint8_t ui8Valid;     ///< 1 when computed, 0 when cleared
};

/// Bytes of the record in runtime images and change records.
constexpr uint32_t VPDB_VERSION_SIZE = 5;

/// The map access of the process: the middleware queries installed by the database event,
/// turned into the engine's segments, shape points and nodes; empty results while none is installed.
class NDSVPDatabaseAccessor : public IVPDatabaseAccessor {
public:
    using RoutingQueryPtr = std::shared_ptr<zel::nav::middleware::interface::query::routing::RoutingQuery>;
    using LaneQueryPtr = std::shared_ptr<zel::nav::middleware::interface::query::lane::LaneQuery>;
    using HybridMapServicePtr = std::shared_ptr<zel::nav::middleware::interface::registration::HybridMapService>;

    NDSVPDatabaseAccessor();
    ~NDSVPDatabaseAccessor() override;
    NDSVPDatabaseAccessor(const NDSVPDatabaseAccessor&) = delete;
    NDSVPDatabaseAccessor& operator=(const NDSVPDatabaseAccessor&) = delete;

    std::unique_ptr<IVPSegmentAccessor> getSegmentAccessor(
        const zel::nav::middleware::interface::types::routing::GlobalLinkId& linkId, int laneGroupFlag) override;
    std::unique_ptr<IDBNodeQuery> createDBNodeQuery() override;
    IShapePointQuery* getShapePointQuery() override;

    /// Stores the routing query and version text, fetches a new tile cache from it and resets the
    /// shape-point query onto it. A query that cannot give a tile cache is used without one: the
    /// result is then VP_ERR_MAP, else 0.
    int32_t setRoutingQuery(RoutingQueryPtr pRouting, const std::string& versionText);
    void setLaneQuery(LaneQueryPtr pLane) { m_pLaneQuery = std::move(pLane); }
    void setHybridMapService(HybridMapServicePtr pService) { m_pHybridMapService = std::move(pService); }
    void setVersionText(const std::string& text) { m_VersionText = text; }
    void setDataPointer(void* pData) { m_pData = pData; }

    /// Appends the lane information of both directions of the segment's link (main map only).
    int32_t getSegmentLaneGroupInfo(NDSSegmentAccessor* pSegment);
    /// The segment of a link already read, for a successor record: its nodes in geographic order
    /// (`startFirst`: the link's start is node 1), passability and road width, from the link and
    /// its lane query alone; null without a routing query or for a link of no valid domain.
    std::unique_ptr<NDSSegmentAccessor> getSuccessorSegment(
        const zel::nav::middleware::interface::types::routing::BasicLink& link, bool startFirst);

    /// The version text of the installed map; empty when none is installed.
    const std::string& getVersionText() const { return m_VersionText; }
    const RoutingQueryPtr& getRoutingQuery() const { return m_pRoutingQuery; }
    const LaneQueryPtr& getLaneQuery() const { return m_pLaneQuery; }
    const HybridMapServicePtr& getHybridMapService() const { return m_pHybridMapService; }
    void* getDataPointer() const { return m_pData; }

private:
    NDSShapePointQuery m_ShapePointQuery;
    std::unique_ptr<zel::nav::middleware::interface::tools::routing::ICodecTileCache> m_pTileCache;
    RoutingQueryPtr m_pRoutingQuery;
    LaneQueryPtr m_pLaneQuery;
    HybridMapServicePtr m_pHybridMapService;
    std::string m_VersionText;
    void* m_pData = nullptr;
};

/// The map access of the process (whatever a test installed in place of the map).
NDSVPDatabaseAccessor& vpNDSGetAccessor();

/// The database event: routing query (with the version text), lane query, version text, data
/// pointer and hybrid map service, in this order; the result of setting the routing query.
int32_t vpNDSSetDatabase(const NDSVPDatabaseAccessor::RoutingQueryPtr& pRouting,
                      const NDSVPDatabaseAccessor::LaneQueryPtr& pLane, void* pData,
                      const NDSVPDatabaseAccessor::HybridMapServicePtr& pService, const std::string& versionText);
int32_t vpNDSSetRoutingQuery(const NDSVPDatabaseAccessor::RoutingQueryPtr& pRouting, const std::string& versionText);
void vpNDSSetLaneQuery(const NDSVPDatabaseAccessor::LaneQueryPtr& pLane, const std::string& versionText);
void vpNDSSetHybridMapService(const NDSVPDatabaseAccessor::HybridMapServicePtr& pService);
void vpNDSSetDataPointer(void* pData);

/// The lane information of a directed road feature; empty without a lane query. Exceptions of
/// the query pass to the caller.
zel::nav::middleware::interface::types::lane::LinkLaneInfo::SharedPtr vpNDSGetLinkLaneInfo(
    const zel::nav::middleware::interface::types::common::DirectedRoadFeatureId& roadFeatureId);
/// The geometry lines of the link drawn along (direction 1) or against (0) it; empty on failure.
std::vector<zel::nav::middleware::interface::types::GeoLine> vpNDSGetGeoLines(
    const zel::nav::middleware::interface::types::routing::GlobalLinkId& linkId, uint8_t direction);
/// The middleware box of an engine rectangle {x1, y1, x2, y2}.
zel::nav::middleware::interface::types::GeoBox vpNDSRectToGeoBox(const int32_t* pRect);

/// Adds the links of the rectangle {min lon, min lat, max lon, max lat} to the pool of the
/// context; the status of the last add, 0 when nothing was added.
int32_t vpPLPoolAddPLSegsInRect(PL* pPL, const int32_t* pRect, void* pPoolContext);

/// Switches map use on or off; 0 or a negative code.
int32_t vpPLSetUseDbase(PL* pPL, int32_t i32On);
/// Computes the version record of the installed map; untouched when the map has no version text.
int32_t vpPLComputeDBVersion(PL* pPL, VPDBVersion* pVersion);
/// The version record (all zero when it cannot be computed) and the status of its computation.
int32_t vpPLGetDBVersion(PL* pPL, VPDBVersion* pVersion);

/// The version record of a version text: the CRC-32 (MSB first, start 0xFFFFFFFF) of its bytes.
void vpPLDBVersionFromText(const std::string& text, VPDBVersion* pVersion);
void vpPLDBVersionClear(VPDBVersion* pVersion);
/// The valid byte and the 32-bit value of the hash bytes are both non-zero.
bool vpPLDBVersionIsValid(const VPDBVersion* pVersion);
bool vpPLDBVersionDiffers(const VPDBVersion* pA, const VPDBVersion* pB);
bool vpPLDBVersionEqual(const VPDBVersion* pA, const VPDBVersion* pB);
/// The four hash bytes and the valid byte from or into a raw buffer; 1.
int32_t vpPLDBVersionRead(VPDBVersion* pVersion, RawMemBuffer* pBuffer);
int32_t vpPLDBVersionWrite(const VPDBVersion* pVersion, RawMemBuffer* pBuffer);

/// Entry i = (170018 - 10000 i) / 36 cm/s: 4722, 4444, ... 833.
void vpPLFillSpeedClassTable(int32_t* pTable);

/// Builds the lane groups of a segment that was added to the pool; 0 or a negative code.
int32_t vpPLCreateLaneGroups(PL* pPL, PLSeg* pSegment);

/// The link that carries a road feature; false when the map cannot tell.
bool getSegmentIdFromGlobalRoadFeatureId(
    const zel::nav::middleware::interface::types::common::DirectedRoadFeatureId& roadFeatureId, VPDBId* pSegmentId);
/// The tile and the simple road-feature id of a road feature; false when the map cannot tell.
bool getTileAndSimpleRoadFeatureIdFromGlobalRoadFeatureId(
    uint32_t* pTileId, uint64_t* pSimpleId,
    const zel::nav::middleware::interface::types::common::GlobalRoadFeatureId& roadFeatureId);
