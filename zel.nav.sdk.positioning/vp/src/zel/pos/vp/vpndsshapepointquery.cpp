// NDSShapePointQuery: loading a link and reading its points, attributes and slopes.
#include "zel/pos/vp/vpndsshapepointquery.h"

#include <exception>

#include "utmemory.h"
#include "zel/nav/middleware/interface/query/routing/RoutingQuery.h"
#include "zel/nav/middleware/interface/types/routing/DirectedLinkId.h"
#include "zel/pos/vp/pl/ivpdatabaseaccessor.h"
#include "zel/pos/vp/vpndsmap.h"
#include "zel/pos/vp/vpndssegmentaccessor.h"
#include "zel/pos/vp/vperrorhandling.h"
#include "zel/pos/vp/vppldatabase_nds.h"

namespace mwi = zel::nav::middleware::interface::types;
using mwi::routing::extended::SlopeData;

namespace {

// Loads one link at a time and answers questions about its points by index. queryShapePoints
// empties the previous link, takes the direction from the owner's segment accessor and fetches the
// geometry and attribute lists through the routing query, so setRoutingQuery has to come first.
// The getters read that shared state: a point index becomes a distance from the link's start,
// which picks the z-level, lane and elevation entries, while slope samples are picked by index.
// The point buffer is separate from this path and lives in utility memory.
const char* const kTxtZeroShapes = "Zero Shapes for Link";
const char* const kOpQuery = "queryShapePoints";
const char* const kOpLanes = "getLanes";
const char* const kOpSlope = "getSlope";

// Answered by getLanes for a bad index, a missing or empty lane list and a caught exception, so
// callers get 1 rather than 0 lanes.
constexpr uint8_t kNoLaneData = 1;

// Slope sample bytes beyond +-124 stand for steep classes.
struct SlopeCode {
    int8_t code;
    int16_t value;
};
// These codes replace the normal rule of twice the code: 124 still gives 248, but 125 gives 275
// and 127 jumps to 2000. -128 has no positive partner and shares -2000 with -127.
constexpr SlopeCode kSteepSlopes[] = {
    {125, 275}, {-125, -275}, {126, 350}, {-126, -350}, {127, 2000}, {-127, -2000}, {-128, -2000},
};

// Elevation values of the map to elevation types; forward and reversed links differ for 4 and 5.
struct ElevationMapping {
    uint8_t value;
    uint8_t forward;
    uint8_t reversed;
};
// A value without a row, such as 3, ends as type 0 in getElevationType.
constexpr ElevationMapping kElevationTypes[] = {
    {1, 2, 2}, {2, 1, 1}, {4, 1, 2}, {5, 2, 1}, {6, 3, 3},
};

}  // namespace

NDSShapePointQuery::NDSShapePointQuery(IVPDatabaseAccessor& owner) : m_Owner(owner)
{
}

NDSShapePointQuery::~NDSShapePointQuery()
{
    (void)clearCache();
}

void NDSShapePointQuery::dropLink()
{
    m_pLine.reset();
    m_pSlopes.reset();
    m_pZLevels.reset();
    m_pLanes.reset();
    m_pElevations.reset();
    m_SlopeData.slopeCodes.clear();
    m_SlopeData.slopePositions = {};
    m_Flags = VPShapePointFlags();
    m_HasSlopeData = 0;
    m_PointCount = 0;
}

