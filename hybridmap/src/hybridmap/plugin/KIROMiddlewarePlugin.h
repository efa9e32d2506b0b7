// The middleware plug-in of the hybrid map and the small objects it hands out: the user, the
// registration service with its fixed answers and the empty tile cache.
#pragma once

#include "zel/nav/middleware/interface/plugin/MiddlewarePlugin.h"
#include "zel/nav/middleware/interface/registration/HybridMapService.h"
#include "zel/nav/middleware/interface/registration/User.h"
#include "zel/nav/middleware/interface/tools/routing/ICodecTileCache.h"

#include <cstdint>
#include <memory>
#include <string>

namespace hybridmap {

class Lifetime;
class SpatialIndex;

namespace mwi = zel::nav::middleware::interface;

/// A user without a name; cancelling keeps the interface's default.
class KIROUser : public mwi::registration::User {
public:
    const std::string& getName() const override { return m_text; }
    int getUserId() const override { return 0; }
    void attach(int /*value*/) override {}
    void detach(int /*value*/) override {}

private:
    std::string m_text;
};

/// Answers every registration request with a fixed value; every link is of database type 1.
class KIROHybridMapService : public mwi::registration::HybridMapService {
public:
    static constexpr std::uint8_t kLinkDatabaseType = 1;

    int requestRegion() override { return 0; }
    void activateRegion() override {}
    void deactivateRegion() override {}
    int releaseRegion() override { return 0; }
    void registerGlobalStatusListener() override {}
    void unregisterGlobalStatusListener() override {}
    void requestDomainWithoutLock() override {}
    void activateDomain() override {}
    void deactivateDomain() override {}
    int removeDomain() override { return 0; }
    int getDomainStatus() override { return 0; }
    bool isDomainLocked() override { return false; }
    std::uint8_t getDatabaseType(const mwi::types::routing::GlobalLinkId& /*linkId*/) override
    {
        return kLinkDatabaseType;
    }
    bool hasDatabase() override { return false; }
    void factoryReset() override {}
};

/// A tile cache that holds nothing.
class KIROCodecTileCache : public mwi::tools::routing::ICodecTileCache {
public:
    void flush() override {}
};

/// Makes a new query object on every call over the application's lifetime structure and spatial
/// index, which it does not own.
class KIROMiddlewarePlugin : public mwi::plugin::MiddlewarePlugin {
public:
    static constexpr int kDatabaseType = 2;

    KIROMiddlewarePlugin(Lifetime* lifetime, SpatialIndex* spatialIndex)
        : m_lifetime(lifetime), m_spatialIndex(spatialIndex)
    {
    }
    ~KIROMiddlewarePlugin() override = default;

    UserPtr createUser(const std::string& name) override;
    std::shared_ptr<mwi::query::routing::RoutingQuery> createRoutingQuery(const UserPtr& user) override;
    std::shared_ptr<mwi::query::lane::LaneQuery> createLaneQuery(const UserPtr& user) override;
    int getDatabaseType() override { return kDatabaseType; }
    std::shared_ptr<mwi::registration::HybridMapService> createHybridMapService(const UserPtr& user) override;

    Lifetime* lifetime() const { return m_lifetime; }
    SpatialIndex* spatialIndex() const { return m_spatialIndex; }

private:
    Lifetime* m_lifetime;
    SpatialIndex* m_spatialIndex;
};

}  // namespace hybridmap
