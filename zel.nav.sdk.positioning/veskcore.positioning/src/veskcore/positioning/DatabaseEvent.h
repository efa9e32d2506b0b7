// The command that opens (type 1) or closes (type 2) the map database of the engine's map access.
#pragma once

#include <memory>
#include <string>

#include "veskcore/positioning/IPosCmdAction.h"
#include "veskcore/positioning/VeskTypes.h"

namespace zel { namespace nav { namespace middleware { namespace interface {
namespace registration {
class HybridMapService;
}  // namespace registration
namespace query { namespace routing {
class RoutingQuery;
}}  // namespace query::routing
namespace query { namespace lane {
class LaneQuery;
}}  // namespace query::lane
namespace plugin {
class MiddlewarePlugin;
}  // namespace plugin
}}}}  // namespace zel::nav::middleware::interface

namespace veskcore {

/// The event built on the caller's stack is not owned; its clones own themselves and are freed by
/// release. Shared pointers share ownership with the clones.
class DatabaseEvent : public IPosCmdAction {
public:
    using RoutingQueryPtr = std::shared_ptr<zel::nav::middleware::interface::query::routing::RoutingQuery>;
    using LaneQueryPtr = std::shared_ptr<zel::nav::middleware::interface::query::lane::LaneQuery>;
    using HybridMapServicePtr = std::shared_ptr<zel::nav::middleware::interface::registration::HybridMapService>;
    using MiddlewarePlugin = zel::nav::middleware::interface::plugin::MiddlewarePlugin;

    static constexpr Sint32 kOpen = 1;
    static constexpr Sint32 kClose = 2;

    /// Not owned, nothing released, no nested action.
    DatabaseEvent(Sint32 type, RoutingQueryPtr pRouting, LaneQueryPtr pLane, MiddlewarePlugin* pPlugin,
                  HybridMapServicePtr pService, std::string version, bool saveRuntime);
    ~DatabaseEvent() override;
    DatabaseEvent& operator=(const DatabaseEvent&) = delete;

    /// Every field (the nested action cloned), marked owned.
    IPosCmdAction* clone() const override;
    /// Releases the nested action; an owned copy is deleted (once).
    void release() override;
    void onProcessed() override;

    Sint32 getType() const { return m_Type; }
    const RoutingQueryPtr& getRoutingQuery() const { return m_pRouting; }
    const LaneQueryPtr& getLaneQuery() const { return m_pLane; }
    MiddlewarePlugin* getPlugin() const { return m_pPlugin; }
    const HybridMapServicePtr& getHybridMapService() const { return m_pService; }
    const std::string& getVersion() const { return m_Version; }
    bool isSaveRuntime() const { return m_SaveRuntime != 0; }
    bool isOwned() const { return m_Owned != 0; }
    /// Takes ownership of a nested action (released with this one).
    void setNestedAction(IPosCmdAction* pAction) { m_pNested = pAction; }
    IPosCmdAction* getNestedAction() const { return m_pNested; }

private:
    DatabaseEvent(const DatabaseEvent& other);

    Sint32 m_Type;
    IPosCmdAction* m_pNested = nullptr;
    Uint8 m_Owned = 0;
    Uint8 m_Released = 0;
    RoutingQueryPtr m_pRouting;
    LaneQueryPtr m_pLane;
    MiddlewarePlugin* m_pPlugin;
    HybridMapServicePtr m_pService;
    std::string m_Version;
    Uint8 m_SaveRuntime;
};

}  // namespace veskcore
