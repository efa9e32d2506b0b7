// Routing query of a map provider: links, intersections, geometry, link attributes, links in a rectangle.
#ifndef ZEL_NAV_MIDDLEWARE_INTERFACE_QUERY_ROUTING_ROUTINGQUERY_H
#define ZEL_NAV_MIDDLEWARE_INTERFACE_QUERY_ROUTING_ROUTINGQUERY_H

#include <cstdint>
#include <list>
#include <memory>
#include <vector>

#include "zel/nav/middleware/interface/types/common/GlobalRoadFeatureId.h"
#include "zel/nav/middleware/interface/types/metadata/AreaId.h"
#include "zel/nav/middleware/interface/types/routing/GlobalIntersectionId.h"
#include "zel/nav/middleware/interface/types/routing/GlobalLinkId.h"

namespace zel { namespace nav { namespace middleware { namespace interface {

namespace types {
// Declares the routing operations as one wide class of virtual functions that providers override
// one by one. Types used only by reference, by pointer or as a template argument are forward
// declared, which keeps their headers out of code that includes this one. Callers reach a provider
// through this class: they pass link, intersection or road feature ids and get back owned objects,
// filled output parameters or an exception from a default body. For some link attributes a tile
// cache obtained from the same class can be passed along. The order of the declarations matters,
// because it fixes the layout of the virtual table.
class GeoBox;
class GeoLine;
namespace icon {
// Used only inside a shared_ptr, which remembers how to delete its object, so code that just holds
// or drops an icon does not need the full definition.
class ComposedIcon;
}  // namespace icon
namespace routing {
class BasicLink;
class Intersection;
struct DirectedLinkId;
namespace extended {
// The declaration is enough to name the list in a unique_ptr return type. Code that receives such
// a list needs the definition, because destroying the pointer requires a complete type.
template <typename T>
class LinkIdAttributeList;
struct Lanes;
class SpeedLimit;
// The fixed underlying type is what allows the enum to be declared without its enumerators. The
// full definition must state the same std::uint8_t, or the two do not compile together.
enum ElevationType : std::uint8_t;
struct SlopeData;
class WarningSign;
}  // namespace extended
}  // namespace routing
}  // namespace types
namespace tools { namespace routing {
class ICodecTileCache;
}}  // namespace tools::routing

namespace query { namespace routing {

/// Every default body throws NotImplementedException naming the operation; a provider overrides
/// what it serves. Results are new objects that the caller owns.
class RoutingQuery {
public:
    using LinkIdListPtr = std::unique_ptr<std::list<types::routing::GlobalLinkId>>;
    using ComposedIconPtr = std::shared_ptr<types::icon::ComposedIcon>;

    // Lets a provider be deleted through a RoutingQuery pointer. On platforms with the Itanium C++
    // ABI it takes two entries of the virtual table, 0 and 1, so the first getLink is entry 2.
    virtual ~RoutingQuery() = default;

