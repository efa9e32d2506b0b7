/*
 * Builds a new object on every factory call and hands it out in a shared pointer, so callers share
 * nothing through the plug-in's factories and the object lives as long as its last holder. The
 * name and user arguments have no influence on the result.
 */
#include "hybridmap/sdk/KIROMiddlewarePlugin.h"

#include "zel/nav/middleware/interface/query/lane/LaneQuery.h"
#include "zel/nav/middleware/interface/query/routing/RoutingQuery.h"

namespace hybridmap {

KIROMiddlewarePlugin::UserPtr KIROMiddlewarePlugin::createUser(const std::string& /*name*/)
{
    return std::make_shared<KIROUser>();
}

std::shared_ptr<mwi::query::routing::RoutingQuery> KIROMiddlewarePlugin::createRoutingQuery(const UserPtr& /*user*/)
{
    return std::make_shared<mwi::query::routing::RoutingQuery>();
}

std::shared_ptr<mwi::query::lane::LaneQuery> KIROMiddlewarePlugin::createLaneQuery(const UserPtr& /*user*/)
{
    return std::make_shared<mwi::query::lane::LaneQuery>();
}

std::shared_ptr<mwi::registration::HybridMapService> KIROMiddlewarePlugin::createHybridMapService(
    const UserPtr& /*user*/)
{
    return std::make_shared<KIROHybridMapService>();
}

}  // namespace hybridmap
