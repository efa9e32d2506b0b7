// Plug-in of a map provider: hands out the user, the query objects and the registration service.
#ifndef ZEL_NAV_MIDDLEWARE_INTERFACE_PLUGIN_MIDDLEWAREPLUGIN_H
#define ZEL_NAV_MIDDLEWARE_INTERFACE_PLUGIN_MIDDLEWAREPLUGIN_H

#include <memory>
#include <string>

#include "zel/common/props/Uncopyable.h"

namespace zel { namespace nav { namespace middleware { namespace interface {

namespace registration {
class User;
class HybridMapService;
}  // namespace registration
namespace query { namespace routing {
class RoutingQuery;
}}  // namespace query::routing
namespace query { namespace lane {
class LaneQuery;
}}  // namespace query::lane

namespace plugin {

/// Every default body throws NotImplementedException naming the operation; a provider overrides
/// what it serves. Its client calls createUser first, then the create operations with that user.
class MiddlewarePlugin : public zel::common::props::Uncopyable {
public:
    using UserPtr = std::shared_ptr<registration::User>;

    virtual ~MiddlewarePlugin() = default;

    virtual UserPtr createUser(const std::string& name);
    virtual void createDBUser();
    virtual void registerMiddlewareErrorListener();
    virtual void unregisterMiddlewareErrorListener();
    virtual void getIdFactory();
    virtual void createDatabaseInfo();
    virtual void createLangQuery();
    virtual void createMetadataQuery();
    virtual void createPhonemeQuery();
    virtual void createNameQuery();
    virtual void createHouseNumberQuery();
    virtual void createIntersectionInfoQuery();
    virtual void createPoiCategoryQuery();
    virtual void createTileIdQuery();
    virtual void createPoiQuery();
    virtual void createTmcQuery();
    virtual void createTpegQuery();
    virtual void createLinkQuery();
    virtual std::shared_ptr<query::routing::RoutingQuery> createRoutingQuery(const UserPtr& user);
    virtual void createMapGeometryQuery();
    virtual void createLinkGeometryQuery();
    virtual void createJunctionViewQuery();
    virtual void createOrthoImageQuery();
    virtual std::shared_ptr<query::lane::LaneQuery> createLaneQuery(const UserPtr& user);
    virtual void createDtmQuery();
    virtual void createMonoLineQuery();
    virtual void createMapConfidenceQuery();
    virtual void createObjects3DQuery();
    virtual void createScaleQuery();
    virtual void createNVCQuery();
    virtual void createFtsQuery();
    virtual void createFtsMetadataQuery();
    virtual void createFtsStepByStepQuery();
    virtual void createTrafficEventQuery();
    virtual void getLinkIdGenerator();
    virtual void registerGlobalStatusListener();
    virtual void unregisterGlobalStatusListener();
    virtual int getDatabaseType();
    virtual std::shared_ptr<registration::HybridMapService> createHybridMapService(const UserPtr& user);
};

}  // namespace plugin
}}}}  // namespace zel::nav::middleware::interface

#endif
