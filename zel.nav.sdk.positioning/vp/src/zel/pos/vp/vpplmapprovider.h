// IVPPLMapProvider: a road network installed in place of the middleware map, for the engine's
// tests; while one is installed the map access answers from it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "zel/nav/middleware/interface/types/routing/GlobalLinkId.h"
#include "zel/pos/vp/pl/ivpdatabaseaccessor.h"
#include "zel/pos/vp/vpplfwd.h"

class IVPPLMapProvider {
public:
    virtual ~IVPPLMapProvider() = default;

    /// What IVPDatabaseAccessor::getInstance answers while the provider is installed.
    virtual IVPDatabaseAccessor& getAccessor() = 0;
    /// The links touching the rectangle {min lon, min lat, max lon, max lat} in 1e-5 degree.
    virtual std::vector<zel::nav::middleware::interface::types::routing::GlobalLinkId> getLinksInRect(
        const int32_t* pRect) = 0;
    /// Adds the link's segment to the pool of the context; its status.
    virtual int32_t addSegment(PL* pPL, const zel::nav::middleware::interface::types::routing::GlobalLinkId& linkId,
                               void* pPoolContext) = 0;
    /// The version text of the map; empty when it has none.
    virtual std::string getVersionText() = 0;
};

/// Installs a provider (null: back to the map access of the process); returns the previous one.
IVPPLMapProvider* vpPLInstallMapProvider(IVPPLMapProvider* pProvider);
/// The installed provider, or null.
IVPPLMapProvider* vpPLGetMapProvider();
