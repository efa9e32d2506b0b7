// Default bodies of the plug-in interface: each reports that it is not implemented.
#include <string>

#include "zel/common/errors/NotImplementedException.h"
#include "zel/nav/middleware/interface/plugin/MiddlewarePlugin.h"
#include "zel/nav/middleware/interface/query/lane/LaneQuery.h"
#include "zel/nav/middleware/interface/query/routing/RoutingQuery.h"
#include "zel/nav/middleware/interface/registration/HybridMapService.h"
#include "zel/nav/middleware/interface/registration/User.h"

namespace zel { namespace nav { namespace middleware { namespace interface { namespace plugin {

namespace {

// Gives each virtual operation of the plug-in a body that throws, so a provider can override a few
// and leave the rest. Each body passes its own name to one helper, which wraps it in the two
// constants below and throws NotImplementedException. None of the bodies touches a member or reads
// its arguments, so the outcome is the same for a null user or an empty name. A call reaches these
// bodies only when the concrete plug-in has no override for that operation.
const char* const kPrefix = "zel::nav::middleware::interface::plugin::MiddlewarePlugin::";
// The suffix carries the parentheses, so callers pass a bare operation name. InterfaceDefaultsTest
// compares the whole text, so a change to either constant must be made there as well.
const char* const kSuffix = "() not implemented in middleware interface!";

// The noreturn attribute tells the compiler that control does not come back, which lets the bodies
// with a return type end without a return statement. It holds only while every path in here
// throws.
[[noreturn]] void notImplemented(const char* operation) {
    // The prefix is turned into a std::string first because two plain character pointers cannot be
    // added. For "createUser" the text becomes
    // "zel::nav::middleware::interface::plugin::MiddlewarePlugin::createUser() not implemented in
    // middleware interface!".
    throw zel::common::errors::NotImplementedException(std::string(kPrefix) + operation + kSuffix);
}

}  // namespace

// No null pointer is returned for a missing override; the caller gets the exception instead.
MiddlewarePlugin::UserPtr MiddlewarePlugin::createUser(const std::string&) { notImplemented("createUser"); }
void MiddlewarePlugin::createDBUser() { notImplemented("createDBUser"); }
void MiddlewarePlugin::registerMiddlewareErrorListener() { notImplemented("registerMiddlewareErrorListener"); }
void MiddlewarePlugin::unregisterMiddlewareErrorListener() { notImplemented("unregisterMiddlewareErrorListener"); }
void MiddlewarePlugin::getIdFactory() { notImplemented("getIdFactory"); }
void MiddlewarePlugin::createDatabaseInfo() { notImplemented("createDatabaseInfo"); }
void MiddlewarePlugin::createLangQuery() { notImplemented("createLangQuery"); }
void MiddlewarePlugin::createMetadataQuery() { notImplemented("createMetadataQuery"); }
void MiddlewarePlugin::createPhonemeQuery() { notImplemented("createPhonemeQuery"); }
void MiddlewarePlugin::createNameQuery() { notImplemented("createNameQuery"); }
void MiddlewarePlugin::createHouseNumberQuery() { notImplemented("createHouseNumberQuery"); }
void MiddlewarePlugin::createIntersectionInfoQuery() { notImplemented("createIntersectionInfoQuery"); }
void MiddlewarePlugin::createPoiCategoryQuery() { notImplemented("createPoiCategoryQuery"); }
void MiddlewarePlugin::createTileIdQuery() { notImplemented("createTileIdQuery"); }
void MiddlewarePlugin::createPoiQuery() { notImplemented("createPoiQuery"); }
void MiddlewarePlugin::createTmcQuery() { notImplemented("createTmcQuery"); }
void MiddlewarePlugin::createTpegQuery() { notImplemented("createTpegQuery"); }
void MiddlewarePlugin::createLinkQuery() { notImplemented("createLinkQuery"); }
// The name is a hand-written literal, so renaming an operation means changing the string too, or
// the message will name the old one.
std::shared_ptr<query::routing::RoutingQuery> MiddlewarePlugin::createRoutingQuery(const MiddlewarePlugin::UserPtr&) { notImplemented("createRoutingQuery"); }
void MiddlewarePlugin::createMapGeometryQuery() { notImplemented("createMapGeometryQuery"); }
void MiddlewarePlugin::createLinkGeometryQuery() { notImplemented("createLinkGeometryQuery"); }
void MiddlewarePlugin::createJunctionViewQuery() { notImplemented("createJunctionViewQuery"); }
void MiddlewarePlugin::createOrthoImageQuery() { notImplemented("createOrthoImageQuery"); }
std::shared_ptr<query::lane::LaneQuery> MiddlewarePlugin::createLaneQuery(const MiddlewarePlugin::UserPtr&) { notImplemented("createLaneQuery"); }
void MiddlewarePlugin::createDtmQuery() { notImplemented("createDtmQuery"); }
void MiddlewarePlugin::createMonoLineQuery() { notImplemented("createMonoLineQuery"); }
void MiddlewarePlugin::createMapConfidenceQuery() { notImplemented("createMapConfidenceQuery"); }
void MiddlewarePlugin::createObjects3DQuery() { notImplemented("createObjects3DQuery"); }
void MiddlewarePlugin::createScaleQuery() { notImplemented("createScaleQuery"); }
void MiddlewarePlugin::createNVCQuery() { notImplemented("createNVCQuery"); }
void MiddlewarePlugin::createFtsQuery() { notImplemented("createFtsQuery"); }
void MiddlewarePlugin::createFtsMetadataQuery() { notImplemented("createFtsMetadataQuery"); }
void MiddlewarePlugin::createFtsStepByStepQuery() { notImplemented("createFtsStepByStepQuery"); }
void MiddlewarePlugin::createTrafficEventQuery() { notImplemented("createTrafficEventQuery"); }
void MiddlewarePlugin::getLinkIdGenerator() { notImplemented("getLinkIdGenerator"); }
void MiddlewarePlugin::registerGlobalStatusListener() { notImplemented("registerGlobalStatusListener"); }
void MiddlewarePlugin::unregisterGlobalStatusListener() { notImplemented("unregisterGlobalStatusListener"); }
// No number is reserved for "unknown": without an override there is no result at all.
int MiddlewarePlugin::getDatabaseType() { notImplemented("getDatabaseType"); }
std::shared_ptr<registration::HybridMapService> MiddlewarePlugin::createHybridMapService(const MiddlewarePlugin::UserPtr&) { notImplemented("createHybridMapService"); }

}  // namespace plugin
}}}}  // namespace zel::nav::middleware::interface
