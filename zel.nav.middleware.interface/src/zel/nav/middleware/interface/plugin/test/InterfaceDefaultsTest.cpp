// Every default body of the plug-in, query and registration interfaces reports itself as not implemented.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "zel/common/errors/NotImplementedException.h"
#include "zel/nav/middleware/interface/plugin/MiddlewarePlugin.h"
#include "zel/nav/middleware/interface/query/lane/LaneQuery.h"
#include "zel/nav/middleware/interface/query/routing/RoutingQuery.h"
#include "zel/nav/middleware/interface/registration/HybridMapService.h"
#include "zel/nav/middleware/interface/registration/User.h"
#include "zel/nav/middleware/interface/tools/routing/ICodecTileCache.h"
#include "zel/nav/middleware/interface/types/TileId.h"
#include "zel/nav/middleware/interface/types/geo/GeoBox.h"
#include "zel/nav/middleware/interface/types/geo/GeoLine.h"
#include "zel/nav/middleware/interface/types/geo/PackedTileId.h"
#include "zel/nav/middleware/interface/types/routing/DirectedLinkId.h"
#include "zel/nav/middleware/interface/types/routing/Intersection.h"
#include "zel/nav/middleware/interface/types/routing/extended/LinkIdAttributeList.h"
#include "zel/nav/middleware/interface/types/routing/extended/SlopeData.h"
#include "zel/nav/middleware/interface/types/routing/extended/SpeedLimit.h"
#include "zel/nav/middleware/interface/types/routing/extended/WarningSign.h"

namespace mw = zel::nav::middleware::interface;
namespace types = mw::types;

namespace {

// Calls the default bodies of the plug-in, routing query, lane query, map service and user
// interfaces and checks the exact text each one throws. Small derived types supply objects to
// call, and a table pairs each call with its expected message. The first test walks that table,
// expecting a NotImplementedException from every row and comparing its message. The second takes a
// single call and checks that the same text can be read by a caller that knows only
// std::exception. The expected texts are spelled out here, so rewording a message in an interface
// fails the matching row.
struct Plugin : mw::plugin::MiddlewarePlugin {};
// Adds no override, so each call on it lands in the base body. It can be instantiated only while
// the interface has no pure virtual method; adding one would stop this test from compiling.
struct Query : mw::query::routing::RoutingQuery {};
// Left empty for the same reason: an override here would hide the base body whose text is being
// compared.
struct Lanes : mw::query::lane::LaneQuery {};
// Also without overrides, so that the rows for the service reach the interface's own bodies.
struct Service : mw::registration::HybridMapService {};
// Overrides four methods with harmless stubs and leaves setCancel and clearCancel to the base, as
// those two are the User bodies under test. It serves twice: as the object those two rows call,
// and as the user handed to the plug-in's create operations.
struct TestUser : mw::registration::User {
    // Returns a reference, so the string has to live in the object; returning a local one would
    // leave the caller with a dangling reference.
    const std::string& getName() const override { return name; }
    // A fixed number is enough because no expected message depends on the user's id.
    int getUserId() const override { return 0; }
    // Ignores its argument and keeps no count, so attach and detach need not be paired on this
    // stub.
    void attach(int) override {}
    void detach(int) override {}
    // Stays empty throughout, since nothing here assigns it; it exists to give getName something
    // to refer to.
    std::string name;
};

// Kept apart from routingText because some rows need a parameter type between the parentheses.
// Slot 2, for example, appends "getLink(GlobalLinkId) is not implemented!" to it, which tells that
// overload from slot 4 with "getLink(GlobalRoadFeatureId)".
const std::string kRoutingPrefix = "zel::nav::middleware::interface::query::routing::RoutingQuery::";

// Builds the common routing form with empty parentheses: "getUpLink" gives the prefix followed by
// "getUpLink() is not implemented!". Overloads that share this form get identical texts, so the
// row's call, not its message, decides which one is exercised.
std::string routingText(const std::string& name) { return kRoutingPrefix + name + "() is not implemented!"; }
// Repeats the wording of MiddlewarePlugin.cpp instead of sharing it, as the constants there sit in
// an unnamed namespace and cannot be reached from here. The copy also makes the check independent:
// an accidental edit on one side shows up as a mismatch.
std::string pluginText(const std::string& name) {
    return "zel::nav::middleware::interface::plugin::MiddlewarePlugin::" + name +
           "() not implemented in middleware interface!";
}
// The ending differs from both helpers above: no "is" as in the routing text, and no "in
// middleware interface" as in the plug-in text. The three cannot be merged without a parameter for
// the ending.
std::string serviceText(const std::string& name) {
    return "zel::nav::middleware::interface::registration::HybridMapService::" + name + "() not implemented!";
}

// The compiler joins these adjacent literals into one string, so the spaces at the line ends and
// the lack of one after the comma or before "not implemented" are part of the compared text.
// Reflowing the lines must not add or drop a character. LaneQuery slots 2 and 3 both expect this
// string, although one is called with a directed feature and the other with a global one.
const std::string kLaneInfoByFeature =
    "::zel::nav::middleware::interface::types::lane::LinkLaneInfo::SharedPtr getLaneInfo(const "
    "::zel::nav::middleware::interface::types::common::DirectedRoadFeatureId & "
    "roadFeatureId,zel::nav::middleware::interface::types::lane::HDLaneType* hdType)not implemented in "
    "middleware interface!";

// One row of the table: a label, the text to expect and the call that should throw it. Storing the
// call as a function lets a single loop handle methods with unrelated signatures.
struct DefaultBody {
    // Used only as trace output when a row fails; nothing looks a method up by it. The pointer
    // refers to a string literal, so it needs no owner.
    const char* slot;
    // Compared as a whole, including punctuation and spacing, not searched for a fragment.
    std::string message;
    // Takes nothing and returns nothing: the arguments are captured by the lambda, and any result
    // of the method is dropped, because a normal return already counts as a failure.
    std::function<void()> call;
};

}  // namespace

