/*
 * Answers link, shape and attribute questions by checking the domain flag of the id, reading the
 * link through the lifetime structure with a reader function of LinkDatabaseAccessor, and moving
 * the result into an object that the caller owns. A clear flag gives null or false for links,
 * lanes, speeds and levels, but an exception for slopes and shapes. Both line operations share
 * shapeLine and turn its result round when the directed id asks for it. Box searches go to the
 * spatial index instead, and elevation is answered without a read. Tile caches passed in are
 * ignored.
 */
#include "hybridmap/plugin/KIRORoutingQuery.h"

#include "hybridmap/index/SpatialIndex.h"
#include "hybridmap/lifetime/Lifetime.h"
#include "hybridmap/plugin/KIROMiddlewarePlugin.h"
#include "hybridmap/query/LinkReads.h"

#include "ara/log/logging.h"
#include "zel/common/errors/InvalidArgumentException.h"

#include <sstream>
#include <utility>

namespace hybridmap {

namespace routing = mwq::types::routing;
namespace extended = mwq::types::routing::extended;

namespace {

constexpr const char* kGettingIntersectingLinks = "Getting IntersectingLinks ";
constexpr const char* kBoxNorthWestLatitude = "GeoBox: NW(lat=";
constexpr const char* kBoxLongitude = " ,lon=";
constexpr const char* kBoxSouthEastLatitude = ") SE(lat=";
constexpr const char* kBoxEnd = ")";
// Counts significant digits, not decimals, because the stream keeps its default float format:
// -89.99993093311787 has 16 of them.
constexpr int kDegreesPrecision = 16;
// A full turn is spread over 2^32 units, so a signed 32-bit coordinate covers -180 to 180 degrees;
// -1073741824 units give -90.
constexpr double kDegreesPerUnit = 360.0 / 4294967296.0;

// Looks at the domain flag only; the link bytes may hold anything.
bool initialized(const routing::GlobalLinkId& id) { return id.domainId.isValid(); }

/// The box as the log shows it: north-west and south-east corners in degrees.
std::string boxText(const mwq::types::GeoBox& box)
{
    std::ostringstream text;
    text.precision(kDegreesPrecision);
    // The box stores its north-east and south-west corners, so each printed corner mixes the two:
    // north-west takes the latitude of the first and the longitude of the second, south-east the
    // reverse.
    text << kBoxNorthWestLatitude << box.getNorthEast().getLatitude() * kDegreesPerUnit << kBoxLongitude
         << box.getSouthWest().getLongitude() * kDegreesPerUnit << kBoxSouthEastLatitude
         << box.getSouthWest().getLatitude() * kDegreesPerUnit << kBoxLongitude
         << box.getNorthEast().getLongitude() * kDegreesPerUnit << kBoxEnd;
    return text.str();
}

/// A new copy of an attribute list of a link that passes the lifetime check; null otherwise.
template <typename Value>
std::unique_ptr<extended::LinkIdAttributeList<Value>> attributeList(
    Lifetime& lifetime, const routing::GlobalLinkId& id,
    extended::LinkIdAttributeList<Value> (*read)(const LinkObject&))
{
    // Leaving here keeps a clear id from being looked up, so it neither counts a use nor logs a
    // miss.
    if (!initialized(id)) {
        return nullptr;
    }
    // The reader passed in picks the list and also fixes Value, so callers never spell out the
    // template argument.
    auto list = readTouchedLink(lifetime, id, read);
    if (!list) {
        return nullptr;
    }
    return std::make_unique<extended::LinkIdAttributeList<Value>>(std::move(*list));
}

}  // namespace

// Stores both pointers as they are, so the lifetime structure and the index must outlive the
// query. The logger is held by reference.
KIRORoutingQuery::KIRORoutingQuery(Lifetime* lifetime, SpatialIndex* spatialIndex)
    : m_lifetime(lifetime),
      m_spatialIndex(spatialIndex),
      m_log(ara::log::CreateLogger(kContextId, kContextDescription))
{
}

std::unique_ptr<routing::BasicLink> KIRORoutingQuery::getLink(const routing::GlobalLinkId& linkId)
{
    if (!initialized(linkId)) {
        return nullptr;
    }
    auto link = readTouchedLink(*m_lifetime, linkId, &LinkDatabaseAccessor::makeBasicLink);
    if (!link) {
        return nullptr;
    }
    return std::make_unique<routing::BasicLink>(std::move(*link));
}

bool KIRORoutingQuery::getLink(const routing::GlobalLinkId& linkId, routing::BasicLink& link)
{
    if (!initialized(linkId)) {
        return false;
    }
    auto found = readTouchedLink(*m_lifetime, linkId, &LinkDatabaseAccessor::makeBasicLink);
    if (!found) {
        return false;
    }
    // Assigned only after the read succeeded, which is what keeps the caller's link intact on a
    // miss.
    link = std::move(*found);
    return true;
}

// Makes no check of the id, so a clear or unknown one comes back in the list unchanged; a caller
// can't tell from the answer whether the link exists.
std::unique_ptr<extended::LinkIdAttributeList<extended::ElevationType>> KIRORoutingQuery::getElevationInformation(
    const routing::GlobalLinkId& linkId)
{
    auto list = std::make_unique<extended::LinkIdAttributeList<extended::ElevationType>>();
    list->linkId = linkId;
    return list;
}

std::unique_ptr<extended::LinkIdAttributeList<extended::ElevationType>> KIRORoutingQuery::getElevationInformation(
    const routing::GlobalLinkId& linkId, mwq::tools::routing::ICodecTileCache* /*cache*/)
{
    return getElevationInformation(linkId);
}

std::unique_ptr<routing::Intersection> KIRORoutingQuery::getIntersection(
    const routing::GlobalIntersectionId& intersectionId)
{
    if (!intersectionId.domainId.isValid()) {
        return nullptr;
    }
    // Asks the lifetime structure directly instead of going through readTouchedLink, so no link's
    // use count rises.
    auto found = m_lifetime->getIntersection(intersectionId);
    if (!found) {
        return nullptr;
    }
    return std::make_unique<routing::Intersection>(std::move(*found));
}

// Keeps two failures apart: an unusable id throws, while a link that is not stored gives an empty
// optional that each caller turns into its own empty answer.
std::optional<mwq::types::GeoLine> KIRORoutingQuery::shapeLine(const routing::DirectedLinkId& directedLinkId)
{
    if (!initialized(directedLinkId.linkId)) {
        throw zel::common::errors::InvalidArgumentException(kLineIdNotInitialized);
    }
    const auto points = getLinkShapePoints(*m_lifetime, directedLinkId.linkId);
    if (!points) {
        return std::nullopt;
    }
    mwq::types::GeoLine line;
    line.reserve(points->size());
    for (const GeoPosition& point : *points) {
        line.append(point, zel::common::units::Distance(0));
    }
    return line;
}

std::unique_ptr<mwq::types::GeoLine> KIRORoutingQuery::getGeoLine(const routing::DirectedLinkId& directedLinkId)
{
    // Made before the read so that a link that is not stored still yields a valid pointer to an
    // empty line, never null.
    auto result = std::make_unique<mwq::types::GeoLine>();
    auto line = shapeLine(directedLinkId);
    if (!line) {
        return result;
    }
    // The points arrive in the link's own direction, so only a clear direction flag needs a turn.
    // Reversing also has to leave the distances counted from the new first point.
    if (!directedLinkId.direction) {
        line->reverse();
    }
    *result = std::move(*line);
    return result;
}

std::vector<mwq::types::GeoLine> KIRORoutingQuery::getGeoLines(const routing::DirectedLinkId& directedLinkId)
{
    std::vector<mwq::types::GeoLine> lines;
    auto line = shapeLine(directedLinkId);
    if (!line) {
        return lines;
    }
    lines.push_back(std::move(*line));
    if (!directedLinkId.direction) {
        lines.back().reverse();
    }
    return lines;
}

bool KIRORoutingQuery::getSlopeData(const routing::GlobalLinkId& linkId, extended::SlopeData& slopeData)
{
    if (!initialized(linkId)) {
        throw zel::common::errors::InvalidArgumentException(kSlopeIdNotInitialized);
    }
    // A miss returns before slopeData is touched, unlike a stored link without pairs, which
    // empties it.
    const auto stored = readTouchedLink(*m_lifetime, linkId, &LinkDatabaseAccessor::getSlopeData);
    if (!stored) {
        return false;
    }
    // Codes and positions belong together by index, so the surplus of the longer list is dropped:
    // three codes and two positions give two pairs.
    const std::size_t n = std::min(stored->slopeCodes.size(), stored->slopePositions.size());
    // Both copies are complete before either output list is replaced, so a failed allocation can't
    // leave new codes beside old positions.
    std::vector<std::int8_t> codes(stored->slopeCodes.begin(), stored->slopeCodes.begin() + n);
    std::vector<GeoPosition> positions(stored->slopePositions.begin(), stored->slopePositions.begin() + n);
    slopeData.slopeCodes = std::move(codes);
    slopeData.slopePositions = std::move(positions);
    // With n at 0 the output lists have already been replaced by empty ones, and the caller gets
    // false.
    return n > 0;
}

KIRORoutingQuery::LinkIdListPtr KIRORoutingQuery::getIntersectingLinks(const mwq::types::GeoBox& box)
{
    // Logged before the search, so a box without links leaves a line too.
    m_log.LogInfo() << kGettingIntersectingLinks << boxText(box);
    return std::make_unique<std::list<routing::GlobalLinkId>>(m_spatialIndex->locate(box));
}

KIRORoutingQuery::LinkIdListPtr KIRORoutingQuery::getIntersectingLinks(const mwq::types::GeoBox& box, int /*selector*/)
{
    // Delegating ignores the selector and keeps it to one log line per call.
    return getIntersectingLinks(box);
}

std::unique_ptr<mwq::tools::routing::ICodecTileCache> KIRORoutingQuery::getCodecTileCache(int /*kind*/)
{
    // The kind is ignored. Since the reads of this class ignore their cache argument, passing this
    // object back changes no answer.
    return std::make_unique<KIROCodecTileCache>();
}

std::unique_ptr<extended::LinkIdAttributeList<extended::Lanes>> KIRORoutingQuery::getLaneInformation(
    const routing::GlobalLinkId& linkId, mwq::tools::routing::ICodecTileCache* /*cache*/)
{
    return attributeList(*m_lifetime, linkId, &LinkDatabaseAccessor::getLanes);
}

std::unique_ptr<extended::LinkIdAttributeList<extended::SpeedLimit>> KIRORoutingQuery::getSpeedInformation(
    const routing::GlobalLinkId& linkId, mwq::tools::routing::ICodecTileCache* /*cache*/)
{
    return attributeList(*m_lifetime, linkId, &LinkDatabaseAccessor::getSpeedLimits);
}

std::unique_ptr<extended::LinkIdAttributeList<unsigned char>> KIRORoutingQuery::getZLevelInformation(
    const routing::GlobalLinkId& linkId, mwq::tools::routing::ICodecTileCache* /*cache*/)
{
    return attributeList(*m_lifetime, linkId, &LinkDatabaseAccessor::getZLevels);
}

}  // namespace hybridmap
