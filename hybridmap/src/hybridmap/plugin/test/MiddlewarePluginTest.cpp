// The hybrid map's middleware plug-in: the objects it makes and the answers of its types.
#include "hybridmap/plugin/KIROMiddlewarePlugin.h"
#include "hybridmap/plugin/KIROQueries.h"

#include "hybridmap/test/HybridMapFixture.h"

#include "zel/common/errors/NotImplementedException.h"
#include "zel/nav/middleware/interface/query/routing/RoutingQuery.h"

#include <gtest/gtest.h>

namespace hybridmap {
namespace {

using KIROMiddlewarePluginTest = testing::HybridMapFixture;

// Uses one plug-in throughout; the name given to createUser has no effect, as the user comes back
// with an empty name and id 0.
TEST_F(KIROMiddlewarePluginTest, MakesNewObjectsAndAnswersItsTypes)
{
    KIROMiddlewarePlugin plugin(&lifetime, &spatialIndex);
    const auto user = plugin.createUser("anyone");
    EXPECT_TRUE(user->getName().empty());
    EXPECT_EQ(user->getUserId(), 0);
    const auto routing = plugin.createRoutingQuery(user);
    const auto second = plugin.createRoutingQuery(user);
    EXPECT_NE(routing, second);
    // The plug-in hands out interface pointers, so the cast is needed to reach the two accessors.
    // It must succeed before they are called, hence the ASSERT.
    for (const auto& query : {routing, second}) {
        const auto* ours = dynamic_cast<const KIRORoutingQuery*>(query.get());
        ASSERT_NE(ours, nullptr);
        EXPECT_EQ(ours->lifetime(), plugin.lifetime());
        EXPECT_EQ(ours->spatialIndex(), plugin.spatialIndex());
    }
    EXPECT_EQ(plugin.lifetime(), &lifetime);
    EXPECT_NE(routing->getCodecTileCache(0), nullptr);
    // A default id has no valid domain, so the lane query finds nothing and gives an empty list.
    EXPECT_EQ(plugin.createLaneQuery(user)->getLaneInfos({}, nullptr).size(), 0U);
    EXPECT_EQ(plugin.getDatabaseType(), 2);
    const auto service = plugin.createHybridMapService(user);
    GlobalLinkId clear = idOf(7);
    clear.domainId.setValid(false);
    // The service answers 1 whatever the id, be it default, ordinary or with a clear flag, whereas
    // the plug-in itself answers 2.
    for (const GlobalLinkId& id : {GlobalLinkId{}, idOf(7), idOf(0xFFFF), clear}) {
        EXPECT_EQ(service->getDatabaseType(id), 1);
    }
    EXPECT_FALSE(service->hasDatabase());
    EXPECT_FALSE(service->isDomainLocked());
    // Caught by hand instead of with EXPECT_THROW so that the message can be compared; reaching
    // the line after the call is a failure.
    try {
        plugin.createDBUser();
        ADD_FAILURE() << "createDBUser answered";
    } catch (const zel::common::errors::NotImplementedException& error) {
        EXPECT_EQ(error.getMessage(), "zel::nav::middleware::interface::plugin::MiddlewarePlugin::createDBUser() not "
                                      "implemented in middleware interface!");
    }
    EXPECT_THROW(user->setCancel(), zel::common::errors::NotImplementedException);
}

}  // namespace
}  // namespace hybridmap
