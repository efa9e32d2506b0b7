// Default bodies of the routing query: each reports that it is not implemented.
#include "zel/nav/middleware/interface/query/routing/RoutingQuery.h"

#include <string>

#include "zel/common/errors/NotImplementedException.h"
#include "zel/nav/middleware/interface/tools/routing/ICodecTileCache.h"
#include "zel/nav/middleware/interface/types/geo/GeoBox.h"
#include "zel/nav/middleware/interface/types/geo/GeoLine.h"
#include "zel/nav/middleware/interface/types/routing/DirectedLinkId.h"
#include "zel/nav/middleware/interface/types/routing/Intersection.h"
#include "zel/nav/middleware/interface/types/routing/extended/LinkIdAttributeList.h"
#include "zel/nav/middleware/interface/types/routing/extended/SlopeData.h"
#include "zel/nav/middleware/interface/types/routing/extended/SpeedLimit.h"
#include "zel/nav/middleware/interface/types/routing/extended/WarningSign.h"

namespace zel { namespace nav { namespace middleware { namespace interface { namespace query { namespace routing {

namespace {

// Supplies the throwing default bodies of RoutingQuery, so a provider has to override only the
// operations it serves. A body passes a short operation name to one of two helpers, which build
// the full message from prefix, name and suffix, or it hands a finished text straight to fail. All
// paths end in fail, the single place that throws NotImplementedException. Arguments are ignored
// and output parameters stay untouched. There is no shared state besides the constant texts, so
// the bodies can be called in any order.
const char* const kPrefix = "zel::nav::middleware::interface::query::routing::RoutingQuery::";
// Brings its own parentheses, so it fits a bare name: "getLink" ends up as
// "RoutingQuery::getLink() is not implemented!" behind the namespaces.
const char* const kSuffix = "() is not implemented!";
// Has no parentheses because the overload text already holds them: "getLink(GlobalLinkId)" becomes
// "RoutingQuery::getLink(GlobalLinkId) is not implemented!" behind the namespaces.
const char* const kOverloadSuffix = " is not implemented!";
// Names no operation, so the message alone does not say which of the two reserved slots was
// called.
const char* const kNotFound = "function hasn't been found in the concerning middleware library";
// The icon texts are complete messages with result type and parameters. They go to fail directly,
// because the helpers would put the prefix in front a second time.
const char* const kWarningSignIcon =
    "zel::nav::middleware::interface::types::icon::ComposedIcon::PtrRoutingQuery::getWarnigSignIcon(const "
    "zel::nav::middleware::interface::types::routing::extended::WarningSign & warningSign,const "
    "zel::nav::middleware::interface::types::metadata::AreaId & areaId) is not implemented!";
const char* const kSpeedLimitIcon =
    "zel::nav::middleware::interface::types::icon::ComposedIcon::PtrRoutingQuery::getSpeedLimitIcon(const "
    "zel::nav::middleware::interface::types::routing::extended::SpeedLimit & speedLimit,const "
    "zel::nav::middleware::interface::types::metadata::AreaId & areaId) is not implemented!";
// Differs from the text above only by the trailing bool isSpeedWarning, which is what tells the
// two getSpeedLimitIcon overloads apart in a log.
const char* const kSpeedWarningIcon =
    "zel::nav::middleware::interface::types::icon::ComposedIcon::PtrRoutingQuery::getSpeedLimitIcon(const "
    "zel::nav::middleware::interface::types::routing::extended::SpeedLimit & speedLimit,const "
    "zel::nav::middleware::interface::types::metadata::AreaId & areaId,bool isSpeedWarning) is not implemented!";
// This text and the next carry the class name without its namespaces, so a search for the full
// prefix does not find them.
const char* const kLivingStreet = "RoutingQuery::isLivingStreet() is not implemented!";
const char* const kMultiDigitized = "RoutingQuery::getMultiDigitizedReferenceLink() is not implemented!";

// Takes a std::string so that both assembled messages and plain literals can be passed; a literal
// is converted to a temporary that lives until the throw has built the exception. Being noreturn,
// it lets the helpers and the bodies with a result type end without a return statement.
[[noreturn]] void fail(const std::string& message) {
    throw zel::common::errors::NotImplementedException(message);
}

/// The qualified operation, "()" and " is not implemented!".
[[noreturn]] void notImplemented(const char* operation) { fail(std::string(kPrefix) + operation + kSuffix); }
/// The same for an overload whose text names its argument type in the parentheses.
[[noreturn]] void notImplementedOverload(const char* overload) {
    // The prefix is turned into a std::string first, because two plain char pointers cannot be
    // joined with +. The same holds for the helper above.
    fail(std::string(kPrefix) + overload + kOverloadSuffix);
}

}  // namespace

// Throws instead of returning a null pointer, so null stays free for a provider to give a meaning
// of its own.
std::unique_ptr<types::routing::BasicLink> RoutingQuery::getLink(const types::routing::GlobalLinkId&) {
    notImplementedOverload("getLink(GlobalLinkId)");
}

// The exception takes the place of the bool result: a caller that tests only for false does not
// notice an unsupported operation, and the link passed in keeps its former content.
bool RoutingQuery::getLink(const types::routing::GlobalLinkId&, types::routing::BasicLink&) {
    notImplemented("getLink");
}

// Names the argument type in its text, so it can be told from the GlobalLinkId overload, whose
// message is otherwise the same.
std::unique_ptr<types::routing::BasicLink> RoutingQuery::getLink(const types::common::GlobalRoadFeatureId&) {
    notImplementedOverload("getLink(GlobalRoadFeatureId)");
}

// The bodies without parameters follow one pattern: the string is the method's own name, and it
// has to be changed by hand when the method is renamed, since nothing ties the two together.
void RoutingQuery::getLinkId() {
    notImplemented("getLinkId");
}

void RoutingQuery::getLinks() {
    notImplemented("getLinks");
}

void RoutingQuery::getMapAgnosticLink() {
    notImplemented("getMapAgnosticLink");
}

void RoutingQuery::getLinkIds() {
    notImplemented("getLinkIds");
}

void RoutingQuery::getSuccessors() {
    notImplemented("getSuccessors");
}

// Shares its message with the overload that also takes a tile cache; the text names the operation
// and not the parameter list.
std::unique_ptr<types::routing::extended::LinkIdAttributeList<types::routing::extended::ElevationType>> RoutingQuery::getElevationInformation(const types::routing::GlobalLinkId&) {
    notImplemented("getElevationInformation");
}

void RoutingQuery::getRestrictionsSimple() {
    notImplemented("getRestrictionsSimple");
}

// Reports the same text as the overload that fills an Intersection supplied by the caller.
std::unique_ptr<types::routing::Intersection> RoutingQuery::getIntersection(const types::routing::GlobalIntersectionId&) {
    notImplemented("getIntersection");
}

void RoutingQuery::getUpLink() {
    notImplemented("getUpLink");
}

void RoutingQuery::getDownLinks() {
    notImplemented("getDownLinks");
}

void RoutingQuery::getAllUpLinks() {
    notImplemented("getAllUpLinks");
}

void RoutingQuery::getLowLevelDownLinks() {
    notImplemented("getLowLevelDownLinks");
}

std::unique_ptr<types::GeoLine> RoutingQuery::getGeoLine(const types::routing::DirectedLinkId&) {
    notImplemented("getGeoLine");
}

// An empty vector would read as a link without geometry; the exception keeps the two cases apart.
std::vector<types::GeoLine> RoutingQuery::getGeoLines(const types::routing::DirectedLinkId&) {
    notImplemented("getGeoLines");
}

// Uses the overload form, so the message ends in "getGeoLines(GlobalRoadFeatureId) is not
// implemented!", while the DirectedLinkId version ends in "getGeoLines() is not implemented!".
std::vector<types::GeoLine> RoutingQuery::getGeoLines(const types::common::GlobalRoadFeatureId&) {
    notImplementedOverload("getGeoLines(GlobalRoadFeatureId)");
}

void RoutingQuery::getClothoidData() {
    notImplemented("getClothoidData");
}

// Throws before slopeData is written, so the caller's object is unchanged when the exception
// arrives.
bool RoutingQuery::getSlopeData(const types::routing::GlobalLinkId&, types::routing::extended::SlopeData&) {
    notImplemented("getSlopeData");
}

// No list is allocated, not even an empty one, so nothing has to be released after the exception.
RoutingQuery::LinkIdListPtr RoutingQuery::getIntersectingLinks(const types::GeoBox&) {
    notImplemented("getIntersectingLinks");
}

void RoutingQuery::ProcessArea(const types::GeoBox&) {
    notImplemented("ProcessArea");
}

void RoutingQuery::ProcessTile(std::uint32_t) {
    notImplemented("ProcessTile");
}

// The selector is ignored here, whatever its value, and the message equals that of the overload
// with the box alone.
RoutingQuery::LinkIdListPtr RoutingQuery::getIntersectingLinks(const types::GeoBox&, int) {
    notImplemented("getIntersectingLinks");
}

void RoutingQuery::ProcessArea(const types::GeoBox&, int) {
    notImplemented("ProcessArea");
}

void RoutingQuery::ProcessTile(std::uint32_t, int) {
    notImplemented("ProcessTile");
}

void RoutingQuery::getNameIds() {
    notImplemented("getNameIds");
}

// Third overload under this name with the same message; a stack trace, not the text, shows which
// one was called.
void RoutingQuery::getIntersectingLinks(const types::GeoBox&, int, int) {
    notImplemented("getIntersectingLinks");
}

void RoutingQuery::getLinkIdsToNameId() {
    notImplemented("getLinkIdsToNameId");
}

void RoutingQuery::getHashValues() {
    notImplemented("getHashValues");
}

void RoutingQuery::getMaxHashValues() {
    notImplemented("getMaxHashValues");
}

// Throws even though precaching hands back no result, so a caller that treats it as an optional
// step has to catch the exception itself.
void RoutingQuery::precacheRoutingTiles(const types::GeoBox&) {
    notImplemented("precacheRoutingTiles");
}

// An empty list of tiles throws as well, because the argument is not looked at.
void RoutingQuery::precacheRoutingTiles(const std::vector<std::uint32_t>&) {
    notImplemented("precacheRoutingTiles");
}

void RoutingQuery::getTileLinkMapping() {
    notImplemented("getTileLinkMapping");
}

void RoutingQuery::convertRouteLinksByLevel() {
    notImplemented("convertRouteLinksByLevel");
}

void RoutingQuery::convertRouteLinksByLevelforMD() {
    notImplemented("convertRouteLinksByLevelforMD");
}

void RoutingQuery::getTunnelLength() {
    notImplemented("getTunnelLength");
}

void RoutingQuery::getFerryLength() {
    notImplemented("getFerryLength");
}

void RoutingQuery::getTollLength() {
    notImplemented("getTollLength");
}

void RoutingQuery::getBridgeLength() {
    notImplemented("getBridgeLength");
}

void RoutingQuery::isParking() {
    notImplemented("isParking");
}

void RoutingQuery::getComplexIntersectionType() {
    notImplemented("getComplexIntersectionType");
}

void RoutingQuery::getPluralJunctionType() {
    notImplemented("getPluralJunctionType");
}

void RoutingQuery::getContinuedTurnRestriction() {
    notImplemented("getContinuedTurnRestriction");
}

// Throws for every kind. A caller that wants a cache for the attribute queries therefore fails
// here, before it reaches them, when the provider does not override this method.
std::unique_ptr<tools::routing::ICodecTileCache> RoutingQuery::getCodecTileCache(int) {
    notImplemented("getCodecTileCache");
}

void RoutingQuery::getExtendedLaneInformation() {
    notImplemented("getExtendedLaneInformation");
}

// The cache pointer is not dereferenced, so null and a valid cache lead to the same exception.
std::unique_ptr<types::routing::extended::LinkIdAttributeList<types::routing::extended::Lanes>> RoutingQuery::getLaneInformation(const types::routing::GlobalLinkId&, tools::routing::ICodecTileCache*) {
    notImplemented("getLaneInformation");
}

void RoutingQuery::getLaneSeparators() {
    notImplemented("getLaneSeparators");
}

void RoutingQuery::getLaneSymbols() {
    notImplemented("getLaneSymbols");
}

void RoutingQuery::getLaneConnectivityOnLink() {
    notImplemented("getLaneConnectivityOnLink");
}

void RoutingQuery::getLaneConnectivityAcrossIntersection() {
    notImplemented("getLaneConnectivityAcrossIntersection");
}

void RoutingQuery::getLaneDividerInformation() {
    notImplemented("getLaneDividerInformation");
}

std::unique_ptr<types::routing::extended::LinkIdAttributeList<types::routing::extended::SpeedLimit>> RoutingQuery::getSpeedInformation(const types::routing::GlobalLinkId&, tools::routing::ICodecTileCache*) {
    notImplemented("getSpeedInformation");
}

void RoutingQuery::getAdvisorySpeedLimit() {
    notImplemented("getAdvisorySpeedLimit");
}

// Passes its text straight to fail, without prefix or operation name, as does the slot after it.
// An overridden slot no longer gives this message.
void RoutingQuery::reservedSlot56() {
    fail(kNotFound);
}

void RoutingQuery::reservedSlot57() {
    fail(kNotFound);
}

// The list would hold its values as unsigned char; this body throws before any list is created.
std::unique_ptr<types::routing::extended::LinkIdAttributeList<unsigned char>> RoutingQuery::getZLevelInformation(const types::routing::GlobalLinkId&, tools::routing::ICodecTileCache*) {
    notImplemented("getZLevelInformation");
}

void RoutingQuery::getInsideCityLimits() {
    notImplemented("getInsideCityLimits");
}

void RoutingQuery::getTrafficEnforcementCamera() {
    notImplemented("getTrafficEnforcementCamera");
}

void RoutingQuery::getTrafficEnforcementZone() {
    notImplemented("getTrafficEnforcementZone");
}

// Does not fall back to the overload without a cache: a provider that overrides only that one
// still throws when a cache is passed.
std::unique_ptr<types::routing::extended::LinkIdAttributeList<types::routing::extended::ElevationType>> RoutingQuery::getElevationInformation(const types::routing::GlobalLinkId&, tools::routing::ICodecTileCache*) {
    notImplemented("getElevationInformation");
}

void RoutingQuery::getTollBoothInformation() {
    notImplemented("getTollBoothInformation");
}

void RoutingQuery::getWarningSignInformation() {
    notImplemented("getWarningSignInformation");
}

// The three overloads of this name are independent virtual functions with one common message, so
// overriding one leaves the other two throwing.
void RoutingQuery::getRightOfWayRegulation(const types::routing::GlobalLinkId&) {
    notImplemented("getRightOfWayRegulation");
}

void RoutingQuery::getRightOfWayRegulation(const types::routing::GlobalLinkId&, tools::routing::ICodecTileCache*) {
    notImplemented("getRightOfWayRegulation");
}

void RoutingQuery::getRightOfWayRegulation(const types::routing::DirectedLinkId&) {
    notImplemented("getRightOfWayRegulation");
}

void RoutingQuery::getExtendedRestrictions() {
    notImplemented("getExtendedRestrictions");
}

void RoutingQuery::getObstacleInformation() {
    notImplemented("getObstacleInformation");
}

void RoutingQuery::getSignPostInformation() {
    notImplemented("getSignPostInformation");
}

void RoutingQuery::getSpecialTransitionCodes() {
    notImplemented("getSpecialTransitionCodes");
}

// Leaves the caller's intersection as it was; neither true nor false is ever returned from this
// body.
bool RoutingQuery::getIntersection(const types::routing::GlobalIntersectionId&, types::routing::Intersection&) {
    notImplemented("getIntersection");
}

void RoutingQuery::getIntersectionPos() {
    notImplemented("getIntersectionPos");
}

void RoutingQuery::getTollPaymentType() {
    notImplemented("getTollPaymentType");
}

void RoutingQuery::getTollCost() {
    notImplemented("getTollCost");
}

void RoutingQuery::isTollGate() {
    notImplemented("isTollGate");
}

void RoutingQuery::isTollEntry() {
    notImplemented("isTollEntry");
}

void RoutingQuery::getTrafficCalming() {
    notImplemented("getTrafficCalming");
}

void RoutingQuery::getTimeZone() {
    notImplemented("getTimeZone");
}

void RoutingQuery::getPedestrianLinkType() {
    notImplemented("getPedestrianLinkType");
}

// The shared pointer is never created, so a caller cannot mistake the outcome for a sign without
// an icon.
RoutingQuery::ComposedIconPtr RoutingQuery::getWarnigSignIcon(const types::routing::extended::WarningSign&, const types::metadata::AreaId&) {
    fail(kWarningSignIcon);
}

RoutingQuery::ComposedIconPtr RoutingQuery::getSpeedLimitIcon(const types::routing::extended::SpeedLimit&, const types::metadata::AreaId&) {
    fail(kSpeedLimitIcon);
}

// The flag is not evaluated: true and false give the same text, and that text names the flag as a
// parameter.
RoutingQuery::ComposedIconPtr RoutingQuery::getSpeedLimitIcon(const types::routing::extended::SpeedLimit&, const types::metadata::AreaId&, bool) {
    fail(kSpeedWarningIcon);
}

// Goes to fail directly because its text is already complete; the helper would add the qualified
// prefix and a second suffix.
void RoutingQuery::isLivingStreet() {
    fail(kLivingStreet);
}

void RoutingQuery::getMultiDigitizedReferenceLink() {
    fail(kMultiDigitized);
}

// Throws although there is nothing to clear here, so cleanup code that runs over several providers
// must expect the exception from those that do not override it.
void RoutingQuery::clearCaches() {
    notImplemented("clearCaches");
}

void RoutingQuery::cacheSize() {
    notImplemented("cacheSize");
}

void RoutingQuery::getBoundingBox() {
    notImplemented("getBoundingBox");
}

}  // namespace routing
}  // namespace query
}}}}  // namespace zel::nav::middleware::interface
