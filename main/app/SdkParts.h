// The application's parts on the engine's side beside its front end: map matching, the hybrid
// map's database client and middleware plug-in, the companion byte, the start's result and whether
// the map has been handed to the engine.
#pragma once

#include "hybridmap/LinkSide.h"
#include "hybridmap/engine/KIROMapMatching.h"
#include "hybridmap/engine/KIROMapMatchingPositionListener.h"
#include "hybridmap/plugin/KIRODatabaseClient.h"
#include "hybridmap/plugin/KIROMiddlewarePlugin.h"
#include "zel/nav/sdk/positioning/frontend/Positioning.h"

#include <cstdint>
#include <memory>

class SdkParts {
public:
    /// Builds the database client of `positioning`, map matching with `listener` and the
    /// middleware plug-in over `linkSide`, starts map matching, then the engine.
    void start(zel::nav::sdk::positioning::Positioning& positioning,
               hybridmap::KIROMapMatchingPositionListener& listener, hybridmap::LinkSide& linkSide);
    /// Unregisters the map from the engine and stops map matching, then `positioning` (either may
    /// be missing).
    void stop(zel::nav::sdk::positioning::Positioning* positioning);
    /// Hands the plug-in to the engine's database client, once: after the first batch of map data.
    /// Nothing without the parts.
    void registerMap();

    /// The code of the engine's start (0 before it ran).
    std::int32_t startResult() const { return m_startResult; }
    /// Set once the first batch of map data has opened the database.
    bool mapRegistered() const { return m_mapRegistered; }
    hybridmap::KIROMapMatching* mapMatching() const { return m_mapMatching.get(); }
    hybridmap::KIRODatabaseClient* databaseClient() const { return m_databaseClient.get(); }
    hybridmap::KIROMiddlewarePlugin* middlewarePlugin() const { return m_middlewarePlugin.get(); }
    /// The byte kept beside the parts; 0.
    std::uint8_t companionByte() const { return m_companionByte; }

private:
    std::unique_ptr<hybridmap::KIROMapMatching> m_mapMatching;
    std::unique_ptr<hybridmap::KIRODatabaseClient> m_databaseClient;
    std::unique_ptr<hybridmap::KIROMiddlewarePlugin> m_middlewarePlugin;
    std::uint8_t m_companionByte = 0;
    std::int32_t m_startResult = 0;
    bool m_mapRegistered = false;
};
