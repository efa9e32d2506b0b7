// The map-matching component that the application hands to the SDK: its listener's registration
// and the database client it hands out.
#include "hybridmap/engine/KIROMapMatching.h"
#include "hybridmap/engine/KIROMapMatchingPositionListener.h"

#include "zel/nav/sdk/positioning/frontend/IPositionProvider.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace hybridmap {
namespace {

namespace sdk = zel::nav::sdk::positioning;

// Checks how the map-matching component wires itself up, with hand-written SDK doubles in place of
// a real positioning engine. The positioning double hands out its provider, the component
// registers its listener there, and the provider keeps the pointers in order of arrival. The test
// then reads that list and asks the component for its client and its result codes.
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

class PositioningDouble : public sdk::IPositioning {
public:
    sdk::SdkResult getName(std::string& /*name*/) override { return sdk::SdkResult(); }
    sdk::SdkResult getVersion(sdk::SdkVersion& /*version*/) override { return sdk::SdkResult(); }
    sdk::SdkResult start() override { return sdk::SdkResult(); }
    sdk::SdkResult stop() override { return sdk::SdkResult(); }
    sdk::SdkResult getState(std::int32_t& /*state*/) override { return sdk::SdkResult(); }
    // The double has no time provider to return by reference, so a component that asks for one
    // ends the test run at once.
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
    KIROMapMatchingPositionListener listener(nullptr, nullptr, nullptr, nullptr);
    // A made-up address that is compared but must not be dereferenced; it shows that the same
    // pointer comes back.
    auto* client = reinterpret_cast<KIRODatabaseClient*>(0x1000);
    KIROMapMatching matching(&positioning, client, &listener);
    EXPECT_EQ(positioning.provider.added, (std::vector<sdk::IPositioningListener*>{&listener}));
    EXPECT_EQ(matching.getDatabaseClient(), client);
    std::int32_t state = 0;
    // Start, stop and state query all answer with this same code, and no matcher is handed out.
    EXPECT_EQ(matching.start().getCode(), 0xFFFD);
    EXPECT_EQ(matching.stop().getCode(), 0xFFFD);
    EXPECT_EQ(matching.getState(state).getCode(), 0xFFFD);
    EXPECT_EQ(matching.getMatcher(), nullptr);
}

}  // namespace
}  // namespace hybridmap