// Returns 0 once at least one point is loaded. A missing routing query, an accessor of another
// kind, a null or empty line, or an exception before the count is set all end in the same
// zero-shapes error.
int32_t NDSShapePointQuery::queryShapePoints(const mwi::routing::GlobalLinkId& linkId)
{
    // Clearing first means that a failed query cannot leave points or attributes of the previous
    // link readable.
    dropLink();
    if (m_pRouting) {
        std::unique_ptr<IVPSegmentAccessor> pSegment;
        try {
            pSegment = m_Owner.getSegmentAccessor(linkId, 0);
            if (dynamic_cast<NDSSegmentAccessor*>(pSegment.get()) != nullptr) {
                const bool forward = pSegment->isNode1LinkStart();
                mwi::routing::DirectedLinkId directed;
                // The line is requested in the direction that makes index 0 the node 1 end,
                // whichever way the link itself runs.
                directed.direction = forward;
                directed.linkId = linkId;
                m_Forward = forward ? 1 : 0;
                m_pLine = m_pRouting->getGeoLine(directed);
                if (m_pLine) {
                    m_PointCount = static_cast<int32_t>(m_pLine->size());
                    // The flag needs both a successful read and at least one sample; an empty
                    // sample list counts as no slope data.
                    m_HasSlopeData =
                        m_pRouting->getSlopeData(linkId, m_SlopeData) && !m_SlopeData.slopeCodes.empty() ? 1 : 0;
                    m_pZLevels = m_pRouting->getZLevelInformation(linkId, m_pCache);
                    m_pLanes = m_pRouting->getLaneInformation(linkId, m_pCache);
                    m_pElevations = m_pRouting->getElevationInformation(linkId, m_pCache);
                }
            }
        } catch (const std::exception& e) {
            // An exception from a later attribute read keeps the line and count already stored, so
            // the query still succeeds and the lists not reached stay null, which the getters
            // answer with their defaults.
            vpnds::printCaught(kOpQuery, e);
        }
    }
    if (getNumShapePoints() == 0) {
        return VP_ERR_FAIL(m_Utilities.hErrList, VP_ERR_MAP, kTxtZeroShapes);
    }
    return 0;
}

bool NDSShapePointQuery::isLoadedIndex(int32_t index) const
{
    // The line is tested as well as the count because clearCache drops the line but leaves
    // m_PointCount unchanged.
    return m_pLine && index >= 0 && index < m_PointCount && static_cast<size_t>(index) < m_pLine->size();
}

bool NDSShapePointQuery::getShapePoint(VPShapePoint& point, int32_t index) const
{
    if (!isLoadedIndex(index)) {
        return false;
    }
    const mwi::GeoPosition& position = m_pLine->getGeoPosition(static_cast<size_t>(index));
    point = VPShapePoint(vpnds::toEngine(position.getLongitude()), vpnds::toEngine(position.getLatitude()));
    return true;
}

int32_t NDSShapePointQuery::distanceOf(int32_t index) const
{
    const int32_t along = m_pLine->getDistance(index).getCount();
    // Attribute ranges are measured from the link's start, but the line of a reversed link is
    // measured from its end. On a 1000 cm link, a reversed point 300 cm along the line is
    // therefore at 700.
    return m_Forward != 0 ? along : m_pLine->getDistance(-1).getCount() - along;
}

int8_t NDSShapePointQuery::getZLevel(int32_t index) const
{
    if (!m_pZLevels || !isLoadedIndex(index)) {
        return 0;
    }
    const auto* pEntry = findAttributeEntry(*m_pZLevels, distanceOf(index));
    // The stored byte is unsigned and is reinterpreted as signed, so 255 becomes level -1.
    return pEntry != nullptr ? static_cast<int8_t>(pEntry->value) : 0;
}

uint8_t NDSShapePointQuery::getLanes(int32_t index) const
{
    try {
        if (!m_pLanes || !isLoadedIndex(index)) {
            return kNoLaneData;
        }
        const auto* pEntry = findAttributeEntry(*m_pLanes, distanceOf(index));
        return pEntry != nullptr ? static_cast<uint8_t>(vpnds::laneCountOf(pEntry->value.code)) : kNoLaneData;
    } catch (const std::exception& e) {
        vpnds::printCaught(kOpLanes, e);
        return kNoLaneData;
    }
}

uint8_t NDSShapePointQuery::getElevationType(int32_t index) const
{
    if (!m_pElevations || !isLoadedIndex(index)) {
        return 0;
    }
    const auto* pEntry = findAttributeEntry(*m_pElevations, distanceOf(index));
    if (pEntry == nullptr) {
        return 0;
    }
    for (const ElevationMapping& mapping : kElevationTypes) {
        if (mapping.value == static_cast<uint8_t>(pEntry->value)) {
            return m_Forward != 0 ? mapping.forward : mapping.reversed;
        }
    }
    return 0;
}

// Leaves value untouched when it returns false. The index is 64-bit and signed so that getSlope
// can pass -1 for the neighbour of the last reversed point.
bool NDSShapePointQuery::decodeSlopeSample(const SlopeData& data, int64_t index, int16_t& value)
{
    if (index < 0 || static_cast<uint64_t>(index) >= data.slopeCodes.size()) {
        return false;
    }
    const int8_t code = data.slopeCodes[static_cast<size_t>(index)];
    value = static_cast<int16_t>(2 * code);
    for (const SlopeCode& steep : kSteepSlopes) {
        if (steep.code == code) {
            value = steep.value;
        }
    }
    return true;
}

