/*
 * Creates a new object on every call and ignores the user and name arguments. Queries receive the
 * plug-in's raw pointers, so the lifetime structure and the spatial index must outlive them.
 */
#include "hybridmap/plugin/KIROMiddlewarePlugin.h"

#include "hybridmap/plugin/KIROQueries.h"

namespace hybridmap {

KIROMiddlewarePlugin::UserPtr KIROMiddlewarePlugin::createUser(const std::string& /*name*/)
{
    return std::make_shared<KIROUser>();
}

std::shared_ptr<mwi::query::routing::RoutingQuery> KIROMiddlewarePlugin::createRoutingQuery(const UserPtr& /*user*/)
{
    return std::make_shared<KIRORoutingQuery>(m_lifetime, m_spatialIndex);
}

std::shared_ptr<mwi::query::lane::LaneQuery> KIROMiddlewarePlugin::createLaneQuery(const UserPtr& /*user*/)
{
    // A null lifetime is accepted: the lane query then answers without records.
    return std::make_shared<KIROLaneQuery>(m_lifetime);
}

std::shared_ptr<mwi::registration::HybridMapService> KIROMiddlewarePlugin::createHybridMapService(
    const UserPtr& /*user*/)
{
    return std::make_shared<KIROHybridMapService>();
}

}  // namespace hybridmap