// Sets up the receivers and arguments, builds the table, then runs it. The arguments are mostly
// default-constructed, since their contents never enter an expected text; their types matter,
// because they select the overload.
TEST(InterfaceDefaultsTest, EveryDefaultBodyThrowsItsText) {
    Plugin plugin;
    Query query;
    Lanes lanes;
    Service service;
    TestUser testUser;
    // Held as a shared pointer to the derived type; it converts to the plug-in's UserPtr at each
    // call. The routing, lane and map service rows of the plug-in share this one user.
    const auto user = std::make_shared<TestUser>();

    // Passed to many routing rows and also to the service's getDatabaseType. With getLink it
    // selects the overload whose text names GlobalLinkId, while featureId below selects the other
    // one.
    const types::routing::GlobalLinkId linkId;
    // Given as the second argument of getLink in slot 3, which separates that overload from the
    // one with the id alone in slot 2.
    types::routing::BasicLink link;
    const types::common::GlobalRoadFeatureId featureId;
    // Differs from featureId only in type as far as the table is concerned: getLaneInfo with this
    // one is slot 2 of the lane query, with featureId slot 3.
    const types::common::DirectedRoadFeatureId directedFeature;
    const types::routing::GlobalIntersectionId nodeId;
    // The extra argument turns getIntersection from slot 12 into slot 72. Both rows expect the
    // same text.
    types::routing::Intersection intersection;
    // Has its own type so that getRightOfWayRegulation resolves to slot 67 with it and to slot 65
    // with linkId.
    const types::routing::DirectedLinkId directedLinkId;
    types::routing::extended::SlopeData slopeData;
    const types::GeoBox box;
    // A vector here and a box above pick between the two precacheRoutingTiles overloads, slots 34
    // and 33.
    const std::vector<std::uint32_t> tiles{0x10000U};
    const types::routing::extended::WarningSign warningSign;
    const types::metadata::AreaId areaId;
    // The 50 does not appear in any expected message. Both getSpeedLimitIcon rows use this object,
    // and the additional bool argument alone leads to slot 83 instead of 82.
    const types::routing::extended::SpeedLimit speedLimit(50, types::routing::extended::SpeedLimit::kKilometresPerHour);
    const types::TileId tileId;
    // Wraps the number in a distinct type, so getLaneInfo resolves to slot 6, whose text names
    // PackedTileId, and not to slot 4 for TileId.
    const types::PackedTileId packedTileId(0x10000U);

    // Building the table runs none of the calls; they happen in the loop below. The lambdas
    // capture by reference, so the objects above must be declared first and outlive the table,
    // which being declared last is destroyed first. Messages that break the common pattern are
    // typed out in full, with their missing spaces and odd spellings, since those are what the
    // bodies throw. Slots 56 and 57 expect one shared sentence without a method name, and slots 84
    // and 85 a shortened prefix.
    const std::vector<DefaultBody> bodies = {
        {"MiddlewarePlugin slot 2", pluginText("createUser"), [&] { plugin.createUser("pos"); }},
        {"MiddlewarePlugin slot 3", pluginText("createDBUser"), [&] { plugin.createDBUser(); }},
        {"MiddlewarePlugin slot 4", pluginText("registerMiddlewareErrorListener"), [&] { plugin.registerMiddlewareErrorListener(); }},
        {"MiddlewarePlugin slot 5", pluginText("unregisterMiddlewareErrorListener"), [&] { plugin.unregisterMiddlewareErrorListener(); }},
        {"MiddlewarePlugin slot 6", pluginText("getIdFactory"), [&] { plugin.getIdFactory(); }},
        {"MiddlewarePlugin slot 7", pluginText("createDatabaseInfo"), [&] { plugin.createDatabaseInfo(); }},
        {"MiddlewarePlugin slot 8", pluginText("createLangQuery"), [&] { plugin.createLangQuery(); }},
        {"MiddlewarePlugin slot 9", pluginText("createMetadataQuery"), [&] { plugin.createMetadataQuery(); }},
        {"MiddlewarePlugin slot 10", pluginText("createPhonemeQuery"), [&] { plugin.createPhonemeQuery(); }},
        {"MiddlewarePlugin slot 11", pluginText("createNameQuery"), [&] { plugin.createNameQuery(); }},
        {"MiddlewarePlugin slot 12", pluginText("createHouseNumberQuery"), [&] { plugin.createHouseNumberQuery(); }},
        {"MiddlewarePlugin slot 13", pluginText("createIntersectionInfoQuery"), [&] { plugin.createIntersectionInfoQuery(); }},
        {"MiddlewarePlugin slot 14", pluginText("createPoiCategoryQuery"), [&] { plugin.createPoiCategoryQuery(); }},
        {"MiddlewarePlugin slot 15", pluginText("createTileIdQuery"), [&] { plugin.createTileIdQuery(); }},
        {"MiddlewarePlugin slot 16", pluginText("createPoiQuery"), [&] { plugin.createPoiQuery(); }},
        {"MiddlewarePlugin slot 17", pluginText("createTmcQuery"), [&] { plugin.createTmcQuery(); }},
        {"MiddlewarePlugin slot 18", pluginText("createTpegQuery"), [&] { plugin.createTpegQuery(); }},
        {"MiddlewarePlugin slot 19", pluginText("createLinkQuery"), [&] { plugin.createLinkQuery(); }},
        {"MiddlewarePlugin slot 20", pluginText("createRoutingQuery"), [&] { plugin.createRoutingQuery(user); }},
        {"MiddlewarePlugin slot 21", pluginText("createMapGeometryQuery"), [&] { plugin.createMapGeometryQuery(); }},
        {"MiddlewarePlugin slot 22", pluginText("createLinkGeometryQuery"), [&] { plugin.createLinkGeometryQuery(); }},
        {"MiddlewarePlugin slot 23", pluginText("createJunctionViewQuery"), [&] { plugin.createJunctionViewQuery(); }},
        {"MiddlewarePlugin slot 24", pluginText("createOrthoImageQuery"), [&] { plugin.createOrthoImageQuery(); }},
        {"MiddlewarePlugin slot 25", pluginText("createLaneQuery"), [&] { plugin.createLaneQuery(user); }},
        {"MiddlewarePlugin slot 26", pluginText("createDtmQuery"), [&] { plugin.createDtmQuery(); }},
        {"MiddlewarePlugin slot 27", pluginText("createMonoLineQuery"), [&] { plugin.createMonoLineQuery(); }},
        {"MiddlewarePlugin slot 28", pluginText("createMapConfidenceQuery"), [&] { plugin.createMapConfidenceQuery(); }},
        {"MiddlewarePlugin slot 29", pluginText("createObjects3DQuery"), [&] { plugin.createObjects3DQuery(); }},
        {"MiddlewarePlugin slot 30", pluginText("createScaleQuery"), [&] { plugin.createScaleQuery(); }},
        {"MiddlewarePlugin slot 31", pluginText("createNVCQuery"), [&] { plugin.createNVCQuery(); }},
        {"MiddlewarePlugin slot 32", pluginText("createFtsQuery"), [&] { plugin.createFtsQuery(); }},
        {"MiddlewarePlugin slot 33", pluginText("createFtsMetadataQuery"), [&] { plugin.createFtsMetadataQuery(); }},
        {"MiddlewarePlugin slot 34", pluginText("createFtsStepByStepQuery"), [&] { plugin.createFtsStepByStepQuery(); }},
        {"MiddlewarePlugin slot 35", pluginText("createTrafficEventQuery"), [&] { plugin.createTrafficEventQuery(); }},
        {"MiddlewarePlugin slot 36", pluginText("getLinkIdGenerator"), [&] { plugin.getLinkIdGenerator(); }},
        {"MiddlewarePlugin slot 37", pluginText("registerGlobalStatusListener"), [&] { plugin.registerGlobalStatusListener(); }},
        {"MiddlewarePlugin slot 38", pluginText("unregisterGlobalStatusListener"), [&] { plugin.unregisterGlobalStatusListener(); }},
        {"MiddlewarePlugin slot 39", pluginText("getDatabaseType"), [&] { plugin.getDatabaseType(); }},
        {"MiddlewarePlugin slot 40", pluginText("createHybridMapService"), [&] { plugin.createHybridMapService(user); }},
        {"RoutingQuery slot 2", kRoutingPrefix + "getLink(GlobalLinkId) is not implemented!", [&] { query.getLink(linkId); }},
        {"RoutingQuery slot 3", routingText("getLink"), [&] { query.getLink(linkId, link); }},
        {"RoutingQuery slot 4", kRoutingPrefix + "getLink(GlobalRoadFeatureId) is not implemented!", [&] { query.getLink(featureId); }},
        {"RoutingQuery slot 5", routingText("getLinkId"), [&] { query.getLinkId(); }},
        {"RoutingQuery slot 6", routingText("getLinks"), [&] { query.getLinks(); }},
        {"RoutingQuery slot 7", routingText("getMapAgnosticLink"), [&] { query.getMapAgnosticLink(); }},
        {"RoutingQuery slot 8", routingText("getLinkIds"), [&] { query.getLinkIds(); }},
        {"RoutingQuery slot 9", routingText("getSuccessors"), [&] { query.getSuccessors(); }},
        {"RoutingQuery slot 10", routingText("getElevationInformation"), [&] { query.getElevationInformation(linkId); }},
        {"RoutingQuery slot 11", routingText("getRestrictionsSimple"), [&] { query.getRestrictionsSimple(); }},
        {"RoutingQuery slot 12", routingText("getIntersection"), [&] { query.getIntersection(nodeId); }},
        {"RoutingQuery slot 13", routingText("getUpLink"), [&] { query.getUpLink(); }},
        {"RoutingQuery slot 14", routingText("getDownLinks"), [&] { query.getDownLinks(); }},
        {"RoutingQuery slot 15", routingText("getAllUpLinks"), [&] { query.getAllUpLinks(); }},
        {"RoutingQuery slot 16", routingText("getLowLevelDownLinks"), [&] { query.getLowLevelDownLinks(); }},
        {"RoutingQuery slot 17", routingText("getGeoLine"), [&] { query.getGeoLine(directedLinkId); }},
        {"RoutingQuery slot 18", routingText("getGeoLines"), [&] { query.getGeoLines(directedLinkId); }},
        {"RoutingQuery slot 19", kRoutingPrefix + "getGeoLines(GlobalRoadFeatureId) is not implemented!", [&] { query.getGeoLines(featureId); }},
        {"RoutingQuery slot 20", routingText("getClothoidData"), [&] { query.getClothoidData(); }},
        {"RoutingQuery slot 21", routingText("getSlopeData"), [&] { query.getSlopeData(linkId, slopeData); }},
        {"RoutingQuery slot 22", routingText("getIntersectingLinks"), [&] { query.getIntersectingLinks(box); }},
        {"RoutingQuery slot 23", routingText("ProcessArea"), [&] { query.ProcessArea(box); }},
        {"RoutingQuery slot 24", routingText("ProcessTile"), [&] { query.ProcessTile(0x10000U); }},
        {"RoutingQuery slot 25", routingText("getIntersectingLinks"), [&] { query.getIntersectingLinks(box, 2); }},
        {"RoutingQuery slot 26", routingText("ProcessArea"), [&] { query.ProcessArea(box, 2); }},
        {"RoutingQuery slot 27", routingText("ProcessTile"), [&] { query.ProcessTile(0x10000U, 2); }},
        {"RoutingQuery slot 28", routingText("getNameIds"), [&] { query.getNameIds(); }},
        {"RoutingQuery slot 29", routingText("getIntersectingLinks"), [&] { query.getIntersectingLinks(box, 2, 0); }},
        {"RoutingQuery slot 30", routingText("getLinkIdsToNameId"), [&] { query.getLinkIdsToNameId(); }},
        {"RoutingQuery slot 31", routingText("getHashValues"), [&] { query.getHashValues(); }},
        {"RoutingQuery slot 32", routingText("getMaxHashValues"), [&] { query.getMaxHashValues(); }},
        {"RoutingQuery slot 33", routingText("precacheRoutingTiles"), [&] { query.precacheRoutingTiles(box); }},
        {"RoutingQuery slot 34", routingText("precacheRoutingTiles"), [&] { query.precacheRoutingTiles(tiles); }},
        {"RoutingQuery slot 35", routingText("getTileLinkMapping"), [&] { query.getTileLinkMapping(); }},
        {"RoutingQuery slot 36", routingText("convertRouteLinksByLevel"), [&] { query.convertRouteLinksByLevel(); }},
        {"RoutingQuery slot 37", routingText("convertRouteLinksByLevelforMD"), [&] { query.convertRouteLinksByLevelforMD(); }},
        {"RoutingQuery slot 38", routingText("getTunnelLength"), [&] { query.getTunnelLength(); }},
        {"RoutingQuery slot 39", routingText("getFerryLength"), [&] { query.getFerryLength(); }},
        {"RoutingQuery slot 40", routingText("getTollLength"), [&] { query.getTollLength(); }},
        {"RoutingQuery slot 41", routingText("getBridgeLength"), [&] { query.getBridgeLength(); }},
        {"RoutingQuery slot 42", routingText("isParking"), [&] { query.isParking(); }},
        {"RoutingQuery slot 43", routingText("getComplexIntersectionType"), [&] { query.getComplexIntersectionType(); }},
        {"RoutingQuery slot 44", routingText("getPluralJunctionType"), [&] { query.getPluralJunctionType(); }},
        {"RoutingQuery slot 45", routingText("getContinuedTurnRestriction"), [&] { query.getContinuedTurnRestriction(); }},
        {"RoutingQuery slot 46", routingText("getCodecTileCache"), [&] { query.getCodecTileCache(9); }},
        {"RoutingQuery slot 47", routingText("getExtendedLaneInformation"), [&] { query.getExtendedLaneInformation(); }},
        {"RoutingQuery slot 48", routingText("getLaneInformation"), [&] { query.getLaneInformation(linkId, nullptr); }},
        {"RoutingQuery slot 49", routingText("getLaneSeparators"), [&] { query.getLaneSeparators(); }},
        {"RoutingQuery slot 50", routingText("getLaneSymbols"), [&] { query.getLaneSymbols(); }},
        {"RoutingQuery slot 51", routingText("getLaneConnectivityOnLink"), [&] { query.getLaneConnectivityOnLink(); }},
        {"RoutingQuery slot 52", routingText("getLaneConnectivityAcrossIntersection"), [&] { query.getLaneConnectivityAcrossIntersection(); }},
        {"RoutingQuery slot 53", routingText("getLaneDividerInformation"), [&] { query.getLaneDividerInformation(); }},
        {"RoutingQuery slot 54", routingText("getSpeedInformation"), [&] { query.getSpeedInformation(linkId, nullptr); }},
        {"RoutingQuery slot 55", routingText("getAdvisorySpeedLimit"), [&] { query.getAdvisorySpeedLimit(); }},
        {"RoutingQuery slot 56", "function hasn't been found in the concerning middleware library", [&] { query.reservedSlot56(); }},
        {"RoutingQuery slot 57", "function hasn't been found in the concerning middleware library", [&] { query.reservedSlot57(); }},
        {"RoutingQuery slot 58", routingText("getZLevelInformation"), [&] { query.getZLevelInformation(linkId, nullptr); }},
        {"RoutingQuery slot 59", routingText("getInsideCityLimits"), [&] { query.getInsideCityLimits(); }},
        {"RoutingQuery slot 60", routingText("getTrafficEnforcementCamera"), [&] { query.getTrafficEnforcementCamera(); }},
        {"RoutingQuery slot 61", routingText("getTrafficEnforcementZone"), [&] { query.getTrafficEnforcementZone(); }},
        {"RoutingQuery slot 62", routingText("getElevationInformation"), [&] { query.getElevationInformation(linkId, nullptr); }},
        {"RoutingQuery slot 63", routingText("getTollBoothInformation"), [&] { query.getTollBoothInformation(); }},
        {"RoutingQuery slot 64", routingText("getWarningSignInformation"), [&] { query.getWarningSignInformation(); }},
        {"RoutingQuery slot 65", routingText("getRightOfWayRegulation"), [&] { query.getRightOfWayRegulation(linkId); }},
        {"RoutingQuery slot 66", routingText("getRightOfWayRegulation"), [&] { query.getRightOfWayRegulation(linkId, nullptr); }},
        {"RoutingQuery slot 67", routingText("getRightOfWayRegulation"), [&] { query.getRightOfWayRegulation(directedLinkId); }},
        {"RoutingQuery slot 68", routingText("getExtendedRestrictions"), [&] { query.getExtendedRestrictions(); }},
        {"RoutingQuery slot 69", routingText("getObstacleInformation"), [&] { query.getObstacleInformation(); }},
        {"RoutingQuery slot 70", routingText("getSignPostInformation"), [&] { query.getSignPostInformation(); }},
        {"RoutingQuery slot 71", routingText("getSpecialTransitionCodes"), [&] { query.getSpecialTransitionCodes(); }},
        {"RoutingQuery slot 72", routingText("getIntersection"), [&] { query.getIntersection(nodeId, intersection); }},
        {"RoutingQuery slot 73", routingText("getIntersectionPos"), [&] { query.getIntersectionPos(); }},
        {"RoutingQuery slot 74", routingText("getTollPaymentType"), [&] { query.getTollPaymentType(); }},
        {"RoutingQuery slot 75", routingText("getTollCost"), [&] { query.getTollCost(); }},
        {"RoutingQuery slot 76", routingText("isTollGate"), [&] { query.isTollGate(); }},
        {"RoutingQuery slot 77", routingText("isTollEntry"), [&] { query.isTollEntry(); }},
        {"RoutingQuery slot 78", routingText("getTrafficCalming"), [&] { query.getTrafficCalming(); }},
        {"RoutingQuery slot 79", routingText("getTimeZone"), [&] { query.getTimeZone(); }},
        {"RoutingQuery slot 80", routingText("getPedestrianLinkType"), [&] { query.getPedestrianLinkType(); }},
        {"RoutingQuery slot 81", "zel::nav::middleware::interface::types::icon::ComposedIcon::PtrRoutingQuery::getWarnigSignIcon(const zel::nav::middleware::interface::types::routing::extended::WarningSign & warningSign,const zel::nav::middleware::interface::types::metadata::AreaId & areaId) is not implemented!", [&] { query.getWarnigSignIcon(warningSign, areaId); }},
        {"RoutingQuery slot 82", "zel::nav::middleware::interface::types::icon::ComposedIcon::PtrRoutingQuery::getSpeedLimitIcon(const zel::nav::middleware::interface::types::routing::extended::SpeedLimit & speedLimit,const zel::nav::middleware::interface::types::metadata::AreaId & areaId) is not implemented!", [&] { query.getSpeedLimitIcon(speedLimit, areaId); }},
        {"RoutingQuery slot 83", "zel::nav::middleware::interface::types::icon::ComposedIcon::PtrRoutingQuery::getSpeedLimitIcon(const zel::nav::middleware::interface::types::routing::extended::SpeedLimit & speedLimit,const zel::nav::middleware::interface::types::metadata::AreaId & areaId,bool isSpeedWarning) is not implemented!", [&] { query.getSpeedLimitIcon(speedLimit, areaId, true); }},
        {"RoutingQuery slot 84", "RoutingQuery::isLivingStreet() is not implemented!", [&] { query.isLivingStreet(); }},
        {"RoutingQuery slot 85", "RoutingQuery::getMultiDigitizedReferenceLink() is not implemented!", [&] { query.getMultiDigitizedReferenceLink(); }},
        {"RoutingQuery slot 86", routingText("clearCaches"), [&] { query.clearCaches(); }},
        {"RoutingQuery slot 87", routingText("cacheSize"), [&] { query.cacheSize(); }},
        {"RoutingQuery slot 88", routingText("getBoundingBox"), [&] { query.getBoundingBox(); }},
        {"HybridMapService slot 2", serviceText("requestRegion"), [&] { service.requestRegion(); }},
        {"HybridMapService slot 3", serviceText("activateRegion"), [&] { service.activateRegion(); }},
        {"HybridMapService slot 4", serviceText("deactivateRegion"), [&] { service.deactivateRegion(); }},
        {"HybridMapService slot 5", serviceText("releaseRegion"), [&] { service.releaseRegion(); }},
        {"HybridMapService slot 6", serviceText("registerGlobalStatusListener"), [&] { service.registerGlobalStatusListener(); }},
        {"HybridMapService slot 7", serviceText("unregisterGlobalStatusListener"), [&] { service.unregisterGlobalStatusListener(); }},
        {"HybridMapService slot 8", serviceText("requestDomainWithoutLock"), [&] { service.requestDomainWithoutLock(); }},
        {"HybridMapService slot 9", serviceText("activateDomain"), [&] { service.activateDomain(); }},
        {"HybridMapService slot 10", serviceText("deactivateDomain"), [&] { service.deactivateDomain(); }},
        {"HybridMapService slot 11", serviceText("removeDomain"), [&] { service.removeDomain(); }},
        {"HybridMapService slot 12", serviceText("getDomainStatus"), [&] { service.getDomainStatus(); }},
        {"HybridMapService slot 13", serviceText("isDomainLocked"), [&] { service.isDomainLocked(); }},
        {"HybridMapService slot 14", serviceText("getDatabaseType"), [&] { service.getDatabaseType(linkId); }},
        {"HybridMapService slot 15", serviceText("hasDatabase"), [&] { service.hasDatabase(); }},
        {"HybridMapService slot 16", serviceText("factoryReset"), [&] { service.factoryReset(); }},
        {"User slot 6", "zel::nav::middleware::interface::registration::User::setCancel() not implemented!",
         [&] { testUser.setCancel(); }},
        {"User slot 7", "zel::nav::middleware::interface::registration::User::clearCancel() not implemented!",
         [&] { testUser.clearCancel(); }},
        {"LaneQuery slot 2", kLaneInfoByFeature, [&] { lanes.getLaneInfo(directedFeature, nullptr); }},
        {"LaneQuery slot 3", kLaneInfoByFeature, [&] { lanes.getLaneInfo(featureId, nullptr); }},
        {"LaneQuery slot 4",
         "::zel::nav::middleware::interface::types::lane::LinkLaneInfo::PtrVector getLaneInfo(const "
         "::zel::nav::middleware::interface::types::TileId & tileId) not implemented in middleware interface!",
         [&] { lanes.getLaneInfo(tileId); }},
        {"LaneQuery slot 5",
         "std::vector<::zel::nav::middleware::interface::types::lane::LinkLaneInfo::SharedPtr> getLaneInfos(const "
         "::zel::nav::middleware::interface::types::common::DirectedRoadFeatureId & "
         "directedLinkId,zel::nav::middleware::interface::types::lane::HDLaneType* hdType)not implemented in "
         "middleware interface!",
         [&] { lanes.getLaneInfos(directedFeature, nullptr); }},
        {"LaneQuery slot 6",
         "::zel::nav::middleware::interface::types::lane::LinkLaneInfo::PtrVector getLaneInfo(const "
         "::zel::nav::middleware::interface::types::PackedTileId & packedTileId) not implemented in middleware "
         "interface!",
         [&] { lanes.getLaneInfo(packedTileId); }},
        {"LaneQuery slot 7",
         "int32_t getBaseTileHeight(const ::zel::nav::middleware::interface::types::TileId & tileId) not "
         "implemented in middleware interface!",
         [&] { lanes.getBaseTileHeight(tileId); }},
        {"LaneQuery slot 8",
         "types::common::SimpleRoadFeatureId transformGlobalRoadFeatureId(const types::common::GlobalRoadFeatureId "
         "& id) not implemented in middleware interface!",
         [&] { lanes.transformGlobalRoadFeatureId(featureId); }},
        {"LaneQuery slot 9",
         "uint32_t getTileIdFromGlobalRoadFeatureID(const types::common::GlobalRoadFeatureId & id) not implemented "
         "in middleware interface!",
         [&] { lanes.getTileIdFromGlobalRoadFeatureID(featureId); }},
        {"LaneQuery slot 10",
         "uint32_t getLinkId(types::common::GlobalRoadFeatureId const& rfId) not implemented in middleware "
         "interface!",
         [&] { lanes.getLinkId(featureId); }},
    };

    // One term per interface, in table order: plug-in slots 2 to 40 make 39, routing slots 2 to 88
    // make 87, service slots 2 to 16 make 15, user slots 6 and 7 make 2, lane slots 2 to 10 make
    // 9, together 152 rows. It catches a row lost in an edit. The interfaces themselves are not
    // counted, so a new default body needs a new row and a higher term. The check is non-fatal,
    // and the rows still run after a mismatch.
    EXPECT_EQ(39U + 87U + 15U + 2U + 9U, bodies.size());
    // Iterates by reference to avoid copying the string and the stored function of each row.
    for (const DefaultBody& body : bodies) {
        // Adds the row's label to any failure reported until the end of this iteration. Without
        // it, all rows would fail at the same source line with no hint which call was meant.
        SCOPED_TRACE(body.slot);
        // The try block sits inside the loop so that a thrown exception ends one row and not the
        // test. Only NotImplementedException is caught: another type leaves the loop, and the rows
        // after it are not run.
        try {
            body.call();
            // Reached only when the call returns normally. It records a failure without leaving
            // the function, so the remaining rows are still checked.
            ADD_FAILURE() << "no exception";
        } catch (const zel::common::errors::NotImplementedException& e) {
            // Uses getMessage for an exact comparison; the second test reads what() and compares
            // only its beginning.
            EXPECT_EQ(body.message, e.getMessage());
        }
    }
}

// Covers a caller that does not know the project's exception type. It depends on
// NotImplementedException being derived from std::exception; otherwise the handler would not match
// and the exception would escape the test. One routing call is enough, as the first test already
// covers the individual texts.
TEST(InterfaceDefaultsTest, CallersSeeTheTextThroughStandardExceptions) {
    Query query;
    try {
        // Chosen from the rows with the plain routing form, so routingText can supply the
        // expectation.
        query.getSuccessors();
        // Records a fatal failure and returns from the test. It does not throw, so the handler
        // below is not entered by it.
        FAIL() << "no exception";
    } catch (const std::exception& e) {
        // Asks whether what() starts with the message. Searching backwards from position 0 can
        // match only at position 0, so the result is 0 for a match and npos otherwise. The message
        // followed by further text passes, while the message preceded by even one character fails.
        // Catching by reference keeps the thrown object whole, so what() is the override of its
        // real type.
        EXPECT_EQ(0, std::string(e.what()).rfind(routingText("getSuccessors"), 0));
    }
}