    // An override of one getLink hides the others when called on the provider's own type, unless
    // it adds a using declaration for the name. Calls through RoutingQuery still see all three.
    virtual std::unique_ptr<types::routing::BasicLink> getLink(const types::routing::GlobalLinkId& linkId);
    // Writes into an object the caller already has, which avoids the allocation of the overload
    // above.
    virtual bool getLink(const types::routing::GlobalLinkId& linkId, types::routing::BasicLink& link);
    virtual std::unique_ptr<types::routing::BasicLink> getLink(const types::common::GlobalRoadFeatureId& roadFeatureId);
    virtual void getLinkId();
    virtual void getLinks();
    virtual void getMapAgnosticLink();
    virtual void getLinkIds();
    virtual void getSuccessors();
    virtual std::unique_ptr<types::routing::extended::LinkIdAttributeList<types::routing::extended::ElevationType>> getElevationInformation(const types::routing::GlobalLinkId& linkId);
    virtual void getRestrictionsSimple();
    virtual std::unique_ptr<types::routing::Intersection> getIntersection(const types::routing::GlobalIntersectionId& intersectionId);
    virtual void getUpLink();
    virtual void getDownLinks();
    virtual void getAllUpLinks();
    virtual void getLowLevelDownLinks();
    virtual std::unique_ptr<types::GeoLine> getGeoLine(const types::routing::DirectedLinkId& directedLinkId);
    // Returns the lines by value, so a caller must include the definition of GeoLine although the
    // declaration here does not need it.
    virtual std::vector<types::GeoLine> getGeoLines(const types::routing::DirectedLinkId& directedLinkId);
    virtual std::vector<types::GeoLine> getGeoLines(const types::common::GlobalRoadFeatureId& roadFeatureId);
    virtual void getClothoidData();
    virtual bool getSlopeData(const types::routing::GlobalLinkId& linkId, types::routing::extended::SlopeData& slopeData);
    virtual LinkIdListPtr getIntersectingLinks(const types::GeoBox& box);
    virtual void ProcessArea(const types::GeoBox& box);
    virtual void ProcessTile(std::uint32_t packedTileId);
    // The selector has no default value, so a call with only a box picks the shorter overload, and
    // a provider has to override both to serve both.
    virtual LinkIdListPtr getIntersectingLinks(const types::GeoBox& box, int selector);
    virtual void ProcessArea(const types::GeoBox& box, int selector);
    virtual void ProcessTile(std::uint32_t packedTileId, int selector);
    virtual void getNameIds();
    // Returns nothing, unlike the two shorter overloads, so adding a third argument to a call also
    // takes away its result.
    virtual void getIntersectingLinks(const types::GeoBox& box, int selector, int level);
    virtual void getLinkIdsToNameId();
    virtual void getHashValues();
    virtual void getMaxHashValues();
    virtual void precacheRoutingTiles(const types::GeoBox& box);
    // Takes the tiles as std::uint32_t values, the same form that ProcessTile receives.
    virtual void precacheRoutingTiles(const std::vector<std::uint32_t>& packedTileIds);
    virtual void getTileLinkMapping();
    virtual void convertRouteLinksByLevel();
    virtual void convertRouteLinksByLevelforMD();
    virtual void getTunnelLength();
    virtual void getFerryLength();
    virtual void getTollLength();
    virtual void getBridgeLength();
    virtual void isParking();
    virtual void getComplexIntersectionType();
    virtual void getPluralJunctionType();
    virtual void getContinuedTurnRestriction();
    // The caller owns the cache through the unique_ptr and passes it to the attribute queries with
    // get(). It must stay alive for the whole of each call that uses it.
    virtual std::unique_ptr<tools::routing::ICodecTileCache> getCodecTileCache(int kind);
    virtual void getExtendedLaneInformation();
    // The cache is a raw pointer, so the call takes no ownership of it through the type.
    virtual std::unique_ptr<types::routing::extended::LinkIdAttributeList<types::routing::extended::Lanes>> getLaneInformation(const types::routing::GlobalLinkId& linkId, tools::routing::ICodecTileCache* cache);
    virtual void getLaneSeparators();
    virtual void getLaneSymbols();
    virtual void getLaneConnectivityOnLink();
    virtual void getLaneConnectivityAcrossIntersection();
    virtual void getLaneDividerInformation();
    virtual std::unique_ptr<types::routing::extended::LinkIdAttributeList<types::routing::extended::SpeedLimit>> getSpeedInformation(const types::routing::GlobalLinkId& linkId, tools::routing::ICodecTileCache* cache);
    virtual void getAdvisorySpeedLimit();
    // Holds a place in the virtual table. With two entries for the destructor and 54 functions
    // declared before it, this one is entry 56, and the next is 57. Removing it, or inserting a
    // function above it, shifts all later entries, and a caller and a provider built against
    // different orders would then call the wrong functions.
    virtual void reservedSlot56();
    virtual void reservedSlot57();
    virtual std::unique_ptr<types::routing::extended::LinkIdAttributeList<unsigned char>> getZLevelInformation(const types::routing::GlobalLinkId& linkId, tools::routing::ICodecTileCache* cache);
    virtual void getInsideCityLimits();
    virtual void getTrafficEnforcementCamera();
    virtual void getTrafficEnforcementZone();
    // Separate virtual function from the one without a cache; passing nullptr as second argument
    // still selects this overload.
    virtual std::unique_ptr<types::routing::extended::LinkIdAttributeList<types::routing::extended::ElevationType>> getElevationInformation(const types::routing::GlobalLinkId& linkId, tools::routing::ICodecTileCache* cache);
    virtual void getTollBoothInformation();
    virtual void getWarningSignInformation();
    virtual void getRightOfWayRegulation(const types::routing::GlobalLinkId& linkId);
    virtual void getRightOfWayRegulation(const types::routing::GlobalLinkId& linkId, tools::routing::ICodecTileCache* cache);
    virtual void getRightOfWayRegulation(const types::routing::DirectedLinkId& directedLinkId);
    virtual void getExtendedRestrictions();
    virtual void getObstacleInformation();
    virtual void getSignPostInformation();
    virtual void getSpecialTransitionCodes();
    virtual bool getIntersection(const types::routing::GlobalIntersectionId& intersectionId, types::routing::Intersection& intersection);
    virtual void getIntersectionPos();
    virtual void getTollPaymentType();
    virtual void getTollCost();
    virtual void isTollGate();
    virtual void isTollEntry();
    virtual void getTrafficCalming();
    virtual void getTimeZone();
    virtual void getPedestrianLinkType();
    // An override must use exactly this spelling. A method under another name is a new function,
    // and calls through the interface would still reach the throwing default; the override keyword
    // makes the compiler report that.
    virtual ComposedIconPtr getWarnigSignIcon(const types::routing::extended::WarningSign& warningSign, const types::metadata::AreaId& areaId);
    virtual ComposedIconPtr getSpeedLimitIcon(const types::routing::extended::SpeedLimit& speedLimit, const types::metadata::AreaId& areaId);
    virtual ComposedIconPtr getSpeedLimitIcon(const types::routing::extended::SpeedLimit& speedLimit, const types::metadata::AreaId& areaId, bool isSpeedWarning);
    virtual void isLivingStreet();
    virtual void getMultiDigitizedReferenceLink();
    virtual void clearCaches();
    virtual void cacheSize();
    virtual void getBoundingBox();
};

}}  // namespace query::routing
}}}}  // namespace zel::nav::middleware::interface

#endif
