// The SDK's interface of a map-matching component: a component with accessors of its parts and
// of its database client.
#pragma once

#include "zel/nav/sdk/mapmatching/api/IDataBaseClient.h"
#include "zel/nav/sdk/positioning/frontend/ISdkComponent.h"

namespace zel::nav::sdk::mapmatching::api {

class IMapMatching : public zel::nav::sdk::positioning::ISdkComponent {
public:
    ~IMapMatching() override = default;

    // Accessors of parts that the SDK does not ask for in this system.
    virtual void* getMatcher() = 0;
    virtual void* getCandidateFilter() = 0;
    virtual void* getRouteProvider() = 0;
    virtual void* getHorizonProvider() = 0;
    virtual void* getAttributeProvider() = 0;
    virtual void* getStatusProvider() = 0;

    virtual IDataBaseClient* getDatabaseClient() = 0;
};

}  // namespace zel::nav::sdk::mapmatching::api
