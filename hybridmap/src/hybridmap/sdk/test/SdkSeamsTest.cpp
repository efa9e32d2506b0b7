// The hybrid map's objects on the SDK side: the plug-in and what it makes and the map-matching
// component's registration.
#include "hybridmap/sdk/KIROMapMatching.h"
#include "hybridmap/sdk/KIROMapMatchingPositionListener.h"
#include "hybridmap/sdk/KIROMiddlewarePlugin.h"
#include "hybridmap/sdk/KIROQueries.h"

#include "ara/log/capture.h"
#include "zel/common/errors/NotImplementedException.h"
#include "zel/nav/middleware/interface/query/routing/RoutingQuery.h"
#include "zel/nav/sdk/positioning/frontend/IPositionProvider.h"

#include <gtest/gtest.h>

namespace hybridmap {
namespace {

namespace sdk = zel::nav::sdk::positioning;
using ara::log::LogLevel;
using ara::log::testing::CaptureSink;

using KIROMiddlewarePluginTest = testing::HybridMapFixture;

// Checks the plug-in through the interface types its callers see: the objects it makes, their
// wiring to the fixture's lifetime and index, and the constant answers.
TEST_F(KIROMiddlewarePluginTest, MakesNewObjectsAndAnswersItsTypes)
{
    KIROMiddlewarePlugin plugin(&lifetime, &spatialIndex);
    const auto user = plugin.createUser("anyone");
    EXPECT_TRUE(user->getName().empty());
    EXPECT_EQ(user->getUserId(), 0);
    const auto routing = plugin.createRoutingQuery(user);
    const auto second = plugin.createRoutingQuery(user);
    // The same user asked twice must get two objects, which rules out a query cached per user.
    EXPECT_NE(routing, second);
    for (const auto& query : {routing, second}) {
        // The cast proves that the plug-in made the hybrid map's own query behind the interface
        // pointer. The fatal assertion after it is needed because the next checks dereference the
        // result.
        const auto* ours = dynamic_cast<const KIRORoutingQuery*>(query.get());
        ASSERT_NE(ours, nullptr);
        EXPECT_EQ(ours->lifetime(), plugin.lifetime());
        EXPECT_EQ(ours->spatialIndex(), plugin.spatialIndex());
    }
    // Ties the comparison in the loop to the fixture: the queries hold the plug-in's lifetime, and
    // that is the object passed in above.
    EXPECT_EQ(plugin.lifetime(), &lifetime);
    EXPECT_NE(routing->getCodecTileCache(0), nullptr);
    // A default id and a null lane type output must be accepted and give an empty list.
    EXPECT_EQ(plugin.createLaneQuery(user)->getLaneInfos({}, nullptr).size(), 0U);
    EXPECT_EQ(plugin.getDatabaseType(), 2);
    const auto service = plugin.createHybridMapService(user);
    // The same local id as idOf(7) but with an invalid domain. Together with the unset id and a
    // large one it shows that the service answers 1 whatever the id, while the plug-in itself
    // answers 2.
    GlobalLinkId clear = idOf(7);
    clear.domainId.setValid(false);
    for (const GlobalLinkId& id : {GlobalLinkId{}, idOf(7), idOf(0xFFFF), clear}) {
        EXPECT_EQ(service->getDatabaseType(id), 1);
    }
    EXPECT_FALSE(service->hasDatabase());
    EXPECT_FALSE(service->isDomainLocked());
    try {
        // Caught by hand rather than with EXPECT_THROW because the message text is compared too;
        // ADD_FAILURE covers the case where the call returns normally.
        plugin.createDBUser();
        ADD_FAILURE() << "createDBUser answered";
    } catch (const zel::common::errors::NotImplementedException& error) {
        EXPECT_EQ(error.getMessage(), "zel::nav::middleware::interface::plugin::MiddlewarePlugin::createDBUser() not "
                                      "implemented in middleware interface!");
    }
    EXPECT_THROW(user->setCancel(), zel::common::errors::NotImplementedException);
}

// Keeps each listener it is given, in call order, so that a test can check both which listener was
// registered and how often.
class RecordingProvider : public sdk::IPositionProvider {
public:
    sdk::SdkResult addListener(sdk::IPositioningListener* listener) override
    {
        added.push_back(listener);
        return sdk::SdkResult();
    }
    sdk::SdkResult removeListener(sdk::IPositioningListener* /*listener*/) override { return sdk::SdkResult(); }
    std::vector<sdk::IPositioningListener*> added;
};

// Only the position provider is usable. The two other getters return references and have no object
// to offer, so they abort the test run if the code under test calls them.
class PositioningDouble : public sdk::IPositioning {
public:
    sdk::SdkResult getName(std::string& /*name*/) override { return sdk::SdkResult(); }
    sdk::SdkResult getVersion(sdk::SdkVersion& /*version*/) override { return sdk::SdkResult(); }
    sdk::SdkResult start() override { return sdk::SdkResult(); }
    sdk::SdkResult stop() override { return sdk::SdkResult(); }
    sdk::SdkResult getState(std::int32_t& /*state*/) override { return sdk::SdkResult(); }
    sdk::IGNSSTimeProvider& getGNSSTimeProvider() override { std::abort(); }
    sdk::IPositionProvider& getPositionProvider() override { return provider; }
    sdk::ISensorMessageListener& getSensorMessageListener() override { std::abort(); }
    void setName(const std::string& /*name*/) override {}
    sdk::SdkResult resetLearningValues() override { return sdk::SdkResult(); }
    bool requestRuntimeSave() override { return true; }
    RecordingProvider provider;
};

TEST(KIROMapMatching, RegistersItsListenerAndHandsOutTheClient)
{
    PositioningDouble positioning;
    // The null pointers are enough because the constructor only stores them and no candidates are
    // delivered in this test.
    KIROMapMatchingPositionListener listener(nullptr, nullptr, nullptr, nullptr);
    // An arbitrary non-null address that the test compares but does not dereference; it saves
    // building a real client.
    auto* client = reinterpret_cast<KIRODatabaseClient*>(0x1000);
    KIROMapMatching matching(&positioning, client, &listener);
    // Comparing with a one-element list checks that construction alone registers the listener,
    // exactly once, before start is called.
    EXPECT_EQ(positioning.provider.added, (std::vector<sdk::IPositioningListener*>{&listener}));
    EXPECT_EQ(matching.getDatabaseClient(), client);
    std::int32_t state = 0;
    EXPECT_EQ(matching.start().getCode(), 0xFFFD);
    EXPECT_EQ(matching.stop().getCode(), 0xFFFD);
    EXPECT_EQ(matching.getState(state).getCode(), 0xFFFD);
    EXPECT_EQ(matching.getMatcher(), nullptr);
}

}  // namespace
}  // namespace hybridmap
