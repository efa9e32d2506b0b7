// Registration service of a map provider: regions, domains and the database type of a link.
#ifndef ZEL_NAV_MIDDLEWARE_INTERFACE_REGISTRATION_HYBRIDMAPSERVICE_H
#define ZEL_NAV_MIDDLEWARE_INTERFACE_REGISTRATION_HYBRIDMAPSERVICE_H

#include <cstdint>

#include "zel/nav/middleware/interface/types/routing/GlobalLinkId.h"

namespace zel { namespace nav { namespace middleware { namespace interface { namespace registration {

/// Every default body throws NotImplementedException naming the operation.
class HybridMapService {
public:
    /// Database types of a link.
    static constexpr std::uint8_t kMainDatabase = 1;
    static constexpr std::uint8_t kFallbackDatabase = 2;

    virtual ~HybridMapService() = default;

    virtual int requestRegion();
    virtual void activateRegion();
    virtual void deactivateRegion();
    virtual int releaseRegion();
    virtual void registerGlobalStatusListener();
    virtual void unregisterGlobalStatusListener();
    virtual void requestDomainWithoutLock();
    virtual void activateDomain();
    virtual void deactivateDomain();
    virtual int removeDomain();
    virtual int getDomainStatus();
    virtual bool isDomainLocked();
    /// The database the link comes from: kMainDatabase or kFallbackDatabase.
    virtual std::uint8_t getDatabaseType(const types::routing::GlobalLinkId& linkId);
    virtual bool hasDatabase();
    virtual void factoryReset();
};

}  // namespace registration
}}}}  // namespace zel::nav::middleware::interface

#endif