// Forward: the samples at the point and after it; reversed: the samples n-1-i and n-2-i of the
// link's own order, negated.
int16_t NDSShapePointQuery::getSlope(int32_t index) const
{
    int16_t first = 0;
    try {
        if (!isLoadedIndex(index)) {
            return 0;
        }
        const bool forward = m_Forward != 0;
        const int64_t n = m_PointCount;
        // With n = 5 and index 1, a forward link reads samples 1 and 2, a reversed one samples 3
        // and 2. If those reversed codes are 10 and 20, they decode to 20 and 40, are negated, and
        // average to -30.
        const int64_t a = forward ? index : n - 1 - index;
        const int64_t b = forward ? int64_t{index} + 1 : n - 2 - index;
        if (!decodeSlopeSample(m_SlopeData, a, first)) {
            return 0;
        }
        if (!forward) {
            first = static_cast<int16_t>(-first);
        }
        int16_t second = 0;
        if (!decodeSlopeSample(m_SlopeData, b, second)) {
            // The last point has no following sample when there are only as many samples as
            // points, so its own slope is returned without averaging.
            return first;
        }
        if (!forward) {
            second = static_cast<int16_t>(-second);
        }
        return static_cast<int16_t>((first + second) / 2);
    } catch (const std::exception& e) {
        vpnds::printCaught(kOpSlope, e);
        return first;
    }
}

// Each getter falls back on its own, so an index outside the link still packs: 1 lane, and 0 for
// z-level, elevation type and slope.
uint32_t NDSShapePointQuery::getPackedAttributes(int32_t index) const
{
    const uint8_t lanes = getLanes(index);
    const int8_t zLevel = getZLevel(index);
    const uint8_t elevation = getElevationType(index);
    const int16_t slope = getSlope(index);
    return vpPackShapePointAttributes(lanes, zLevel, elevation, slope, m_Flags);
}

int32_t NDSShapePointQuery::setUtilities(const utUtilities_t& utilities)
{
    if (utilities.hMem != m_Utilities.hMem) {
        (void)clearCache();
        // Replaced only after clearCache, since the buffer must be freed through the handle it
        // came from. When hMem is unchanged, the stored handles all stay as they are.
        m_Utilities = utilities;
    }
    return 1;
}

int32_t NDSShapePointQuery::clearCache()
{
    int32_t status = 0;
    if (m_pPoints != nullptr) {
        status = utMemFree(m_Utilities.hMem, m_pPoints);
    }
    // Reset even when the free failed, so the destructor or a later call cannot free the same
    // block twice.
    m_pPoints = nullptr;
    m_PointCapacity = 0;
    m_pLine.reset();
    m_pSlopes.reset();
    m_pZLevels.reset();
    m_pLanes.reset();
    return status;
}

int32_t NDSShapePointQuery::reservePoints(uint32_t capacity)
{
    // Capacity never shrinks here: after room for 100 points, a request for 40 keeps the same
    // buffer.
    if (m_pPoints != nullptr && m_PointCapacity >= capacity) {
        return 0;
    }
    // A buffer that is too small is freed before the new one is allocated, so its contents are not
    // carried over.
    if (m_pPoints != nullptr) {
        const int32_t status = utMemFree(m_Utilities.hMem, m_pPoints);
        m_pPoints = nullptr;
        m_PointCapacity = 0;
        if (status < 0) {
            return status;
        }
    }
    void* pMemory = nullptr;
    const int32_t status = utMemAlloc(m_Utilities.hMem, capacity, sizeof(VPShapePoint), &pMemory);
    if (status < 0) {
        return status;
    }
    m_pPoints = static_cast<VPShapePoint*>(pMemory);
    m_PointCapacity = capacity;
    return 0;
}

// Data already loaded stays readable; the new query takes effect at the next queryShapePoints,
// which fails if it is null. The tile cache is kept as a plain pointer and must outlive its use
// here.
void NDSShapePointQuery::setRoutingQuery(
    std::shared_ptr<zel::nav::middleware::interface::query::routing::RoutingQuery> pRouting,
    zel::nav::middleware::interface::tools::routing::ICodecTileCache* pCache)
{
    m_pRouting = std::move(pRouting);
    m_pCache = pCache;
}
