// The SDK's database client: told when the map plug-in is there and when it goes away.
#pragma once

namespace zel::nav::middleware::interface::plugin {
class MiddlewarePlugin;
}

namespace zel::nav::sdk::mapmatching::api {

/// The application calls `onPluginRegistering` just before `onPluginRegistered` and
/// `onPluginUnregistering` just before `onPluginUnregistered`.
class IDataBaseClient {
public:
    virtual ~IDataBaseClient() = default;

    virtual void onPluginRegistering() = 0;
    virtual bool onPluginRegistered(zel::nav::middleware::interface::plugin::MiddlewarePlugin* plugin) = 0;
    virtual void onPluginUnregistering() = 0;
    virtual void onPluginUnregistered() = 0;
};

}  // namespace zel::nav::sdk::mapmatching::api
